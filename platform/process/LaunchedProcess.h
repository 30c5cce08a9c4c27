#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A child process started from an argument list (fork and exec, no shell),
// with its standard input, output and error on /dev/null.
//
// Its end is collected once with waitpid and the result is kept, so the
// exit code can be read any number of times and is never overwritten. Ask
// isRunning() before getExitCode(): the exit code is only meaningful once
// the process has ended (stillRunningExitCode while it runs).
//
// Destroying the object neither stops nor waits for a running process
// (a server started this way may outlive the application); it only collects
// an already ended one so that no zombie is left.
class LaunchedProcess
{
public:
    static constexpr int stillRunningExitCode = -1;
    static constexpr int notStartedExitCode = 0;

    struct Options
    {
        // Ask the kernel to stop the child (SIGTERM) when the thread that
        // started it ends. Meant for helper processes of tests.
        bool endWithParent = false;
    };

    LaunchedProcess() = default;
    ~LaunchedProcess();
    LaunchedProcess (const LaunchedProcess&) = delete;
    LaunchedProcess& operator= (const LaunchedProcess&) = delete;

    // arguments[0] is the executable's path (used as is, no PATH search).
    // Returns false when nothing was started: an empty list, a process that
    // is still running from an earlier start, or a failed fork or exec (the
    // reason is in getLastError()). A new start forgets the previous
    // process's result.
    bool start (const std::vector<std::string>& arguments);
    bool start (const std::vector<std::string>& arguments, const Options& options);

    bool isStarted() const noexcept { return pid > 0; }
    pid_t getPid() const noexcept { return pid; }

    // Started and not yet ended (checks without blocking).
    bool isRunning();

    // The exit status once the process has ended (128 + the signal number
    // when a signal ended it); stillRunningExitCode while it runs,
    // notStartedExitCode when nothing was started.
    int getExitCode();
    bool wasEndedBySignal();

    // Waits up to timeoutMs (0: just checks; negative: no limit) for the end.
    bool waitForExit (int timeoutMs);

    // SIGTERM / SIGKILL; true when the signal was delivered (or the process
    // had already ended and been collected).
    bool terminate();
    bool kill();

    const std::string& getLastError() const noexcept { return lastError; }

private:
    void collect (bool block);

    pid_t pid = -1;
    bool ended = false;
    int status = 0;
    std::string lastError;
};
