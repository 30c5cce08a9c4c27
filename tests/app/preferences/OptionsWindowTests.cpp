/*
 * Exercises the preferences window as a whole: its tabs and header, where it opens, how it is
 * dragged, resized and closed, and the command that jumps to the remapper. The fixture puts up a
 * main window with known bounds, and a test calls make() to build the preferences, which stay
 * hidden until show(). Showing is expected to centre the window over the main one and to refresh
 * the page while keeping the chosen tab. Tests that need a native window must call show() first.
 */
#include "PreferencesFixture.h"
#include "app/preferences/OptionsComponent.h"
#include "scan/PathRemapper.h"
#include "ui/look/Tooltip.h"

namespace
{
using orvanta::test::click;
using orvanta::test::PreferencesTest;

struct PreferencesWindow : PreferencesTest
{
    // The main window the preferences centre over.
    PreferencesWindow()
    {
        mainWindow.setBounds (100, 80, 1200, 800);
        mainWindow.setVisible (true);
    }
    // The component was built from the base class's device manager and cache, so it is destroyed
    // here while those and the main window still exist.
    ~PreferencesWindow() override { prefs = nullptr; }

    // A second call replaces the component, which leaves references from the first call dangling.
    OptionsComponent& make()
    {
        prefs = std::make_unique<OptionsComponent> (deviceManager, cache);
        return *prefs;
    }

    // Declared ahead of both windows, so the lock is taken before they appear and released after
    // they are gone.
    orvanta::test::ScopedMachineLock displayLock { "x11-display-focus" };
    juce::DocumentWindow mainWindow { "Orvanta", juce::Colours::black, 0, true };
    std::unique_ptr<OptionsComponent> prefs;
};

// Centres an 800 by 526 window over the main one. With the fixture's bounds of 100, 80, 1200, 800
// that gives x = 100 + 400 / 2 = 300 and y = 80 + 274 / 2 = 217.
juce::Point<int> expectedOrigin (const juce::Component& main)
{
    return { main.getX() + (main.getWidth() - 800) / 2, main.getY() + (main.getHeight() - 526) / 2 };
}
} // namespace

TEST_F (PreferencesWindow, SixTabsWithPlaybackFirstAndSelected)
{
    auto& p = make();
    auto& tabs = p.getTabs();
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Playback", "Search", "Update", "Import/Export", "Remapper", "Advanced" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getCurrentContentComponent(), &p.playbackPage);
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtLeft);
    EXPECT_EQ (tabs.getTabBarDepth(), 180);
    EXPECT_EQ (p.pageTitleLabel.getText(), "Playback");
    EXPECT_EQ (p.helpButton.getTooltip(), Tooltip::getHelpText (16));
    EXPECT_EQ (p.titleLabel.getText(), "Preferences");
    EXPECT_EQ (p.getWindow().getName(), "Preferences");
    // Building the component creates its window too, but showing it is left to show().
    EXPECT_FALSE (p.getWindow().isVisible());
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 800, 526));
}

TEST_F (PreferencesWindow, EachTabSetsThePageTitleAndItsHelpText)
{
    auto& p = make();
    for (int i = 0; i < 6; ++i)
    {
        p.getTabs().setCurrentTabIndex (i);
        EXPECT_EQ (p.pageTitleLabel.getText(), p.tabNames[i]);
        // Help texts are numbered in tab order from 16, so Playback uses 16 and Advanced, at index
        // 5, uses 21.
        EXPECT_EQ (p.helpButton.getTooltip(), Tooltip::getHelpText (16 + i)) << i;
        EXPECT_NE (p.getPage (i), nullptr);
    }
    EXPECT_EQ (p.getPage (5), &p.advancedPage);
    EXPECT_EQ (p.pageTitleLabel.getText(), "Advanced");
    // One past the last tab gives null instead of a page.
    EXPECT_EQ (p.getPage (6), nullptr);
}

TEST_F (PreferencesWindow, LaysOutHeaderTabsAndFooter)
{
    auto& p = make();
    // A width other than the default 800 shows which parts follow the right edge: the close button
    // keeps 40 from it (1000 - 40 = 960), while the window title stays at 24.
    p.setSize (1000, 526);
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (960, 24, 16, 16));
    EXPECT_EQ (p.titleLabel.getBounds(), juce::Rectangle<int> (24, 14, 180, 50));
    EXPECT_EQ (p.pageTitleLabel.getBounds(), juce::Rectangle<int> (220, 14, 756, 50));
    EXPECT_EQ (p.helpButton.getBounds(), juce::Rectangle<int> (972, 498, 24, 24));
    EXPECT_EQ (p.getTabs().getBounds(), juce::Rectangle<int> (16, 72, 984, 422));
    // The line stands where the tab bar ends: 16 for the left margin plus the bar's depth of 180.
    EXPECT_EQ (p.tabSeparator.getBounds(), juce::Rectangle<int> (196, 0, 1, 526));
}

