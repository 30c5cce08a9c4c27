/*
 * Finds running server processes by executable name, product folder, known path, mapped file,
 * owner and data folder, and checks when a process counts as ended. The tests copy a harmless
 * program under the server's name, start it, and ask ProcessScanner about its pid. A random word
 * in the folder path keeps other processes on the machine out of the results. Several tests first
 * wait until /proc shows the new program, because a child may not have reached its final image or
 * mappings yet.
 */
#include "platform/process/LaunchedProcess.h"
#include "platform/process/ProcessControl.h"
#include "platform/process/ProcessScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A product word no other process on the machine has in its paths.
std::string uniqueWord() { return "OrvantaScanTest" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString(); }

// A copy of sleep under the given name, standing in for a server executable.
juce::File copyOfSleep (const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    const auto target = folder.getChildFile (name);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE (juce::File ("/bin/sleep").copyFileTo (target));
    target.setExecutePermission (true);
    return target;
}

bool contains (const std::vector<pid_t>& pids, pid_t pid) { return std::find (pids.begin(), pids.end(), pid) != pids.end(); }

// Started processes are always stopped again.
struct Sleeper
{
    LaunchedProcess process;

    bool start (const std::vector<std::string>& args) { return process.start (args); }
    pid_t pid() const { return process.getPid(); }

    // Runs also when a failed ASSERT leaves the test early, so no sleeping child outlives it. The
    // wait after the kill collects the child, which would otherwise stay a zombie of the test
    // process.
    ~Sleeper()
    {
        if (process.isRunning())
        {
            process.kill();
            process.waitForExit (5000);
        }
    }
};
} // namespace

TEST (ProcessScanner, FindsOnlyExactNamesInAProductFolder)
{
    const auto word = uniqueWord();
    // The word names the folder above the executable's own one, so the match has to look further
    // up the path than the direct parent.
    const auto productFolder = orvanta::test::makeTempFolder().getChildFile (word).getChildFile ("Contents");

    struct Case
    {
        const char* name;
        bool found;
    };
    // The wrong names differ by case, by one letter more and by one letter less, which rules out
    // loose, prefix and substring comparison.
    const Case cases[] = { { "mongod", true }, { "Mongod", false }, { "mongodx", false }, { "mongo", false } };

    // Held by pointer so that a growing vector does not move or copy a Sleeper, whose destructor
    // kills its process.
    std::vector<std::unique_ptr<Sleeper>> sleepers;
    for (const auto& c : cases)
    {
        const auto exe = copyOfSleep (productFolder, c.name);
        auto s = std::make_unique<Sleeper>();
        ASSERT_TRUE (s->start ({ exe.getFullPathName().toStdString(), "30" })) << s->process.getLastError();
        sleepers.push_back (std::move (s));
    }

    // The empty values leave out known paths and a data folder, so name and product word decide
    // alone.
    const ProcessScanner::Criteria criteria { "mongod", word, {}, {} };
    const auto found = ProcessScanner::findMatching (criteria);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_EQ (contains (found, sleepers[i]->pid()), cases[i].found);
        EXPECT_EQ (ProcessScanner::matches (sleepers[i]->pid(), criteria), cases[i].found);
    }

    // Only the first sleeper matches, so the first hit is certain whatever order the processes are
    // read in; with its pid skipped nothing is left.
    ASSERT_EQ (ProcessScanner::findFirstMatching (criteria), std::optional<pid_t> (sleepers[0]->pid()));
    EXPECT_FALSE (ProcessScanner::findFirstMatching (criteria, { sleepers[0]->pid() }).has_value()) << "a skipped process is not found again";
}

