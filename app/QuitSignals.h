#pragma once

#include <functional>

// Turns SIGTERM and SIGINT into a call on the message thread, so that a
// request to end the process from outside passes the application's quit
// guard like any other quit request (JUCE's own SIGINT handling would stop
// the message loop without it). The signal handler only writes the signal
// number into a pipe, which is async-signal-safe; the message loop reads
// the pipe. One instance at a time; the destructor restores the default
// handlers.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void (int signalNumber)> onSignal);
    ~QuitSignals();

    bool isInstalled() const { return installed; }

private:
    std::function<void (int)> onSignal;
    bool installed = false;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
