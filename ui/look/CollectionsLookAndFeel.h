#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the collections panel: darker scroll-bar thumbs and its own
// checkbox (a square box left of the text).
class CollectionsLookAndFeel : public MainLookAndFeel
{
public:
    CollectionsLookAndFeel();
    ~CollectionsLookAndFeel() override;

    void refreshColours() override;

    void drawCheckboxBox (juce::Graphics&, juce::Button& checkbox) override;
    void drawCheckboxTick (juce::Graphics&, juce::Button& checkbox, const juce::Path& tick) override;
    void drawCheckboxText (juce::Graphics&, juce::Button& checkbox, const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionsLookAndFeel)
};
