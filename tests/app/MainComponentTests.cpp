/*
 * Runs the real main window around a fake workspace and checks its menus, layout, saved placement,
 * panels and rendering engines. WindowFixture builds the window through a factory that also hands
 * the test a pointer to the workspace, which is how calls made by the window are observed.
 * Placement tests go through a state file: the text is written first, then a new window is made
 * and restoreWindowState is called. A window also writes that file when it is destroyed, so the
 * order of writing, creating and destroying matters.
 */
#include "ShellFakes.h"
#include "app/CommandIds.h"
#include "app/Commander.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/SkinController.h"

#include <gtest/gtest.h>

using orvanta::test::FakeWorkspace;

namespace
{
// The primary display is a null pointer when there is no display, so this may only be called where
// one exists.
juce::Rectangle<int> userArea() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; }

// A real main window (under the virtual display) with a fake workspace.
struct WindowFixture
{
    // The default look is set before the window is built, so that its components find it from the
    // start. The factory fills the workspace member while it runs; until then that pointer is
    // null.
    WindowFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (cache.getLookAndFeel (LookAndFeelType::Main));
        window = std::make_unique<MainWindow> ("Orvanta", cache, skins, manager, orvanta::test::fakeWorkspaceFactory (workspace));
        window->setUsingNativeTitleBar (true);
        window->setResizeLimits (1000, 600, 10000, 10000);
        window->setVisible (true);
    }

    // The window goes first because it was given references to the cache, the skins and the
    // command manager. The default look belongs to the cache, so it is reset before the cache is
    // destroyed.
    ~WindowFixture()
    {
        window = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Not valid once a test has set window to nullptr, because the pointer is followed unchecked.
    MainComponent& main() { return *window->getMainComponent(); }

    // Windows of parallel test processes share the display's focus.
    orvanta::test::ScopedMachineLock displayLock { "x11-display-focus" };
    LookAndFeelCache cache;
    SkinController skins;
    juce::ApplicationCommandManager manager;
    // Not owned here: the factory gives the ownership away, and the pointer dangles once the
    // window has been destroyed.
    FakeWorkspace* workspace = nullptr;
    std::unique_ptr<MainWindow> window;
};
} // namespace

TEST (MainComponent, NamesSevenMenusThatFillOnceTheCommandsAreRegistered)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    WindowFixture f;
    EXPECT_EQ (f.main().getMenuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Database", "Collections", "Playback", "Help" }));
    // The manager knows no commands yet, and a menu cannot add an item for an unregistered
    // command, so each menu comes out empty.
    for (const auto& name : f.main().getMenuBarNames())
        EXPECT_EQ (f.main().getMenuForIndex (0, name).getNumItems(), 0) << name;

    Commander commander (f.manager, f.workspace);
    f.manager.registerAllCommandsForTarget (&commander);

    // Entries by name, sub-menus by their own name, separators left out.
    const auto entries = [&] (const juce::String& menu)
    {
        juce::StringArray names;
        // Kept in a local because the iterator walks the menu's own items, which must live as long
        // as the loop.
        const auto built = f.main().getMenuForIndex (0, menu);
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
            if (! it.getItem().isSeparator)
                names.add (it.getItem().text);
        return names;
    };
    EXPECT_EQ (entries ("File"), juce::StringArray ({ "Import...", "Send", "Send To", "Quit" }));
    EXPECT_EQ (entries ("Collections"), juce::StringArray ({ "Create New", "Add Selection to Target Collection" }));
    EXPECT_EQ (entries ("Playback"), juce::StringArray ({ "Play", "Reverse", "Speed" }));
    EXPECT_EQ (entries ("Help").size(), 10);
    // Ten entries make 9 the last index, so About closes the menu.
    EXPECT_EQ (entries ("Help")[9], "About");
    f.window = nullptr; // before the command table it shows
}

