#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// One value of a filter tag: its text and a close button (and, in the
// collections tag, the collection icon).
class FilterTagSegment : public juce::Component, public juce::Button::Listener, public SettableHelpInfoClient
{
public:
    FilterTagSegment (const juce::String& value, int kind, std::function<void()> onClose);
    ~FilterTagSegment() override;

    // Replaces the text without a notification.
    void setText (const juce::String& text);
    juce::String getText() const { return label.getText(); }

    // The text's width, rounded up, plus room for the icon and the button.
    int getIdealWidth() const;

    void buttonClicked (juce::Button* clicked) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const int kind;
    std::function<void()> onClose;
    ColouredLabel label;
    ColouredButton closeButton;
    std::unique_ptr<Icon> icon; // collections tag only

private:
    JUCE_DECLARE_NON_COPYABLE (FilterTagSegment)
};
