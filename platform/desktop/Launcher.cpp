/*
 * Requests are checked first and then passed to run(), which starts xdg-open or calls the
 * replacement set by setRunner(). One mutex guards both the replacement and the child process kept
 * from the last launch.
 */
#include "platform/desktop/Launcher.h"

namespace desktop
{
Launcher::Launcher() = default;

Launcher& Launcher::getInstance()
{
    static Launcher launcher;
    return launcher;
}

bool Launcher::isWebAddress (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (! url.contains ("://") || (scheme != "http" && scheme != "https"))
        return false;
    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    if (host.isEmpty())
        return false;
    // No control characters or spaces anywhere.
    for (auto c : url)
        if (c <= ' ' || c == 0x7f)
            return false;
    return true;
}

bool Launcher::openUrl (const juce::String& url)
{
    if (! isWebAddress (url))
        return false;
    return run ({ "xdg-open", url });
}

bool Launcher::revealFile (const juce::File& file)
{
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! folder.isDirectory())
        return false;
    return run ({ "xdg-open", folder.getFullPathName() });
}

void Launcher::setRunner (Runner newRunner)
{
    const std::lock_guard<std::mutex> guard (lock);
    runner = std::move (newRunner);
}

// The lock is held while the runner is called, so a runner must not call back into this launcher:
// the mutex is not recursive.
bool Launcher::run (const juce::StringArray& arguments)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (runner)
        return runner (arguments);

    if (running != nullptr)
        running->isRunning(); // collects a finished earlier launch
    running = std::make_unique<juce::ChildProcess>();
    return running->start (arguments, 0);
}
} // namespace desktop
