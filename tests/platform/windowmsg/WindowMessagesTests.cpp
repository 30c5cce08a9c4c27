/*
 * Runs the windowmsg calls against a second process that owns real X windows. A test that needs a
 * display starts a SpotPeerProcess, insists that it became ready, looks up the peer's window and
 * then makes its call on that id. The outcome is checked from both ends: the value returned here,
 * and the files the peer wrote about what reached it. The last test starts no peer and points
 * DISPLAY elsewhere instead.
 */
#include "platform/windowmsg/SpotPeerProcess.h"
#include "platform/windowmsg/WindowMessages.h"

#include "support/DisplayTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvanta::test
{
namespace
{
// The peer logs window ids as decimal text, so an id has to be turned into the same form before it
// is compared with a logged line.
juce::String idText (windowmsg::WindowId id) { return juce::String ((juce::uint64) id); }

// The window a ready peer opened. The display is shared with the other
// tests, and a look-up while it is busy with them can come up empty: asked
// again until the window is found.
windowmsg::WindowId peerWindow (const char* windowClass, const char* title)
{
    // Stays 0 if the five seconds run out, so callers assert a non-zero id before they use it.
    windowmsg::WindowId found = 0;
    pumpUntil (
        [&]
        {
        found = windowmsg::findWindow (windowClass, title);
        return found != 0;
        },
        5000);
    return found;
}

class ScopedDisplayVariable
{
public:
    explicit ScopedDisplayVariable (const char* value)
    {
        // The text is copied into a juce::String before setenv runs, because setenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv ("DISPLAY"))
            previous = old;
        ::setenv ("DISPLAY", value, 1);
    }
    ~ScopedDisplayVariable() { ::setenv ("DISPLAY", previous.toRawUTF8(), 1); }

private:
    juce::String previous;
};
} // namespace

TEST (WindowMessages, FindsWindowsByClassAndTitle)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // --child attaches to the --window before it, so PeerChildClass sits inside the main window
    // while OtherClass is a second top-level window.
    SpotPeerProcess peer (
        { "--window", "PeerMainClass", "Peer Main Window", "--child", "PeerChildClass", "Edit: Session One", "--window", "OtherClass", "Other" });
    ASSERT_TRUE (peer.isReady()) << "the peer ended with " << peer.getExitCode();

    const auto main = peerWindow ("PeerMainClass", "Peer Main Window");
    ASSERT_NE (main, 0u);
    EXPECT_EQ (windowmsg::findWindow ("PeerMainClass", ""), main) << "an empty title matches any";
    EXPECT_EQ (windowmsg::findWindow ("", "Peer Main Window"), main) << "an empty class matches any";
    EXPECT_EQ (windowmsg::findWindow ("PeerMainClass", "Peer Main"), 0u) << "exact titles only";
    EXPECT_EQ (windowmsg::findWindow ("peermainclass", ""), 0u) << "exact classes only";
    EXPECT_EQ (windowmsg::getWindowTitle (main), "Peer Main Window");

    EXPECT_EQ (windowmsg::findWindowContaining ("mainclass", ""), main) << "a part of the class, any case";
    EXPECT_EQ (windowmsg::findWindowContaining ("", "MAIN WINDOW"), main) << "a part of the title, any case";
    EXPECT_EQ (windowmsg::findWindowContaining ("", ""), 0u) << "empty parts match nothing";
    EXPECT_EQ (windowmsg::findWindowContaining ("NoSuchClass", "No such title"), 0u);

    // Exactly one entry is expected: OtherClass is a sibling of the main window and must not show
    // up among its children.
    const auto children = windowmsg::listWindows (main);
    ASSERT_EQ (children.size(), 1u);
    EXPECT_EQ (children[0].className, "PeerChildClass");
    EXPECT_EQ (children[0].title, "Edit: Session One");
    EXPECT_EQ (windowmsg::findWindow ("PeerChildClass", ""), children[0].id) << "child windows are found too";
}

