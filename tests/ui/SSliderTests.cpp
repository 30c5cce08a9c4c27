/*
 * Checks a horizontal slider: how it writes and reads its value, where it places a chosen centre
 * value, and how a ctrl-click resets it. The constructor's flag selects the mapping that puts the
 * centre in the middle of the track. The click test calls mouseDown directly with a built event,
 * and a scoped helper sets JUCE's global modifier state to match.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/SSlider.h"

#include <gtest/gtest.h>

namespace
{
// Builds a single click without a drag: p is both the current and the pressed position, and c is
// both the event's component and its originator.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

// Replaces JUCE's global modifier state and restores it at the end of the scope, so that a held
// ctrl does not leak into later code.
struct CurrentModifiers
{
    explicit CurrentModifiers (juce::ModifierKeys mods)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }
    ~CurrentModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};
} // namespace

TEST (SSlider, IsAHorizontalSliderWithTheTextOnTheRight)
{
    SSlider slider (false);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);

    slider.setDrawFromCenter();
    EXPECT_TRUE ((bool) slider.getProperties()["drawFromCenter"]);
}

TEST (SSlider, ValueTexts)
{
    struct Case
    {
        double interval, value;
        int below, from;
        const char* suffix;
        const char* text;
    };
    // With an interval of 1 the fraction is cut off, so 2.9 gives 2 and -2.9 gives -2. Otherwise
    // the size of the value picks the decimals: 0.5 and -0.25 take the first count, 1.0 and 12.26
    // the second. Decimals are rounded, 12.26 to 12.3, but 0.75 with none is cut to 0.
    const Case cases[] = {
        { 1.0, 2.9, 3, 1, "", "2" },         { 1.0, -2.9, 3, 1, " dB", "-2 dB" }, { 0.01, 0.5, 3, 1, "", "0.500" }, { 0.01, 12.26, 3, 1, "", "12.3" },
        { 0.01, -0.25, 3, 1, "", "-0.250" }, { 0.01, 12.26, 3, 0, "%", "12%" },   { 0.01, 0.75, 0, 2, "", "0" },    { 0.0, 1.0, 3, 2, " s", "1.00 s" },
    };
    for (const auto& c : cases)
    {
        SSlider slider (false);
        slider.setRange (-100.0, 100.0, c.interval);
        slider.setDecimalPlaces (c.below, c.from);
        slider.setTextValueSuffix (c.suffix);
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
    }
}

TEST (SSlider, TextInputKeepsOnlyNumberCharacters)
{
    SSlider slider (false);
    // The comma is no decimal point: reading stops there and gives 1, not 1.5 or 15.
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("1,5"), 1.0);
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("-3.25 dB"), -3.25);
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("gain: 12"), 12.0);
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("abc"), 0.0);
}

TEST (SSlider, CentreMappingPutsTheCentreInTheMiddle)
{
    SSlider slider (true);
    slider.setRange (0.0, 100.0);
    slider.setCentreValue (80.0);

    // Each side of the centre is linear over half the length: 40 gives 40 / 80 * 0.5 = 0.25, and
    // 90 gives 0.5 + 10 / 20 * 0.5 = 0.75.
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (80.0), 0.5);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (40.0), 0.25);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (90.0), 0.75);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (100.0), 1.0);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.25), 40.0);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.75), 90.0);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.5), 80.0);

    // A centre at an end of the range.
    slider.setCentreValue (100.0);
    // The part above the centre has no width here, so the mapping must not divide by it; the
    // centre still lands at 0.5.
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (100.0), 0.5);
    slider.setCentreValue (0.0);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (0.0), 0.5);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (50.0), 0.75);

    SSlider plain (false);
    plain.setRange (0.0, 100.0);
    plain.setCentreValue (80.0);
    // Without the flag the centre value does not bend the scale: 40 of 100 is 0.4.
    EXPECT_DOUBLE_EQ (plain.valueToProportionOfLength (40.0), 0.4);
    EXPECT_DOUBLE_EQ (plain.proportionOfLengthToValue (0.25), 25.0);
}

TEST (SSlider, CtrlClickReturnsToTheCentreAsynchronously)
{
    SSlider slider (false);
    slider.setRange (-10.0, 10.0, 0.5);
    slider.setValue (7.0, juce::dontSendNotification);
    slider.setSize (200, 20);

    int changes = 0;
    slider.onValueChange = [&] { ++changes; };

    {
        CurrentModifiers ctrl (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        // The right button is held in this click and in the later one, so ctrl alone makes the
        // difference. The value goes to 0, the middle of -10 to 10.
        slider.mouseDown (eventAt (slider, { 150.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier)));
    }
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (changes, 0) << "told asynchronously";
    // The value has already changed; only the callback waits for the message loop, and it must
    // come exactly once.
    orvanta::test::pumpUntil ([&] { return changes > 0; }, 2000);
    EXPECT_EQ (changes, 1);

    // Without ctrl nothing jumps to the centre.
    slider.setValue (7.0, juce::dontSendNotification);
    slider.mouseDown (eventAt (slider, { 150.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_DOUBLE_EQ (slider.getValue(), 7.0);
}
