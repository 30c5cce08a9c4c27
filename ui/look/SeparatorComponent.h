#pragma once

#include "ui/look/SeparatorListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A draggable bar between two areas. It does not move itself: while dragged
// it tells its listeners its would-be distance from the parent's right
// (vertical) or bottom (horizontal) edge, and its owner lays it out again.
class SeparatorComponent : public juce::Component
{
public:
    // horizontal: a bar between a top and a bottom area, dragged up and down.
    explicit SeparatorComponent (bool horizontal);
    ~SeparatorComponent() override;

    void addListener (SeparatorListener* listener);
    void removeListener (SeparatorListener* listener);

    bool isHorizontal() const { return horizontal; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int dragStartDistance = 0;
    std::vector<SeparatorListener*> listeners;
    bool horizontal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparatorComponent)
};
