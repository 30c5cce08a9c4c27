/*
 * Drives the advanced preferences page through its own buttons and combo boxes and checks where a
 * change ends up: in the options file, in the shared logger or in a callback to the application.
 * The page gets its callbacks from a recorder that counts or lists the calls instead of doing the
 * work. Tests start without an options file, so a missing element stands for the default, and the
 * reset buttons are expected to remove the element again. Log checks note the log's length, act,
 * and then search the text added since.
 */
#include "PreferencesFixture.h"
#include "app/preferences/AdvancedSettingsComponent.h"
#include "core/VeskLogger.h"

namespace
{
using orvanta::test::click;
using orvanta::test::storedOption;

// The calls the page makes on the rest of the application.
struct RecordedActions
{
    // The lambdas hold this object's address, so it must stay where it is and outlive the page
    // that receives them.
    PreferencesActions make()
    {
        PreferencesActions a;
        a.showDatabaseRepair = [this] { ++repairs; };
        a.resetColourTags = [this] { ++colourTagResets; };
        a.updateTargetColumn = [this] { ++targetColumnUpdates; };
        // The order matters: the page reports an engine by its index in this list, so 0 is the
        // software renderer and 1 is OpenGL.
        a.getRenderingEngines = [] { return juce::StringArray ({ "Software Renderer", "OpenGL Renderer" }); };
        a.setRenderingEngine = [this] (int index) { engines.push_back (index); };
        a.offlineModeChanged = [this] (bool offline) { offlineCalls.push_back (offline); };
        return a;
    }

    int repairs = 0, colourTagResets = 0, targetColumnUpdates = 0;
    std::vector<int> engines;
    std::vector<bool> offlineCalls;
};

struct AdvancedPage : orvanta::test::PreferencesTest
{
    // The logger is a singleton, so a level chosen in one test would carry over into the next. It
    // is put to warning both before and after a test; this body runs once the page member has been
    // built.
    AdvancedPage() { logger.setLevel (VeskLogger::Level::warning); }
    ~AdvancedPage() override { logger.setLevel (VeskLogger::Level::warning); }

    // The log text written after the given length.
    juce::String logSince (juce::int64 length) const { return logger.getLogFile().loadFileAsString().substring ((int) length); }
    // Read this before the action and hand it to logSince afterwards, because the log file can
    // already hold lines from earlier work.
    juce::int64 logLength() const { return logger.getLogFile().getSize(); }

    // Picks an item by its visible text. The synchronous notification runs the page's handler
    // before the call returns, and the pump then delivers what that handler posted. Text that
    // matches no item leaves the box as it was, and picking the item already shown sends no
    // change.
    void choose (juce::ComboBox& box, const juce::String& itemText)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == itemText)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
        orvanta::test::pumpPostedMessages();
    }

    VeskLogger& logger = VeskLogger::getInstance();
    RecordedActions recorded;
    // Declared after recorded because its initialiser calls recorded.make(). Members are destroyed
    // in reverse order, so the page also goes first, while the target of its callbacks still
    // exists.
    AdvancedSettingsComponent page { recorded.make() };
};
} // namespace

TEST_F (AdvancedPage, ListsTheLogLevelsWithWarningsByDefault)
{
    EXPECT_EQ (page.logLevelBox.getNumItems(), 7);
    juce::StringArray names;
    for (int i = 0; i < page.logLevelBox.getNumItems(); ++i)
    {
        names.add (page.logLevelBox.getItemText (i));
        // Ids start at 1 because a JUCE combo box keeps id 0 for "nothing selected".
        EXPECT_EQ (page.logLevelBox.getItemId (i), i + 1);
    }
    EXPECT_EQ (names, juce::StringArray ({ "Category", "Fatal", "Errors Only", "Warnings", "Debug", "Verbose", "Release" }));
    EXPECT_EQ (page.logLevelBox.getText(), "Warnings");
    EXPECT_EQ (page.logLevelLabel.getText(), "Default Log Level:");
    EXPECT_EQ (page.rendererLabel.getText(), "Graphics Renderer:");
    EXPECT_EQ (page.logCategoryLabel.getText(), "Log Category:");
}

