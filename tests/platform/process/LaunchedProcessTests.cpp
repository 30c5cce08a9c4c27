/*
 * Runs small system programs through LaunchedProcess and checks the exit codes, signal results,
 * arguments and descriptors that come out. A test starts a child, acts on it while it runs, and
 * waits with waitForExit before it reads the final code, because getExitCode gives a placeholder
 * until then. Children that must stay up sleep for 30 seconds or loop for ever, longer than the 10
 * second waits, so an end within a wait comes from the signal. The tests share no state.
 */
#include "platform/process/LaunchedProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace
{
std::vector<std::string> shell (const std::string& script) { return { "/bin/sh", "-c", script }; }
} // namespace

TEST (LaunchedProcess, ExitCodesAreKeptAfterTheEnd)
{
    for (const int code : { 0, 1, 48, 100 })
    {
        SCOPED_TRACE (code);
        LaunchedProcess p;
        ASSERT_TRUE (p.start (shell ("exit " + std::to_string (code))));
        EXPECT_TRUE (p.isStarted());
        ASSERT_TRUE (p.waitForExit (10000));
        EXPECT_FALSE (p.isRunning());
        // Read several times: the collected result never changes.
        EXPECT_EQ (p.getExitCode(), code);
        EXPECT_EQ (p.getExitCode(), code);
        EXPECT_FALSE (p.isRunning());
        EXPECT_EQ (p.getExitCode(), code);
        EXPECT_FALSE (p.wasEndedBySignal());
    }
}

TEST (LaunchedProcess, RunningProcessReportsNoExitCodeUntilItEnds)
{
    LaunchedProcess p;
    ASSERT_TRUE (p.start ({ "/bin/sleep", "30" }));
    EXPECT_TRUE (p.isRunning());
    EXPECT_EQ (p.getExitCode(), LaunchedProcess::stillRunningExitCode);
    // With a limit of 0 ms this is a single look at the child; false means it has not ended yet.
    EXPECT_FALSE (p.waitForExit (0));

    ASSERT_TRUE (p.terminate());
    ASSERT_TRUE (p.waitForExit (10000));
    EXPECT_FALSE (p.isRunning());
    // The code alone could not tell a program that exits with 143 from one stopped by SIGTERM, so
    // the flag is checked too.
    EXPECT_TRUE (p.wasEndedBySignal());
    // Death by a signal is reported as shells do it, 128 plus the signal number: SIGTERM is 15,
    // which gives 143.
    EXPECT_EQ (p.getExitCode(), 128 + 15);
    EXPECT_TRUE (p.terminate()) << "an ended process needs no more signals";
}

TEST (LaunchedProcess, KillEndsAProcessThatIgnoresTerminate)
{
    // The shell adds a line to its tick file on every round once its trap is
    // in place, so each new line shows it is still alive.
    const auto folder = orvanta::test::makeTempFolder ("ignores-term");
    const auto ticks = folder.getChildFile ("ticks");
    // Each echo writes a lone newline, so the length of the text is the number of rounds; before
    // the first round there is no file and the count is 0.
    const auto lines = [&] { return ticks.existsAsFile() ? ticks.loadFileAsString().length() : 0; };

    LaunchedProcess p;
    ASSERT_TRUE (p.start (shell ("trap '' TERM; while :; do echo >> '" + ticks.getFullPathName().toStdString() + "'; sleep 0.05; done")));
    // The trap comes before the loop in the script, so the first tick proves that it is set. A
    // TERM sent sooner could still end the shell.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return lines() > 0; }, 10000));

    ASSERT_TRUE (p.terminate());
    const auto atSignal = lines();
    // One new line could come from a round already under way when the signal arrived; the second
    // needs a further round after it.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return lines() >= atSignal + 2; }, 10000)) << "the shell went on after TERM";
    EXPECT_TRUE (p.isRunning());

    ASSERT_TRUE (p.kill());
    ASSERT_TRUE (p.waitForExit (10000));
    // SIGKILL cannot be trapped, so the loop ends here with 128 + 9 = 137.
    EXPECT_EQ (p.getExitCode(), 128 + 9);
}

TEST (LaunchedProcess, RefusesWhatItCannotStart)
{
    LaunchedProcess empty;
    EXPECT_FALSE (empty.start ({}));
    EXPECT_FALSE (empty.isStarted());
    EXPECT_EQ (empty.getExitCode(), LaunchedProcess::notStartedExitCode);
    EXPECT_FALSE (empty.isRunning());

    LaunchedProcess missing;
    EXPECT_FALSE (missing.start ({ "/nonexistent/folder/mongod", "--port", "1" }));
    EXPECT_FALSE (missing.isStarted());
    EXPECT_NE (missing.getLastError().find ("/nonexistent/folder/mongod"), std::string::npos);

    // A data file is no program; a relative name is not looked up in PATH.
    const auto notExecutable = orvanta::test::makeTempFolder().getChildFile ("data.txt");
    ASSERT_TRUE (notExecutable.replaceWithText ("x"));
    LaunchedProcess plain;
    EXPECT_FALSE (plain.start ({ notExecutable.getFullPathName().toStdString() }));
    LaunchedProcess relative;
    EXPECT_FALSE (relative.start ({ "sleep", "1" }));
}

