#pragma once

#include "ui/waveform/DragExportController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The places of the main window whose panels come from areas of their own
// (the search field and its placemat, the results table, the file-info and
// collections panels, the import and send panels). Until a panel is plugged
// in, its place holds an empty component of the panel's name, laid out and
// docked like the panel itself.
namespace VeskPanelSlots
{
std::unique_ptr<juce::Component> createSlot (const juce::String& panelName);
} // namespace VeskPanelSlots

// The exporter's side of the waveform view while no exporter is plugged in:
// nothing is ever exported.
class IdleExportController : public DragExportController
{
public:
    juce::String getExportTarget (const juce::String&) override { return "Drag & Drop"; }
    bool isHighQualityDownload (const juce::String&) override { return false; }
    void exportTo (const juce::String&, bool, int) override {}
    bool isExporting() const override { return false; }
    void cancelExport() override {}
    juce::String getExportFilePath() const override { return {}; }
};
