#pragma once

#include "core/VeskListener.h"

#include <juce_core/juce_core.h>

class VeskAudioExporter;

// Follows the runs of a VeskAudioExporter. Every call arrives on the
// message thread. A run ends with exactly one of: exportProgress with 1.0
// (the file is in place), exportFailed (nothing was left behind), or
// neither when it was stopped.
class VeskAudioExportListener : public VeskListener
{
public:
    ~VeskAudioExportListener() override = default;

    // The share of the run done, from 0 to 1; 1.0 once the file is complete.
    virtual void exportProgress (VeskAudioExporter* exporter, float progress) = 0;

    // The run could not produce its file; the reason is for the log.
    virtual void exportFailed (VeskAudioExporter* exporter, const juce::String& reason) = 0;
};
