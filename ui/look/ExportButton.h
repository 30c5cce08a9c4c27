#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The send button of the export panel: a text button that always shows its
// "on" colours, with an up or down arrow near its right edge.
class ExportButton : public juce::TextButton
{
public:
    explicit ExportButton (bool upArrow);
    ~ExportButton() override;

    // The background colour id of every state the button shows.
    void setBackgroundColourId (int colourId);

    // The width of the text in the button's font for its height.
    int getBestWidth();

    juce::Drawable* getArrow() const { return up ? upArrow.get() : downArrow.get(); }

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::unique_ptr<juce::Drawable> upArrow, downArrow;
    bool up;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportButton)
};
