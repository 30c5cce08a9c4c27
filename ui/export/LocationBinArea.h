/*
 * Binds the checkbox to the controller's bin-only setting through the three hooks that
 * LocationCheckboxArea calls.
 */
#pragma once

#include "ui/export/LocationCheckboxArea.h"

// "Send to bin only" of Adobe Premiere.
class LocationBinArea : public LocationCheckboxArea
{
public:
    explicit LocationBinArea (ExportController& c)
        : LocationCheckboxArea (c, "Send to bin only")
    {
        // Has to run here: the base constructor cannot reach this class's read().
        refresh();
    }

protected:
    bool read() const override { return controller.getSendToBinOnly ({}); }
    void write (bool value) override { controller.setSendToBinOnly (value); }
    bool follows (const juce::Identifier& key) const override { return isKeyOf (key, { Options::ExportTable::sendToBinOnly }); }
};
