/*
 * Builds a button painted through the look-and-feel's own button drawing, steered by the component
 * properties set in the constructor, with a recoloured arrow as a child that resized() fits into
 * place.
 */
#include "ui/look/ExportButton.h"

#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"

#include <cmath>

ExportButton::ExportButton (bool upArrowWanted)
    : juce::TextButton (juce::String())
    , up (upArrowWanted)
{
    IconImage icon (up ? "icons/Small_Arrow_Up_Icon.svg" : "icons/Small_Arrow_Down_Icon.svg");
    auto arrow = icon.createRecolouredCopy (findColour (::ColourIds::iconButtonOn));
    if (arrow != nullptr)
    {
        // The child link stays valid after the move below, because only ownership changes hands,
        // not the drawable's address.
        addAndMakeVisible (*arrow);
        (up ? upArrow : downArrow) = std::move (arrow);
    }

    auto& p = getProperties();
    p.set ("buttonType", "StandardButton");
    p.set ("textJustification", (int) juce::Justification::centredLeft);
    p.set ("textXOffset", 8);

    // Always painted with the "on" colours.
    setClickingTogglesState (false);
    setToggleState (true, juce::dontSendNotification);
}

ExportButton::~ExportButton() = default;

void ExportButton::setBackgroundColourId (int colourId)
{
    auto& p = getProperties();
    p.set ("backgroundOnColourId", colourId);
    p.set ("backgroundOffColourId", colourId);
    p.set ("backgroundOnHoverColourId", colourId);
    // Changing a property does not trigger a repaint by itself.
    repaint();
}

// Rounded up so the text is not cut. The 8 pixel text offset and the arrow column are not
// included, and the font depends on the current height.
int ExportButton::getBestWidth() { return (int) std::ceil (getLookAndFeel().getTextButtonFont (*this, getHeight()).getStringWidthFloat (getButtonText())); }

void ExportButton::resized()
{
    auto* arrow = getArrow();
    if (arrow == nullptr)
        return;

    // A column 8 wide whose right edge lies 8 inside the button's, shrinking
    // on narrow buttons.
    const auto W = getWidth();
    // Width 100 gives a column from 84 to 92, width 20 one from 8 to 12. At 16 or less it is empty
    // and the arrow keeps its earlier transform.
    const auto right = juce::jmin (W, 8);
    const auto a = W - right - juce::jmin (W - right, 8);
    const auto width = juce::jmin (a, 8);
    const juce::Rectangle<float> column ((float) (a + right - width), 0.0f, (float) width, (float) getHeight());

    if (! column.isEmpty())
        arrow->setTransformToFit (column, juce::RectanglePlacement::centred);
}

void ExportButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto& lnf = getLookAndFeel();
    lnf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), false, false);
    lnf.drawButtonText (g, *this, false, false);
}
