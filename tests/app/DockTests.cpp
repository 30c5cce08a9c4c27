/*
 * Tests how panels are docked, floated, closed and restored by DockableWindowController, plus the
 * layout and messages of the title bar. The fixture plays the part of the main component:
 * makeController() comes first, then registerPanels(), which places the panels from the stored
 * options. Destroying the controller writes the places back, so a test imitates a restart by
 * dropping the controller and making a new one. The last tests need no controller and use the
 * window and title bar classes directly.
 */
#include "app/dock/DockableWindowController.h"
#include "core/Options.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The main window with its two dock areas and three panels, as the main
// component registers them.
class DockTest : public orvanta::test::DisplayTest
{
protected:
    DockTest()
    {
        window.setBounds (50, 60, 1200, 800);
        for (auto* panel : { &fileInfo, &collections, &help })
            panel->setSize (200, 300);
    }

    // The controller goes first, while the panels, the dock areas and the main window that it
    // refers to still exist.
    ~DockTest() override { controller = nullptr; }

    void makeController()
    {
        // Drop an old controller before calling this again: the assignment builds the new one
        // first, and the old one would then write its places over the stored state that the test
        // has prepared.
        controller = std::make_unique<DockableWindowController> (window, messages);
        // Replaces the real question of which application is in front with a flag that the test
        // controls.
        controller->setForegroundQuery ([this] { return inFront; });
        controller->onPanelsChanged = [this] { ++panelChanges; };
        // The dock areas must be known before panels are added, because addPanel puts a docked
        // panel into its area straight away.
        controller->setDockPanel (&left, 0);
        controller->setDockPanel (&right, 1);
    }

    void registerPanels()
    {
        // The last argument is the place used when nothing is stored. Help has none, so it stays
        // closed until it is shown.
        controller->addPanel ("File Info", "File Info", "icons/View_Info_Icon.svg", &fileInfo, "dockedRight");
        controller->addPanel ("Collections", "Collections", "icons/View_Collections_Icon.svg", &collections, "dockedLeft");
        controller->addPanel ("Help", "Help", "icons/View_Help_Icon.svg", &help, "");
    }

    // Declared before the window, so the lock is taken before the window opens and released after
    // it has gone.
    orvanta::test::ScopedMachineLock displayLock { "x11-display-focus" };
    juce::DocumentWindow window { "main", juce::Colours::black, juce::DocumentWindow::allButtons, true };
    juce::ActionBroadcaster messages;
    int visibilityCalls = 0, panelChanges = 0;
    // Both areas count into the same counter, so a test sees the total of both sides.
    DockPanel left { 0, [this] { ++visibilityCalls; } }, right { 1, [this] { ++visibilityCalls; } };
    juce::Component fileInfo, collections, help;
    bool inFront = true;
    std::unique_ptr<DockableWindowController> controller;
};
} // namespace

TEST_F (DockTest, AFirstLaunchDocksFileInfoRightAndCollectionsLeftAndLeavesHelpClosed)
{
    makeController();
    registerPanels();

    EXPECT_EQ (right.getPanelName(), "File Info");
    EXPECT_TRUE (right.isExpanded());
    EXPECT_EQ (left.getPanelName(), "Collections");
    EXPECT_TRUE (left.isExpanded());
    EXPECT_FALSE (controller->isPanelShowing ("Help"));
    // Nothing is stored for Help yet, so there is no place waiting for it.
    EXPECT_EQ (controller->getPendingWindowState ("Help"), "");
    EXPECT_EQ (visibilityCalls, 0) << "restoring animates nothing";
    EXPECT_GT (panelChanges, 0);

    // Its first show floats it at the origin, 300 × 400.
    controller->showPanel ("Help");
    auto* floating = controller->getFloatingWindow ("Help");
    ASSERT_NE (floating, nullptr);
    EXPECT_EQ (floating->getBounds(), juce::Rectangle<int> (0, 0, 300, 400));
    EXPECT_TRUE (floating->isAlwaysOnTop());
    // Floating makes the window itself the parent of the panel.
    EXPECT_EQ (help.getParentComponent(), floating);
}

TEST_F (DockTest, RetractingAndShowingADockedPanelTellsTheLayoutEachTime)
{
    makeController();
    registerPanels();

    // The counter goes to 1 on the first close, stays there on the second and reaches 2 when the
    // panel is shown again.
    controller->closePanel ("File Info");
    EXPECT_FALSE (right.isExpanded());
    EXPECT_EQ (right.getPanelName(), "File Info") << "a retracted panel stays docked";
    EXPECT_EQ (visibilityCalls, 1);
    controller->closePanel ("File Info");
    EXPECT_EQ (visibilityCalls, 1) << "closing a retracted panel changes nothing";
    controller->showPanel ("File Info");
    EXPECT_TRUE (right.isExpanded());
    EXPECT_EQ (visibilityCalls, 2);
}

