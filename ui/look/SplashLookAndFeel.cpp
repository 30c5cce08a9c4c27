#include "ui/look/SplashLookAndFeel.h"

SplashLookAndFeel::SplashLookAndFeel() = default;
SplashLookAndFeel::~SplashLookAndFeel() = default;

void SplashLookAndFeel::refreshColours()
{
    // The base refresh derives from the track colour first, so whatever it
    // derives keeps the value the track had before this call.
    MainLookAndFeel::refreshColours();
    setColour (::ColourIds::loadingBarBackground, juce::Colour (0xFF0E1B22U));
}

void SplashLookAndFeel::drawLoadingBarProgress (juce::Graphics& g, juce::Component& bar, int x, int y, int w, int h)
{
    g.setColour (bar.findColour (::ColourIds::loadingBarProgress));
    g.fillRoundedRectangle ((float) (x + 2), (float) (y + 2), (float) juce::jmax (w - 4, 0), (float) juce::jmax (h - 4, 0), (float) (h / 2));
}
