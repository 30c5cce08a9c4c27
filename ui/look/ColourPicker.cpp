/*
 * Builds one button per palette colour, keeping buttons and colours in the same order so that an
 * index means the same in both. A click reaches buttonClicked, which records the selection and
 * then calls onColourChosen. Selecting from code through setSelectedIndex or setSelectedColour
 * makes no such call. getIdealSize and resized share the same grid measurements.
 */
#include "ui/look/ColourPicker.h"

#include "ui/look/ColourIds.h"

ColourPicker::ColourPicker()
    : noColourIcon ("icons/No_Colour_Icon.svg", ::ColourIds::colourPickerOutline)
{
    // Index 0 is the "no colour" entry. The loop needs the palette ids to follow it without gaps,
    // so that palette colour n sits at index n.
    colours.add (findColour (::ColourIds::collectionColourNone));
    for (int n = 1; n <= ::ColourIds::collectionPaletteSize; ++n)
        colours.add (findColour (::ColourIds::collectionColourNone + n));

    for (const auto& colour : colours)
    {
        auto* swatch = swatches.add (std::make_unique<ColouredButton>());
        swatch->setClickingTogglesState (false);
        swatch->setBackgroundColour (colour, ColouredButton::All);
        swatch->setIcon ("icons/Checkmark.svg", false);
        // Only the selected swatch shows its tick.
        swatch->setContentColourId (::ColourIds::transparentFill, ColouredButton::All);
        // Must come after the call with All, which writes the On entry as well.
        swatch->setContentColourId (::ColourIds::iconButtonOn, ColouredButton::On);
        swatch->getProperties().set ("iconHeight", 10);
        swatch->setCornerRadius (2, 2);
        swatch->setRadioGroupId (2);
        swatch->addListener (this);
        addAndMakeVisible (swatch);
    }

    // The icon lies over the first swatch, so clicks have to pass through it to the button.
    noColourIcon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (noColourIcon);

    int w = 0, h = 0;
    getIdealSize (w, h);
    setSize (w, h);
}

ColourPicker::~ColourPicker()
{
    for (auto* swatch : swatches)
        swatch->removeListener (this);
}

void ColourPicker::getIdealSize (int& idealWidth, int& idealHeight)
{
    const auto* current = getItem();
    // Stored for resized, which shifts the whole grid by it. There is no menu item yet during
    // construction, so the margin starts at 0.
    leftMargin = (current != nullptr && current->customComponent != nullptr && current->itemID > 1) ? 12 : 0;

    // With a swatch of 20 and a gap of 5 this is 9 * 25 = 225 plus the margin; the height is 2 *
    // 25 = 50.
    idealWidth = (int) (((float) gap + swatchSize) * (float) columns + (float) leftMargin);
    idealHeight = (int) (((float) gap + swatchSize) * (float) rows);
}

void ColourPicker::resized()
{
    const auto step = (float) gap + swatchSize;
    // Fills row by row: index 10 lands in column 1 of row 1, at x = 25 plus the margin and y = 25.
    for (int i = 0; i < swatches.size(); ++i)
        swatches[i]->setBounds (
            juce::Rectangle<float> ((float) (i % columns) * step + (float) leftMargin, (float) (i / columns) * step, swatchSize, swatchSize).toNearestInt());

    if (! swatches.isEmpty())
        noColourIcon.setBounds (swatches[0]->getBounds());
}

void ColourPicker::setSelectedIndex (int index)
{
    index = juce::jmax (0, index);
    selectedIndex = index;
    // An index past the end selects a default, transparent colour, and the lookup below finds no
    // swatch to turn on.
    selectedColour = index < colours.size() ? colours[index] : juce::Colour();

    if (auto* swatch = swatches[index])
        swatch->setToggleState (true, juce::dontSendNotification);
}

void ColourPicker::setSelectedColour (juce::Colour colour)
{
    // A colour outside the palette leaves the selection as it was; of equal colours the first one
    // wins.
    const auto index = colours.indexOf (colour);
    if (index >= 0)
        setSelectedIndex (index);
}

void ColourPicker::buttonClicked (juce::Button* button)
{
    const auto index = swatches.indexOf (dynamic_cast<ColouredButton*> (button));
    if (index < 0)
        return;

    setSelectedIndex (index);
    onColourChosen (index, colours[index]);
}