TEST_F (DockTest, TheSavedPlacesAreRestoredAtTheNextStart)
{
    makeController();
    registerPanels();
    controller->closePanel ("File Info");
    controller->showPanel ("Help");
    // Bounds that differ from the default 300 × 400 at the origin, so a restored place cannot be
    // mistaken for a fresh one.
    controller->getFloatingWindow ("Help")->setBounds (100, 200, 400, 500);
    controller = nullptr; // writes every place

    // The option keys use the panel name without its space: "File Info" is stored under FileInfo.
    EXPECT_EQ (Options::getValue ("FileInfoWindowState"), "dockedRight");
    // The default passed to getBool is the opposite of the expected value here and below, so a key
    // that was never written fails the test.
    EXPECT_FALSE (Options::getBool ("FileInfoShowing", true));
    EXPECT_EQ (Options::getValue ("CollectionsWindowState"), "dockedLeft");
    EXPECT_TRUE (Options::getBool ("CollectionsShowing", false));
    EXPECT_EQ (Options::getValue ("HelpWindowState"), "100 200 400 500") << "no frame tail";
    EXPECT_TRUE (Options::getBool ("HelpShowing", false));

    // The dock areas outlive the controller and still hold their panels; emptying them gives the
    // new controller the state of a fresh start.
    left.clearContent();
    right.clearContent();
    makeController();
    registerPanels();
    EXPECT_EQ (right.getPanelName(), "File Info");
    // A panel that was retracted at the end comes back docked but still retracted.
    EXPECT_FALSE (right.isExpanded());
    auto* floating = controller->getFloatingWindow ("Help");
    ASSERT_NE (floating, nullptr);
    EXPECT_EQ (floating->getBounds(), juce::Rectangle<int> (100, 200, 400, 500)) << "a panel without a home side reopens where it was";
}

TEST_F (DockTest, AFloatingPanelWithADockHomeReopensAtTheMatchingCornerOfTheMainWindow)
{
    // The stored size is kept and the stored position is not. For main window bounds at 50, 60
    // with a width of 1200, the right edge is 1250, so the window opens at x = 1250 - 400 = 850
    // and y = 60 + 74 = 134.
    Options::setValue ("FileInfoWindowState", "100 200 400 500");
    Options::setBool ("FileInfoShowing", true);
    makeController();
    registerPanels();

    auto* floating = controller->getFloatingWindow ("File Info");
    ASSERT_NE (floating, nullptr);
    const auto main = window.getScreenBounds();
    EXPECT_EQ (floating->getBounds(), juce::Rectangle<int> (main.getRight() - 400, main.getY() + 74, 400, 500));
    // The panel floats, so its home area must stay empty.
    EXPECT_EQ (right.getPanelName(), "");
}

TEST_F (DockTest, AWidthThatIsNoNumberStillOpensTheWindow)
{
    Options::setValue ("FileInfoWindowState", "1 2 wide 300");
    Options::setBool ("FileInfoShowing", false);
    makeController();
    registerPanels();
    // "wide" counts as a width of 0, so the left edge becomes the right edge of the main window
    // minus 0. The panel is stored as not showing, so the place is read from the pending state,
    // whose first number is x.
    EXPECT_EQ (controller->getPendingWindowState ("File Info").upToFirstOccurrenceOf (" ", false, false), juce::String (window.getScreenBounds().getRight()));
}

// A stored state with numbers beyond any screen (the window's restoring
// would overflow on them) opens the panel where a panel without a state opens.
TEST_F (DockTest, AStateWithNumbersBeyondAnyScreenOpensThePanelAsWithoutOne)
{
    for (const auto* state : { "1 2 100 100 frame -2147483648 1 1 1", "2147483647 2147483647 2147483647 2147483647" })
    {
        SCOPED_TRACE (state);
        Options::setValue ("HelpWindowState", state);
        Options::setBool ("HelpShowing", true);
        makeController();
        registerPanels();
        auto* floating = controller->getFloatingWindow ("Help");
        ASSERT_NE (floating, nullptr);
        EXPECT_EQ (floating->getBounds().getWidth(), 300);
        EXPECT_EQ (floating->getBounds().getHeight(), 400);
        // Ends the round before the next state is stored. A controller still alive would write its
        // own place over that state when makeController replaces it.
        controller = nullptr;
    }
}

