#pragma once

#include "ui/look/RectangleContainerLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A background rectangle drawn by the look-and-feel behind other
// components. It takes no clicks, neither for itself nor for children, so it
// is placed behind what it frames, not around it. Its colour comes from the
// "backgroundColourId" or "backgroundColour" property.
class RectangleContainer : public juce::Component
{
public:
    using LookAndFeelMethods = RectangleContainerLookAndFeelMethods;

    RectangleContainer();
    ~RectangleContainer() override;

    // Stores the colour as lower-case hexadecimal ARGB text in "backgroundColour".
    void setBackgroundColour (juce::Colour colour);

    void paint (juce::Graphics& g) override;

    float cornerSize = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RectangleContainer)
};
