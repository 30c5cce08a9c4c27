#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the start-up screen: a darker loading-bar track and a
// progress segment inset further into it.
class SplashLookAndFeel : public MainLookAndFeel
{
public:
    SplashLookAndFeel();
    ~SplashLookAndFeel() override;

    void refreshColours() override;

    void drawLoadingBarProgress (juce::Graphics&, juce::Component& bar, int x, int y, int w, int h) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashLookAndFeel)
};