TEST_F (DockTest, FloatingADockedPanelCentresItAndDockingItBackRemembersTheWindow)
{
    makeController();
    registerPanels();
    window.setVisible (true);
    // The window does not own the area, which is a member of the fixture, and the false keeps the
    // window from resizing to fit it.
    window.setContentNonOwned (&left, false);

    // Takes the same entry point that the title bar buttons use, with the panel name and the
    // button name.
    controller->handleDockMessage ("Collections", "float");
    auto* floating = controller->getFloatingWindow ("Collections");
    ASSERT_NE (floating, nullptr);
    EXPECT_EQ (left.getPanelName(), "");
    EXPECT_FALSE (left.isExpanded());
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Only the horizontal centre is compared with the usable screen area.
    EXPECT_EQ (floating->getBounds().getCentreX(), area.getCentreX()) << floating->getBounds().toString();
    EXPECT_TRUE (floating->getTitleBar().getButton ("dockLeft")->isVisible());
    EXPECT_TRUE (floating->getTitleBar().getButton ("dockRight")->isVisible());

    // Distinct bounds that docking must remember; they are expected again after the second "float"
    // below.
    floating->setBounds (30, 40, 320, 420);
    controller->handleDockMessage ("Collections", "dockRight");
    EXPECT_EQ (controller->getFloatingWindow ("Collections"), nullptr);
    EXPECT_EQ (right.getPanelName(), "Collections");
    EXPECT_TRUE (right.isExpanded());
    EXPECT_FALSE (controller->isPanelShowing ("File Info")) << "the displaced panel is closed";
    // The displaced panel has left its dock area altogether, unlike a retracted one, which stays
    // in it.
    EXPECT_EQ (controller->getDockPanelHolding ("File Info"), nullptr);

    controller->handleDockMessage ("Collections", "float");
    ASSERT_NE (controller->getFloatingWindow ("Collections"), nullptr);
    EXPECT_EQ (controller->getFloatingWindow ("Collections")->getBounds(), juce::Rectangle<int> (30, 40, 320, 420));
    // Takes the borrowed dock area out of the window before the fixture is torn down.
    window.clearContentComponent();
}

TEST_F (DockTest, ClosingAFloatingPanelAndShowingItAgainKeepsItsGeometry)
{
    makeController();
    registerPanels();
    controller->showPanel ("Help");
    controller->getFloatingWindow ("Help")->setBounds (70, 80, 310, 410);
    controller->closePanel ("Help");
    // Closing destroys the window, so its geometry survives only as the pending state text, from
    // which the next show builds a new window.
    EXPECT_EQ (controller->getFloatingWindow ("Help"), nullptr);
    EXPECT_EQ (controller->getPendingWindowState ("Help"), "70 80 310 410");
    controller->showPanel ("Help");
    ASSERT_NE (controller->getFloatingWindow ("Help"), nullptr);
    EXPECT_EQ (controller->getFloatingWindow ("Help")->getBounds(), juce::Rectangle<int> (70, 80, 310, 410));
}

TEST_F (DockTest, FloatingWindowsHideWhileAnotherApplicationIsInFrontOrTheMainWindowIsMinimised)
{
    makeController();
    registerPanels();
    controller->showPanel ("Help");
    auto* floating = controller->getFloatingWindow ("Help");
    ASSERT_NE (floating, nullptr);
    ASSERT_TRUE (floating->isVisible());

    // Nothing is sent to the controller here: it has to notice the change through its own repeated
    // check, so the test pumps messages for up to two seconds.
    inFront = false;
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return ! floating->isVisible(); }, 2000)) << "the 100 ms check";
    inFront = true;
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return floating->isVisible(); }, 2000));

    window.setVisible (true);
    window.setMinimised (true);
    // Minimising, in contrast, is announced to the controller by this message. The wait after it
    // is not itself an expectation, because the outcome depends on the display server.
    messages.sendActionMessage ("minimisationChanged");
    orvanta::test::pumpUntil ([&] { return controller->isMainWindowMinimised(); }, 2000);
    if (controller->isMainWindowMinimised()) // a server without a window manager may refuse to iconify
    {
        EXPECT_FALSE (floating->isVisible());
        window.setMinimised (false);
        messages.sendActionMessage ("minimisationChanged");
        EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return floating->isVisible(); }, 2000));
    }
}

