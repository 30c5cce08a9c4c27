#pragma once

#include <juce_core/juce_core.h>

// What one transfer is rendered as. Built by the export controller and
// copied into the exporter for a run.
struct ExportSettings
{
    int sampleRate = 0; // output rate in Hz; 0 renders nothing
    int bitDepth = 24; // bits per sample of the output
    int formatId = 1; // 1 WAV, 2 AIFF, 3 FLAC: the writer and the file extension
    bool hasHandles = true; // the spot region is taken inside the handles
    juce::int64 preHandleSamples = 0; // source samples before the region, written by the exporter
    juce::int64 postHandleSamples = 0; // source samples after the region, written by the exporter
    juce::String destinationName; // "Pro Tools", "Reaper", "Adobe Premiere", "Drag & Drop", "Folder on Disk"
};
