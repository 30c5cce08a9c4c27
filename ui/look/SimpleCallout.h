#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/MultilineLabel.h"

#include <functional>

// A small callout: up to two lines of text with a close button in its
// bottom-right corner.
class SimpleCallout : public juce::Component
{
public:
    SimpleCallout();
    ~SimpleCallout() override;

    void setText (const juce::String& text);
    void setButtonText (const juce::String& text);
    void setOnButtonClicked (std::function<void()> callback);

    MultilineLabel& getLabel() { return label; }
    ColouredButton& getCloseButton() { return closeButton; }

    void resized() override;

private:
    MultilineLabel label;
    ColouredButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleCallout)
};
