// The database server: a stand-alone process speaking the MongoDB wire
// protocol over a durable store in the --dbpath folder.

#include "Engine.h"
#include "Logger.h"
#include "Server.h"
#include "ServerOptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mongod;

namespace
{
// Exit codes the launcher interprets.
constexpr int kExitBadOptions = 2;
constexpr int kExitAddressInUse = 48;
constexpr int kExitStorage = 100;

bool makeFolders (const std::string& path)
{
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || path[i] == '/')
        {
            if (! cur.empty())
            {
                struct stat st;
                if (stat (cur.c_str(), &st) != 0 && mkdir (cur.c_str(), 0700) != 0 && errno != EEXIST)
                    return false;
            }
        }
        if (i < path.size())
            cur.push_back (path[i]);
    }
    struct stat st;
    return stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}
} // namespace

int main (int argc, char** argv)
{
    umask (077);
    // Large buffers (the ordered lists, index builds, sorts) come from their
    // own mappings and go back to the system when freed, at a fixed size:
    // left to itself the allocator raises this bound after each large free
    // and serves the next ones from the heaps, which then stay resident.
    mallopt (M_MMAP_THRESHOLD, 1 << 20);
    ServerOptions options;
    std::string error;
    if (! options.parse (argc, argv, error))
    {
        fprintf (stderr, "Error parsing command line: %s\ntry '%s --help' for more information\n", error.c_str(), argv[0]);
        return kExitBadOptions;
    }
    if (options.version)
    {
        printf ("db version v4.4.18\n");
        return 0;
    }
    signal (SIGPIPE, SIG_IGN);
    sigset_t sigs;
    sigemptyset (&sigs);
    sigaddset (&sigs, SIGTERM);
    sigaddset (&sigs, SIGINT);
    sigaddset (&sigs, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &sigs, nullptr);

    Logger logger;
    logger.verbose = options.verbosity > 0;
    logger.quiet = options.quiet;
    if (! options.logPath.empty() && ! logger.open (options.logPath, options.logAppend, error))
    {
        fprintf (stderr, "%s\n", error.c_str());
        return 1;
    }
    logger.log ('I', "CONTROL", "starting: pid=" + std::to_string (getpid()) + " port=" + std::to_string (options.port) + " dbpath=" + options.dbPath);

    if (! makeFolders (options.dbPath))
    {
        logger.log ('E', "STORAGE", "data directory " + options.dbPath + " cannot be created: " + strerror (errno));
        return kExitStorage;
    }
    std::string lockPath = options.dbPath + "/mongod.lock";
    int lockFd = open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
    {
        logger.log ('E', "STORAGE", "Unable to create or open the lock file " + lockPath + ": " + strerror (errno));
        return kExitStorage;
    }
    if (flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        bool held = errno == EWOULDBLOCK;
        logger.log ('E', "STORAGE", "Unable to lock the data directory " + options.dbPath + ": " + (held ? "another server is using it" : strerror (errno)));
        return kExitStorage;
    }
    if (ftruncate (lockFd, 0) == 0)
    {
        std::string pid = std::to_string (getpid()) + "\n";
        if (write (lockFd, pid.data(), pid.size()) < 0)
        { /* the lock itself is what counts */
        }
    }

    Engine engine (options, logger);
    if (! engine.open (error))
    {
        logger.log ('E', "STORAGE", "cannot open the storage: " + error);
        return kExitStorage;
    }
    Server server (engine, logger, options);
    if (! server.listen (error))
    {
        logger.log ('E', "NETWORK", error);
        return kExitAddressInUse;
    }

    auto stop = [&] (const char* why)
    {
        logger.log ('I', "CONTROL", std::string ("shutting down: ") + why);
        engine.close();
        if (ftruncate (lockFd, 0) != 0)
        { /* nothing to do */
        }
        logger.log ('I', "CONTROL", "now exiting");
        _exit (0);
    };
    engine.onShutdown = [] { kill (getpid(), SIGTERM); };
    std::thread (
        [&]
        {
        while (true)
        {
            int sig = 0;
            if (sigwait (&sigs, &sig) != 0)
                continue;
            if (sig == SIGHUP)
                continue;
            stop (sig == SIGTERM ? "SIGTERM" : "SIGINT");
        }
    }).detach();

    // Data is loaded after the port is open; commands that need it wait.
    std::thread ([&] { engine.load(); }).detach();
    server.serve();
    return 0;
}
