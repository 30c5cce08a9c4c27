/*
 * Runs primaries and later instances against each other over real Unix sockets and lock files,
 * largely within one process. The first start() in a folder becomes primary and listens; a later
 * one sends its command line to that socket and reports that it was handed over. Received collects
 * what the primary gets, and tests wait on it before they look. Other tests speak to the socket
 * directly to play stalled, oversized or foreign senders, and the last ones cover how the runtime
 * folder is chosen and protected.
 */
#include "platform/instance/RuntimeFolder.h"
#include "platform/instance/SingleInstance.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using instance::SingleInstance;

namespace
{
// The command lines a primary received, waited on with a bound.
struct Received
{
    // Guards texts, which the receiver fills while the test's own thread waits or reads.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;

    // The returned function keeps a pointer to this object, so a Received must outlive the
    // SingleInstance it is given to. The tests declare it first for that reason: locals are
    // destroyed in reverse order.
    SingleInstance::Receiver receiver()
    {
        return [this] (const std::string& text)
        {
            const std::lock_guard<std::mutex> guard (lock);
            texts.push_back (text);
            changed.notify_all();
            };
    }

    // Returns false if the time-out passes first. More texts than asked for also satisfy it, so a
    // test that needs an exact number compares the snapshot afterwards.
    bool waitForCount (size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return texts.size() >= count; });
    }

    // Hands out a copy made under the lock, so the caller can inspect it while more texts arrive.
    std::vector<std::string> snapshot()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return texts;
    }
};

// Only the path of "run" is built here. The folder doesn't exist yet, which leaves creating it
// with the right mode to the code under test.
std::string freshFolder (const char* prefix) { return orvanta::test::makeTempFolder (prefix).getChildFile ("run").getFullPathName().toStdString(); }

// A plain client connection, for speaking the protocol wrongly on purpose.
int connectTo (const std::string& socketPath)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and at most one byte less than its size is copied, so the path
    // stays terminated.
    std::strncpy (address.sun_path, socketPath.c_str(), sizeof (address.sun_path) - 1);
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        // On success the caller owns the descriptor and has to close it; on failure it is already
        // closed.
        return -1;
    }
    return fd;
}

// lstat describes a link itself, not its target. The mask drops the file type and keeps the
// permission bits, and a missing path gives 0, which can't be mistaken for the expected 0700.
mode_t modeOf (const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat (path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace

TEST (SingleInstance, TheFirstProcessBecomesPrimaryAndALaterOneHandsItsCommandLineOver)
{
    const auto folder = freshFolder ("si");
    Received received;

    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);
    EXPECT_TRUE (first.isPrimary());
    EXPECT_TRUE (first.isListening());
    EXPECT_EQ (modeOf (folder), 0700u);

    SingleInstance second (folder, "App");
    // A later instance passes an empty receiver, since it is expected to hand over and not to
    // listen. The quotes and the space in the text show that it arrives as one piece, without
    // being split into arguments.
    EXPECT_EQ (second.start ("orvanta://auth/abc \"two words\"", {}), SingleInstance::Outcome::handedOver);
    EXPECT_FALSE (second.isPrimary());

    ASSERT_TRUE (received.waitForCount (1));
    EXPECT_EQ (received.snapshot(), std::vector<std::string> { "orvanta://auth/abc \"two words\"" });
}

// A peer may send any bytes; what the receiver gets is always valid UTF-8
// (the application's text functions read past the end of an invalid
// sequence), each byte that starts none replaced by "?".
TEST (SingleInstance, TheReceivedCommandLineIsAlwaysValidUtf8)
{
    struct Case
    {
        std::string sent, received;
    };
    // The second literal is split because "b" is a hex digit and would otherwise join the \xff
    // escape. E2 82 lacks the last byte of a three-byte sequence, so both bytes are replaced. C0
    // AF would be "/" written in two bytes, ED A0 80 stands for U+D800 and F4 90 80 80 for
    // U+110000; none of their bytes starts a valid sequence, so there is one "?" per byte.
    const Case cases[] = {
        { "orvanta://auth/\xc3\xa9\xf0\x9f\x98\x80", "orvanta://auth/\xc3\xa9\xf0\x9f\x98\x80" }, // valid: unchanged
        { "a\xff"
          "b",
          "a?b" },
        { "tail\xe2\x82", "tail??" }, // cut short at the end
        { "\xc0\xaf", "??" }, // overlong
        { "\xed\xa0\x80", "???" }, // a surrogate
        { "\xf4\x90\x80\x80", "????" }, // beyond U+10FFFF
    };

    const auto folder = freshFolder ("si");
    Received received;
    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);

    size_t count = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ (SingleInstance::withValidUtf8 (c.sent), c.received);
        ASSERT_TRUE (SingleInstance::sendToPrimary (first.getSocketPath(), c.sent, 5000));
        // Received keeps the texts of earlier cases, so the awaited count grows by one each time.
        // Only then is back() the answer to this case.
        ASSERT_TRUE (received.waitForCount (++count));
        EXPECT_EQ (received.snapshot().back(), c.received);
    }
}