TEST (MainComponent, TheMenuBarSits24PixelsHighAboveTheWorkspace)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    WindowFixture f;
    EXPECT_FALSE (f.main().getMenuBar().isVisible());
    EXPECT_EQ (f.workspace->getY(), 0);

    f.main().setMenuBarShown (true);
    EXPECT_TRUE (f.main().getMenuBar().isVisible());
    // Showing the bar takes its 24 pixels from the workspace: it starts at y = 24 and becomes 24
    // lower in height, so the two neither overlap nor leave a gap.
    EXPECT_EQ (f.main().getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, f.main().getWidth(), 24));
    EXPECT_EQ (f.workspace->getBounds(), juce::Rectangle<int> (0, 24, f.main().getWidth(), f.main().getHeight() - 24));
}

TEST (MainComponent, TheWindowStateRoundTripsThroughItsFile)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    const juce::Rectangle<int> placed (60, 70, 1200, 800);
    {
        WindowFixture f;
        // Restoring comes before setBounds, since it places the window itself and would otherwise
        // replace the bounds under test.
        f.main().restoreWindowState();
        f.window->setBounds (placed);
    } // destroying the window writes the state

    const auto file = MainComponent::getWindowStateFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Settings");
    EXPECT_FALSE (file.loadFileAsString().containsAnyOf ("\r\n")) << "one line without a line end";

    WindowFixture again;
    again.main().restoreWindowState();
    EXPECT_EQ (again.window->getBounds(), placed);
}

TEST (MainComponent, AnUnusableStateGivesTheWholeUserArea)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    // The cases cover no text, too few numbers, an empty size, "fs" with a missing or short
    // rectangle, and words in place of numbers.
    for (const auto* state : { "", "10 10 1200", "10 10 0 0", "fs", "fs 10 10", "garbage", "x y z w" })
    {
        SCOPED_TRACE (state);
        // Written anew in each round, because the window of the round before left its own state in
        // the file when it was destroyed.
        ASSERT_TRUE (MainComponent::writeWindowState (state));
        WindowFixture f;
        f.main().restoreWindowState();
        EXPECT_EQ (f.window->getBounds(), userArea());
    }

    // The last window of the loop wrote a state, so the file has to be deleted to reach the case
    // where there is none.
    MainComponent::getWindowStateFile().deleteFile();
    WindowFixture none;
    none.main().restoreWindowState();
    EXPECT_EQ (none.window->getBounds(), userArea());
}

// Numbers the window's restoring would overflow on (it adds and subtracts
// them unchecked), and files far larger than one state, are no state.
TEST (MainComponent, AStateWithNumbersBeyondAnyScreenGivesTheWholeUserArea)
{
    // The first state holds the lowest 32-bit integer, which cannot be negated; in the second,
    // position plus size passes the highest one; the third has numbers too large for 32 bits. The
    // next two have a frame with three numbers instead of four, and a stray word. The last would
    // be valid but for its 5000 spaces, so its length alone rules it out.
    const juce::String states[] = { "1 2 100 100 frame -2147483648 1 1 1",
                                    "2147483647 2147483647 2147483647 2147483647",
                                    "fs 0 0 99999999999 99999999999",
                                    "40 50 1100 700 frame 0 0 0",
                                    "40 50 1100 700 extra",
                                    "40 50 1100 700" + juce::String::repeatedString (" ", 5000) };
    for (const auto& state : states)
    {
        // Cut to 60 characters so that the padded state does not flood a failure message.
        SCOPED_TRACE (state.substring (0, 60));
        ASSERT_TRUE (MainComponent::writeWindowState (state));
        WindowFixture f;
        f.main().restoreWindowState();
        EXPECT_EQ (f.window->getBounds(), userArea());
    }
    MainComponent::getWindowStateFile().deleteFile();
}

TEST (MainComponent, AStateWithTheFrameTailJuceWritesOnLinuxIsAccepted)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    // Accepted are a frame followed by four numbers, runs of spaces between numbers, and a second
    // line, which is ignored.
    for (const auto* state : { "40 50 1100 700 frame 0 0 0 0", "40   50 1100 700", "40 50 1100 700\r\nsecond line" })
    {
        SCOPED_TRACE (state);
        ASSERT_TRUE (MainComponent::writeWindowState (state));
        WindowFixture f;
        f.main().restoreWindowState();
        EXPECT_EQ (f.window->getBounds(), juce::Rectangle<int> (40, 50, 1100, 700));
    }
}

