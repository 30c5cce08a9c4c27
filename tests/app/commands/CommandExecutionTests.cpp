/*
 * Checks commands at two levels: the arithmetic of CommandSteps without a window, then
 * performCommand on a live component. The effect of a command is read back from the global scale,
 * the options, the panels, the export target, the player's gain or the clip's state. A true result
 * means the command was handled, even if nothing changed, while false leaves the id to another
 * handler. The panel test needs start-up to have ended, and the clip edits need a loaded tone.
 */
#include "../VeskComponentFixture.h"
#include "app/CommandIds.h"
#include "app/commands/CommandSteps.h"

#include <cmath>

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

namespace
{
// The desktop keeps its scale as a float, so 1.1 comes back as about 1.10000002 and has to be
// compared with a tolerance.
double globalScale() { return (double) juce::Desktop::getInstance().getGlobalScaleFactor(); }

} // namespace

namespace orvanta::test
{
// Stepping and judging are separate: steppedUIScale also returns values outside the range, and
// isAllowedUIScale then decides. From 1.5 a step of 0.1 gives 1.6, which is refused, while the
// limits 0.5 and 1.5 themselves are allowed.
TEST (CommandSteps, ZoomStepsReachBothLimitsAndNoFurther)
{
    // The global scale is a float: 1.4f + 0.1 lies above 1.5 and 0.6f - 0.1 below 0.5 unless rounded.
    struct Case
    {
        // Must stay a float to carry the error of the stored scale into the function: 0.7f widens
        // to about 0.69999999, and the step to 0.6 matches only once the result is rounded.
        float current;
        double step, expected;
        bool allowed;
    };
    const Case cases[] = { { 1.4f, 0.1, 1.5, true },   { 0.6f, -0.1, 0.5, true }, { 1.5f, 0.1, 1.6, false },
                           { 0.5f, -0.1, 0.4, false }, { 1.0f, 0.1, 1.1, true },  { 0.7f, -0.1, 0.6, true } };
    for (const auto& c : cases)
    {
        const auto next = CommandSteps::steppedUIScale ((double) c.current, c.step);
        EXPECT_DOUBLE_EQ (next, c.expected) << c.current << " by " << c.step;
        EXPECT_EQ (CommandSteps::isAllowedUIScale (next), c.allowed) << c.current << " by " << c.step;
    }
}

TEST (CommandSteps, ClipGainStaysInTheEditorsRangeAndSpeedsMapToSemitones)
{
    const juce::Range<double> range { -70.0, 24.0 };
    // A step that does not fit is shortened to the limit instead of being dropped: 22 + 5 would be
    // 27 and ends at 24, -68 - 5 would be -73 and ends at -70.
    EXPECT_EQ (CommandSteps::steppedClipGain (22.0, 5.0, range), 24.0);
    EXPECT_EQ (CommandSteps::steppedClipGain (24.0, 5.0, range), 24.0);
    EXPECT_EQ (CommandSteps::steppedClipGain (-68.0, -5.0, range), -70.0);
    EXPECT_EQ (CommandSteps::steppedClipGain (0.0, -5.0, range), -5.0);

    EXPECT_DOUBLE_EQ (CommandSteps::semitonesForSpeed (200.0), 12.0) << "double speed is an octave up";
    EXPECT_DOUBLE_EQ (CommandSteps::semitonesForSpeed (100.0), 0.0);
    // 5 % is a twentieth of normal speed and 2000 % is twenty times normal speed, so they lie
    // about 51.86 semitones below and above zero.
    EXPECT_NEAR (CommandSteps::semitonesForSpeed (5.0) + CommandSteps::semitonesForSpeed (2000.0), 0.0, 1e-9) << "inverse speeds cancel";

    // Zero becomes the standard duration and exactly the standard duration becomes zero. Another
    // length, such as 0.25, is replaced by the standard one first, so switching it off takes two
    // toggles.
    EXPECT_EQ (CommandSteps::toggledFade (0.0), CommandSteps::toggledFadeDuration);
    EXPECT_EQ (CommandSteps::toggledFade (CommandSteps::toggledFadeDuration), 0.0);
    EXPECT_EQ (CommandSteps::toggledFade (0.25), CommandSteps::toggledFadeDuration);
}

TEST_F (VeskComponentTest, ViewCommandsScaleTheWindowWithinItsRange)
{
    struct Case
    {
        double start;
        juce::CommandID command;
        double expected;
    };
    const Case cases[] = { { 1.4, CommandIds::zoomIn, 1.5 },  { 1.5, CommandIds::zoomIn, 1.5 },     { 0.6, CommandIds::zoomOut, 0.5 },
                           { 0.5, CommandIds::zoomOut, 0.5 }, { 1.3, CommandIds::actualSize, 1.0 }, { 1.0, CommandIds::zoomIn, 1.1 } };
    for (const auto& c : cases)
    {
        // Sets the starting scale for this case, so the result does not depend on the case before
        // it.
        component->setUIScale (c.start);
        EXPECT_TRUE (component->performCommand (c.command));
        EXPECT_NEAR (globalScale(), c.expected, 1e-6) << c.start << " command 0x" << juce::String::toHexString (c.command);
        // The saved option has to agree with the live scale, also at a limit: zooming in from 1.5
        // must leave both at 1.5. The fallback of 0.0 makes a missing option fail.
        EXPECT_NEAR (Options::getDouble ("optionUIScaleFactor", 0.0), c.expected, 1e-6);
    }
    // The desktop's scale is shared by the whole process, so it is put back for the tests that
    // follow.
    component->setUIScale (1.0);

    for (int preset = 1; preset <= 5; ++preset)
    {
        // The preset ids are consecutive and the stored number counts from one: preset 1 has
        // offset 0, preset 5 has offset 4.
        EXPECT_TRUE (component->performCommand (CommandIds::recallViewPreset1 + preset - 1));
        EXPECT_EQ (Options::getInt ("CurrentViewPreset", 0), preset);
    }
}

TEST_F (VeskComponentTest, PanelCommandsToggleOrShowTheirPanels)
{
    // The dock panels exist once start-up has ended.
    component->showSplash();
    services->report (ShellServices::signedInOffline);
    ASSERT_TRUE (pumpUntil ([this] { return component->isMainWindowInitialised(); }, 30000)) << "start-up never ended";

    EXPECT_TRUE (component->performCommand (CommandIds::import));
    EXPECT_TRUE (component->isPanelShowing ("Import"));
    EXPECT_TRUE (component->performCommand (CommandIds::importFromCsv));
    EXPECT_TRUE (component->isPanelShowing ("Import")) << "importing from a file leaves a shown panel shown";
    EXPECT_TRUE (component->performCommand (CommandIds::showImportPanel));
    EXPECT_FALSE (component->isPanelShowing ("Import")) << "the show command toggles";
    // The toggle has just hidden the panel, so this run shows that importing from a file also
    // opens it.
    EXPECT_TRUE (component->performCommand (CommandIds::importFromCsv));
    EXPECT_TRUE (component->isPanelShowing ("Import"));

    for (const auto& [command, panel] :
         { std::pair { CommandIds::showCollectionsPanel, "Collections" }, std::pair { CommandIds::showFileInfoPanel, "File Info" } })
    {
        // The test does not assume whether these panels start out shown. It notes the state,
        // expects one command to reverse it and a second to restore it.
        const bool before = component->isPanelShowing (panel);
        EXPECT_TRUE (component->performCommand (command));
        EXPECT_NE (component->isPanelShowing (panel), before) << panel;
        EXPECT_TRUE (component->performCommand (command));
        EXPECT_EQ (component->isPanelShowing (panel), before) << panel;
    }
}

TEST_F (VeskComponentTest, SendCommandsPickTheDestinationAndOtherIdsAreLeftToTheApplication)
{
    const std::pair<juce::CommandID, const char*> targets[] = { { CommandIds::sendToProTools, "Pro Tools" },
                                                                { CommandIds::sendToReaper, "Reaper" },
                                                                { CommandIds::sendToPremiere, "Adobe Premiere" },
                                                                { CommandIds::sendToDragAndDrop, "Drag & Drop" },
                                                                { CommandIds::sendToFolder, "Folder on Disk" } };
    for (auto [command, name] : targets)
    {
        EXPECT_TRUE (component->performCommand (command));
        // The target is compared by its full text, so renaming a destination means changing the
        // table above as well.
        EXPECT_EQ (component->getExportTarget(), name);
    }

    EXPECT_TRUE (component->performCommand (CommandIds::newScene)) << "handled, nothing happens";
    for (juce::CommandID id : std::initializer_list<juce::CommandID> { CommandIds::about, CommandIds::closeWindow, CommandIds::audioSettings, CommandIds::debug,
                                                                       CommandIds::describeClip, (juce::CommandID) 0x20000F, (juce::CommandID) 0x100 })
        EXPECT_FALSE (component->performCommand (id)) << juce::String::toHexString (id);
}

TEST_F (VeskComponentTest, SelectedSoundCommandsReachTheirOperations)
{
    // Without the operations the commands are still handled.
    for (auto id : { CommandIds::relink, CommandIds::exportAllColumns, CommandIds::exportShownColumns, CommandIds::embedMetadata, CommandIds::repairDatabase })
        EXPECT_TRUE (component->performCommand (id));

    // The callbacks below hold a reference to this list, which ends with the test body, so no
    // command may run through them after that.
    juce::StringArray calls;
    auto& slots = component->getSelectedSoundCommands();
    slots.relinkSelectedFiles = [&] { calls.add ("relink"); };
    // One slot serves both export commands and the flag tells them apart: exportAllColumns passes
    // false, exportShownColumns passes true.
    slots.exportLocalResultsToCsv = [&] (bool shownOnly) { calls.add (shownOnly ? "shown" : "all"); };
    slots.confirmWriteMetadata = [&] { calls.add ("embed"); };
    slots.showDatabaseRepair = [&] { calls.add ("repair"); };
    for (auto id : { CommandIds::relink, CommandIds::exportAllColumns, CommandIds::exportShownColumns, CommandIds::embedMetadata, CommandIds::repairDatabase })
        EXPECT_TRUE (component->performCommand (id));
    // Comparing the whole list checks order and count too: a slot called twice or not at all would
    // fail.
    EXPECT_EQ (calls, juce::StringArray ({ "relink", "all", "shown", "embed", "repair" }));
}

TEST_F (VeskComponentTest, TheResultsMenusDeleteAsksLikeTheDeleteCommand)
{
    component->deleteSelectedSounds();
    // No messages are pumped in between, so the dialog must already be up when the call returns.
    ASSERT_NE (component->getMessageDialog().getTitleLabel(), nullptr);
    EXPECT_EQ (component->getMessageDialog().getTitleLabel()->getText(), "Remove sounds?");
}

TEST_F (VeskComponentTest, PlaybackCommandsEditTheLoadedClip)
{
    // Without a clip: speed and 5 % steps change nothing, volume still sets the player.
    EXPECT_TRUE (component->performCommand (CommandIds::speedFirst));
    EXPECT_TRUE (component->performCommand (CommandIds::volumeUp));
    // The numbered volumes are absolute, so the volumeUp before this one leaves no trace in the
    // expected gain.
    EXPECT_TRUE (component->performCommand (CommandIds::volumeFirst + 6));
    EXPECT_FLOAT_EQ (component->getAudioSourcePlayer().getGain(), 1.0f) << "0 dB";
    EXPECT_TRUE (component->performCommand (CommandIds::volumeFirst + 7));
    // Decibels become linear gain as 10^(dB/20), so +8 dB is about 2.512.
    EXPECT_NEAR (component->getAudioSourcePlayer().getGain(), std::pow (10.0, 8.0 / 20.0), 1e-5) << "+8 dB";

    ASSERT_TRUE (loadTestTone (*component));
    // This pointer and the state reference are used to the end of the test, so no other sound may
    // be loaded in between.
    auto* clip = component->getSoundLoader().getCurrentClip();
    auto& state = clip->state;

    // The speed reaches the clip as a transposition: offset 7 gives 12 semitones, and offset 5 is
    // normal speed with 0.
    EXPECT_TRUE (component->performCommand (CommandIds::speedFirst + 7));
    EXPECT_NEAR ((double) state.getProperty (ClipModel::baseTranspositionId), 12.0, 1e-9) << "200 % is an octave up";
    EXPECT_TRUE (component->performCommand (CommandIds::speedFirst + 5));
    EXPECT_NEAR ((double) state.getProperty (ClipModel::baseTranspositionId), 0.0, 1e-9);

    state.setProperty (ClipModel::baseGainId, 0.0, nullptr);
    EXPECT_TRUE (component->performCommand (CommandIds::volumeDown));
    EXPECT_EQ ((double) state.getProperty (ClipModel::baseGainId), -5.0);
    // Taken from the slider, so the test follows the editor's range. From 2 dB below the ceiling
    // the first 5 dB step is cut short, and the second has no room left and must change nothing.
    const auto ceiling = component->getClipEditor().getGainSlider().getMaximum();
    state.setProperty (ClipModel::baseGainId, ceiling - 2.0, nullptr);
    EXPECT_TRUE (component->performCommand (CommandIds::volumeUp));
    EXPECT_TRUE (component->performCommand (CommandIds::volumeUp));
    EXPECT_EQ ((double) state.getProperty (ClipModel::baseGainId), ceiling) << "the gain stops at the editor's ceiling";

    // This is a handle on the clip's own data, so it shows what the later commands write without
    // being fetched again.
    auto fadeIn = clip->getFadeIn();
    EXPECT_TRUE (component->performCommand (CommandIds::fadeIn));
    EXPECT_EQ ((double) fadeIn.getProperty ("fadeDuration"), CommandSteps::toggledFadeDuration);
    EXPECT_TRUE (component->performCommand (CommandIds::fadeIn));
    EXPECT_EQ ((double) fadeIn.getProperty ("fadeDuration"), 0.0);
    clip->getFadeOut().setProperty ("fadeDuration", 0.25, nullptr);
    EXPECT_TRUE (component->performCommand (CommandIds::fadeOut));
    EXPECT_EQ ((double) clip->getFadeOut().getProperty ("fadeDuration"), CommandSteps::toggledFadeDuration);

    EXPECT_TRUE (component->performCommand (CommandIds::clearSelection));
    EXPECT_FALSE ((bool) state.getProperty (ClipModel::selectionValidId));
    // The toggles above left this property in place with the value 0.0. Clearing has to remove it,
    // so resetting it to zero would not be enough.
    EXPECT_FALSE (clip->getFadeIn().hasProperty ("fadeDuration"));
}
} // namespace orvanta::test
