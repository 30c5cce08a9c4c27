#pragma once

#include "ui/look/ColouredButton.h"

namespace StandardControls
{
// The call-to-action button: a ColouredButton preset in three sizes
// (0 small, 1 medium, 2 large) and three colour kinds (0 primary,
// 1 secondary, 2 tertiary), with an optional icon right of the text.
class CallToActionButton : public ColouredButton
{
public:
    CallToActionButton (int size, int kind, const juce::String& labelText, const juce::String& iconPath);
    ~CallToActionButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallToActionButton)
};
} // namespace StandardControls