TEST (SingleInstance, AnEmptyCommandLineIsHandedOverToo)
{
    const auto folder = freshFolder ("si");
    Received received;
    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);

    // True means that the primary acknowledged the message, so a length of zero counts as a
    // message and not as a closed connection.
    EXPECT_TRUE (SingleInstance::sendToPrimary (first.getSocketPath(), "", 2000));
    ASSERT_TRUE (received.waitForCount (1));
    EXPECT_EQ (received.snapshot().front(), "");
}

TEST (SingleInstance, SeveralLaterProcessesAtOnceAreAllHandled)
{
    const auto folder = freshFolder ("si");
    Received received;
    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);

    // Has to stay at 10 or below: the texts are sorted as strings further down, where "launch 10"
    // would come before "launch 2".
    constexpr int senders = 6;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed. The values are read after all threads have been joined.
    std::vector<int> outcomes (senders, -1);
    for (int i = 0; i < senders; ++i)
        threads.emplace_back (
            [&, i]
            {
            // Every thread builds its own instance, as a separate process would. The index is
            // captured by value because the loop changes it while the thread runs.
            SingleInstance later (folder, "App");
            outcomes[(size_t) i] = (int) later.start ("launch " + std::to_string (i), {});
        });
    for (auto& t : threads)
        t.join();

    for (const auto outcome : outcomes)
        EXPECT_EQ (outcome, (int) SingleInstance::Outcome::handedOver);

    ASSERT_TRUE (received.waitForCount (senders));
    auto texts = received.snapshot();
    // The order in which the threads reach the primary is not fixed, so the texts are sorted
    // before they are compared.
    std::sort (texts.begin(), texts.end());
    for (int i = 0; i < senders; ++i)
        EXPECT_EQ (texts[(size_t) i], "launch " + std::to_string (i));
}

TEST (SingleInstance, AMessageAboveTheLimitIsRefusedAndNeverDelivered)
{
    const auto folder = freshFolder ("si");
    Received received;
    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);

    // The sender refuses it itself...
    EXPECT_FALSE (SingleInstance::sendToPrimary (first.getSocketPath(), std::string (10 * 1024 * 1024, 'x'), 2000));

    // ...and a sender that announces it anyway is cut off unanswered.
    const int fd = connectTo (first.getSocketPath());
    ASSERT_GE (fd, 0);
    // The length goes first, with the high byte in front: 0xA0 times 65536 is 10485760, the same
    // size as the string refused above.
    const unsigned char header[4] { 0x00, 0xA0, 0x00, 0x00 }; // 10 MiB
    // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would end the
    // whole test program.
    ASSERT_EQ (::send (fd, header, 4, MSG_NOSIGNAL), 4);
    char reply = 0;
    // An orderly close gives 0 and a reset gives -1, and both are accepted. A result of 1 would be
    // the acknowledgement.
    EXPECT_LE (::recv (fd, &reply, 1, 0), 0); // closed, no acknowledgement
    ::close (fd);

    // The primary still serves the next one.
    EXPECT_TRUE (SingleInstance::sendToPrimary (first.getSocketPath(), "after", 2000));
    ASSERT_TRUE (received.waitForCount (1));
    // Comparing the whole list also proves that nothing of the refused message reached the
    // receiver.
    EXPECT_EQ (received.snapshot(), std::vector<std::string> { "after" });
}

