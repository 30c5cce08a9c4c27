/*
 * Checks where the application puts its settings, database, logs, trash and bundled resources, and
 * how it judges paths. Expected folders are built by hand from an environment variable, the home
 * folder or the executable's folder and compared with what the getters return. Environment
 * variables and the log file are shared by the whole process, so tests that change a variable do
 * it through a guard that puts the old value back. The first two tests use the same database path
 * in opposite states, so each needs a configuration folder the other has not filled.
 */
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/Trash.h"
#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Reads the variable anew on each call, so it follows changes made by ScopedEnvironmentVariable.
// An unset variable gives an invalid File.
juce::File configHome() { return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})); }

// Sets (or, with no value, unsets) an environment variable for its lifetime.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToUse, const char* value)
        : name (nameToUse)
    {
        // The old text is copied into a string because the pointer from getenv may stop being
        // valid once the variable is changed.
        if (const auto* old = std::getenv (name))
            previous = old;
        // Null and "" differ: null removes the variable, "" leaves it set but empty.
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    // A variable that was unset before is unset again, not left as an empty string.
    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard. String literals do.
    const char* name;
    // Empty means the variable did not exist at construction.
    std::optional<std::string> previous;
};

// Returns -1 for a missing folder, so that it can't be confused with an existing empty one, which
// gives 0.
int countEntries (const juce::File& folder)
{
    return folder.exists() ? folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) : -1;
}
} // namespace

TEST (ResourceUtilities, FoldersAreCreatedOnlyWhereTheyShouldBe)
{
    // This must come before the database and log getters, which create their folders below this
    // one.
    const auto appData = ResourceUtilities::getAppDataFolder();
    EXPECT_EQ (appData, configHome().getChildFile ("Quillfen").getChildFile ("Orvanta"));
    EXPECT_FALSE (appData.exists()) << "getAppDataFolder creates nothing";

    const auto db = ResourceUtilities::getDatabaseFolder();
    EXPECT_EQ (db, appData.getChildFile ("data").getChildFile ("db"));
    EXPECT_TRUE (db.isDirectory());

    const auto logs = ResourceUtilities::getDiagnosticLogsFolder();
    EXPECT_EQ (logs, appData.getChildFile ("diagnosticlogs"));
    EXPECT_TRUE (logs.isDirectory());

    // Repeated calls must return the same folders without adding entries, and the database folder
    // must hold no visible entries.
    const auto before = countEntries (appData);
    EXPECT_EQ (ResourceUtilities::getDatabaseFolder(), db);
    EXPECT_EQ (ResourceUtilities::getDiagnosticLogsFolder(), logs);
    EXPECT_EQ (countEntries (appData), before);
    EXPECT_EQ (countEntries (db), 0);
}

TEST (ResourceUtilities, AFileNamedDbCountsAsExisting)
{
    const auto db = ResourceUtilities::getAppDataFolder().getChildFile ("data").getChildFile ("db");
    // The parent has to exist before a file can be written at the database path.
    db.getParentDirectory().createDirectory();
    db.replaceWithText ("x");
    // The getter accepts whatever already has this name and leaves it alone, so its result is not
    // proof of a directory.
    EXPECT_EQ (ResourceUtilities::getDatabaseFolder(), db);
    EXPECT_TRUE (db.existsAsFile());
}

TEST (ResourceUtilities, ResourceLocationsSitBesideTheExecutable)
{
    // The expected layout starts at the running test binary. Only paths are compared, so the
    // resources needn't exist.
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto res = exeFolder.getChildFile ("Contents").getChildFile ("Resources");
    EXPECT_EQ (ResourceUtilities::getResourcesFolder(), res);
    EXPECT_EQ (ResourceUtilities::getThemesFolder(), res.getChildFile ("Themes"));
    EXPECT_EQ (ResourceUtilities::getImagesFolder(), res.getChildFile ("Images"));
    EXPECT_EQ (ResourceUtilities::getDocsFolder(), res.getChildFile ("Docs"));
    EXPECT_EQ (ResourceUtilities::getTranslationFolder(), res.getChildFile ("Translation"));
    EXPECT_EQ (ResourceUtilities::getCustomCollectionIconsFolder(), res.getChildFile ("Images").getChildFile ("icons").getChildFile ("custom-collections"));
    EXPECT_EQ (ResourceUtilities::getMongodExecutable(), res.getChildFile ("mongod"));
}

