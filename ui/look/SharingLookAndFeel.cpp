/*
 * Overrides the colours and the drawing of checkboxes, toggles and text editors on top of the main
 * look. A checkbox has no box here: its state shows in the text colour and in a tick placed after
 * the text. The text and tick methods therefore have to agree on the font, since the tick's
 * position is measured from the label.
 */
#include "ui/look/SharingLookAndFeel.h"

#include "ui/look/Checkbox.h"

#include <cmath>

namespace
{
juce::String labelOf (juce::Button& checkbox)
{
    // A Checkbox keeps its label apart from the button text, so the measured width has to come
    // from there.
    if (auto* box = dynamic_cast<Checkbox*> (&checkbox))
        return box->getLabelText();
    return checkbox.getButtonText();
}
} // namespace

SharingLookAndFeel::SharingLookAndFeel() = default;
SharingLookAndFeel::~SharingLookAndFeel() = default;

void SharingLookAndFeel::refreshColours()
{
    // The base has to run first: it would otherwise overwrite these colours, and the two checkbox
    // colours are copied from ones it refreshes.
    MainLookAndFeel::refreshColours();
    setColour (juce::TextEditor::textColourId, juce::Colour (0x59FFFFFFU));
    setColour (::ColourIds::checkboxTicked, findColour (::ColourIds::selectedItem));
    setColour (::ColourIds::checkboxUnticked, findColour (::ColourIds::textB));
}

void SharingLookAndFeel::drawCheckboxBox (juce::Graphics&, juce::Button&) {}

void SharingLookAndFeel::drawCheckboxText (juce::Graphics& g, juce::Button& checkbox, const juce::String& text)
{
    g.setFont (getStyledFont ("Regular", 14.0f));
    g.setColour (findColour (checkbox.getToggleState() ? ::ColourIds::checkboxTicked : ::ColourIds::checkboxUnticked));
    g.drawFittedText (text, 0, 0, checkbox.getWidth(), checkbox.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
}

void SharingLookAndFeel::drawCheckboxTick (juce::Graphics& g, juce::Button& checkbox, const juce::Path& tick)
{
    if (! checkbox.getToggleState())
        return;

    // The tick sits just right of the text, centred in the next 8 pixels.
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    // Uses the same font as drawCheckboxText; a different one would shift the tick away from the
    // end of the text.
    const auto textWidth = (int) std::ceil (getStyledFont ("Regular", 14.0f).getStringWidthFloat (labelOf (checkbox)));
    const auto a = juce::jmin (W, textWidth + 8);
    const auto r = W - a;
    // With width 100, height 20 and text 40 wide, a is 48 and the 12 by 8 area starts at x 46, y
    // 6. Its centre, 52, is the middle of the 8 pixels from 48 to 56.
    const juce::Rectangle<float> area ((float) (a + (int) std::floor ((juce::jmin (r, 8) - 12) * 0.5)), (float) std::floor ((H - 8) * 0.5), 12.0f, 8.0f);

    if (tick.isEmpty())
        return;

    g.setColour (findColour (::ColourIds::checkboxTicked));
    g.fillPath (tick, tick.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void SharingLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto W = button.getWidth(), H = button.getHeight();
    const auto hasText = button.getButtonText().isNotEmpty();
    // With a label the switch is at most twice as wide as high; without one it fills the button.
    const auto tw = hasText ? juce::jmin (W, 2 * H) : W;
    const auto on = button.getToggleState();

    g.setColour (on ? findColour (::ColourIds::selectedItem) : juce::Colour (0x26FFFFFFU));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) tw, (float) H, (float) (H / 2));

    // At height 20 with a 40 wide track, the margin is 3 and the knob 14, so the knob sits at x 3
    // when off and 23 when on.
    const auto m = (int) (H * 0.15);
    const auto k = H - 2 * m;
    g.setColour (findColour (::ColourIds::backgroundC));
    g.fillRoundedRectangle ((float) (on ? tw - k - m : m), (float) m, (float) k, (float) k, (float) (k / 2));

    const auto gap = (int) (H * 0.3);
    auto colour = findColour (::ColourIds::textA);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    // At height 20 the gap is 6, so the text is 14 high and starts 6 pixels after the track.
    g.setFont (juce::Font ((float) (H - gap)));
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), tw + gap, 0, juce::jmax (0, W - (tw + gap) - 2), H, juce::Justification::centredLeft, 10, 0.0f);
}

void SharingLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto inner = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);

    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (findColour (::ColourIds::selectedItem));
        g.fillRoundedRectangle (inner, 4.0f);

        // Insetting by one pixel leaves the first fill visible as the focus ring; the backgroundA
        // fill then covers the highlight inside it before the translucent white goes on top.
        inner = { 1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2) };
        g.setColour (findColour (::ColourIds::backgroundA));
        g.fillRoundedRectangle (inner, 4.0f);
    }

    g.setColour (juce::Colour (0x1AFFFFFFU));
    g.fillRoundedRectangle (inner, 4.0f);
}
