#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A viewport that tells its owner whenever its visible area changes.
class ChildViewport : public juce::Viewport
{
public:
    ChildViewport();
    ~ChildViewport() override;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    std::function<void (juce::Rectangle<int>)> onVisibleAreaChanged = [] (juce::Rectangle<int>) {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildViewport)
};
