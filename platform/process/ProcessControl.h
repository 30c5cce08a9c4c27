#pragma once

#include <sys/types.h>

// Stopping and waiting for a process that is not necessarily our child
// (found by ProcessScanner). The end of a process that is not our child is
// seen by polling /proc/<pid>: a process that is gone, or a zombie (ended
// but not yet collected by its parent), counts as ended.
class ProcessControl
{
public:
    // SIGTERM / SIGKILL; true when the signal was delivered.
    static bool terminate (pid_t pid);
    static bool kill (pid_t pid);

    static bool hasEnded (pid_t pid);
    // Polls until the process has ended or timeoutMs has passed; true when it ended.
    static bool waitForEnd (pid_t pid, int timeoutMs);
};
