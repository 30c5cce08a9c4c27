#pragma once

#include "ui/look/MultilineLabel.h"
#include "ui/look/PropertyAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The small always-on-top window in the corner of the screen that reports
// the outcome of a waveform drag: 0 in progress, 1 failed, 2 succeeded.
class WaveformDragProgressWindow : public juce::Component
{
public:
    WaveformDragProgressWindow();
    ~WaveformDragProgressWindow() override;

    void show();
    void setState (int newState);
    int getState() const { return state; }
    void setProgress (float newProgress);
    juce::String getLabelText() const { return label.getText(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    MultilineLabel label;
    std::unique_ptr<juce::Drawable> downloadIcon;
    std::unique_ptr<juce::Drawable> completeIcon;
    std::unique_ptr<juce::Drawable> errorIcon;
    int state = 0;
    float progress = 0.0f;
    PropertyAnimation fadeOut { 0.0, 1.0, 500, 3 };
    PropertyAnimation fadeIn { 0.0, 1.0, 500, 3 };
    // Starts the fade 4 s after a final state; it goes with the window, so
    // no delayed call outlives it.
    struct FadeDelay : juce::Timer
    {
        std::function<void()> onElapsed;
        void timerCallback() override
        {
            stopTimer();
            if (onElapsed)
                onElapsed();
        }
    };
    FadeDelay fadeDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDragProgressWindow)
};
