/*
 * Draws a one-pixel vertical line with a recoloured 9 by 16 handle icon above it. Both are centred
 * by rounding down, so the line falls on the middle column of the handle at any width.
 */
#include "ui/waveform/PlayheadCursor.h"

#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"

PlayheadCursor::PlayheadCursor()
{
    setInterceptsMouseClicks (false, false);
    IconImage image ("icons/Playhead_Handle.svg");
    icon = image.createRecolouredCopy (findColour (::ColourIds::selectedItem));
    if (icon != nullptr)
        addAndMakeVisible (*icon);
}

PlayheadCursor::~PlayheadCursor() = default;

void PlayheadCursor::resized()
{
    if (icon == nullptr)
        return;
    // Below 16 pixels of height the offset turns negative and centres the handle instead: a height
    // of 10 gives floor(-3.0) = -3.
    const int y = getHeight() < 16 ? (int) std::floor ((getHeight() - 16) / 2.0) : 0;
    icon->setTransformToFit (juce::Rectangle<int> ((int) std::floor ((getWidth() - 9) / 2.0), y, 9, 16).toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PlayheadCursor::paint (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::selectedItem));
    const int top = juce::jmin (getHeight(), 16);
    g.fillRect ((int) std::floor ((getWidth() - 1) / 2.0), top, 1, getHeight() - top);
}
