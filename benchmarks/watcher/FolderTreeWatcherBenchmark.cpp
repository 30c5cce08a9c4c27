// The folder-tree watcher on a large library: a tree of 100,000 files in
// 5,000 folders, built at run time under /tmp (or $ORVANTA_BENCH_TMP).
//
// - BM_AddTreeWatches: how long watching the whole tree takes (addFolder
//   returns once every folder has its watch). Counters: the watches made and
//   the user's inotify watch limit (max_user_watches); "fits_limit" is 1 when
//   every folder got its watch, 0 when the limit was reported.
// - BM_IdleTreeCpu: the process CPU time (user + system) spent while the
//   watched tree lies idle for 30 s ("cpu_ms"); expected 0.
// - BM_NewFilesDelivered: 10,000 files created at once in a watched folder,
//   until the last creation has reached a listener on the message thread.
//
// Run: orvanta_bench_FolderTreeWatcherBenchmark [benchmark flags]

#include "platform/watcher/FolderTreeWatcher.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int groups = 50;
constexpr int foldersPerGroup = 99; // 50 groups + 50 x 99 folders = 5,000 folders
constexpr int filesPerFolder = 20; // 100,000 files
constexpr int idleSeconds = 30;
constexpr int newFiles = 10000;

int removeEntry (const char* path, const struct stat*, int, struct FTW*) { return ::remove (path); }

void touch (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close (fd);
}

void fillFolder (const std::string& folder)
{
    ::mkdir (folder.c_str(), 0755);
    for (int f = 0; f < filesPerFolder; ++f)
        touch (folder + "/take " + std::to_string (f) + ".wav");
}

// The tree, made once for the whole run and removed at exit.
struct Tree
{
    std::string base, root;
    int folders = 0;

    Tree()
    {
        const char* tmp = std::getenv ("ORVANTA_BENCH_TMP");
        std::string tmpl = std::string (tmp != nullptr ? tmp : "/tmp") + "/orvanta-watchbench-XXXXXX";
        if (::mkdtemp (tmpl.data()) == nullptr)
            return;
        base = tmpl;
        root = base + "/library";
        ::mkdir (root.c_str(), 0755);
        for (int g = 0; g < groups; ++g)
        {
            const auto group = root + "/group " + std::to_string (g);
            fillFolder (group);
            ++folders;
            for (int s = 0; s < foldersPerGroup; ++s)
            {
                fillFolder (group + "/folder " + std::to_string (s));
                ++folders;
            }
        }
    }

    ~Tree()
    {
        if (! base.empty())
            ::nftw (base.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

Tree& tree()
{
    static Tree t;
    return t;
}

double readWatchLimit()
{
    double limit = 0;
    std::ifstream ("/proc/sys/fs/inotify/max_user_watches") >> limit;
    return limit;
}

double processCpuMs()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct LimitListener : watcher::FolderTreeWatcher::Listener
{
    bool limitReached = false;
    void rootsNeedRescan (const juce::Array<juce::File>&, watcher::FolderTreeWatcher::RescanReason reason) override
    {
        limitReached |= reason == watcher::FolderTreeWatcher::RescanReason::watchLimitReached;
    }
};

void BM_AddTreeWatches (benchmark::State& state)
{
    auto& t = tree();
    if (t.root.empty())
    {
        state.SkipWithError ("could not build the tree");
        return;
    }
    int watches = 0;
    for (auto _ : state)
    {
        auto w = std::make_unique<watcher::FolderTreeWatcher>();
        if (! w->addFolder (juce::File (t.root)))
        {
            state.SkipWithError ("addFolder failed");
            return;
        }
        watches = w->getNumWatches();
        state.PauseTiming(); // closing the instance (freeing its watches) is not measured
        w.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = t.folders + 1;
    state.counters["watches"] = watches;
    state.counters["max_user_watches"] = readWatchLimit();
    state.counters["fits_limit"] = watches == t.folders + 1 ? 1 : 0;
}

void BM_IdleTreeCpu (benchmark::State& state)
{
    auto& t = tree();
    for (auto _ : state)
    {
        watcher::FolderTreeWatcher w;
        LimitListener listener;
        w.addListener (&listener);
        w.addFolder (juce::File (t.root));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        const auto before = processCpuMs();
        std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
        const auto used = processCpuMs() - before;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        state.counters["cpu_ms"] = used;
        state.counters["idle_s"] = idleSeconds;
        state.counters["watches"] = w.getNumWatches();
        state.counters["limit_reported"] = listener.limitReached ? 1 : 0;
        w.removeListener (&listener);
    }
}

void BM_NewFilesDelivered (benchmark::State& state)
{
    auto& t = tree();
    int round = 0;
    for (auto _ : state)
    {
        const auto folder = t.base + "/incoming " + std::to_string (round++);
        ::mkdir (folder.c_str(), 0755);

        struct Counter : watcher::FolderTreeWatcher::Listener
        {
            int created = 0;
            void fileChanged (const juce::File&, watcher::FolderTreeWatcher::FileSystemEvent e) override
            {
                created += e == watcher::FolderTreeWatcher::fileCreated ? 1 : 0;
            }
        } counter;
        watcher::FolderTreeWatcher w;
        w.addListener (&counter);
        w.addFolder (juce::File (folder));

        for (int i = 0; i < newFiles; ++i)
            touch (folder + "/new " + std::to_string (i) + ".wav");
        auto* mm = juce::MessageManager::getInstance();
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (counter.created < newFiles && juce::Time::getMillisecondCounter() < deadline)
            mm->runDispatchLoopUntil (1);

        state.PauseTiming();
        state.counters["delivered"] = counter.created;
        w.removeListener (&counter);
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (BM_AddTreeWatches)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_IdleTreeCpu)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_NewFilesDelivered)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    juce::MessageManager::getInstance(); // this thread is the message thread
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::MessageManager::deleteInstance();
    return 0;
}
