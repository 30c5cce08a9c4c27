/*
 * Lays the text out when the text or size changes and draws the stored result on paint; setText
 * calls resized itself to rebuild the layout.
 */
#include "ui/look/AttributedTextComponent.h"

AttributedTextComponent::AttributedTextComponent() = default;
AttributedTextComponent::~AttributedTextComponent() = default;

void AttributedTextComponent::setText (const juce::AttributedString& newText)
{
    text = newText;
    resized();
}

void AttributedTextComponent::resized() { layout.createLayout (text, (float) getWidth(), 10000000.0f); }

void AttributedTextComponent::paint (juce::Graphics& g) { layout.draw (g, getLocalBounds().toFloat()); }
