/*
 * Refreshes the inherited colours, then makes the text editor background transparent, in that
 * order so that the override lasts.
 */
#include "ui/look/MetaDataLookAndFeel.h"

MetaDataLookAndFeel::MetaDataLookAndFeel() = default;
MetaDataLookAndFeel::~MetaDataLookAndFeel() = default;

void MetaDataLookAndFeel::refreshColours()
{
    MainLookAndFeel::refreshColours();
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000U));
}
