#pragma once

#include "ui/look/Icon.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The narrow vertical slider at the right edge of the waveform view whose
// value is the waveform's vertical zoom factor (1.0 in the middle).
class ZoomSliderComponent : public juce::Component, public SettableHelpInfoClient
{
public:
    ZoomSliderComponent();

    juce::Slider& getSlider() { return slider; }

    void resized() override;

    Icon zoomInIcon;
    Icon zoomOutIcon;
    juce::Slider slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomSliderComponent)
};