TEST (ProcessScanner, OutsideTheProductFolderOnlyAKnownPathOrAMappedFileMatches)
{
    const auto word = uniqueWord();
    const auto base = orvanta::test::makeTempFolder();
    const auto plainExe = copyOfSleep (base.getChildFile ("plain"), "mongod");

    Sleeper plain;
    ASSERT_TRUE (plain.start ({ plainExe.getFullPathName().toStdString(), "30" }));

    ProcessScanner::Criteria criteria { "mongod", word, {}, {} };
    // The right name alone is not enough: neither the path nor a mapped file carries the word.
    EXPECT_FALSE (ProcessScanner::matches (plain.pid(), criteria));

    // Known by a path that leads to it through a symbolic link.
    const auto link = base.getChildFile ("link-to-mongod");
    ASSERT_TRUE (plainExe.createSymbolicLink (link, true));
    // The link's text differs from the running executable's path, so a match needs the link to be
    // resolved.
    criteria.knownExecutablePaths = { link.getFullPathName().toStdString() };
    EXPECT_TRUE (ProcessScanner::matches (plain.pid(), criteria));
    // Cleared so that the mapped library is the one thing left that can make the next process
    // match.
    criteria.knownExecutablePaths.clear();

    // A file of the product mapped into the process (a preloaded library).
    const auto library = base.getChildFile (word).getChildFile ("libpreload.so");
    library.getParentDirectory().createDirectory();
    // Any library that loads will do, since what counts is its path in the process's memory map.
    ASSERT_TRUE (juce::File ("/lib/x86_64-linux-gnu/libdl.so.2").copyFileTo (library));
    Sleeper mapped;
    ASSERT_TRUE (mapped.start ({ "/usr/bin/env", "LD_PRELOAD=" + library.getFullPathName().toStdString(), plainExe.getFullPathName().toStdString(), "30" }));
    // env replaces itself with the program: wait until it has.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ProcessScanner::getExecutablePath (mapped.pid()) == plainExe.getFullPathName().toStdString(); }, 5000));
    // The executable path changes at the exec, but the loader maps the library a little later,
    // hence a second wait.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ProcessScanner::mapsFileContaining (mapped.pid(), word); }, 5000));
    EXPECT_TRUE (ProcessScanner::matches (mapped.pid(), criteria));
    // Both processes run the same executable, so the mapping alone makes the difference.
    EXPECT_FALSE (ProcessScanner::matches (plain.pid(), criteria));
}

TEST (ProcessScanner, AServerWhoseExecutableWasReplacedIsStillFound)
{
    const auto word = uniqueWord();
    const auto exe = copyOfSleep (orvanta::test::makeTempFolder().getChildFile (word), "mongod");
    Sleeper s;
    ASSERT_TRUE (s.start ({ exe.getFullPathName().toStdString(), "30" }));
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! ProcessScanner::getExecutablePath (s.pid()).empty(); }, 5000));
    ASSERT_TRUE (exe.deleteFile());

    // Linux adds " (deleted)" to the link target in /proc once the file is gone; the path must
    // come back without it, or the name would no longer equal mongod.
    EXPECT_EQ (ProcessScanner::getExecutablePath (s.pid()), exe.getFullPathName().toStdString());
    EXPECT_TRUE (ProcessScanner::matches (s.pid(), { "mongod", word, {}, {} }));
}

TEST (ProcessScanner, ProcessesOfOtherUsersAreSkipped)
{
    if (::getuid() != 0)
    {
        // Without root we cannot start a process as someone else; the first
        // process of the system belongs to root.
        EXPECT_FALSE (ProcessScanner::isOwnedByCurrentUser (1));
        GTEST_SKIP() << "needs root to start a process as another user";
    }

    // A folder the other user can reach (the test home is private to root).
    const auto word = uniqueWord();
    const auto folder = juce::File ("/tmp").getChildFile (word);
    const auto exe = copyOfSleep (folder, "mongod");
    folder.setExecutePermission (true);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

    const std::string path = exe.getFullPathName().toStdString();
    // Forked by hand because the child has to give up root between the fork and the exec.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The group goes first: after setuid the child is no longer root and may not change it.
        // _exit leaves without running the exit handlers and buffer flushes copied from the test
        // process.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (126);
        ::execl (path.c_str(), path.c_str(), "30", (char*) nullptr);
        ::_exit (127);
    }

    // Until the exec the child still shows the test program's path, and the checks below would
    // pass for the wrong reason.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ProcessScanner::getExecutablePath (child) == path; }, 5000));
    EXPECT_FALSE (ProcessScanner::isOwnedByCurrentUser (child));
    // Name and folder both fit, so only the owner can make this false.
    EXPECT_FALSE (ProcessScanner::matches (child, { "mongod", word, {}, {} }));
    EXPECT_FALSE (contains (ProcessScanner::findMatching ({ "mongod", word, {}, {} }), child));

    ::kill (child, SIGKILL);
    // Collecting the child leaves no zombie behind and makes sure it has ended before its folder
    // is deleted.
    int status = 0;
    ::waitpid (child, &status, 0);
    folder.deleteRecursively();
}