TEST (SingleInstance, ASenderThatStallsIsCutOffAndDoesNotBlockTheNextOne)
{
    const auto folder = freshFolder ("si");
    Received received;
    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);

    // Connects before the real sender does, so the primary meets the silent connection first. The
    // sender below therefore gets a time-out of ioTimeoutMs plus 3000 ms; with less than
    // ioTimeoutMs it could give up while the primary is still waiting here.
    const int fd = connectTo (first.getSocketPath());
    ASSERT_GE (fd, 0);
    const unsigned char partial[2] { 0x00, 0x00 }; // half a header, then silence

    ASSERT_EQ (::send (fd, partial, 2, MSG_NOSIGNAL), 2);

    // Waits out the stalled connection's bound, then is answered.
    EXPECT_TRUE (SingleInstance::sendToPrimary (first.getSocketPath(), "next", SingleInstance::ioTimeoutMs + 3000));
    ::close (fd);
    ASSERT_TRUE (received.waitForCount (1));
    EXPECT_EQ (received.snapshot(), std::vector<std::string> { "next" });
}

TEST (SingleInstance, ASocketLeftByADeadPrimaryIsReplaced)
{
    const auto folder = freshFolder ("si");
    ASSERT_TRUE (instance::prepareFolder (folder));

    // A bound socket whose process went away: the file stays, nobody listens.
    SingleInstance probe (folder, "App");
    // The probe is not started; it only tells where the socket of this folder and name belongs.
    const auto socketPath = probe.getSocketPath();
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketPath.c_str(), sizeof (address.sun_path) - 1);
        // bind creates the file and close doesn't remove it. As listen was not called, a
        // connection attempt is refused, just as with a process that died.
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }
    // Confirms the starting point: the file is there but nobody answers.
    EXPECT_FALSE (SingleInstance::sendToPrimary (socketPath, "x", 500));

    Received received;
    SingleInstance next (folder, "App");
    // The old file has to be removed on the way, because binding to a path that exists fails.
    ASSERT_EQ (next.start ("", received.receiver()), SingleInstance::Outcome::primary);
    EXPECT_TRUE (SingleInstance::sendToPrimary (socketPath, "hello", 2000));
    ASSERT_TRUE (received.waitForCount (1));
}

TEST (SingleInstance, WhenThePrimaryEndsTheNextProcessBecomesPrimary)
{
    const auto folder = freshFolder ("si");
    std::string socketPath;
    {
        // The inner block ends the primary through its destructor. The path is copied out first,
        // as it is needed after the object is gone.
        SingleInstance first (folder, "App");
        ASSERT_EQ (first.start ("", {}), SingleInstance::Outcome::primary);
        socketPath = first.getSocketPath();
    }
    struct stat st
    {
    };
    EXPECT_NE (::lstat (socketPath.c_str(), &st), 0) << "the socket file is removed with the primary";

    // Becoming primary again shows that the lock was released too, not just the socket file
    // removed.
    SingleInstance second (folder, "App");
    EXPECT_EQ (second.start ("", {}), SingleInstance::Outcome::primary);
}

