#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The parts of the database backup and restore, with the folders, clock and
// version given, so that each can be exercised on its own. The application
// uses ResourceUtilities::createDataBackup and restoreDataBackup.
namespace DataBackups
{
// "data_" + version + "_" + the local time as ISO 8601 with "-" turned into
// "." and ":" into "-", for example
// "data_2025.10.16_2026.06.05T14-03-09.250+01-00".
juce::String makeBackupFolderName (const juce::String& version, const juce::Time& time);

// The running application's version, empty without an application object.
juce::String getApplicationVersionText();

// Copies databaseFolder to appDataFolder/<backup folder name>/db. Returns the
// backup's "db" folder, or an empty File when the backup could not be made
// completely (a partial copy is removed again).
juce::File createBackup (const juce::File& appDataFolder, const juce::File& databaseFolder, const juce::String& version, const juce::Time& time);

using Disposer = std::function<bool (const juce::File&)>;

// Replaces databaseFolder with a copy of backupFolder. The copy is made
// beside the database first; only when it is complete is the current
// database renamed aside and the copy renamed into its place. The old
// database then goes to the trash through dispose (kept aside, renamed, when
// that fails). On any failure before the swap the current database is left
// untouched and the result is false.
bool restoreBackup (const juce::File& databaseFolder, const juce::File& backupFolder, const Disposer& dispose);
} // namespace DataBackups