TEST_F (PreferencesWindow, ShowingTwiceRecentresKeepsTheTabAndRefreshesThePage)
{
    auto& p = make();
    p.getTabs().setCurrentTabIndex (OptionsComponent::exportTab);
    p.show();
    auto& w = p.getWindow();
    EXPECT_TRUE (w.isVisible());
    EXPECT_TRUE (w.isAlwaysOnTop());
    EXPECT_EQ (w.getPosition(), expectedOrigin (mainWindow));
    EXPECT_EQ (w.getWidth(), 800);
    EXPECT_EQ (w.getHeight(), 526);

    click (p.closeButton);
    EXPECT_FALSE (w.isVisible());

    // While hidden the main window moves and the box is put out of step
    // with its option; the next showing puts both right.
    mainWindow.setBounds (300, 200, 1000, 700);
    // Without a notification the click handler does not run, so the option keeps its value and
    // only the box is wrong.
    p.exportPage.focusDAWBox.setToggleState (false, juce::dontSendNotification);
    p.show();
    EXPECT_EQ (w.getPosition(), expectedOrigin (mainWindow));
    EXPECT_EQ (p.getTabs().getCurrentTabIndex(), OptionsComponent::exportTab);
    EXPECT_TRUE (p.exportPage.focusDAWBox.getToggleState());

    // A second show of a visible window repeats it all.
    mainWindow.setBounds (0, 0, 1600, 900);
    p.show();
    EXPECT_EQ (w.getPosition(), expectedOrigin (mainWindow));
}

TEST_F (PreferencesWindow, EscapeDoesNotCloseOnlyTheCloseButtonDoes)
{
    auto& p = make();
    p.show();
    // The key goes to the window and to its content separately, as either one could handle it.
    p.getWindow().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // A close that was merely posted would take effect here, so the check below covers that too.
    orvanta::test::pumpPostedMessages();
    EXPECT_TRUE (p.getWindow().isVisible());
    click (p.closeButton);
    EXPECT_FALSE (p.getWindow().isVisible());
}

TEST_F (PreferencesWindow, DraggingEitherTitleMovesTheWindow)
{
    auto& p = make();
    p.show();
    auto& w = p.getWindow();
    // The native peer exists only once the window is on the desktop, which is why show() comes
    // first.
    auto* peer = w.getPeer();
    ASSERT_NE (peer, nullptr);

    // Pointer events as the window system delivers them: at a point of the
    // screen, given relative to where the window is at that moment, with the
    // pointer there (a dragged window follows the pointer itself).
    const auto drag = [&] (const juce::Label& label, juce::Point<int> by)
    {
        // Works out the start from the label's present place on screen, so the second drag begins
        // correctly after the first has moved the window.
        const auto start = label.localPointToGlobal (label.getLocalBounds().getCentre());
        const auto send = [&] (juce::Point<int> screen, juce::ModifierKeys mods, juce::int64 time)
        {
            juce::Desktop::setMousePosition (screen);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, (screen - w.getScreenPosition()).toFloat(), mods, 0.0f, 0.0f, time);
        };
        const auto time = juce::Time::currentTimeMillis();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // A move without a button brings the pointer over the label before the press.
        send (start, {}, time);
        send (start, left, time + 10);
        // Multiplying before dividing makes the last step land exactly on the target. For a drag
        // of 40, 30 the offsets are 10, 7, then 20, 15, then 30, 22 and finally 40, 30.
        for (int step = 1; step <= 4; ++step)
            send (start + by * step / 4, left, time + 10 + 20 * step);
        send (start + by, {}, time + 200);
    };

    for (auto* label : { &p.titleLabel, &p.pageTitleLabel })
    {
        SCOPED_TRACE (label == &p.titleLabel ? "window title" : "page title");
        const auto before = w.getPosition();
        drag (*label, { 40, 30 });
        EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return w.getPosition() != before; }, 2000));
        EXPECT_EQ (w.getPosition(), before + juce::Point<int> (40, 30));
    }
}

TEST_F (PreferencesWindow, WidensUpTo1600WhileTheHeightStays)
{
    auto& p = make();
    p.show();
    auto* constrainer = p.getWindow().getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    // Equal limits lock the height, so resizing can change the width alone.
    EXPECT_EQ (constrainer->getMinimumHeight(), 526);
    EXPECT_EQ (constrainer->getMaximumHeight(), 526);
    EXPECT_TRUE (p.getWindow().isResizable());
    p.getWindow().setSize (1200, 526);
    EXPECT_EQ (p.getWidth(), 1200);
}

TEST_F (PreferencesWindow, RemapCommandShowsTheRemapperWithTheFileFolderSelected)
{
    auto& p = make();
    const auto folder = orvanta::test::makeTempFolder ("remap");
    const auto file = folder.getChildFile ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    // Remapper is a singleton that may hold entries from elsewhere; it is emptied so that the new
    // entry lands in row 0. The keys are copied first because removing entries changes the map
    // being walked.
    const auto keys = Remapper::getInstance()->getMap().getAllKeys();
    for (const auto& key : keys)
        Remapper::getInstance()->removeMapping (key);

    p.showRemapperFor (file.getFullPathName());
    EXPECT_EQ (p.getTabs().getCurrentTabIndex(), OptionsComponent::remapperTab);
    EXPECT_EQ (p.pageTitleLabel.getText(), "Remapper");
    EXPECT_EQ (p.remapperPage.getSelectedRow(), 0);
    // A file is remapped through its folder, written with a trailing slash, and a new entry starts
    // out mapped to itself.
    EXPECT_EQ (p.remapperPage.selectedKey, folder.getFullPathName() + "/");
    EXPECT_EQ (p.remapperPage.selectedTarget, folder.getFullPathName() + "/");
    // The map outlives this test, so the entry must not be left behind.
    Remapper::getInstance()->removeMapping (p.remapperPage.selectedKey);
}
