/*
 * Locates the per-user and resource folders and judges path texts. The application-data folder
 * hangs below a per-user base, which gives way to the home or temporary folder when it is
 * unusable; the database and log folders below it are created on request. Resource folders are
 * only computed from the executable's place, without a check that they exist. Reporting a fallback
 * goes through the logger, which asks for a folder here again, so a per-thread flag stops the
 * recursion.
 */
#include "core/ResourceUtilities.h"

#include "core/VeskConstants.h"
#include "core/VeskLogger.h"

#include <climits>
#include <cstdlib>

namespace ResourceUtilities
{
namespace
{
// Set while a fallback is being reported, so that the logger (which itself
// asks for the diagnostic-logs folder) does not report it again from inside.
thread_local bool reportingFallback = false;

// Refuses an empty path and a root. JUCE gives a root as its own parent, so the last test also
// catches roots other than "/".
bool isUsableFolderPath (const juce::File& f)
{
    const auto path = f.getFullPathName();
    return path.isNotEmpty() && f != juce::File ("/") && f.getParentDirectory() != f;
}

juce::File executableFolder() { return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(); }

// The path with every component resolved, or empty when it names nothing.
juce::String fullyResolved (const juce::File& file)
{
    char resolved[PATH_MAX] = {};

    // realpath() follows links, removes ".." and fails if a component does not exist, so a file
    // not yet created gives an empty string.
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}
} // namespace

juce::File resolveInsideFolder (const juce::File& folder, const juce::String& relativePath)
{
    const auto trimmed = relativePath.trim();

    // getChildFile() would take an absolute path as it stands and ignore the folder, so such text
    // is turned away first.
    if (trimmed.isEmpty() || juce::File::isAbsolutePath (trimmed) || trimmed.startsWithChar ('~') || trimmed.containsChar ('\\'))
        return {};

    const auto realFolder = fullyResolved (folder);
    const auto realFile = fullyResolved (folder.getChildFile (trimmed));

    // Both sides are compared after resolving, so "../x" or a link that leads out fails. The added
    // slash keeps siblings apart: for /a/docs, the file /a/docs2/x does not match "/a/docs/". The
    // folder itself fails too.
    if (realFolder.isEmpty() || realFile.isEmpty() || ! realFile.startsWith (realFolder.trimCharactersAtEnd ("/") + "/"))
        return {};

    return juce::File (realFile);
}

namespace detail
{
juce::File usableBaseFolder (const juce::File& candidate, const char* what)
{
    if (isUsableFolderPath (candidate))
        return candidate;

    auto fallback = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! isUsableFolderPath (fallback))
        fallback = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // A nested call on the same thread skips the report but still gets a fallback folder to
    // return.
    if (! reportingFallback)
    {
        reportingFallback = true;
        VeskLogger::getInstance().logError ("ResourceUtilities::usableBaseFolder:",
                                            juce::String ("No ") + what + " folder found; using " + fallback.getFullPathName());
        reportingFallback = false;
    }
    return fallback;
}

juce::File appDataFolderBelow (const juce::File& systemFolder)
{
    return usableBaseFolder (systemFolder, "application-data").getChildFile (AppIdentity::makerFolderName).getChildFile (AppIdentity::applicationName);
}

juce::File baseDirectoryFolder (const char* variable, const char* belowHome)
{
    // Only an absolute value counts; a relative one (or "~/...", which no
    // shell expands inside a variable) is ignored, as the rules ask.
    const auto* value = std::getenv (variable);
    // An unset and an empty variable both become empty text and so lead to the default below the
    // home folder.
    const auto text = value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    if (text.startsWithChar ('/'))
        return juce::File (text);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (belowHome);
}

// Returns the folder even when it could not be created, so a result is no proof that it exists.
juce::File ensureFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        folder.createDirectory(); // a failure shows when the caller writes

    return folder;
}

// Mainly turns away the other system's notation: without windowsRules "C:/a" and a leading
// backslash fail, while "docs/a" passes.
bool isAbsolutePathFor (const juce::String& path, bool windowsRules)
{
    if (path.isEmpty())
        return false;

    const auto first = path[0];
    const auto second = path.length() > 1 ? path[1] : 0;

    if (windowsRules)
        return ! ((first == '/' || first == '~') && second != ':');

    if (first == '/' || first == '~')
        return true;

    return ! (first == '\\' || second == ':');
}
} // namespace detail

juce::File getUserConfigFolder() { return detail::baseDirectoryFolder ("XDG_CONFIG_HOME", ".config"); }

juce::File getUserDataFolder() { return detail::baseDirectoryFolder ("XDG_DATA_HOME", ".local/share"); }

juce::File getAppDataFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own user application-data folder is always ~/.config here.
    return detail::appDataFolderBelow (getUserConfigFolder());
#else
    return detail::appDataFolderBelow (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
#endif
}

juce::File getDatabaseFolder() { return detail::ensureFolder (getAppDataFolder().getChildFile ("data").getChildFile ("db")); }

juce::File getDiagnosticLogsFolder() { return detail::ensureFolder (getAppDataFolder().getChildFile ("diagnosticlogs")); }

juce::File getResourcesFolder() { return executableFolder().getChildFile ("Contents").getChildFile ("Resources"); }

juce::File getDocsFolder() { return getResourcesFolder().getChildFile ("Docs"); }
juce::File getTranslationFolder() { return getResourcesFolder().getChildFile ("Translation"); }
juce::File getThemesFolder() { return getResourcesFolder().getChildFile ("Themes"); }
juce::File getImagesFolder() { return getResourcesFolder().getChildFile ("Images"); }

juce::File getCustomCollectionIconsFolder() { return getImagesFolder().getChildFile ("icons").getChildFile ("custom-collections"); }

juce::File getMongodExecutable() { return getResourcesFolder().getChildFile ("mongod"); }

bool isAbsolutePath (const juce::String& path)
{
#if JUCE_WINDOWS
    return detail::isAbsolutePathFor (path, true);
#else
    return detail::isAbsolutePathFor (path, false);
#endif
}

bool isExistingAbsolutePath (const juce::String& path)
{
    if (path.isEmpty() || ! isAbsolutePath (path))
        return false;

    // Text such as "docs/a" gets this far without being absolute to JUCE, whose File constructor
    // expects a full path, so it is looked up below the working directory.
    const auto f = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return f.exists();
}
} // namespace ResourceUtilities