TEST (ResourceUtilities, AbsolutePathRulesOfBothPlatformFamilies)
{
    // The two flags are the results expected from isAbsolutePathFor with true and with false as
    // its second argument.
    struct Case
    {
        const char* path;
        bool windows;
        bool others;
    };
    // A colon in second place is enough for the Windows rule whatever comes first: "/:odd" passes,
    // while "/Users/name/Sounds" does not.
    const Case cases[] = {
        { "", false, false },
        { "C:\\Sounds", true, false },
        { "\\Sounds", true, false },
        { "Sounds", true, true },
        { "/Users/name/Sounds", false, true },
        { "~/Sounds", false, true },
        { "/:odd", true, true },
        { "~:odd", true, true },
        { "a:b", true, false },
        { "\xC3\xA9:", true, false }, // the second code point is ":"
    };
    for (const auto& c : cases)
    {
        // Decoding matters for the last row: its text is three bytes but two code points, so the
        // colon is at index 1 only after decoding.
        const auto p = juce::String::fromUTF8 (c.path);
        EXPECT_EQ (ResourceUtilities::detail::isAbsolutePathFor (p, true), c.windows) << c.path;
        EXPECT_EQ (ResourceUtilities::detail::isAbsolutePathFor (p, false), c.others) << c.path;
    }
    // The public function takes no platform flag. These two results tie the test to a platform
    // other than Windows.
    EXPECT_EQ (ResourceUtilities::isAbsolutePath ("/tmp"), true);
    EXPECT_EQ (ResourceUtilities::isAbsolutePath ("C:\\Sounds"), false);
}

TEST (ResourceUtilities, ExistingAbsolutePath)
{
    // A path must be both absolute and present. The temporary folder shows that a directory counts
    // as well as a file.
    const auto folder = orvanta::test::makeTempFolder ("exists");
    EXPECT_TRUE (ResourceUtilities::isExistingAbsolutePath (folder.getFullPathName()));
    EXPECT_FALSE (ResourceUtilities::isExistingAbsolutePath (folder.getChildFile ("missing").getFullPathName()));
    EXPECT_FALSE (ResourceUtilities::isExistingAbsolutePath ("C:\\Windows"));
    EXPECT_FALSE (ResourceUtilities::isExistingAbsolutePath (""));
}

TEST (ResourceUtilities, MissingSystemFolderFallsBackToHomeAndLogs)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // An invalid File and the root folder are both refused as a base, and the application's
    // folders then go directly below home.
    EXPECT_EQ (ResourceUtilities::detail::appDataFolderBelow (juce::File()), home.getChildFile ("Quillfen").getChildFile ("Orvanta"));
    EXPECT_EQ (ResourceUtilities::detail::appDataFolderBelow (juce::File ("/")), home.getChildFile ("Quillfen").getChildFile ("Orvanta"));

    // The log is searched as a whole, so other entries before or after the message do no harm.
    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("ResourceUtilities::usableBaseFolder:\tNo application-data folder found; using " + home.getFullPathName()));
}

TEST (ResourceUtilities, BaseDirectoryVariablesCountOnlyWhenAbsolute)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case
    {
        const char* value; // null: unset
        bool used;
    };
    // A leading "~" is refused here, although isAbsolutePathFor accepts it for platforms other
    // than Windows. Only the last row replaces the default folder.
    const Case cases[] = { { nullptr, false }, { "", false }, { "relative/config", false }, { "~/config", false }, { "/srv/xdg/config", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");
        // Both guards end with each pass, so every row starts from the variables' original values.
        ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", c.value);
        ScopedEnvironmentVariable data ("XDG_DATA_HOME", c.value);
        // The File is built from the value only when the row is used, which keeps null and
        // relative text out of its constructor.
        EXPECT_EQ (ResourceUtilities::getUserConfigFolder(), c.used ? juce::File (c.value) : home.getChildFile (".config"));
        EXPECT_EQ (ResourceUtilities::getUserDataFolder(), c.used ? juce::File (c.value) : home.getChildFile (".local").getChildFile ("share"));
        EXPECT_EQ (ResourceUtilities::getAppDataFolder(), ResourceUtilities::getUserConfigFolder().getChildFile ("Quillfen").getChildFile ("Orvanta"));
        // The trash follows the data variable, not the config one: unset gives .local/share/Trash
        // below home.
        EXPECT_EQ (Trash::getHomeTrashFolder(), ResourceUtilities::getUserDataFolder().getChildFile ("Trash"));
    }
}

