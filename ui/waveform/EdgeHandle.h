#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A handle of the waveform overlay: an icon at its top left and a 1-pixel
// line below the icon along its left or right edge, both in one colour of
// the look-and-feel. The overlay does the hit testing: a handle takes no
// clicks.
class EdgeHandle : public juce::Component
{
public:
    // With partOnly, only the icon's part with the id "background" is
    // recoloured, else the whole icon.
    EdgeHandle (const juce::String& iconPath, int iconWidth, int colourId, bool lineOnRightEdge, bool partOnly);
    ~EdgeHandle() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Drawable> icon;
    int iconWidth;
    int colourId;
    bool lineOnRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeHandle)
};