TEST (LaunchedProcess, SecondStartWhileRunningIsRefused)
{
    LaunchedProcess p;
    ASSERT_TRUE (p.start ({ "/bin/sleep", "30" }));
    const auto first = p.getPid();
    EXPECT_FALSE (p.start ({ "/bin/sleep", "30" }));
    // The refused start must leave the first child and its pid alone, or kill below would miss it.
    EXPECT_EQ (p.getPid(), first);
    p.kill();
    ASSERT_TRUE (p.waitForExit (10000));

    // Once the first child has been collected the same object can start another, and the new code
    // 3 replaces the old 137.
    ASSERT_TRUE (p.start (shell ("exit 3")));
    EXPECT_NE (p.getPid(), first);
    ASSERT_TRUE (p.waitForExit (10000));
    EXPECT_EQ (p.getExitCode(), 3);
}

TEST (LaunchedProcess, ArgumentsArePassedAsTheyAre)
{
    const auto out = orvanta::test::makeTempFolder().getChildFile ("out.txt");
    LaunchedProcess p;
    // After the script, "sh" becomes $0 and the next three become $1 to $3. printf repeats its
    // format for both texts, so each ends in a bar. Quotes, $HOME and backticks would come out
    // changed if the arguments went through a command line on the way.
    ASSERT_TRUE (p.start ({ "/bin/sh", "-c", "printf '%s|' \"$1\" \"$2\" > \"$3\"", "sh", "a b \"c\"", "$HOME;`x`", out.getFullPathName().toStdString() }));
    ASSERT_TRUE (p.waitForExit (10000));
    EXPECT_EQ (p.getExitCode(), 0);
    EXPECT_EQ (out.loadFileAsString(), "a b \"c\"|$HOME;`x`|");
}

TEST (LaunchedProcess, StandardStreamsGoToDevNullAndNoOtherDescriptorIsInherited)
{
    // A descriptor without close-on-exec must not reach the child.
    const int leaked = ::open ("/dev/zero", O_RDONLY);
    ASSERT_GE (leaked, 0);
    // dup2 leaves close-on-exec off on the copy, so 57 would pass through an exec unless the
    // launcher closes it.
    ASSERT_EQ (::dup2 (leaked, 57), 57);

    LaunchedProcess p;
    const bool started = p.start ({ "/bin/sleep", "30" });
    ::close (leaked);
    ::close (57);
    // Checked only after both descriptors are closed, since a failed ASSERT leaves the test at
    // once.
    ASSERT_TRUE (started);

    const juce::File fds ("/proc/" + juce::String (p.getPid()) + "/fd");
    // Wait until the child has become sleep (its descriptors are final then).
    ASSERT_TRUE (
        orvanta::test::pumpUntil ([&] { return juce::File ("/proc/" + juce::String (p.getPid()) + "/exe").getLinkedTarget().getFileName() == "sleep"; }, 5000));

    for (const char* fd : { "0", "1", "2" })
        EXPECT_EQ (fds.getChildFile (fd).getLinkedTarget().getFullPathName(), "/dev/null") << fd;

    // Right after the exec the new program's loader briefly opens its
    // libraries, so wait for the settled state; a leaked descriptor stays.
    const auto openDescriptors = [&]
    {
        juce::StringArray open;
        for (const auto& f : fds.findChildFiles (juce::File::findFilesAndDirectories, false))
            open.add (f.getFileName());
        // Directory order is not fixed; sorting makes the list comparable as text.
        open.sort (true);
        return open.joinIntoString (",");
    };
    juce::String last;
    EXPECT_TRUE (orvanta::test::pumpUntil (
        [&]
        {
        last = openDescriptors();
        return last == "0,1,2";
        },
        3000))
        << last;

    p.kill();
    ASSERT_TRUE (p.waitForExit (10000));
}

TEST (LaunchedProcess, EndWithParentStopsTheChildWhenItsStarterEnds)
{
    LaunchedProcess p;
    bool started = false;
    // On Linux a parent-death signal is tied to the thread that created the child, so the end of
    // this thread counts as the end of the starter while the test process lives on.
    std::thread starter (
        [&]
        {
        LaunchedProcess::Options options;
        options.endWithParent = true;
        started = p.start ({ "/bin/sleep", "30" }, options);
    });
    starter.join();
    // The thread wrote this flag; the join before makes it safe to read here.
    ASSERT_TRUE (started);
    ASSERT_TRUE (p.waitForExit (10000));
    EXPECT_EQ (p.getExitCode(), 128 + 15);
}