TEST (MainComponent, TheAboutAndPreferencesEntriesOpenTheirPanels)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    WindowFixture f;
    f.workspace->aboutPicture = { 0, 0, 1600, 900 };
    // The second argument is the index of the top-level menu: 6 is Help, 1 is Edit and 5 is
    // Playback.
    f.main().menuItemSelected (CommandIds::about, 6);
    EXPECT_EQ (f.workspace->aboutShown, juce::Point<int> (800, 450));
    f.main().menuItemSelected (CommandIds::preferences, 1);
    EXPECT_EQ (f.workspace->preferencesShown, 1);
    // A command other than these two must open no panel, so the count stays at 1.
    f.main().menuItemSelected (CommandIds::play, 5);
    EXPECT_EQ (f.workspace->preferencesShown, 1);

    struct Case
    {
        juce::Rectangle<int> picture;
        int height;
    };
    // The height keeps the picture's proportions at a width of 800: 800 * 900 / 1600 = 450, and
    // 800 * 1 / 3 = 266.67 is cut to 266. An empty picture has no proportions and gets 450.
    for (const auto c : { Case { { 0, 0, 1600, 900 }, 450 }, Case { { 0, 0, 1000, 1000 }, 800 }, Case { { 0, 0, 3, 1 }, 266 }, Case { {}, 450 } })
        EXPECT_EQ (MainComponent::getAboutHeight (c.picture), c.height);
}

TEST (MainWindow, TellsListenersOfMinimisingAndResizing)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    WindowFixture f;
    juce::StringArray messages;
    struct Recorder : juce::ActionListener
    {
        juce::StringArray& out;
        explicit Recorder (juce::StringArray& o)
            : out (o)
        {
        }
        void actionListenerCallback (const juce::String& m) override { out.add (m); }
    } recorder (messages);
    f.window->broadcaster.addActionListener (&recorder);

    f.window->setSize (1300, 900);
    f.window->minimisationStateChanged (true);
    // Action messages are delivered through the message loop, not during the call, so the loop
    // must run before the list is read.
    orvanta::test::pumpUntil ([&] { return messages.contains ("minimisationChanged"); }, 2000);
    EXPECT_TRUE (messages.contains ("mainWindowBroughtToFront"));
    EXPECT_TRUE (messages.contains ("minimisationChanged"));
    // The recorder is destroyed before the fixture, so it must leave the broadcaster while both
    // still exist.
    f.window->broadcaster.removeActionListener (&recorder);
}

TEST (MainWindow, SwitchesBetweenTheSoftwareAndTheOpenGLEngines)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the system's OpenGL driver keeps allocations that the leak checker reports as leaks";
#endif
    WindowFixture f;
    const auto& engines = f.window->getRenderingEngines();
    ASSERT_EQ (engines.size(), 2);
    EXPECT_EQ (engines[1], "OpenGL Renderer");
    EXPECT_EQ (f.window->getCurrentRenderingEngine(), 0);

    f.window->updateRenderingEngine (1);
    EXPECT_TRUE (f.window->isOpenGLAttached());
    f.window->updateRenderingEngine (0);
    EXPECT_FALSE (f.window->isOpenGLAttached());

    // A name that is not offered: the index -1 keeps the software renderer.
    f.window->updateRenderingEngine (engines.indexOf ("No Such Engine"));
    EXPECT_FALSE (f.window->isOpenGLAttached());
    // The unknown index is reported back as it was given, although the software renderer is the
    // one in use.
    EXPECT_EQ (f.window->getCurrentRenderingEngine(), -1);

    // A recreated peer keeps the engine by name.
    f.window->updateRenderingEngine (0);
    f.window->setUsingNativeTitleBar (false);
    EXPECT_EQ (f.window->getCurrentRenderingEngine(), 0);
}
