#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace desktop
{
// Opens web pages in the default browser and shows files in the file
// manager, through xdg-open run with an argument list (no shell). Only
// http and https addresses are opened. One launcher for the whole
// application; the running opener is collected when the next one starts.
class Launcher
{
public:
    // Runs the argument list; true when the program started. Tests replace it.
    using Runner = std::function<bool (const juce::StringArray& arguments)>;

    static Launcher& getInstance();

    // True when the address is an absolute http or https URL with a host.
    static bool isWebAddress (const juce::String& url);

    // False (and nothing started) for anything but a web address.
    bool openUrl (const juce::String& url);
    // Opens the folder that holds the file (or the folder itself).
    bool revealFile (const juce::File& file);

    void setRunner (Runner newRunner);

private:
    Launcher();
    bool run (const juce::StringArray& arguments);

    std::mutex lock;
    Runner runner;
    std::unique_ptr<juce::ChildProcess> running;
};
} // namespace desktop
