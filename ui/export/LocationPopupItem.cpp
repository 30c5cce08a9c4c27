/*
 * Draws one row with a coloured square, an icon and one or two lines of text, and shows whether it
 * is the chosen export target. The row keeps no selected flag: the controller's target is compared
 * with the component name whenever it is needed. A click writes the name to the controller, and
 * the controller's change message runs refresh(), which updates title colour and alpha.
 */
#include "ui/export/LocationPopupItem.h"

#include "ui/look/ColourIds.h"

LocationPopupItem::LocationPopupItem (ExportController& c, const juce::String& name, const juce::String& iconPath, int colour, const juce::String& subtitleText)
    : controller (c)
    , icon (iconPath, 0)
    , title (name, ColourIds::textA)
    , subtitle (subtitleText, ColourIds::dimText)
    , colourId (colour)
{
    setName (name);
    title.setFont (juce::Font (18.0f));
    subtitle.setFont (juce::Font (14.0f));
    for (auto* label : { &title, &subtitle })
        label->setInterceptsMouseClicks (false, false);
    icon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (icon);
    addAndMakeVisible (title);
    // Without subtitle text the label stays invisible, which is what resized() tests before giving
    // the title the full height.
    if (subtitleText.isNotEmpty())
        addAndMakeVisible (subtitle);
    controller.addChangeListener (this);
    refresh();
}

LocationPopupItem::~LocationPopupItem() { controller.removeChangeListener (this); }

void LocationPopupItem::setIconSize (int size)
{
    iconSize = size;
    // The bounds have not changed, so JUCE would not call resized() by itself.
    resized();
}

bool LocationPopupItem::isSelected() const { return getName() == controller.getExportTarget ({}); }

void LocationPopupItem::refresh()
{
    const bool selected = isSelected();
    title.setColourId (selected ? ColourIds::textA : ColourIds::textB);
    setAlpha (selected ? 1.0f : 0.5f);
    repaint();
}

void LocationPopupItem::mouseUp (const juce::MouseEvent&) { controller.setExportTarget (getName()); }

void LocationPopupItem::paint (juce::Graphics& g)
{
    if (isSelected())
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
    g.setColour (findColour (colourId));
    g.fillRoundedRectangle (6.0f, 6.0f, (float) juce::jmin (getWidth() - 12, 40), (float) juce::jmin (getHeight() - 12, 40), 4.0f);
}

void LocationPopupItem::resized()
{
    // Both sides are clamped to 0 to 40. In a row 200 wide and 52 high the square is 40 by 40 at
    // (6, 6), a 26 pixel icon lands at (13, 13) and the text starts at x = 50.
    const juce::Rectangle<int> square (6, 6, juce::jmax (0, juce::jmin (getWidth() - 12, 40)), juce::jmax (0, juce::jmin (getHeight() - 12, 40)));
    icon.setBounds (square.withSizeKeepingCentre (iconSize, iconSize));
    auto labels = getLocalBounds().withLeft (square.getRight() + 4);
    if (subtitle.isVisible())
    {
        title.setBounds (labels.removeFromTop (juce::jmax (0, juce::jmin (getHeight() - 12, 24))));
        subtitle.setBounds (labels.withTop (getHeight() - 16).withHeight (16));
    }
    else
    {
        title.setBounds (labels);
    }
}

void LocationPopupItem::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &controller)
        refresh();
}
