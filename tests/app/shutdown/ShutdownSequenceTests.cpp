// The shutdown never blocks the message thread: an import thread that
// needs the message thread before it can see the stop request still ends,
// and the database is stopped after it, or after the bound without it.

#include "app/ShutdownSequence.h"
#include "support/TestSupport.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// Stands for the file scanner importing a folder structure: each folder's
// collection is made while it holds the message-thread lock, taken without
// regard to the stop request.
class FolderStructureImport : public juce::Thread
{
public:
    FolderStructureImport()
        : juce::Thread ("FolderStructureImport")
    {
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            const juce::MessageManagerLock lock;
            ++foldersMade;
        }
    }

    std::atomic<int> foldersMade { 0 };
};

struct Journal
{
    juce::StringArray steps;
    bool autoLogout = false;
};

ShutdownSequence::Steps stepsFor (Journal& journal, juce::Thread& import)
{
    ShutdownSequence::Steps s;
    s.showShutdownScreen = [&] { journal.steps.add ("screen"); };
    s.signalImportThreads = [&]
    {
        journal.steps.add ("signal");
        import.signalThreadShouldExit();
    };
    s.importThreadsRunning = [&] { return import.isThreadRunning(); };
    s.stopFolderWatcher = [&] { journal.steps.add (import.isThreadRunning() ? "watcher (import running)" : "watcher"); };
    s.shutdownDatabase = [&] { journal.steps.add ("database"); };
    s.autoLogoutOnShutdown = [&] { return journal.autoLogout; };
    s.logout = [&] { journal.steps.add ("logout"); };
    return s;
}

TEST (ShutdownSequence, AQuitDuringAFolderStructureImportEndsWithoutBlockingTheMessageThread)
{
    FolderStructureImport import;
    import.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return import.foldersMade > 0; }, 5000));

    Journal journal;
    ShutdownSequence sequence (stepsFor (journal, import), 60000);
    // A wait for the thread here would never end: it needs this thread's
    // message loop to get past its lock.
    sequence.begin();
    EXPECT_EQ (sequence.getState(), ShutdownSequence::State::waitingForImports);

    ASSERT_TRUE (pumpUntil ([&] { return sequence.poll(); }, 10000));
    EXPECT_FALSE (import.isThreadRunning());
    EXPECT_EQ (journal.steps.joinIntoString (","), "screen,signal,watcher,database");
}

TEST (ShutdownSequence, AnImportThatNeverEndsIsLeftBehindAfterTheBound)
{
    // An import that ignores the stop request until the test lets it go.
    struct Stubborn : juce::Thread
    {
        Stubborn()
            : juce::Thread ("Stubborn")
        {
        }
        void run() override
        {
            while (! release)
                juce::Thread::yield();
        }
        std::atomic<bool> release { false };
    } import;
    import.startThread();

    Journal journal;
    journal.autoLogout = true;
    ShutdownSequence sequence (stepsFor (journal, import), 200);
    sequence.begin();
    EXPECT_FALSE (sequence.poll());
    ASSERT_TRUE (pumpUntil ([&] { return sequence.poll(); }, 10000));
    EXPECT_EQ (journal.steps.joinIntoString (","), "screen,signal,watcher (import running),database,logout");

    import.release = true;
    import.stopThread (5000);
}

TEST (ShutdownSequence, ItRunsOncePerRun)
{
    struct Idle : juce::Thread
    {
        Idle()
            : juce::Thread ("Idle")
        {
        }
        void run() override {}
    } import;

    Journal journal;
    ShutdownSequence sequence (stepsFor (journal, import), 1000);
    EXPECT_FALSE (sequence.poll()); // nothing before begin
    EXPECT_TRUE (journal.steps.isEmpty());
    sequence.begin();
    EXPECT_EQ (sequence.getState(), ShutdownSequence::State::stopped);
    sequence.begin();
    EXPECT_TRUE (sequence.poll());
    EXPECT_EQ (journal.steps.joinIntoString (","), "screen,signal,watcher,database");
}
} // namespace
} // namespace orvanta::test
