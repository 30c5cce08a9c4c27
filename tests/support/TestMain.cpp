// Shared main of every test executable.
//
// Before anything else it points HOME and the XDG folders at a fresh
// temporary folder, so that no test can touch the real user's settings,
// logs or database. Then it brings up JUCE's GUI support (message manager,
// fonts) for the duration of the run.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <ftw.h>
#include <unistd.h>

namespace
{
int removeEntry (const char* path, const struct stat*, int, struct FTW*) { return ::remove (path); }

std::string makeTestHome()
{
    std::string tmpl = "/tmp/orvanta-test-XXXXXX";
    if (const char* base = std::getenv ("ORVANTA_TEST_TMP"))
        tmpl = std::string (base) + "/orvanta-test-XXXXXX";

    std::string buf = tmpl;
    if (::mkdtemp (buf.data()) == nullptr)
        return {};

    ::setenv ("HOME", buf.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (buf + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (buf + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (buf + "/.cache").c_str(), 1);
    return buf;
}
} // namespace

int main (int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;

    ::testing::InitGoogleTest (&argc, argv);

    if (listing)
        return RUN_ALL_TESTS();

    const auto home = makeTestHome();
    if (home.empty())
    {
        std::fprintf (stderr, "could not create a temporary home folder\n");
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    if (std::getenv ("ORVANTA_KEEP_TEST_HOME") == nullptr)
        ::nftw (home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);

    return result;
}
