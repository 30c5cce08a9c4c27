/*
 * Converts between track position, value and text around one stored centre value. With the mapping
 * on, the two conversion overrides split the track into two linear halves that meet at the centre;
 * they must stay inverses of each other, or the thumb would not stay under the mouse. With it off,
 * the base class converts.
 */
#include "ui/look/SSlider.h"

#include <cmath>

SSlider::SSlider (bool useCentreMapping)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
    , centreMapping (useCentreMapping)
{
}

SSlider::~SSlider() = default;

void SSlider::setDecimalPlaces (int belowOne, int fromOne)
{
    decimalsBelowOne = belowOne;
    decimalsFromOne = fromOne;
}

void SSlider::setDrawFromCenter()
{
    // Nothing in this class reads the property; it is left on the component for drawing code,
    // hence the repaint.
    getProperties().set ("drawFromCenter", true);
    repaint();
}

void SSlider::mouseDown (const juce::MouseEvent& e)
{
    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
        setValue (centreValue, juce::sendNotificationAsync);

    // A right-click neither drags nor edits.
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseDown (e);
}

void SSlider::valueChanged()
{
    // No text box keeps the keyboard focus after a change.
    if (auto* top = getTopLevelComponent(); top != nullptr && top->isShowing())
        top->grabKeyboardFocus();
}

// Dropping other characters lets a typed or generated suffix pass: "2.5 dB" is read as 2.5.
double SSlider::getValueFromText (const juce::String& text) { return text.retainCharacters ("0123456789.,-").getDoubleValue(); }

juce::String SSlider::getTextFromValue (double value)
{
    juce::String text;
    if (getInterval() == 1.0)
    {
        text = juce::String ((int) value);
    }
    else
    {
        // The sign is ignored, so -0.5 also takes the below-one precision. With the default counts
        // 0.5 reads 0.500 and 2.5 reads 2.5; a count of zero cuts towards zero, so 2.9 reads 2.
        const auto decimals = std::abs (value) < 1.0 ? decimalsBelowOne : decimalsFromOne;
        text = decimals != 0 ? juce::String (value, decimals) : juce::String ((int) value);
    }
    return text + getTextValueSuffix();
}

double SSlider::valueToProportionOfLength (double value)
{
    if (! centreMapping)
        return juce::Slider::valueToProportionOfLength (value);

    const auto lo = getMinimum(), hi = getMaximum(), c = centreValue;
    if (value == c)
        return 0.5;
    // With a range of 0 to 10 and centre 2, value 6 gives 0.5 + 4 * 0.5 / 8 = 0.75. The equality
    // test avoids dividing by an empty half.
    if (value > c)
        return hi == c ? 1.0 : 0.5 + (value - c) * 0.5 / (hi - c);
    return c == lo ? 0.5 : (value - lo) * 0.5 / (c - lo);
}

double SSlider::proportionOfLengthToValue (double proportion)
{
    if (! centreMapping)
        return juce::Slider::proportionOfLengthToValue (proportion);

    const auto lo = getMinimum(), hi = getMaximum(), c = centreValue;
    if (proportion == 0.5)
        return c;
    // Undoes the mapping above: for 0 to 10 with centre 2, 0.25 gives 1 and 0.75 gives 2 + 8 *
    // 0.25 * 2 = 6.
    if (proportion < 0.5)
        return lo + (c - lo) * proportion * 2.0;
    return c + (hi - c) * (proportion - 0.5) * 2.0;
}
