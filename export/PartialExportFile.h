#pragma once

#include <juce_core/juce_core.h>

// The hidden file an export renders into beside its output, moved into
// place once complete. Its name is "." + the output's name without its
// extension + ".export-" + 16 hex digits + the output's extension, the
// stem shortened (at a character boundary) so that the name stays within
// the folder's file-name limit whenever the output's own name does.
//
// While the object lives, a record of the file's path stays in
// ".ExportsInProgress" of the application-data folder, written before the
// file is created: an export killed mid-way leaves both behind, and the
// next start removes the partial files its records name (removeLeftovers).
//
// Used by the thread that renders; removeLeftovers at start-up, before
// any export runs.
class PartialExportFile
{
public:
    explicit PartialExportFile (const juce::File& output);
    // Deletes the file unless it was moved into place, then the record.
    ~PartialExportFile();

    const juce::File& getFile() const noexcept { return file; }
    // Deletes the file (it may be created again by a later write).
    void discard();
    // Renames the file onto the output; true when it is there.
    bool moveIntoPlace();

    // The partial file's name for an output name, a 16-digit id and a
    // limit on a name's length in UTF-8 bytes.
    static juce::String nameFor (const juce::String& outputName, const juce::String& id, int nameLimitBytes);
    // Whether a file name has the form nameFor gives.
    static bool isPartialName (const juce::String& name);
    // The longest file name the folder's file system takes, in bytes.
    static int nameLimitOf (const juce::File& folder);

    // Deletes the partial files that the records in the folder name (only
    // names of the partial form) and every record. Returns how many files
    // it deleted.
    static int removeLeftovers (const juce::File& recordsFolder = getRecordsFolder());
    static juce::File getRecordsFolder();

private:
    juce::File output, file, record;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE (PartialExportFile)
};