TEST (SingleInstance, AHolderOfTheLockThatDoesNotListenIsReportedAfterTheTimeOut)
{
    const auto folder = freshFolder ("si");
    ASSERT_TRUE (instance::prepareFolder (folder));

    // Holds the lock the way a starting (or hung) primary would, without a socket.
    SingleInstance holder (folder, "App");
    // O_CREAT is needed because no primary has run in this folder to make the lock file.
    const int lock = ::open (holder.getLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (lock, 0);
    // A flock lock belongs to the open file, not to the process, so it also conflicts with a
    // second open of the same path in this process. LOCK_NB makes the call fail at once where it
    // would otherwise block.
    ASSERT_EQ (::flock (lock, LOCK_EX | LOCK_NB), 0);

    SingleInstance later (folder, "App");
    const auto started = std::chrono::steady_clock::now();
    // The third argument is the time-out of 300 ms. The limit of five seconds is wide enough for a
    // slow machine and still catches a start() that waits without a bound.
    EXPECT_EQ (later.start ("x", {}, 300), SingleInstance::Outcome::primaryNotAnswering);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
    ::close (lock);
}

TEST (SingleInstance, DifferentFoldersKeepTheirOwnPrimaries)
{
    // Two users (or a test with its own runtime folder) never meet.
    SingleInstance a (freshFolder ("user-a"), "App");
    SingleInstance b (freshFolder ("user-b"), "App");
    EXPECT_EQ (a.start ("", {}), SingleInstance::Outcome::primary);
    EXPECT_EQ (b.start ("", {}), SingleInstance::Outcome::primary);
}

TEST (SingleInstance, AConnectionFromAnotherUserIsRefused)
{
    // Only root may change to a different user id, so the test is skipped for everyone else.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs to switch to another user id";

    const auto folder = freshFolder ("si");
    Received received;
    SingleInstance first (folder, "App");
    ASSERT_EQ (first.start ("", received.receiver()), SingleInstance::Outcome::primary);

    // Open the way for the other user, so that only the credential check stands.
    ASSERT_EQ (::chmod (folder.c_str(), 0755), 0);
    // This has to come after start(), which leaves the folder at mode 0700 and makes the socket
    // file. Connecting needs write permission on the socket and search permission on every folder
    // above it, hence the loop up to the root.
    ASSERT_EQ (::chmod (first.getSocketPath().c_str(), 0777), 0);
    for (auto f = juce::File (folder); f.getFullPathName() != "/"; f = f.getParentDirectory())
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The group has to be changed first, since the process may no longer do so once it has
        // given up root. The exit code is 2 if switching fails, 1 if the message was acknowledged
        // and 0 if it was refused. _exit skips the destructors and exit handlers inherited from
        // the parent.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (2);
        ::_exit (SingleInstance::sendToPrimary (first.getSocketPath(), "intruder", 2000) ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The exit code is only meaningful if the child ended by itself and not through a signal.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the other user's message was acknowledged";

    EXPECT_TRUE (SingleInstance::sendToPrimary (first.getSocketPath(), "own", 2000));
    ASSERT_TRUE (received.waitForCount (1));
    EXPECT_EQ (received.snapshot(), std::vector<std::string> { "own" });
}

TEST (RuntimeFolder, FollowsXdgRuntimeDirWhenItIsUsableElseTheFallback)
{
    const auto base = orvanta::test::makeTempFolder ("xdg");
    const auto runtime = base.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    const auto fallback = base.getChildFile ("fallback").getFullPathName().toStdString();

    struct Case
    {
        const char* value; // null: unset
        bool usesRuntime;
    };
    // Has to outlive the table below, which keeps only a pointer to its characters.
    const std::string absolute = runtime.getFullPathName().toStdString();
    const Case cases[] = { { absolute.c_str(), true }, { nullptr, false }, { "", false }, { "relative/dir", false }, { "/no/such/folder", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value == nullptr ? "(unset)" : c.value);
        if (c.value == nullptr)
            ::unsetenv ("XDG_RUNTIME_DIR");
        else
            ::setenv ("XDG_RUNTIME_DIR", c.value, 1);

        const auto chosen = instance::chooseRuntimeFolder ("App", fallback);
        // A usable runtime folder gets the name appended, while the fallback is taken exactly as
        // it was passed in. Unset, empty, relative and missing folders all lead to the fallback.
        EXPECT_EQ (chosen, c.usesRuntime ? absolute + "/App" : fallback);
        EXPECT_EQ (modeOf (chosen), 0700u);
    }
}

TEST (RuntimeFolder, AnOpenFolderIsClosedToOthersAndALinkIsRefused)
{
    const auto base = orvanta::test::makeTempFolder ("perm");
    const auto open = base.getChildFile ("open").getFullPathName().toStdString();
    // The umask cuts the mode passed to mkdir, so the chmod after it is what really opens the
    // folder to others.
    ASSERT_EQ (::mkdir (open.c_str(), 0777), 0);
    ::chmod (open.c_str(), 0777);
    EXPECT_TRUE (instance::prepareFolder (open));
    EXPECT_EQ (modeOf (open), 0700u);

    const auto link = base.getChildFile ("link").getFullPathName().toStdString();
    // The link points to a folder that was just accepted, so the link itself is the only reason
    // left to refuse it.
    ASSERT_EQ (::symlink (open.c_str(), link.c_str()), 0);
    EXPECT_FALSE (instance::prepareFolder (link));

    const auto file = base.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (instance::prepareFolder (file.getFullPathName().toStdString()));
    EXPECT_FALSE (instance::prepareFolder ("relative"));
}

TEST (SingleInstance, AFolderWhosePathIsTooLongForASocketIsUnusable)
{
    auto deep = orvanta::test::makeTempFolder ("long").getFullPathName().toStdString();
    // A Unix socket address on Linux holds 108 bytes for the path, so 120 characters are too many
    // even before the socket's own name is added. Each round appends 11 characters, and only the
    // string grows; no folder is made here.
    while (deep.size() < 120)
        deep += "/abcdefghij";

    SingleInstance s (deep, "App");
    EXPECT_EQ (s.start ("", {}), SingleInstance::Outcome::folderUnusable);
}
