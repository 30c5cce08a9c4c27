#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse-transparent overlay that paints a linear fade from one edge: the
// colour at the edge, fading to transparent at the opposite edge. Lists and
// panels lay it over their edges to soften them or to show that more
// content lies beyond.
class ShadowComponent : public juce::Component
{
public:
    enum Side
    {
        left = 0, // the colour at the left edge, fading towards the right
        right = 1, // the reverse
        top = 2, // the colour at the top, fading downwards
        bottom = 3 // the colour at the bottom, fading upwards
    };

    ShadowComponent (int side = bottom, int colourId = 0, float alpha = 1.0f, int cornerRadius = 0);
    ~ShadowComponent() override;

    // The alpha byte of the colour at the shaded edge for an opacity.
    static juce::uint8 alphaByteFor (float opacity);

    void paint (juce::Graphics& g) override;

    int side; // any value but the four sides paints nothing
    float alpha; // opacity at the shaded edge, 0..1
    int colourId; // resolved through findColour on the shadow
    int cornerRadius; // of the painted rectangle

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShadowComponent)
};