TEST_F (AdvancedPage, VerboseStoresThreeAndDebugLinesAppearFromTheNextLine)
{
    auto start = logLength();
    logger.logDebug ("AdvancedPageTest:", "before the change");
    EXPECT_FALSE (logSince (start).contains ("before the change"));

    choose (page.logLevelBox, "Verbose");
    // The stored number is neither the item's index nor its id. Verbose has index 5 and is stored
    // as 3; in the cases further down, Debug at index 4 gives 2, Errors Only at 2 gives 0 and
    // Category at 0 gives -2.
    EXPECT_EQ (storedOption ("DefaultLogLevel"), juce::String ("3"));
    EXPECT_EQ (logger.getLevel(), VeskLogger::Level::debug);
    start = logLength();
    logger.logDebug ("AdvancedPageTest:", "after the change");
    EXPECT_TRUE (logSince (start).contains ("after the change"));

    // Back to the default: the key leaves the file, the logger follows.
    click (page.logLevelResetButton);
    EXPECT_EQ (page.logLevelBox.getText(), "Warnings");
    EXPECT_EQ (storedOption ("DefaultLogLevel"), std::nullopt);
    EXPECT_EQ (logger.getLevel(), VeskLogger::Level::warning);
    start = logLength();
    logger.logDebug ("AdvancedPageTest:", "after the reset");
    EXPECT_FALSE (logSince (start).contains ("after the reset"));
}

// A level change logs a line about itself before the new level takes effect, so the level being
// left decides whether that line reaches the file. Going from Debug to Errors Only therefore still
// writes it, although the new level would hold it back.
TEST_F (AdvancedPage, TheLevelChangeLineIsWrittenAtTheOldLevel)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* stored;
        bool lineWritten;
    };
    const Case cases[] = {
        { "Verbose", "Category", "-2", true }, // written while still verbose
        { "Category", "Debug", "2", false }, // written while only categories pass
        { "Debug", "Errors Only", "0", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + c.to);
        choose (page.logLevelBox, c.from);
        // Measured after the starting level is chosen, so that the line logged by that first
        // change is not counted.
        const auto start = logLength();
        choose (page.logLevelBox, c.to);
        EXPECT_EQ (storedOption ("DefaultLogLevel"), juce::String (c.stored));
        EXPECT_EQ (logSince (start).contains ("AdvancedSettingsComponent::setLogLevel:"), c.lineWritten);
        EXPECT_EQ (page.logLevelBox.getText(), c.to);
    }
}

TEST_F (AdvancedPage, CategorySwitchesStoreByCategoryNumber)
{
    click (page.authenticateBox);
    EXPECT_EQ (storedOption ("VeskLogCategory_2"), juce::String ("1"));
    EXPECT_TRUE (Options::isLogCategoryEnabled (2));
    click (page.analyticsBox);
    EXPECT_EQ (storedOption ("VeskLogCategory_9"), juce::String ("1"));
    click (page.apiClientBox);
    EXPECT_EQ (storedOption ("VeskLogCategory_6"), juce::String ("1"));
    // The element name is built from the category's number; nothing may be written under its name.
    EXPECT_EQ (storedOption ("VeskLogCategory_Authenticate"), std::nullopt);
}

TEST_F (AdvancedPage, SwitchesTheRendererAtOnceAndResetsItToOpenGL)
{
    EXPECT_EQ (page.rendererBox.getText(), "OpenGL Renderer");
    choose (page.rendererBox, "Software Renderer");
    EXPECT_EQ (storedOption ("DefaultRenderer"), juce::String ("Software Renderer"));
    // The option holds the renderer's name while the callback gets its index, so both forms are
    // checked.
    EXPECT_EQ (recorded.engines, std::vector<int> ({ 0 }));
    EXPECT_EQ (page.rendererBox.getText(), "Software Renderer");

    click (page.rendererResetButton);
    EXPECT_EQ (storedOption ("DefaultRenderer"), std::nullopt);
    // Resetting removes the stored name but must still switch the running engine, hence the second
    // call with index 1.
    EXPECT_EQ (recorded.engines, std::vector<int> ({ 0, 1 }));
    EXPECT_EQ (page.rendererBox.getText(), "OpenGL Renderer");
}

TEST_F (AdvancedPage, OfflineModeIsStoredAndReported)
{
    click (page.offlineModeBox);
    EXPECT_EQ (storedOption ("OfflineModeEnabled"), juce::String ("1"));
    EXPECT_TRUE (page.offlineModeBox.getToggleState());
    click (page.offlineModeBox);
    // Switching off stores "0" and keeps the element, unlike a reset button, which removes it.
    EXPECT_EQ (storedOption ("OfflineModeEnabled"), juce::String ("0"));
    EXPECT_EQ (recorded.offlineCalls, std::vector<bool> ({ true, false }));
}

