/*
 * Checks the files that register a URI scheme handler with the desktop, and the command line used
 * to open addresses and folders. The registration tests write below a temporary folder that
 * Folders removes again. The launcher test swaps in a runner that records the arguments, so no
 * program is started. Since the launcher is one shared instance, that runner has to be taken out
 * again before the test ends.
 */
#include "platform/desktop/Launcher.h"
#include "platform/desktop/UriSchemeRegistration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Gives a test its own data and config home, so that apply() writes there and not into the
// settings of the user who runs the tests. The registration only holds paths below root, so the
// Folders object has to live as long as those files are needed.
struct Folders
{
    Folders()
    {
        // createTempFile only picks an unused name; the folder itself is made by the next call.
        root = juce::File::createTempFile ("desktop-test");
        root.createDirectory();
    }
    ~Folders() { root.deleteRecursively(); }

    desktop::UriSchemeRegistration registration() const
    {
        desktop::UriSchemeRegistration r;
        // The capital letter is deliberate input: the tests expect the scheme in lower case, as
        // x-scheme-handler/orvanta.
        r.scheme = "Orvanta";
        r.entryName = "orvanta-url-handler";
        r.applicationName = "Orvanta";
        // The space in the folder name makes the Exec line depend on correct quoting.
        r.executable = juce::File ("/opt/Orvanta dir/Orvanta");
        r.dataHome = root.getChildFile ("share");
        r.configHome = root.getChildFile ("config");
        return r;
    }

    juce::File root;
};

// Returns nanoseconds, as seconds times 1000000000 plus the remainder. Two apply() calls can fall
// within one second, and whole seconds would then hide a rewrite.
juce::int64 modificationTime (const juce::File& f)
{
    struct stat st
    {
    };
    ::stat (f.getFullPathName().toRawUTF8(), &st);
    return (juce::int64) st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}
} // namespace

TEST (UriSchemeRegistration, DesktopEntryRunsTheExecutableWithTheUri)
{
    Folders f;
    const auto r = f.registration();
    ASSERT_TRUE (r.apply());

    const auto entry = r.getDesktopEntryFile();
    EXPECT_EQ (entry.getParentDirectory(), f.root.getChildFile ("share/applications"));
    const auto text = entry.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("[Desktop Entry]\n"));
    EXPECT_TRUE (text.contains ("\nExec=\"/opt/Orvanta dir/Orvanta\" %u\n"));
    EXPECT_TRUE (text.contains ("\nMimeType=x-scheme-handler/orvanta;\n"));

    const auto mime = r.getMimeAppsFile().loadFileAsString();
    EXPECT_TRUE (mime.contains ("[Default Applications]\nx-scheme-handler/orvanta=orvanta-url-handler.desktop\n"));
}

TEST (UriSchemeRegistration, OtherMimeAppsEntriesAreKeptAndOursReplaced)
{
    Folders f;
    const auto r = f.registration();
    // The group to edit sits between two others and already holds a handler for our scheme. This
    // shows that the old line is replaced, that its neighbour stays, and that the new line isn't
    // simply added at the end of the file.
    const auto before = juce::String ("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                                      "x-scheme-handler/http=browser.desktop\nx-scheme-handler/orvanta=old.desktop\n"
                                      "\n[Removed Associations]\nimage/png=viewer.desktop;\n");
    const auto after = r.makeMimeApps (before);

    EXPECT_TRUE (after.contains ("[Added Associations]\ntext/plain=editor.desktop;\n"));
    EXPECT_TRUE (after.contains ("x-scheme-handler/http=browser.desktop\n"));
    EXPECT_TRUE (after.contains ("[Removed Associations]\nimage/png=viewer.desktop;\n"));
    EXPECT_FALSE (after.contains ("old.desktop"));
    // The first and the last position agree only if there is no second entry.
    EXPECT_EQ (after.indexOf ("x-scheme-handler/orvanta="), after.lastIndexOf ("x-scheme-handler/orvanta="));
    // Our default stays inside its group.
    EXPECT_LT (after.indexOf ("x-scheme-handler/orvanta="), after.indexOf ("[Removed Associations]"));
    // Applying again changes nothing.
    EXPECT_EQ (r.makeMimeApps (after), after);
}

TEST (UriSchemeRegistration, FilesAreRewrittenOnlyWhenTheyDiffer)
{
    Folders f;
    const auto r = f.registration();
    ASSERT_TRUE (r.apply());
    const auto entryTime = modificationTime (r.getDesktopEntryFile());
    const auto mimeTime = modificationTime (r.getMimeAppsFile());

    ASSERT_TRUE (r.apply());
    EXPECT_EQ (modificationTime (r.getDesktopEntryFile()), entryTime);
    EXPECT_EQ (modificationTime (r.getMimeAppsFile()), mimeTime);

    // The copy keeps the same dataHome, so it writes the same entry file and r can still be used
    // to find it. Only the executable differs, which must be enough to cause a rewrite.
    auto moved = r;
    moved.executable = juce::File ("/usr/bin/orvanta");
    ASSERT_TRUE (moved.apply());
    EXPECT_TRUE (r.getDesktopEntryFile().loadFileAsString().contains ("Exec=\"/usr/bin/orvanta\" %u"));
}

TEST (UriSchemeRegistration, ExecQuotesShellCharactersOfThePath)
{
    Folders f;
    auto r = f.registration();
    // Behind the C++ escapes the folder is named a"b$c`d. Inside the double quotes of the Exec
    // line each of those three characters needs a backslash, which gives a\"b\$c\`d.
    r.executable = juce::File ("/tmp/a\"b$c`d/Orvanta");
    EXPECT_TRUE (r.makeDesktopEntry().contains ("Exec=\"/tmp/a\\\"b\\$c\\`d/Orvanta\" %u\n"));
}

TEST (Launcher, OnlyWebAddressesAreOpenedThroughAnArgumentList)
{
    auto& launcher = desktop::Launcher::getInstance();
    juce::Array<juce::StringArray> runs;
    // The lambda keeps a reference to the local runs, so it must not stay installed after this
    // test. Returning true plays the part of a program that started.
    launcher.setRunner (
        [&] (const juce::StringArray& args)
        {
        runs.add (args);
        return true;
    });

    struct Case
    {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        { "https://example.org/account", true },
        { "http://127.0.0.1:8080/signin?attempt=1", true },
        { "HTTPS://example.org/", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "orvanta://auth/abc", false },
        { "-h", false },
        { "https://", false },
        { "https://example.org/a b", false },
        { "https://example.org/\nx", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        runs.clear();
        EXPECT_EQ (launcher.openUrl (c.url), c.opened) << c.url;
        // A refused address must be stopped before the runner is called, not just reported as
        // false.
        ASSERT_EQ (runs.size(), c.opened ? 1 : 0) << c.url;
        if (c.opened)
        {
            EXPECT_EQ (runs[0], juce::StringArray ("xdg-open", c.url));
        }
    }

    runs.clear();
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The file doesn't exist, yet the call succeeds, because it is the containing folder that gets
    // opened.
    EXPECT_TRUE (launcher.revealFile (temp.getChildFile ("no-such-file.wav")));
    ASSERT_EQ (runs.size(), 1);
    EXPECT_EQ (runs[0], juce::StringArray ("xdg-open", temp.getFullPathName()));
    // Removes the lambda before runs goes out of scope.
    launcher.setRunner (nullptr);
}
