#pragma once

#include "ui/look/AccessoryPopupPlacement.h"

// Drawing of the anchored popup (the popup's own LookAndFeelMethods).
class AccessoryPopupLookAndFeelMethods
{
public:
    virtual void drawAccessoryPopup (juce::Graphics&, const AccessoryPopupPlacement& placement) = 0;
    virtual ~AccessoryPopupLookAndFeelMethods() = default;
};
