/*
 * Works out the plain decisions for writing, importing, exporting and relinking, and shows or
 * starts nothing itself. For a write, countFiles() looks at the disk and its result goes into
 * confirmWrite(), which picks the message and the flags for the dialog.
 */
#include "app/ops/SelectedSoundOperations.h"

namespace SelectedSoundOperations
{
FileCounts countFiles (const juce::StringArray& filePaths)
{
    FileCounts counts;
    for (const auto& path : filePaths)
    {
        // juce::File expects an absolute path, so other entries are dropped before one is built
        // from them.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (! file.existsAsFile())
            continue;
        ++counts.existing;
        if (file.hasWriteAccess())
            ++counts.writable;
    }
    return counts;
}

WriteConfirmation confirmWrite (FileCounts counts)
{
    const juce::String secondLine ("\nWriting files cannot be undone. Are you sure you want to do this ?");
    // With 5 existing and 3 writable files this is 2, and the message says that 2 are read-only
    // and that proceeding will update 3.
    const int readOnly = counts.existing - counts.writable;

    WriteConfirmation c;
    c.offersCancel = counts.writable > 0;
    if (readOnly <= 0)
    {
        c.message = "Writing files cannot be undone. Are you sure you want to do this?";
        c.confirmStartsWrite = true;
    }
    else if (counts.writable == 0)
    {
        c.message = "All selected files are read-only." + secondLine;
    }
    else
    {
        c.message = (readOnly == 1 ? juce::String ("1 selected file is read-only. ") : juce::String (readOnly) + " selected files are read-only.")
                    + " Proceeding will update " + juce::String (counts.writable) + secondLine;
        c.confirmStartsWrite = true;
    }
    return c;
}

bool isCsvImport (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    const auto& path = files[0];
    // Both kinds of slash are searched, so a dot in a folder name is not taken for the extension:
    // "C:\a.b\LIST.CSV" gives "LIST.CSV", then ".CSV". With no slash the index is -1, and adding 1
    // keeps the whole string.
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 && name.substring (dot).equalsIgnoreCase (".csv");
}

juce::File proposedCsvExportFile (const juce::File& folder) { return folder.getNonexistentChildFile ("OrvantaLocalExport", ".csv", true); }

juce::File relinkSearchFolder (const juce::File& chosen) { return chosen.getParentDirectory(); }
} // namespace SelectedSoundOperations