TEST (ResourceUtilities, SettingsLogsAndDatabaseGoBelowTheConfigVariable)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto config = orvanta::test::makeTempFolder ("xdg-config");
    // Has to be in place before the calls below that write files. setenv copies the text, so the
    // raw pointer need only last through the constructor.
    ScopedEnvironmentVariable variable ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    const auto appData = config.getChildFile ("Quillfen").getChildFile ("Orvanta");

    // Storing a value and logging a line are what make the options file and the log file appear in
    // the new folder.
    Options::setValue (OptionKeys::ExportTarget, "Reaper");
    VeskLogger::getInstance().logError ("ResourceUtilitiesTests:", "a line");
    const auto db = ResourceUtilities::getDatabaseFolder();

    EXPECT_TRUE (Options::getOptionsFile().existsAsFile());
    EXPECT_TRUE (Options::getOptionsFile().isAChildOf (appData));
    EXPECT_TRUE (VeskLogger::getInstance().getLogFile().existsAsFile());
    EXPECT_TRUE (VeskLogger::getInstance().getLogFile().isAChildOf (appData));
    EXPECT_TRUE (db.isDirectory());
    EXPECT_TRUE (db.isAChildOf (appData));
    // This looks at the whole .config folder, so it needs a home that had none before the run.
    EXPECT_FALSE (home.getChildFile (".config").exists()) << "nothing of the application lands in ~/.config";
}
TEST (ResourceUtilities, ARelativePathStaysInsideItsFolderThroughEveryLink)
{
    // images/ holds a real icon, a folder link that leads out of it, a file
    // link that leads out, and links that stay inside; outside/ is a sibling.
    const auto root = orvanta::test::makeTempFolder ("images");
    const auto images = root.getChildFile ("Images");
    const auto outside = root.getChildFile ("outside");
    images.getChildFile ("icons").createDirectory();
    outside.createDirectory();
    images.getChildFile ("icons/star.svg").replaceWithText ("<svg/>");
    outside.getChildFile ("secret.svg").replaceWithText ("<svg/>");
    // The call is made on the target and the argument is the link to create. A failed link stops
    // the test, because a missing "escape" would also resolve to nothing and make its row pass for
    // the wrong reason.
    ASSERT_TRUE (outside.createSymbolicLink (images.getChildFile ("escape"), true));
    ASSERT_TRUE (outside.getChildFile ("secret.svg").createSymbolicLink (images.getChildFile ("icons/secret.svg"), true));
    ASSERT_TRUE (images.getChildFile ("icons").createSymbolicLink (images.getChildFile ("alias"), true));
    ASSERT_TRUE (images.getChildFile ("icons/star.svg").createSymbolicLink (images.getChildFile ("star-link.svg"), true));

    struct Case
    {
        const char* path;
        bool inside;
    };

    // Dots are fine as long as the path ends inside. "alias/../../outside/secret.svg" reaches the
    // sibling folder whether or not alias is followed first. "icons/missing.svg" shows that lying
    // inside is not enough: the file must exist.
    const Case cases[] = {
        { "icons/star.svg", true },
        { "alias/star.svg", true },
        { "star-link.svg", true },
        { "icons/../icons/star.svg", true },
        { "escape/secret.svg", false },
        { "icons/secret.svg", false },
        { "../outside/secret.svg", false },
        { "icons/missing.svg", false },
        { "alias/../../outside/secret.svg", false },
        { "", false },
        { "/etc/passwd", false },
        { "~/x.svg", false },
        { "icons\\star.svg", false },
    };

    for (auto& c : cases)
    {
        const auto resolved = ResourceUtilities::resolveInsideFolder (images, c.path);
        // A default File is the sign of refusal.
        EXPECT_EQ (resolved != juce::File(), c.inside) << c.path;

        if (c.inside)
        {
            // The result is the real file, not the link: "alias/star.svg" and "star-link.svg" both
            // come back as icons/star.svg.
            EXPECT_EQ (resolved, images.getChildFile ("icons/star.svg")) << c.path;
        }
    }
}
