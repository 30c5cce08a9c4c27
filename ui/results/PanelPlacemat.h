#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A bare area of the main component by which the user moves the window:
// dragging it moves the top-level window, a double click switches the
// window between full screen and normal.
class PanelPlacemat : public juce::Component
{
public:
    PanelPlacemat();
    ~PanelPlacemat() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    juce::Rectangle<int> windowBoundsAtMouseDown;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (PanelPlacemat)
};
