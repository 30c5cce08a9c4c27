/*
 * Restyles JUCE's buttons, labels, combo boxes and toggles on top of MainLookAndFeel. The two icon
 * outlines are loaded once, in the constructor, and filled wherever a tick or an arrow is needed.
 * refreshColours points the stock JUCE colour ids at the skin's own ids, and the drawing methods
 * look most of their colours up when they paint. A combo box can vary its style through its
 * component properties.
 */
#include "ui/look/AudioSettingsLookAndFeel.h"

#include "ui/look/Fonts.h"
#include "ui/look/IconImage.h"

#include <cmath>

namespace
{
juce::Path iconOutline (const char* relativePath)
{
    IconImage icon (relativePath);
    return icon.getPath();
}

void fillFitted (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area)
{
    // An empty path has no extent to scale from and an empty area leaves nowhere to draw, so
    // either one ends here.
    if (path.isEmpty() || area.isEmpty())
        return;
    g.fillPath (path, path.getTransformToScaleToFit (area, true, juce::Justification::centred));
}
} // namespace

AudioSettingsLookAndFeel::AudioSettingsLookAndFeel()
    : checkmarkPath (iconOutline ("icons/Checkmark.svg"))
    , smallArrowPath (iconOutline ("icons/Small_Arrow_Down_Icon.svg"))
{
}

AudioSettingsLookAndFeel::~AudioSettingsLookAndFeel() = default;

void AudioSettingsLookAndFeel::refreshColours()
{
    // Runs first so that whatever the base sets is in place before the ids are read below, and so
    // that the settings here have the last word.
    MainLookAndFeel::refreshColours();
    setColour (juce::TextButton::buttonColourId, findColour (::ColourIds::selectedItem));
    setColour (juce::TextButton::buttonOnColourId, findColour (::ColourIds::selectedItem));
    setColour (juce::TextButton::textColourOffId, findColour (::ColourIds::textA));
    setColour (juce::TextButton::textColourOnId, findColour (::ColourIds::textA));
    setColour (juce::ListBox::textColourId, findColour (::ColourIds::textA));
}

juce::Font AudioSettingsLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // There may be no Fonts instance; a plain font of the same height then stands in.
    if (auto* fonts = Fonts::getInstance())
        return fonts->getRegularFont16();
    return juce::Font (16.0f);
}

juce::Font AudioSettingsLookAndFeel::getLabelFont (juce::Label&)
{
    juce::Font font;
    font.setHeight (16.0f);
    return font;
}

juce::Font AudioSettingsLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getMediumFont13();
    return juce::Font (13.0f);
}

juce::Label* AudioSettingsLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of this label, so it is not deleted here.
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setFont (getComboBoxFont (box));
    // A scale of 1 stops JUCE from squeezing long text horizontally to make it fit.
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

void AudioSettingsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box of 200 by 24 gives a label of 184 by 22 at (8, 1).
    label.setBounds (8, 1, box.getWidth() - 16, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void AudioSettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // A box without these properties gets a corner radius of 3, no border and an arrow.
    const auto& props = box.getProperties();
    const auto radius = (float) (int) props.getWithDefault ("radius", 3);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, radius);

    if ((bool) props.getWithDefault ("drawBorder", false))
    {
        g.setColour (juce::Colour (0x33FFFFFFU));
        g.drawRoundedRectangle (area, radius, 1.0f);
    }

    if ((bool) props.getWithDefault ("drawArrow", true))
    {
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        // The cast cuts the position down to a whole pixel: at height 25, 12.5 - 5 becomes y = 7.
        fillFitted (g, smallArrowPath, { (float) (int) (width - 20), (float) (int) (height * 0.5 - 5), 10.0f, 10.0f });
    }
}

void AudioSettingsLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto W = button.getWidth(), H = button.getHeight();
    const auto w = juce::jmax (0, W - 4);
    // Both the track's height and the knob's diameter: a button 24 high gives 18, and jmax stops
    // tiny buttons from going negative.
    const auto d = juce::jmax (0, juce::jmax (0, H - 4) - 2);
    const auto on = button.getToggleState();

    g.setColour (on ? findColour (::ColourIds::iconButtonOn) : juce::Colour (0xFF0D0D0DU));
    g.fillRoundedRectangle (2.0f, 2.0f, (float) w, (float) d, (float) (int) std::floor (d / 2.0));

    juce::Path knob;
    // Off puts the knob at the track's left end, on at its right end: with w = 40 and d = 18 the
    // knob starts at 24 and ends at 42, just where the track ends.
    knob.addRoundedRectangle ((float) (on ? w - d + 2 : 2), 2.0f, (float) d, (float) d, (float) d / 2.0f);
    juce::DropShadow (juce::Colour (0xCC000000U), 2, { 0, 1 }).drawForPath (g, knob);
    g.setColour (juce::Colour (0xFFFFFFFFU));
    g.fillPath (knob);
}

void AudioSettingsLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled, bool, bool)
{
    if (ticked)
    {
        g.setColour (findColour (::ColourIds::checkboxTicked));
        g.fillRoundedRectangle (x, y, w, h, 2.0f);

        // The tick is centred in the box using whole pixels. A 16 by 16 box at (0, 0) gives a tick
        // area 11 wide and 8 high, placed at (2, 4).
        const auto tw = (int) (h * 0.7f);
        const auto th = (int) (tw * 0.8f);
        const auto tx = juce::roundToInt (x) + (int) std::floor ((juce::roundToInt (juce::jmin (w, h)) - tw) * 0.5);
        const auto ty = juce::roundToInt (y) + (int) std::floor ((juce::roundToInt (h) - th) * 0.5);

        g.setColour (findColour (::ColourIds::checkboxTick).withAlpha (isEnabled ? 1.0f : 0.5f));
        fillFitted (g, checkmarkPath, { (float) tx, (float) ty, (float) tw, (float) th });
    }
    else
    {
        g.setColour (findColour (::ColourIds::checkboxUnticked));
        // Insetting by half a pixel keeps the one-pixel outline inside the box; jmax keeps boxes
        // under a pixel from getting a negative size.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 2.0f, 1.0f);
    }
}
