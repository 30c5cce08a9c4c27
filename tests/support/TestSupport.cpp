/*
 * Helpers for tests that have to wait, to share the machine with other test processes, or to do
 * without a display. Waiting on the message loop comes down to pumpUntil(), which alternates
 * between asking a condition and dispatching in 5 ms slices. The display probe runs once per
 * process, and the DisplayTest fixture skips on its answer. Folders and ports are handed out by
 * probing for something unused.
 */
#include "support/TestSupport.h"
#include "support/DisplayTest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace orvanta::test
{
bool pumpUntil (const std::function<bool()>& cond, int timeoutMs)
{
    // A zero or negative timeout still asks cond(), but dispatches nothing, since the deadline has
    // already come.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    auto* mm = juce::MessageManager::getInstance();

    while (! cond())
    {
        // cond() gets one last call at the deadline, so it has to tolerate being asked again right
        // after it said no.
        if (juce::Time::getMillisecondCounter() >= end)
            return cond();

        mm->runDispatchLoopUntil (5);
    }
    return true;
}

bool pumpPostedMessages (int timeoutMs)
{
    // Shared: on a timeout the marker may still run after this returns.
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { reached->store (true); });
    return pumpUntil ([reached] { return reached->load(); }, timeoutMs);
}

void pumpFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool hasDisplay()
{
    // Settled at the first call and kept, so the retries below cost their time once per process.
    static const bool reachable = []
    {
        // A busy virtual server may refuse a connection for a moment while
        // many test programs start at once: ask a few times before skipping.
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (auto* display = XOpenDisplay (nullptr))
            {
                XCloseDisplay (display);
                return true;
            }
            // With DISPLAY unset there is nothing to wait for. Otherwise ten failed attempts sleep
            // 200 ms each, 2 s in all.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                return false;
            juce::Thread::sleep (200);
        }
        return false;
    }();
    return reachable;
}

std::string noDisplayReason()
{
    return ("needs an X display, and none could be opened (DISPLAY=\"" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
            + "\"); the test command runs the tests under xvfb-run")
        .toStdString();
}

namespace
{
// A function of its own: GTEST_SKIP returns from the function it is used in.
void skipWithoutDisplay()
{
    if (! hasDisplay())
        GTEST_SKIP() << noDisplayReason();
}
} // namespace

// The skip sits in a void helper because GTEST_SKIP returns an expression, which a constructor may
// not do.
DisplayTest::DisplayTest() { skipWithoutDisplay(); }

juce::File testHome() { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }

ScopedMachineLock::ScopedMachineLock (const char* resource)
{
    const auto path = juce::String ("/tmp/orvanta-tests-") + resource + ".lock";
    // O_CLOEXEC keeps a program started by the test from inheriting the descriptor, which would
    // hold the lock past the destructor. The file itself stays behind.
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
namespace
{
bool portIsFree (int port)
{
    // No SO_REUSEADDR is set, so a port still in use makes bind() fail. The socket is closed
    // again, which leaves the port for the caller to bind.
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) port);
    const bool ok = ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0;
    ::close (fd);
    return ok;
}
} // namespace

int findFreePortRange (int count)
{
    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // Gives bases from 30000 to 54999. With three ports the highest is 55001, well below
        // 65535. One taken port drops the whole range and a new base is drawn.
        const int base = 30000 + random.nextInt (25000);
        bool ok = true;
        for (int i = 0; i < count && ok; ++i)
            ok = portIsFree (base + i);
        if (ok)
            return base;
    }
    return 0;
}
} // namespace orvanta::test
