#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The start position of playback over the waveform: a filled strip.
class AnchorCursor : public juce::Component
{
public:
    AnchorCursor();
    ~AnchorCursor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnchorCursor)
};