TEST (WindowMessages, DeliversTheDataAndReturnsTheReceiversAnswer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    struct Case
    {
        const char* reply;
        long expected;
    };
    // The answer is fixed when the peer starts, so each case runs its own peer and its message
    // number is 1 every time. The -7 shows that the sign survives the trip.
    for (const auto& c : { Case { "1", 1 }, Case { "0", 0 }, Case { "-7", -7 } })
    {
        SCOPED_TRACE (c.reply);
        SpotPeerProcess peer ({ "--window", "ReceiverClass", "Receiver", "--reply", c.reply });
        ASSERT_TRUE (peer.isReady()) << "the peer ended with " << peer.getExitCode();
        const auto target = peerWindow ("ReceiverClass", "Receiver");
        ASSERT_NE (target, 0u);

        // Bytes of every value, NUL and high bytes included.
        std::string payload;
        // 600 bytes are two full runs of 0 to 255 and then 0 to 87. The very first byte is NUL, so
        // treating the payload as a C string would deliver nothing.
        for (int i = 0; i < 600; ++i)
            payload.push_back ((char) (i % 256));

        const auto result = windowmsg::sendData (target, 0x584D4C52u, payload.data(), payload.size(), 5000);
        EXPECT_EQ (result.status, windowmsg::SendStatus::replied);
        EXPECT_EQ (result.reply, c.expected);

        // The peer writes the bytes first, the .info file second and answers last. Once the .info
        // file exists, the message file can be read.
        ASSERT_TRUE (peer.waitForMessage (1));
        juce::MemoryBlock received;
        peer.messageFile (1).loadFileAsData (received);
        ASSERT_EQ (received.getSize(), payload.size());
        EXPECT_EQ (std::memcmp (received.getData(), payload.data(), payload.size()), 0);
        // Both sides print the word in decimal, here 1481460818.
        EXPECT_EQ (peer.messageInfo (1), "word=" + juce::String (0x584D4C52u) + " length=600");
    }
}

TEST (WindowMessages, MissingOrSilentReceiversGiveNoReply)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SpotPeerProcess peer ({ "--window", "SilentClass", "Silent", "--silent" });
    ASSERT_TRUE (peer.isReady()) << "the peer ended with " << peer.getExitCode();
    const auto target = peerWindow ("SilentClass", "Silent");
    ASSERT_NE (target, 0u);

    const char text[] = "hello";
    // A silent peer records the message but sends no answer, so the call ends only through its 300
    // ms limit.
    EXPECT_EQ (windowmsg::sendData (target, 1, text, sizeof (text), 300).status, windowmsg::SendStatus::timedOut);
    EXPECT_TRUE (peer.waitForMessage (1)) << "the message itself arrived";

    // A window id that names no window.
    EXPECT_EQ (windowmsg::sendData (target + 0x100000, 1, text, sizeof (text), 300).status, windowmsg::SendStatus::noWindow);
    EXPECT_EQ (windowmsg::sendData (0, 1, text, sizeof (text), 300).status, windowmsg::SendStatus::noWindow);
}

TEST (WindowMessages, BringingToFrontAsksTheWindowManager)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // One client of a display may act as its window manager.
    ScopedMachineLock windowManager ("x-window-manager");
    // Declared after the lock and so destroyed before it: the peer has been told to end, and
    // waited for, before another test may claim the role. With --wm, readiness also means that the
    // role was obtained.
    SpotPeerProcess peer ({ "--wm", "--window", "FrontClass", "Front" });
    ASSERT_TRUE (peer.isReady()) << "the peer ended with " << peer.getExitCode();
    const auto target = peerWindow ("FrontClass", "Front");
    ASSERT_NE (target, 0u);

    // Success here does not show that the request has been handled. The peer logs it in its own
    // process, hence the polling below.
    EXPECT_TRUE (windowmsg::bringToFront (target));
    // Other programs on the display may ask for their own windows too: the
    // request for ours is the one that counts.
    EXPECT_TRUE (pumpUntil ([&] { return peer.activations().contains (idText (target)); }, 5000));

    EXPECT_FALSE (windowmsg::bringToFront (0));
}

TEST (WindowMessages, WithoutADisplayNothingIsFound)
{
    // Needs no hasDisplay check, since it relies on no server answering at this display number.
    ScopedDisplayVariable noDisplay (":987");
    EXPECT_FALSE (windowmsg::isDisplayAvailable());
    EXPECT_EQ (windowmsg::findWindow ("Any", ""), 0u);
    EXPECT_TRUE (windowmsg::listWindows().empty());
    const char text[] = "x";
    EXPECT_EQ (windowmsg::sendData (1, 1, text, 1, 100).status, windowmsg::SendStatus::noDisplay);
    EXPECT_FALSE (windowmsg::bringToFront (1));
}
} // namespace orvanta::test
