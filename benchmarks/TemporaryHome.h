#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace benchmarks
{
// A home folder of the benchmark's own, with the freedesktop folders and
// the temporary folder below it, so that options, caches and window state
// never touch the user's own. Removed when it goes; make it before the JUCE
// initialiser so that it outlives it.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char path[] = "/tmp/orvanta-bench-XXXXXX";
        if (::mkdtemp (path) == nullptr)
            return;
        home = path;
        ::setenv ("HOME", path, 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv ("TMPDIR", path, 1);
    }

    ~TemporaryHome()
    {
        if (isValid())
            juce::File (home).deleteRecursively();
    }

    bool isValid() const { return ! home.empty(); }
    const std::string& getPath() const { return home; }

private:
    std::string home;
};
} // namespace benchmarks
