#pragma once

#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"

// The badge that shows how many child collections a row holds: a small
// stack icon and the number. It takes no mouse clicks.
class CollectionCount : public juce::Component
{
public:
    CollectionCount();
    ~CollectionCount() override;

    void setCount (int count);
    juce::String getText() const { return label.getText(); }
    int getTextWidth() const;
    int getPreferredWidth() const { return getTextWidth() + 13; }

    Icon& getIcon() { return icon; }
    juce::Label& getLabel() { return label; }

    void resized() override;

private:
    Icon icon;
    ColouredLabel label;

    JUCE_DECLARE_NON_COPYABLE (CollectionCount)
};
