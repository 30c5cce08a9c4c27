/*
 * Runs the service executable as a child process for as long as the object lives. Starting passes
 * port 0 for each listener, so the system picks free ports, and then reads the child's standard
 * output through a pipe until the lines with the chosen addresses have arrived. Stopping asks
 * politely first and kills after about five seconds. The variable `child` tells whether a process
 * is running, so a second start does nothing, and a stopped service can be started again on the
 * same data, though usually at a new address.
 */
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifndef ORVANTA_SERVICE_EXE
#error "ORVANTA_SERVICE_EXE must name the service executable"
#endif

namespace service::test
{

ServiceProcess::ServiceProcess()
    : ServiceProcess (Options())
{
}

ServiceProcess::ServiceProcess (Options o)
    : options (std::move (o))
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orvsvc-test-XXXXXX";
    if (mkdtemp (tmpl) == nullptr)
        throw std::runtime_error ("cannot make a temporary folder");
    scratch = tmpl;
    // A folder handed in by the caller is used where it is; the destructor removes just the
    // scratch folder.
    data = options.dataFolder.empty() ? scratch + "/data" : options.dataFolder;
    logPath = scratch + "/service.log";
    start();
}

ServiceProcess::~ServiceProcess()
{
    // The service must be gone before its folder is deleted, or it could still write there. The
    // error code overload keeps remove_all from throwing on a file system error in a destructor.
    stop();
    std::error_code ec;
    std::filesystem::remove_all (scratch, ec);
}

void ServiceProcess::start()
{
    if (child > 0)
        return;
    std::vector<std::string> args = { ORVANTA_SERVICE_EXE, "--port", "0", "--data", data, "--log", logPath };
    if (options.seed)
        args.push_back ("--seed");
    if (options.testHooks)
        args.push_back ("--test-hooks");
    if (options.plainHttp)
    {
        args.push_back ("--http-port");
        args.push_back ("0");
    }
    args.insert (args.end(), options.extraArgs.begin(), options.extraArgs.end());

    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe failed");
    // dup2 leaves the close-on-exec flag off the copy, so the child keeps its standard output
    // while both original pipe ends close when the program starts.
    child = spawnTiedToThisProcess (args, [&] { dup2 (fds[1], STDOUT_FILENO); });
    // As long as the parent held this end open, read would never report the end of the stream, and
    // a child that died early would cost the full 15 seconds.
    close (fds[1]);

    // Wait for the lines that give the chosen ports.
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (15);
    const size_t wanted = options.plainHttp ? 2 : 1;
    auto lines = [&] { return static_cast<size_t> (std::count (out.begin(), out.end(), '\n')); };
    while (lines() < wanted && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p { fds[0], POLLIN, 0 };
        // Waits at most 200 ms at a time, so that the deadline is checked even if the child prints
        // nothing.
        if (poll (&p, 1, 200) > 0)
        {
            char buf[512];
            const auto n = read (fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            out.append (buf, static_cast<size_t> (n));
        }
    }
    close (fds[0]);

    base.clear();
    plainBase.clear();
    size_t pos = 0;
    while (pos < out.size())
    {
        const auto eol = out.find ('\n', pos);
        const auto line = out.substr (pos, eol - pos);
        const std::string prefix = "orvanta-service listening ";
        if (line.rfind (prefix, 0) == 0)
        {
            // Both listeners print the same prefix, and the scheme alone decides where the address
            // goes: https into `base`, anything else into `plainBase`.
            const auto url = line.substr (prefix.size());
            (url.rfind ("https://", 0) == 0 ? base : plainBase) = url;
        }
        if (eol == std::string::npos)
            break;
        pos = eol + 1;
    }
    if (base.empty())
    {
        // Reaps the child before throwing, because the destructor does not run when the
        // constructor fails.
        stop();
        throw std::runtime_error ("the service did not start: " + out);
    }
}

pid_t ServiceProcess::spawnTiedToThisProcess (std::vector<std::string> args, const std::function<void()>& prepareChild)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The parent may already have died before this call, and then the signal would never come; a
    // changed parent id reveals that. Linux sends the signal when the thread that forked ends, so
    // that thread has to outlive the child.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit (3);
    prepareChild();
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    execv (argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and output buffers the child
    // inherited from the test process.
    _exit (127);
}

// Returns the exit status, or 128 plus the signal number if a signal ended the service (134 for
// SIGABRT, which is 6). -1 means that nothing was running, -2 that the service ignored SIGTERM for
// 100 rounds of 50 ms and was killed.
int ServiceProcess::stop()
{
    if (child <= 0)
        return -1;
    kill (child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i)
    {
        if (waitpid (child, &status, WNOHANG) == child)
        {
            child = -1;
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        usleep (50 * 1000);
    }
    kill (child, SIGKILL);
    waitpid (child, &status, 0);
    child = -1;
    return -2;
}

} // namespace service::test
