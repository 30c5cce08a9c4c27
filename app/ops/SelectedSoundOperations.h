#pragma once

#include <juce_core/juce_core.h>

// The decisions behind the main component's operations on the selected
// sounds and on imported files: the confirmation before metadata is written
// into files, which import runs for a file list, and the files and folders
// the choosers propose and remember. Plain values; message thread.
namespace SelectedSoundOperations
{
// How many of the selected sounds' files exist (n) and how many of those
// may be written (w).
struct FileCounts
{
    int existing = 0;
    int writable = 0;
};

FileCounts countFiles (const juce::StringArray& filePaths);

// The "Warning!" dialog before metadata is written into the files.
struct WriteConfirmation
{
    juce::String message;
    bool offersCancel = false; // the primary "Cancel" button shows
    bool confirmStartsWrite = false; // "Confirm" starts the write-back batch
};

WriteConfirmation confirmWrite (FileCounts counts);

// True when the list is one file whose extension is ".csv", in any case.
bool isCsvImport (const juce::StringArray& files);

// The proposed file of the local CSV export: "OrvantaLocalExport.csv" in
// the folder, numbered in brackets when that name is taken.
juce::File proposedCsvExportFile (const juce::File& folder);

// The relink chooser picks a file; the folder that holds it is searched
// and remembered.
juce::File relinkSearchFolder (const juce::File& chosen);
} // namespace SelectedSoundOperations
