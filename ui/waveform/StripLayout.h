#pragma once

#include <juce_graphics/juce_graphics.h>

// Lays slots out from left to right along a strip: each slot takes the
// smaller of the width it wants and what is left, never a negative width.
class StripLayout
{
public:
    StripLayout (int startX, int width, int stripHeight)
        : x (startX)
        , left (juce::jmax (0, width))
        , height (stripHeight)
    {
    }

    juce::Rectangle<int> take (int wanted)
    {
        const int w = juce::jlimit (0, left, wanted);
        const juce::Rectangle<int> slot (x, 0, w, height);
        x += w;
        left -= w;
        return slot;
    }

private:
    int x;
    int left;
    int height;
};
