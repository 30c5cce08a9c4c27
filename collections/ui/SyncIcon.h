#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The sync state of a collection as a small icon: 0 sync in progress (a
// turning spinner), 1 synced, 2 failed, 3 paused.
class SyncIcon : public juce::Component, private juce::Timer
{
public:
    SyncIcon();
    ~SyncIcon() override;

    void setState (int newState);
    int getState() const noexcept { return state; }
    bool isSpinning() const { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void showIcon();

    int state = 1;
    float angle = 0.0f;
    std::unique_ptr<juce::Drawable> complete, error, syncing, spinner, paused;
    juce::Drawable* shown = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SyncIcon)
};
