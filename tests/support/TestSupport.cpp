#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvanta::test
{
bool pumpUntil (const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    auto* mm = juce::MessageManager::getInstance();

    while (! cond())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return cond();

        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

juce::File testHome() { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }

ScopedMachineLock::ScopedMachineLock (const char* resource)
{
    const auto path = juce::String ("/tmp/orvanta-tests-") + resource + ".lock";
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        while (::flock (fd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
}

ScopedMachineLock::~ScopedMachineLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}

juce::File makeTempFolder (const juce::String& prefix)
{
    auto f = testHome().getNonexistentChildFile (prefix, {}, false);
    f.createDirectory();
    return f;
}
} // namespace orvanta::test
