#pragma once

#include "ui/look/PropertyAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// The picture of a collection sync state, in the status bar and in the
// collection tree's rows: one icon per state (0 syncing, 1 up to date, 2
// failed, 4 paused) and, while syncing, a spinner that turns once every
// 800 ms. It takes no mouse clicks.
class SyncIcon : public juce::Component
{
public:
    SyncIcon();
    ~SyncIcon() override;

    void setState (int newState);
    int getState() const { return state; }
    void setSpinnerAngle (double radians);
    const juce::AffineTransform& getSpinnerTransform() const { return spinnerTransform; }
    bool isSpinning() const { return spinnerAnimation.isRunning(); }

    void paint (juce::Graphics& g) override;

private:
    std::map<int, std::unique_ptr<juce::Drawable>> icons;
    std::unique_ptr<juce::Drawable> spinner;
    int state = 1;
    juce::AffineTransform spinnerTransform;
    PropertyAnimation spinnerAnimation { 0.0, juce::MathConstants<double>::twoPi, 800, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncIcon)
};
