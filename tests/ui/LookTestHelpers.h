#pragma once

#include "ui/look/MainLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace looktest
{
// Makes a MainLookAndFeel the default for the scope of a test.
struct DefaultLookAndFeel
{
    DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    MainLookAndFeel lf;
};

inline juce::Image blankImage (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

// Paints a component (with its children) into a transparent image.
inline juce::Image paint (juce::Component& c)
{
    auto image = blankImage (juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()));
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline juce::Image paintWith (int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = blankImage (w, h);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// The bounds of all pixels matching a predicate (empty when none does).
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& pred)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pred (image.getPixelAt (x, y)))
            {
                x0 = juce::jmin (x0, x);
                y0 = juce::jmin (y0, y);
                x1 = juce::jmax (x1, x);
                y1 = juce::jmax (y1, y);
            }
    if (x1 < 0)
        return {};
    return { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
}

inline juce::Rectangle<int> opaqueBounds (const juce::Image& image, int minAlpha = 128)
{
    return boundsWhere (image, [minAlpha] (juce::Colour c) { return c.getAlpha() >= minAlpha; });
}

inline juce::Rectangle<int> anyInkBounds (const juce::Image& image)
{
    return boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 0; });
}

// Channels equal within a tolerance (rendering rounds premultiplied values).
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A bare virtual X server without a window manager lacks the window-manager
// atoms JUCE reads when it starts (WM_STATE and others), and JUCE then asks
// for properties with atom 0 when a window is created; Xlib's default error
// handler ends the process on the BadAtom reply. This creates the atoms for
// later processes and makes this one ignore such errors.
void prepareXServerForWindows();

// A file under the test resources' images folder that is removed again.
struct ImageFixture
{
    explicit ImageFixture (const juce::String& content, const juce::String& extension = ".svg");
    ~ImageFixture();

    juce::String relativePath; // relative to the images folder
    juce::File file;
};
} // namespace looktest
