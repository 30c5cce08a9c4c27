#pragma once

#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal slider with its own value text (different precisions below
// and from one), a ctrl-click that returns to a centre value, and an
// optional mapping that puts the centre value in the middle of the track.
class SSlider : public juce::Slider, public SettableHelpInfoClient
{
public:
    explicit SSlider (bool centreMapping);
    ~SSlider() override;

    void setCentreValue (double value) { centreValue = value; }
    double getCentreValue() const { return centreValue; }
    void setDecimalPlaces (int belowOne, int fromOne);
    void setDrawFromCenter();

    void mouseDown (const juce::MouseEvent&) override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    int decimalsFromOne = 1;
    int decimalsBelowOne = 3;
    double centreValue = 0.0;
    bool centreMapping;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SSlider)
};
