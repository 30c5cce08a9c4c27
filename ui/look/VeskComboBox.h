#pragma once

#include "ui/look/Icon.h"

// A combo box whose arrow is a recoloured icon child instead of the
// look-and-feel's drawn arrow; the arrow hides while the box is disabled.
class VeskComboBox : public juce::ComboBox
{
public:
    VeskComboBox();
    ~VeskComboBox() override;

    Icon& getArrowIcon() { return arrowIcon; }

    void enablementChanged() override;
    void resized() override;

private:
    Icon arrowIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskComboBox)
};
