/*
 * Starts a program with fork and exec, learns through a pipe whether exec worked, and later
 * collects its end. The state is pid, ended and status: start() resets them, and collect() records
 * the end in them. The queries and signal methods go through isRunning(), which polls collect()
 * first, so their answers rest on a fresh check. Once ended is set, waitpid is not called again
 * for that pid.
 */
#include "platform/process/LaunchedProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
// Lets the file build against headers that lack the flag; a kernel that rejects the call is
// handled by the loop in runChild().
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace
{
// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void runChild (char* const* argv, int errorPipe, bool endWithParent, pid_t parent, long maxFd)
{
    // Default signal handling and an empty mask for the new program.
    struct sigaction defaultAction;
    std::memset (&defaultAction, 0, sizeof (defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across exec, so a parent that ignores SIGPIPE would pass that
    // on. SIGKILL and SIGSTOP cannot be changed.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction (sig, &defaultAction, nullptr);
    // The signal mask also survives exec; a SIGTERM blocked in the parent would otherwise stay
    // blocked in the new program.
    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);

    // The parent may end between fork and prctl, and then no signal would come. A changed parent
    // id reveals that case, so the child leaves at once.
    if (endWithParent)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit (127);
    }

    const int devNull = ::open ("/dev/null", O_RDWR);
    if (devNull >= 0)
    {
        ::dup2 (devNull, 0);
        ::dup2 (devNull, 1);
        ::dup2 (devNull, 2);
        // If the parent ran with a standard stream closed, open can return 0, 1 or 2, which must
        // then stay open.
        if (devNull > 2)
            ::close (devNull);
    }

    // Keep no other descriptor of ours open in the new program.
    if (::syscall (SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    {
        // Fallback when close_range fails. Descriptors are marked rather than closed because the
        // error pipe is needed until exec; it is skipped here as pipe2 already marked it.
        for (int fd = 3; fd < maxFd; ++fd)
            if (fd != errorPipe)
                ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    }

    ::execv (argv[0], argv);

    // Saved first, since write may change errno.
    const int err = errno;
    ssize_t ignored = ::write (errorPipe, &err, sizeof (err));
    (void) ignored;
    ::_exit (127);
}
} // namespace

LaunchedProcess::~LaunchedProcess()
{
    if (pid > 0 && ! ended)
        collect (false);
}

bool LaunchedProcess::start (const std::vector<std::string>& arguments) { return start (arguments, Options()); }

bool LaunchedProcess::start (const std::vector<std::string>& arguments, const Options& options)
{
    lastError.clear();

    if (arguments.empty() || arguments[0].empty())
    {
        lastError = "no executable given";
        return false;
    }
    // Asking isRunning() also collects a previous child that has ended, so forgetting its pid
    // below leaves no zombie.
    if (isRunning())
    {
        lastError = "the previous process is still running";
        return false;
    }

    pid = -1;
    ended = false;
    status = 0;

    // execv wants pointers to writable strings, so they point into this copy, which must not
    // change until the fork.
    std::vector<std::string> args (arguments);
    std::vector<char*> argv;
    argv.reserve (args.size() + 1);
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    // Close-on-exec makes a successful exec close the child's write end, which the parent reads as
    // end of file.
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
    {
        lastError = std::string ("pipe failed: ") + std::strerror (errno);
        return false;
    }

    // Worked out before the fork: the child may only make async-signal-safe calls.
    long maxFd = ::sysconf (_SC_OPEN_MAX);
    // The limit can be -1 (undetermined) or huge; the cap bounds the child's fallback loop.
    if (maxFd < 0 || maxFd > 65536)
        maxFd = 65536;

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
    {
        lastError = std::string ("fork failed: ") + std::strerror (errno);
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        return false;
    }

    if (child == 0)
    {
        ::close (pipeFds[0]);
        runChild (argv.data(), pipeFds[1], options.endWithParent, parent, maxFd);
    }

    ::close (pipeFds[1]);

    // The pipe closes without data when exec succeeded; otherwise it
    // carries exec's errno.
    int childErrno = 0;
    // This read ends only after the parent has closed its own write end above. It returns 0 bytes
    // after a successful exec and a whole int after a failed one.
    ssize_t n;
    do
        n = ::read (pipeFds[0], &childErrno, sizeof (childErrno));
    while (n < 0 && errno == EINTR);
    ::close (pipeFds[0]);

    pid = child;
    if (n == (ssize_t) sizeof (childErrno))
    {
        lastError = "could not run " + arguments[0] + ": " + std::strerror (childErrno);
        // The child exits right after writing, so this blocking wait is short. It needs pid to be
        // set, hence the reset comes afterwards.
        collect (true);
        pid = -1;
        ended = false;
        status = 0;
        return false;
    }

    return true;
}

// The ended check matters because a collected pid may be given to another process.
void LaunchedProcess::collect (bool block)
{
    if (pid <= 0 || ended)
        return;

    int st = 0;
    pid_t r;
    do
        r = ::waitpid (pid, &st, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);

    if (r == pid)
    {
        ended = true;
        status = st;
    }
    else if (r < 0 && errno == ECHILD)
    {
        // Somebody else collected it: it has ended, with an unknown status.
        ended = true;
        status = 0;
    }
}

bool LaunchedProcess::isRunning()
{
    if (pid <= 0)
        return false;
    collect (false);
    return ! ended;
}

// A program that exits with 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
int LaunchedProcess::getExitCode()
{
    if (pid <= 0)
        return notStartedExitCode;
    if (isRunning())
        return stillRunningExitCode;
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);
    return status;
}

// isRunning() must come before the status test, as it is what fills in status.
bool LaunchedProcess::wasEndedBySignal() { return pid > 0 && ! isRunning() && WIFSIGNALED (status); }

bool LaunchedProcess::waitForExit (int timeoutMs)
{
    if (pid <= 0)
        return true;
    if (timeoutMs < 0)
    {
        collect (true);
        return ended;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // Checked before the deadline, so a timeout of 0 still gets one look.
        if (! isRunning())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

bool LaunchedProcess::terminate()
{
    if (pid <= 0)
        return false;
    // An ended child keeps its pid until collected, so a signal sent after this check cannot reach
    // an unrelated process with a reused pid.
    if (! isRunning())
        return true;
    return ::kill (pid, SIGTERM) == 0;
}

bool LaunchedProcess::kill()
{
    if (pid <= 0)
        return false;
    if (! isRunning())
        return true;
    return ::kill (pid, SIGKILL) == 0;
}
