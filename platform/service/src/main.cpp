// orvanta-service: a local HTTPS stand-in of the cloud service.

#include "ServiceOptions.h"
#include "ServiceServer.h"

#include <atomic>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

int main (int argc, char** argv)
{
    service::ServiceOptions options;
    try
    {
        if (! options.parse (argc, argv))
            return 0;
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "orvanta-service: %s\n%s", e.what(), service::ServiceOptions::usage().c_str());
        return 2;
    }

    // Request bodies of up to the body limit come and go on many threads;
    // blocks that large go back to the system when freed, instead of
    // staying in each thread's heap.
    mallopt (M_MMAP_THRESHOLD, 256 * 1024);
    // A few heaps shared by the serving threads, rather than one per thread
    // each keeping the peak of the largest reply it ever built.
    mallopt (M_ARENA_MAX, 4);

    // Termination signals are taken by one waiting thread, so that the
    // servers stop cleanly instead of dying mid-write of the state file.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    std::signal (SIGPIPE, SIG_IGN);
    // A file-size limit makes a state write fail (and the call with it)
    // instead of ending the service.
    std::signal (SIGXFSZ, SIG_IGN);

    service::ServiceServer server (options);
    try
    {
        server.start();
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "orvanta-service: %s\n", e.what());
        return 1;
    }

    std::atomic<bool> signalled { false };
    std::thread waiter (
        [&server, &signalled, stopSignals]
        {
        int sig = 0;
        sigwait (&stopSignals, &sig);
        signalled = true;
        server.stop();
    });
    server.serve();
    // When the servers ended on their own, wake the waiter so it can be joined.
    if (! signalled)
        kill (getpid(), SIGTERM);
    waiter.join();
    return 0;
}
