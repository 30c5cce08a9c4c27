#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the account corner; it draws exactly as the main look.
class AccountLookAndFeel : public MainLookAndFeel
{
public:
    AccountLookAndFeel();
    ~AccountLookAndFeel() override;

    void refreshColours() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountLookAndFeel)
};