TEST (ProcessControl, AZombieCountsAsEnded)
{
    LaunchedProcess p;
    ASSERT_TRUE (p.start ({ "/bin/sleep", "30" }));
    EXPECT_FALSE (ProcessControl::hasEnded (p.getPid()));
    EXPECT_FALSE (ProcessControl::waitForEnd (p.getPid(), 50));

    // Not collected by waitpid: the child stays a zombie, which counts as ended.
    ASSERT_TRUE (ProcessControl::terminate (p.getPid()));
    EXPECT_TRUE (ProcessControl::waitForEnd (p.getPid(), 10000));
    // The checks above must only look at the child. Had one of them collected it with waitpid, its
    // status would be gone and 128 + 15 = 143 could not be read here.
    EXPECT_EQ (p.getExitCode(), 128 + 15) << "the parent still collects the real result";
    EXPECT_TRUE (ProcessControl::hasEnded (p.getPid()));
}

TEST (ProcessControl, KillAndGoneProcesses)
{
    LaunchedProcess p;
    // No wait for the trap is needed, because KILL ends the shell whether or not it is set.
    ASSERT_TRUE (p.start ({ "/bin/sh", "-c", "trap '' TERM; while :; do sleep 1; done" }));
    ASSERT_TRUE (ProcessControl::kill (p.getPid()));
    ASSERT_TRUE (ProcessControl::waitForEnd (p.getPid(), 10000));
    ASSERT_TRUE (p.waitForExit (10000));

    EXPECT_TRUE (ProcessControl::hasEnded (p.getPid())) << "a collected process is gone";
    EXPECT_TRUE (ProcessControl::hasEnded (0));
    // For the system call kill, pid 0 means the caller's whole process group and -1 every process
    // it may signal, so such values must be refused before the call; otherwise the test would hit
    // itself.
    EXPECT_FALSE (ProcessControl::terminate (0));
    EXPECT_FALSE (ProcessControl::kill (-1));
}

TEST (ProcessScanner, AServerOfAnotherDataFolderIsNotOurs)
{
    // A "mongod" that stays up and takes any arguments: a copy of python3
    // running a sleep, started the two ways a data folder is given.
    const auto word = uniqueWord();
    const auto folder = orvanta::test::makeTempFolder().getChildFile (word);
    folder.createDirectory();
    const auto exe = folder.getChildFile ("mongod");
    // python3 is usually a link to a versioned program; the target is copied so that the process
    // runs from a real file named mongod.
    ASSERT_TRUE (juce::File ("/usr/bin/python3").getLinkedTarget().copyFileTo (exe));
    exe.setExecutePermission (true);
    const std::string ours = folder.getChildFile ("ours").getFullPathName().toStdString();
    const std::string theirs = folder.getChildFile ("theirs").getFullPathName().toStdString();

    Sleeper separate, joined;
    // Python hands everything after the -c program to the script, so --dbpath stays in the command
    // line without being rejected; sleep would stop with an error.
    ASSERT_TRUE (separate.start ({ exe.getFullPathName().toStdString(), "-c", "import time; time.sleep(30)", "--dbpath", ours }));
    ASSERT_TRUE (joined.start ({ exe.getFullPathName().toStdString(), "-c", "import time; time.sleep(30)", "--dbpath=" + theirs }));
    ASSERT_TRUE (
        orvanta::test::pumpUntil ([&]
                                  { return ProcessScanner::usesDataFolder (separate.pid(), ours) && ProcessScanner::usesDataFolder (joined.pid(), theirs); },
                                  5000));

    // Both processes fit by name and folder, so only the data folder can separate them.
    const auto found = ProcessScanner::findMatching ({ "mongod", word, {}, ours });
    EXPECT_TRUE (contains (found, separate.pid()));
    EXPECT_FALSE (contains (found, joined.pid())) << "started with another data folder";
    EXPECT_TRUE (contains (ProcessScanner::findMatching ({ "mongod", word, {}, theirs }), joined.pid()));
    EXPECT_TRUE (contains (ProcessScanner::findMatching ({ "mongod", word, {}, {} }), joined.pid())) << "no data folder given: any";
}
