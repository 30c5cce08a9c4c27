/*
 * Keeps the text and its layout settings, measures the wrapped height on request and leaves the
 * drawing to the look-and-feel. The setters repaint but do not resize, so an owner that sizes by
 * getTextHeight() must ask again after changing the text, font or line limit.
 */
#include "ui/look/MultilineLabel.h"

MultilineLabel::MultilineLabel() { setInterceptsMouseClicks (false, false); }

MultilineLabel::~MultilineLabel() = default;

void MultilineLabel::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void MultilineLabel::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

// Has no effect on getTextHeight(), which measures with left justification.
void MultilineLabel::setJustification (int newJustification)
{
    justification = newJustification;
    repaint();
}

void MultilineLabel::setMaxLines (int newMaxLines)
{
    maxLines = newMaxLines;
    repaint();
}

void MultilineLabel::setOverrideColour (int colourId)
{
    getProperties().set ("overrideColour", colourId);
    repaint();
}

int MultilineLabel::getTextHeight (int width) const
{
    // With a 20 px font and a limit of 3 lines, the text is fitted into a box 60 px high.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, 0.0f, 0.0f, (float) width, (float) maxLines * font.getHeight(), juce::Justification::left, maxLines);
    // Truncated to whole pixels; the small allowance keeps float rounding in
    // the vertical placement (19.999998 for a 20 px line) from losing a pixel.
    return (int) (glyphs.getBoundingBox (0, -1, true).getHeight() + 0.001f);
}

int MultilineLabel::getNumLines (int width) const { return (int) ((float) getTextHeight (width) / font.getHeight()); }

// Under a look-and-feel without the label's drawing methods, nothing is drawn.
void MultilineLabel::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        lf->drawMultilineLabel (g, *this);
}
