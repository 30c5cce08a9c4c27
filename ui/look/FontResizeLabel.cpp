/*
 * Stretches a child label over the component and refits its font on each resize. The text is read
 * only then, so a later text is fitted at the next resize.
 */
#include "ui/look/FontResizeLabel.h"

#include "ui/look/ColourIds.h"

FontResizeLabel::FontResizeLabel()
    : label (juce::String(), juce::String())
{
    label.setColour (juce::Label::textColourId, findColour (::ColourIds::textB));
    addAndMakeVisible (label);
}

FontResizeLabel::~FontResizeLabel() = default;

void FontResizeLabel::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto text = label.getText();
    const auto measure = [&text] (int size) { return std::ceil (juce::Font ((float) size).getStringWidthFloat (text)); };

    int size = 8;
    auto width = measure (size);
    // Height 40 allows size 28; height 10 gives 7, so the size stays 8.
    const auto maxSize = (int) ((double) H * 0.7);

    while ((double) W * 0.8 > width && size < maxSize)
        width = measure (++size);

    label.setFont (juce::Font ((float) size, juce::Font::bold));
    label.setBounds (0, 0, W, H);
}
