#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The main component's shutdown, in steps that never block the message
// thread. begin shows the shutdown screen and asks the import threads to
// stop; each poll (the main component's busy-check timer) looks whether
// they have ended, and once they have, or once the bound has passed, stops
// folder watching and the database (its jobs and its server child) and
// signs out when auto-logout is on. An import thread that waits for the
// message thread (to create a folder's collection) gets it while the
// message loop runs between polls, sees the stop request and ends.
class ShutdownSequence
{
public:
    struct Steps
    {
        std::function<void()> showShutdownScreen;
        std::function<void()> signalImportThreads;
        std::function<bool()> importThreadsRunning;
        std::function<void()> stopFolderWatcher;
        std::function<void()> shutdownDatabase;
        std::function<bool()> autoLogoutOnShutdown;
        std::function<void()> logout; // silent: no new sign-in starts
    };

    enum class State
    {
        running,
        waitingForImports,
        stopped
    };

    ShutdownSequence (Steps stepsToUse, int importWaitBoundMs);

    // Once per run; later calls do nothing.
    void begin();
    // Advances the sequence; true once everything has been stopped.
    bool poll();

    State getState() const noexcept { return state; }

private:
    void stopTheRest();

    Steps steps;
    const int boundMs;
    State state = State::running;
    juce::uint32 startedMs = 0;
};