TEST_F (DockTest, ReleasedPanelsMayGoBeforeTheControllerAndTheirPlacesAreKept)
{
    makeController();
    // Owned by the test rather than the fixture, so that it can be destroyed ahead of the
    // controller.
    auto helpPanel = std::make_unique<juce::Component>();
    controller->addPanel ("Help", "Help", "icons/View_Help_Icon.svg", helpPanel.get(), "");
    controller->showPanel ("Help");
    controller->getFloatingWindow ("Help")->setBounds (90, 100, 300, 400);

    // Must come before the panel is destroyed. The controller still writes the place and the
    // showing flag later, although the panel no longer exists by then.
    controller->releasePanels();
    EXPECT_EQ (helpPanel->getParentComponent(), nullptr) << "the window let go of the panel";
    helpPanel = nullptr; // the main component's panels go before its controller
    controller = nullptr;

    EXPECT_EQ (Options::getValue ("HelpWindowState"), "90 100 300 400");
    EXPECT_TRUE (Options::getBool ("HelpShowing", false));
}

TEST_F (DockTest, UnknownNamesAndActionsChangeNothing)
{
    makeController();
    registerPanels();
    // First an unknown panel with a valid side, then a known panel with an unknown action; neither
    // may move what is docked on the left.
    controller->dockPanel ("Nowhere", 0, true);
    controller->handleDockMessage ("Collections", "explode");
    EXPECT_EQ (left.getPanelName(), "Collections");
    EXPECT_TRUE (left.isExpanded());
}

TEST (DockableWindowState, TheFrameTailIsCutOff)
{
    EXPECT_EQ (DockableWindow::withoutFrameTail ("10 20 300 400 frame 24 1 1 1"), "10 20 300 400");
    // Text without a frame part, including one that starts with "fs", passes through unchanged.
    EXPECT_EQ (DockableWindow::withoutFrameTail ("fs 0 0 800 600"), "fs 0 0 800 600");
    EXPECT_EQ (DockableWindow::withoutFrameTail (""), "");
}

TEST (DockableTitleBarLayout, ButtonsFromTheRightIconAndLabelFromTheLeft)
{
    DockableTitleBar inWindow (DockableTitleBar::inFloatingWindow);
    inWindow.setTitle ("Help");
    inWindow.setIcon ("icons/View_Help_Icon.svg");
    inWindow.setBounds (0, 0, 300, 48);
    // At a width of 300 the right button ends at 262 + 14 = 276, 24 from the edge, and the left
    // one ends at 242, which leaves a gap of 20. Buttons and icon share the vertical centre 27: 21
    // + 6 for the buttons, 19 + 8 for the icon.
    EXPECT_EQ (inWindow.getButton ("dockRight")->getBounds(), juce::Rectangle<int> (262, 21, 14, 12));
    EXPECT_EQ (inWindow.getButton ("dockLeft")->getBounds(), juce::Rectangle<int> (228, 21, 14, 12));
    EXPECT_EQ (inWindow.getButton ("float"), nullptr);
    ASSERT_NE (inWindow.getIcon(), nullptr);
    EXPECT_EQ (inWindow.getIcon()->getBounds(), juce::Rectangle<int> (17, 19, 16, 16));

    DockableTitleBar inDock (DockableTitleBar::inDockArea);
    inDock.setBounds (0, 0, 300, 48);
    // The larger float button ends at the same right edge, 260 + 16 = 276.
    EXPECT_EQ (inDock.getButton ("float")->getBounds(), juce::Rectangle<int> (260, 19, 16, 16));
    inDock.setButtonAvailable ("float", false);
    EXPECT_FALSE (inDock.getButton ("float")->isVisible());
}

TEST (DockableTitleBarMessages, EveryListenerIsToldFromTheLastAddedWithTheTitleAndTheButtonName)
{
    struct Recorder : DockMessageListener
    {
        juce::StringArray* log;
        juce::String tag;
        void handleDockMessage (const juce::String& panel, const juce::String& action) override { log->add (tag + ":" + panel + ":" + action); }
    };
    juce::StringArray log;
    Recorder a, b;
    a.log = b.log = &log;
    a.tag = "a";
    b.tag = "b";
    DockableTitleBar bar (DockableTitleBar::inFloatingWindow);
    bar.setTitle ("Collections");
    bar.addDockMessageListener (&a);
    bar.addDockMessageListener (&b);
    // Adding `a` again and adding null must have no effect: the log below has two entries, not
    // three, with `b` still first.
    bar.addDockMessageListener (&a);
    bar.addDockMessageListener (nullptr);
    bar.getButton ("dockLeft")->triggerClick();
    // triggerClick only posts the click, so the listeners are not called until messages are
    // pumped.
    orvanta::test::pumpUntil ([&] { return log.size() >= 2; }, 2000);
    EXPECT_EQ (log, juce::StringArray ({ "b:Collections:dockLeft", "a:Collections:dockLeft" }));
}
