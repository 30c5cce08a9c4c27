/*
 * Sets up a vertical zoom slider between two icons, with a skewed scale that puts 1.0 at
 * mid-travel although the range runs from 0 to 10.
 */
#include "ui/waveform/ZoomSliderComponent.h"

#include "ui/look/ColourIds.h"

ZoomSliderComponent::ZoomSliderComponent()
    : zoomInIcon ("icons/Zoom_In_Icon.svg", ::ColourIds::inactiveContent)
    , zoomOutIcon ("icons/Zoom_Out_Icon.svg", ::ColourIds::disabledContent)
{
    zoomInIcon.setInterceptsMouseClicks (false, false);
    zoomOutIcon.setInterceptsMouseClicks (false, false);

    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 10.0, 0.000001);
    slider.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    // Computed from the current range, so it follows setRange(). The lower half of the travel
    // covers 0 to 1, the upper half 1 to 10.
    slider.setSkewFactorFromMidPoint (1.0);
    slider.setValue (1.0, juce::sendNotificationAsync);

    addAndMakeVisible (zoomInIcon);
    addAndMakeVisible (zoomOutIcon);
    addAndMakeVisible (slider);
}

void ZoomSliderComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int x = (int) std::floor ((W - 13) / 2.0);
    zoomInIcon.setBounds (x, 0, 13, 13);
    zoomOutIcon.setBounds (x, H - 13, 13, 13);
    // The icons take 13 pixels at each end: a height of 200 leaves 174, and below 26 the slider
    // gets zero.
    slider.setBounds (0, 13, W, juce::jmax (0, H - 26));
}
