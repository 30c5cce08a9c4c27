/*
 * Changes the scroll-bar thumb of the base look and draws a checkbox in three separate steps: box,
 * tick and text. Each step works out its geometry afresh from the button's size. A change to the
 * box size therefore has to be matched in the tick and text steps.
 */
#include "ui/look/CollectionsLookAndFeel.h"

#include <cmath>

CollectionsLookAndFeel::CollectionsLookAndFeel() = default;
CollectionsLookAndFeel::~CollectionsLookAndFeel() = default;

void CollectionsLookAndFeel::refreshColours()
{
    MainLookAndFeel::refreshColours();
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFF536067U));
}

void CollectionsLookAndFeel::drawCheckboxBox (juce::Graphics& g, juce::Button& checkbox)
{
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    const auto s = H - 4;
    // This is 0 unless the button is narrower than the box: W = 16 with s = 20 gives -2, so the
    // box overhangs equally on both sides.
    const auto x = (int) std::floor ((juce::jmin (W, s) - s) * 0.5);
    const juce::Rectangle<int> box (x, 2, s, s);

    if (checkbox.getToggleState())
    {
        g.setColour (findColour (::ColourIds::activeControl));
        g.fillRect (box);
    }
    else
    {
        g.setColour (findColour (::ColourIds::inactiveContent));
        g.drawRect (box, 1);
    }
}

void CollectionsLookAndFeel::drawCheckboxTick (juce::Graphics& g, juce::Button& checkbox, const juce::Path& tick)
{
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    // For a height of 24 the tick area is 14 by 9 at (3, 7), inside the 20-pixel box.
    const auto tw = (int) (H * 0.6);
    const auto th = (int) (tw * 0.7);
    const juce::Rectangle<float> area ((float) std::floor ((juce::jmin (W, H - 4) - tw) * 0.5), (float) std::floor ((H - th) * 0.5), (float) tw, (float) th);

    if (tick.isEmpty() || area.isEmpty())
        return;

    g.setColour (findColour (::ColourIds::raisedBackground).withAlpha (checkbox.isEnabled() ? 1.0f : 0.5f));
    g.fillPath (tick, tick.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void CollectionsLookAndFeel::drawCheckboxText (juce::Graphics& g, juce::Button& checkbox, const juce::String& text)
{
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    // A 200 by 24 button gives m = 162, so the text starts at x = 38, which is 18 pixels right of
    // the box.
    const auto m = juce::jmin (W, W - H - 14);

    g.setFont (getStyledFont ("Regular", 16.0f));
    g.setColour (findColour (::ColourIds::brightText));
    g.drawFittedText (text, W - m, 0, m, H, juce::Justification::centredLeft, 1, 1.0f);
}
