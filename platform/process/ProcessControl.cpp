/*
 * Signals a process by its id and watches /proc until it has ended, with no need to be its parent.
 */
#include "platform/process/ProcessControl.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

// The pid > 0 test matters: kill() with 0 signals our own process group, and with -1 all processes
// we may signal.
bool ProcessControl::terminate (pid_t pid) { return pid > 0 && ::kill (pid, SIGTERM) == 0; }

bool ProcessControl::kill (pid_t pid) { return pid > 0 && ::kill (pid, SIGKILL) == 0; }

bool ProcessControl::hasEnded (pid_t pid)
{
    if (pid <= 0)
        return true;

    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;
    if (! stat || ! std::getline (stat, text))
        return true;

    // "pid (command) state ...": the command may hold blanks and brackets,
    // so the state follows the last ')'.
    const auto close = text.rfind (')');
    // The state sits two characters after the bracket: in "12 (a) b) S 1" the last ')' leads to
    // 'S'.
    if (close == std::string::npos || close + 2 >= text.size())
        return true;
    const char state = text[close + 2];
    return state == 'Z' || state == 'X' || state == 'x';
}

bool ProcessControl::waitForEnd (pid_t pid, int timeoutMs)
{
    // A negative timeout counts as 0, which gives a single check without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0);
    for (;;)
    {
        if (hasEnded (pid))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}
