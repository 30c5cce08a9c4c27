#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The playhead of the waveform overlay: a handle icon at the top and a line down from it.
class PlayheadCursor : public juce::Component
{
public:
    PlayheadCursor();
    ~PlayheadCursor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Drawable> icon;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayheadCursor)
};
