#pragma once

#include <juce_core/juce_core.h>

// Where the application's files live: the per-user application-data folder
// with the database and diagnostic-logs folders below it, the resources
// folder installed beside the executable, and the mongod executable.
// Every function is stateless and computes its result anew on each call.
namespace ResourceUtilities
{
// The per-user application-data folder: on Linux "Quillfen/Orvanta" below
// getUserConfigFolder, elsewhere below the system's roaming folder.
juce::File getAppDataFolder();
juce::File getDatabaseFolder();
juce::File getDiagnosticLogsFolder();

juce::File getResourcesFolder();
juce::File getDocsFolder();
juce::File getTranslationFolder();
juce::File getThemesFolder();
juce::File getImagesFolder();
juce::File getCustomCollectionIconsFolder();
juce::File getMongodExecutable();

// The per-user base folders of the freedesktop base-directory rules:
// $XDG_CONFIG_HOME and $XDG_DATA_HOME when set to an absolute path, else
// ~/.config and ~/.local/share. Nothing is created.
juce::File getUserConfigFolder();
juce::File getUserDataFolder();

// The file that a relative path names below the folder (an icon name below
// the images folder), or an empty File when it names nothing there: a path
// that is absolute, starts with "~" or holds a backslash, and
// any path that once every component is resolved (each symbolic link, each
// "..") leads outside the fully resolved folder or to nothing that exists.
// The result is the fully resolved file.
juce::File resolveInsideFolder (const juce::File& folder, const juce::String& relativePath);

// Whether a path text can be used on this platform: only paths that are
// absolute on the other platform family are refused (and the empty text).
bool isAbsolutePath (const juce::String& path);
bool isExistingAbsolutePath (const juce::String& path);

// Database backups: copy the database folder aside / bring a copy back.
// createDataBackup returns the backup's "db" folder, or an empty File on
// failure. Implemented in DataBackups.cpp.
juce::File createDataBackup();
bool restoreDataBackup (const juce::File& backupFolder);

namespace detail
{
// The rules of isAbsolutePath for either platform family (windowsRules
// true: the Windows branch), so that both can be exercised anywhere.
bool isAbsolutePathFor (const juce::String& path, bool windowsRules);

// The application-data folder below a given system folder. A missing
// system folder (empty, or the file-system root) falls back to the home
// folder, then the temporary folder, and logs an error.
juce::File appDataFolderBelow (const juce::File& systemFolder);

// A usable base folder: the given one when it is a real folder path,
// otherwise the home folder, then the temporary folder (logged).
juce::File usableBaseFolder (const juce::File& candidate, const char* what);

// The value of an environment variable of the base-directory rules when it
// is an absolute path, else the folder below the home folder.
juce::File baseDirectoryFolder (const char* variable, const char* belowHome);

// Creates the folder (with its parents) unless something exists there.
juce::File ensureFolder (const juce::File& folder);
} // namespace detail
} // namespace ResourceUtilities
