/*
 * Binds the checkbox to a single option in the store, bypassing the controller for both reading
 * and writing. LocationCheckboxArea handles the clicks and updates.
 */
#pragma once

#include "core/OptionKeys.h"
#include "ui/export/LocationCheckboxArea.h"

// "Focus file/folder after export" of the folder destination, stored
// directly in the options store.
class LocationFocusTargetAfterExport : public LocationCheckboxArea
{
public:
    explicit LocationFocusTargetAfterExport (ExportController& c)
        : LocationCheckboxArea (c, "Focus file/folder after export")
    {
        checkbox.setTooltip ("Opens the target file/folder in Finder after export");
        refresh();
    }

protected:
    bool read() const override { return Options::getFocusFolderAfterExport(); }
    void write (bool value) override { Options::setBool (OptionKeys::focusFolderAfterExport, value); }
    // One key serves this option, so a plain comparison replaces the search through the
    // destinations' keys.
    bool follows (const juce::Identifier& key) const override { return key == OptionKeys::focusFolderAfterExport; }
};
