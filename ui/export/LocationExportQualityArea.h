/*
 * Binds the checkbox to the controller's download quality setting; clicks, refreshing and
 * listening come from LocationCheckboxArea.
 */
#pragma once

#include "ui/export/LocationCheckboxArea.h"

// "High-quality downloads" of the current destination.
class LocationExportQualityArea : public LocationCheckboxArea
{
public:
    explicit LocationExportQualityArea (ExportController& c)
        : LocationCheckboxArea (c, "High-quality downloads")
    {
        checkbox.setTooltip ("Uncheck when using a slower internet connection");
        // Shows the stored value at once; the base constructor cannot, as read() is not yet
        // available there.
        refresh();
    }

protected:
    bool read() const override { return controller.isHighQualityDownload ({}); }
    void write (bool value) override { controller.setExportHighQuality (value); }
    bool follows (const juce::Identifier& key) const override { return isKeyOf (key, { Options::ExportTable::exportHighQuality }); }
};