TEST_F (AdvancedPage, TheTargetColumnRuleBelongsToTheCurrentViewPreset)
{
    click (page.autoHideTargetBox);
    // The element name ends in the current view preset, which is -1 while no preset has been
    // stored. The box starts ticked, so the first click stores "0".
    EXPECT_EQ (storedOption ("AutoHideTargetColumn_-1"), juce::String ("0"));
    EXPECT_EQ (recorded.targetColumnUpdates, 1);

    Options::setInt (OptionKeys::CurrentViewPreset, 2);
    // The preset was changed behind the page's back, so the page has to read its options again
    // before the box shows the rule of preset 2.
    page.updateFromOptions();
    EXPECT_TRUE (page.autoHideTargetBox.getToggleState()); // preset 2 has its own, default rule
    click (page.autoHideTargetBox);
    EXPECT_EQ (storedOption ("AutoHideTargetColumn_2"), juce::String ("0"));
    EXPECT_EQ (storedOption ("AutoHideTargetColumn_-1"), juce::String ("0"));
    EXPECT_EQ (recorded.targetColumnUpdates, 2);
}

TEST_F (AdvancedPage, RepairOpensTheRepairDialog)
{
    click (page.repairDatabaseButton);
    EXPECT_EQ (recorded.repairs, 1);
}

TEST_F (AdvancedPage, ResettingColourTagsAsksFirstAndOnlyResetDoesIt)
{
    click (page.resetColourTagsButton);
    EXPECT_EQ (recorded.colourTagResets, 0) << "the tags of every sound went without asking";
    // A fatal check, since the lines below dereference the dialog's buttons.
    ASSERT_NE (page.confirmDialog.getSecondaryButton(), nullptr);
    EXPECT_EQ (page.confirmDialog.getTitleLabel()->getText(), "Reset All Colour Tags");
    // Cancel is the primary button and Reset the secondary one, so the destructive choice is not
    // the dialog's main one.
    EXPECT_EQ (page.confirmDialog.getPrimaryButton()->getButtonText(), "Cancel");
    EXPECT_EQ (page.confirmDialog.getSecondaryButton()->getButtonText(), "Reset");

    click (*page.confirmDialog.getPrimaryButton());
    EXPECT_EQ (recorded.colourTagResets, 0);

    click (page.resetColourTagsButton);
    click (*page.confirmDialog.getSecondaryButton());
    EXPECT_EQ (recorded.colourTagResets, 1);
    page.confirmDialog.close();
}

TEST_F (AdvancedPage, LaysOutItsRowsDownTheColumn)
{
    page.setSize (770, 422);
    EXPECT_EQ (page.offlineModeBox.getBounds(), juce::Rectangle<int> (30, 12, 180, 12));
    // The row starts at 30 and is 740 wide, so it ends at the page's right edge: 30 + 740 = 770.
    EXPECT_EQ (page.separator1.getBounds(), juce::Rectangle<int> (30, 40, 740, 1));
    EXPECT_EQ (page.repairDatabaseButton.getBounds(), juce::Rectangle<int> (30, 57, 200, 12));
    EXPECT_EQ (page.resetColourTagsButton.getBounds(), juce::Rectangle<int> (30, 101, 200, 12));
    EXPECT_EQ (page.autoHideTargetBox.getBounds(), juce::Rectangle<int> (30, 145, 740, 12));
    EXPECT_EQ (page.rendererLabel.getY(), 190);
    EXPECT_EQ (page.logLevelLabel.getY(), 241);
    EXPECT_EQ (page.rendererBox.getX(), page.logLevelLabel.getRight() + 20);
    EXPECT_EQ (page.logLevelBox.getX(), page.rendererBox.getX());
    EXPECT_EQ (page.logLevelResetButton.getBounds(), juce::Rectangle<int> (page.logLevelBox.getRight() + 20, 241, 100, 18));
    // The category boxes are indented by 12 from the other rows, 42 against 30.
    EXPECT_EQ (page.analyticsBox.getBounds(), juce::Rectangle<int> (42, 309, 180, 12));
    EXPECT_EQ (page.authenticateBox.getBounds(), juce::Rectangle<int> (42, 365, 180, 12));
}
