#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the status bar: its labels use the tertiary text colour.
class StatusBarLookAndFeel : public MainLookAndFeel
{
public:
    StatusBarLookAndFeel();
    ~StatusBarLookAndFeel() override;

    void refreshColours() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarLookAndFeel)
};
