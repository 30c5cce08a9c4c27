#pragma once

#include "ui/look/SequentialAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// An indeterminate progress bar: a segment grows from the left edge to a
// quarter of the width at the centre, shrinks into the right edge and sweeps
// back, for as long as the bar runs. Drawn through LoadingBarLookAndFeelMethods.
class LoadingBar : public juce::Component
{
public:
    LoadingBar();
    ~LoadingBar() override;

    void start();
    void stop();
    bool isRunning() const;

    // The animations' value callback: x runs from 0 to 1 and back.
    void setAnimationPosition (double x);

    int getSegmentX() const { return segmentX; }
    int getSegmentWidth() const { return segmentWidth; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<SequentialAnimation> animation;
    int segmentX = 0;
    int segmentWidth = 0;
    juce::Rectangle<int> area;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingBar)
};
