/*
 * Carries signals to the message loop through a non-blocking pipe, whose descriptors are shared by
 * the handler and the one installed instance.
 */
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace
{
int pipeFds[2] { -1, -1 };

void handleSignal (int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read.
    const auto savedErrno = errno;
    const auto byte = (unsigned char) signalNumber;
    [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1);
    errno = savedErrno;
}

void setHandler (int signalNumber, void (*handler) (int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (signalNumber, &action, nullptr);
}
} // namespace

QuitSignals::QuitSignals (std::function<void (int)> callback)
    : onSignal (std::move (callback))
{
    // A second instance finds the pipe open and stays uninstalled, so its destructor leaves the
    // first one's pipe alone.
    if (pipeFds[0] >= 0 || ::pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0],
                                              [this] (int fd)
                                              {
        unsigned char byte = 0;
        while (::read (fd, &byte, 1) == 1)
            if (onSignal)
                onSignal ((int) byte);
    });

    setHandler (SIGTERM, handleSignal);
    setHandler (SIGINT, handleSignal);
    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;

    // The default handlers return first, so no later signal writes to a closed descriptor.
    setHandler (SIGTERM, SIG_DFL);
    setHandler (SIGINT, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}
