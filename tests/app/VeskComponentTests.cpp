/*
 * Runs the application's main component and checks it from the outside: start-up and quitting,
 * dock and separator geometry, loading a sound, importing and searching. The tests act through the
 * fixture's app, component and services, often by calling the handler that a click, key or drag
 * would reach. Much of the work arrives later as posted messages, so a test pumps the message loop
 * with pumpUntil until a condition holds and then checks the rest. An ASSERT ends a test whose
 * later lines would have nothing to work on.
 */
#include "ShellFakes.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/VeskApplication.h"
#include "app/VeskComponent.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/server/DatabaseAccount.h"
#include "support/TestSupport.h"
#include "ui/look/OVKeyboardFocusTraverser.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VeskComponentFixture.h"

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

// Follows one session in order: attached account, splash, sign-in, database, main window, a
// search, then quitting. The stages build on each other, so the blocks can't be reordered or split
// without repeating the start-up.
TEST_F (VeskComponentTest, StartsWithEveryPartAndStopsTheServerBeforeItGoes)
{
    EXPECT_EQ (services->attached, &component->getDatabase()) << "the database has the signed-in account";
    ASSERT_TRUE (pumpUntil ([this] { return app->getMainWindow()->isVisible(); }, 5000)) << "the restore step never ran";
    EXPECT_EQ (component->getWaveformHeight(), 330) << "a first start's lower section";

    // The sign-in flow shows the splash first, then reports the user.
    component->showSplash();
    EXPECT_TRUE (component->getLoadingComponent().isShowing());
    EXPECT_TRUE (component->isStartupPending());
    // No message is pumped between this report and the next check, so the check sees the state
    // right after sign-in, with the database and the first results still to come.
    services->report (ShellServices::signedInOffline);
    EXPECT_FALSE (component->isMainWindowInitialised()) << "the window waits for the database and the first results";

    ASSERT_TRUE (pumpUntil ([this] { return databaseReady(); }, 30000)) << "the database never came up";
    ASSERT_TRUE (pumpUntil ([this] { return component->isMainWindowInitialised(); }, 10000)) << "start-up never ended";
    EXPECT_EQ (component->getStartupDependencies(), VeskComponent::allStartupDependencies);
    EXPECT_FALSE (component->isStartupPending());
    EXPECT_EQ (component->getLeftDockPanel().getPanelName(), "Collections");
    EXPECT_EQ (component->getRightDockPanel().getPanelName(), "File Info");
    EXPECT_TRUE (component->isPanelShowing ("Collections"));
    EXPECT_FALSE (component->isPanelShowing ("Help"));

    // Return in the search box searches with its text; the clear button empties it.
    auto& editor = component->getSearchField().getEditor();
    // Passing true makes the TextEditor send its change notice. JUCE posts that notice instead of
    // calling the listener directly, so the clear button can't be expected before pumping.
    editor.setText ("door creak", true);
    EXPECT_TRUE (pumpUntil ([this] { return component->getSearchClearButton().isVisible(); }, 2000)) << "the editor's change notice";
    // Calling the listener method has the effect of the Return key and sets the query before it
    // returns, so the checks need no pumping. The newest history entry is at index 0.
    component->textEditorReturnKeyPressed (editor);
    EXPECT_EQ (searchQueryToText (component->getSearchManager().getQuery()), "door creak");
    EXPECT_EQ (component->getDatabase().getSearchHistory()[0], "door creak");
    // triggerClick posts the click, so the wait covers its delivery. Clearing has to reset the
    // search as well as the text, which shows as a query without groups.
    component->getSearchClearButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return editor.isEmpty(); }, 2000));
    EXPECT_FALSE (component->getSearchClearButton().isVisible());
    EXPECT_TRUE (component->getSearchManager().getQuery().groups.empty());

    // The pid is read while the component still exists. It must be above 0, because kill takes 0
    // and negative numbers as groups of processes and the check at the end would then ask about
    // something else.
    const auto pid = component->getDatabase().getServerProcess().getLaunchedProcess().getPid();
    ASSERT_GT (pid, 0);

    // The quit guard waits for the database, then the window goes.
    app->systemRequestedQuit();
    EXPECT_TRUE (component->isShuttingDown());
    ASSERT_TRUE (pumpUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }, 20000));
    // The test calls shutdown itself, which JUCE's own main routine does in a running application.
    // The checks after it use just the saved pid and static functions, so they need nothing of the
    // application that has gone.
    app->shutdown();
    app = nullptr;

    // Signal 0 sends nothing and only asks whether the process exists. A child that has ended but
    // was not waited for still counts as existing, so this also requires that the child was
    // reaped.
    EXPECT_NE (::kill (pid, 0), 0) << "the server child still runs";
    EXPECT_TRUE (MainComponent::getWindowStateFile().existsAsFile());
    EXPECT_EQ (Options::getInstance(), nullptr);
}

TEST_F (VeskComponentTest, TheWiringsOperationsFollowTheirTables)
{
    // Volume and speed of the playback commands; any other id is neutral.
    EXPECT_EQ (VeskComponent::getVolumeForCommand (0x20005C), -70.0);
    EXPECT_EQ (VeskComponent::getVolumeForCommand (0x200062), 0.0);
    EXPECT_EQ (VeskComponent::getVolumeForCommand (0x200065), 24.0);
    EXPECT_EQ (VeskComponent::getVolumeForCommand (0x200066), 0.0);
    // 0x20005B and 0x20005C are neighbours in different tables: the first is a speed (400.0) and
    // neutral as a volume (0.0), the second a volume (-70.0) and neutral as a speed (100.0). A
    // range that is off by one fails here.
    EXPECT_EQ (VeskComponent::getVolumeForCommand (0x20005B), 0.0);
    EXPECT_EQ (VeskComponent::getSpeedForCommand (0x200052), 5.0);
    EXPECT_EQ (VeskComponent::getSpeedForCommand (0x200057), 100.0);
    EXPECT_EQ (VeskComponent::getSpeedForCommand (0x20005B), 400.0);
    EXPECT_EQ (VeskComponent::getSpeedForCommand (0x20005C), 100.0);

    // Without a sound: the export providers' defaults, no channels.
    EXPECT_EQ (component->getSourceSampleRate(), 48000);
    EXPECT_EQ (component->getSourceBitDepth(), 24);
    EXPECT_EQ (component->getSelectedChannelCount(), 0);
    EXPECT_TRUE (component->getChannelOrder().isEmpty());

    auto& loader = component->getSoundLoader();
    // Puts a sound into the loader by hand, without a file. Setting soundLoaded as well makes the
    // getters leave their defaults for "no sound" and read these properties. The channel number is
    // 6 in each case.
    const auto withSound = [&] (int rate, int bits, const juce::String& order)
    {
        VeskSound sound;
        sound.setProperty ("veskUUID", "u-1");
        sound.setProperty ("sampleRate", rate);
        sound.setProperty ("bitDepth", bits);
        sound.setProperty ("channelNumber", "6");
        sound.setProperty ("channelOrder", order);
        loader.updateCurrentSound (sound);
        loader.soundLoaded = true;
    };
    // Pairs of stored rate and expected result. 44100 and 196000 come back unchanged; 196001 is
    // one above the upper limit and 22050 is too low, so both give the default of 48000.
    const std::pair<int, int> rates[] = { { 44100, 44100 }, { 196000, 196000 }, { 196001, 48000 }, { 22050, 48000 } };
    for (auto [stored, given] : rates)
    {
        withSound (stored, 24, {});
        EXPECT_EQ (component->getSourceSampleRate(), given) << stored;
    }
    // Depths of 16 and 32 are kept, while 0 and 65 are out of range and give the default of 24.
    const std::pair<int, int> depths[] = { { 32, 32 }, { 0, 24 }, { 65, 24 }, { 16, 16 } };
    for (auto [stored, given] : depths)
    {
        withSound (48000, stored, {});
        EXPECT_EQ (component->getSourceBitDepth(), given) << stored;
    }
    // Spaces around the commas are trimmed from the names. The order lists three channels but the
    // channel number says 6, and the count follows the number.
    withSound (48000, 24, "L , R ,C");
    EXPECT_EQ (component->getChannelOrder(), juce::StringArray ({ "L", "R", "C" }));
    EXPECT_EQ (component->getSelectedChannelCount(), 6) << "no channel chosen: the sound's channels";

    // "Mono" twice is back where it started.
    auto& mono = component->getSumToMonoButton();
    mono.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return component->getSumToMono(); }, 2000));
    EXPECT_TRUE (mono.getToggleState());
    // Summed to mono, the meter has the width of one channel, 52. Back on the sound's 6 channels
    // it is 112.
    EXPECT_EQ (component->getLayout().levelMeter.getWidth(), 52);
    mono.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! component->getSumToMono(); }, 2000));
    EXPECT_FALSE (mono.getToggleState());
    EXPECT_EQ (component->getLayout().levelMeter.getWidth(), 112);
}

// Drags are made by calling separatorMoved with the distance a separator would report, so the
// expected widths and heights all rest on the bounds of 1600 by 900 set at the start.
TEST_F (VeskComponentTest, SeparatorsKeepTheDocksAndTheLowerSectionWithinTheirBounds)
{
    // Waiting for the restore step first keeps it from running after the bounds and sizes set
    // below.
    ASSERT_TRUE (pumpUntil ([this] { return app->getMainWindow()->isVisible(); }, 5000));
    component->setBounds (0, 24, 1600, 900);
    component->setDockSizes (300, 300, 330); // lays the dock areas out 300 wide

    // A vertical separator reports its distance from the right edge, the
    // horizontal one from the bottom.
    const std::tuple<int, int> left[] = { { 1600 - 100, 270 }, { 1600 - 500, 500 }, { 0, 1100 } };
    // 1600 - 500 puts the separator 500 from the left edge, hence a width of 500. At 100 from the
    // left the dock stops at its least width, 270. At the far right it stops at 1100, which leaves
    // 200 beside the right dock's 300.
    for (auto [value, width] : left)
    {
        component->separatorMoved (&component->getLeftSeparator(), value);
        EXPECT_EQ (component->getLeftDockWidth(), width) << value;
    }
    // The stored option is the width of the last drag, so the order of the entries above matters.
    EXPECT_EQ (Options::getInt ("LeftDockWidth", 0), 1100);

    // The other dock area's width counts, expanded or not.
    component->setDockSizes (300, 300, 330);
    // The sizes had to be reset, since the loop before left the left dock at 1100 and the limit
    // depends on it. Here the value is the width itself, between 200 and 1600 - 300 - 200 = 1100.
    const std::tuple<int, int> right[] = { { 50, 200 }, { 400, 400 }, { 1590, 1100 } };
    for (auto [value, width] : right)
    {
        component->separatorMoved (&component->getRightSeparator(), value);
        EXPECT_EQ (component->getRightDockWidth(), width) << value;
    }

    // The lower section stays between 252 and the window's height less 236. A drag to 5000
    // therefore ends at 900 - 236 = 664.
    const std::tuple<int, int> lower[] = { { 10, 252 }, { 400, 400 }, { 5000, 900 - 236 } };
    for (auto [value, height] : lower)
    {
        component->separatorMoved (&component->getWaveformSeparator(), value);
        EXPECT_EQ (component->getWaveformHeight(), height) << value;
    }
    EXPECT_EQ (Options::getInt ("WaveformHeight", 0), 900 - 236);
}

TEST_F (VeskComponentTest, ExpandingOrRetractingADockSlidesTheMiddleBandAndARelayoutLeavesItAlone)
{
    ASSERT_TRUE (pumpUntil ([this] { return app->getMainWindow()->isVisible(); }, 5000));
    component->initMainWindow();
    component->setBounds (0, 24, 1600, 900);
    component->setDockSizes (300, 300, 330);
    ASSERT_TRUE (component->getLeftDockPanel().isExpanded());
    auto& results = component->getResultsPanel();
    // The left dock fills 8 to 308 and its separator 308 to 316, where the table starts. The table
    // ends at 316 + 969 = 1285, 8 short of the right dock at 1293. Its height is 900 - 330 - 8 -
    // 56 = 506.
    EXPECT_EQ (results.getBounds(), juce::Rectangle<int> (316, 56, 969, 506));

    component->getDockController().closePanel ("Collections");
    EXPECT_FALSE (component->getLeftSeparator().isVisible());
    EXPECT_FALSE (component->getToolbarButton ("Collections Button").getToggleState());
    component->resized(); // during the slide: the animated children stay where the animation has them
    // A plain layout with the dock closed would put the table at 8 straight away; finding it at
    // 316 shows that the slide still has control of it.
    EXPECT_EQ (results.getX(), 316);
    ASSERT_TRUE (pumpUntil ([&] { return results.getX() == 8; }, 3000)) << results.getBounds().toString();
    // The right edge is still 8 + 1277 = 1285, so the table gained just the space of the dock and
    // its separator. The dock now ends at -300 + 300 = 0, outside the window.
    EXPECT_EQ (results.getBounds(), juce::Rectangle<int> (8, 56, 1277, 506));
    EXPECT_EQ (component->getLeftDockPanel().getX(), -300);

    component->getToolbarButton ("Collections Button").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return results.getX() == 316; }, 3000));
    EXPECT_TRUE (component->getLeftDockPanel().isExpanded());
    EXPECT_TRUE (component->getLeftSeparator().isVisible());
}

TEST_F (VeskComponentTest, TheImportPanelBringsTheCollectionsPanelBesideIt)
{
    ASSERT_TRUE (pumpUntil ([this] { return app->getMainWindow()->isVisible(); }, 5000));
    component->initMainWindow();
    component->setBounds (0, 24, 1600, 900);
    component->setDockSizes (300, 300, 330);
    // Collections is closed first, so that finding it open afterwards can be put down to the
    // import panel.
    component->getDockController().closePanel ("Collections");

    component->setImportPanelVisible (true);
    EXPECT_TRUE (component->getImportPanel().isVisible());
    EXPECT_TRUE (component->getToolbarButton ("Import Button").getToggleState());
    EXPECT_TRUE (component->isPanelShowing ("Collections"));
    EXPECT_TRUE (component->isPanelShowing ("Import"));
    // The dock spans 8 to 308 and the import panel starts right at its edge, without the gap of 8
    // that the results table keeps for the separator.
    EXPECT_EQ (component->getLayout().importPanel.getX(), 8 + 300);

    component->setImportPanelVisible (false);
    EXPECT_FALSE (component->getImportPanel().isVisible());
    EXPECT_FALSE (component->getToolbarButton ("Import Button").getToggleState());
}

TEST_F (VeskComponentTest, TabVisitsTheMainWindowsThreeStops)
{
    auto traverser = component->createKeyboardFocusTraverser();
    EXPECT_NE (dynamic_cast<OVKeyboardFocusTraverser*> (traverser.get()), nullptr);
    // The three stops are compared by address: each accessor has to hand out the very object that
    // the window's panels show.
    EXPECT_EQ (component->getSearchFieldEditor(), &component->getSearchField().getEditor());
    EXPECT_EQ (component->getResultsTable(), &component->getResultsPanel().getTable());
    EXPECT_EQ (component->getCollectionTree(), &component->getCollectionsPanel().getTree());
}

TEST_F (VeskComponentTest, ALoadedSoundGetsItsChannelRowClipAndPlaybackChain)
{
    const auto file = orvanta::test::testHome().getChildFile ("Tone.wav");
    {
        // One second of sound: 48000 samples at 48 kHz, in agreement with the duration and rate
        // set on the sound below. The channels get different sines.
        juce::AudioBuffer<float> b (2, 48000);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f)), b.setSample (1, i, 0.25f * std::sin ((float) i * 0.03f));
        juce::WavAudioFormat wav;
        auto out = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 2, 24, {}, 0));
        // createWriterFor takes over the stream only if it succeeds. Until this check has passed,
        // out must keep it; after that it must let go, or the stream would be deleted twice.
        ASSERT_NE (writer, nullptr);
        out.release();
        // The writer is destroyed at the end of this block, which completes the WAV header and
        // closes the file before the loader opens it.
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    Options::setBool ("AutoplayEnabled", false);

    VeskSound sound;
    sound.setProperty ("veskUUID", "tone-1");
    sound.setProperty ("filePath", file.getFullPathName());
    sound.setProperty ("durationSeconds", 1.0);
    sound.setProperty ("sampleRate", 48000);
    sound.setProperty ("bitDepth", 24);
    sound.setProperty ("channelNumber", "2");
    auto& loader = component->getSoundLoader();
    ASSERT_TRUE (loader.loadFile (sound, true));
    ASSERT_TRUE (pumpUntil ([&] { return loader.getCurrentClip() != nullptr && component->getTransport().playButton.isEnabled(); }, 10000));
    // 24 is also the bit depth given without a sound, so the two channel buttons are the sign that
    // the channel row was built for this one.
    ASSERT_TRUE (pumpUntil ([&] { return component->getSourceBitDepth() == 24 && component->getChannelPicker().getNumButtons() == 2; }, 5000));

    EXPECT_TRUE (component->getSumToMonoButton().isVisible()) << "two channels can be summed";
    EXPECT_FALSE (component->getAudioMissingLabel().isVisible());
    EXPECT_EQ (component->getSelectedChannelCount(), 2);
    EXPECT_TRUE (component->getStatusBar().getFileInfoLabel().getText().startsWith ("24 bit 48.0 kHz"));
    EXPECT_FALSE (component->getTransport().isPlaying()) << "autoplay is off";

    loader.unloadCurrentSound();
    ASSERT_TRUE (pumpUntil ([&] { return ! loader.isSoundLoaded(); }, 5000));
    EXPECT_EQ (component->getWaveform().getCurrentClip(), nullptr);
}

TEST_F (VeskComponentTest, AnExternalFileDragShowsTheImportPanelOnceAndAgainAfterItWasHidden)
{
    ASSERT_TRUE (pumpUntil ([this] { return app->getMainWindow()->isVisible(); }, 5000));
    component->initMainWindow();
    // No file is made for this path; a drag that merely enters the window is enough to show the
    // panel.
    const juce::StringArray files { "/tmp/a.wav" };

    component->fileDragEnter (files, 100, 100);
    EXPECT_TRUE (component->getImportPanel().isVisible());
    EXPECT_TRUE (component->getImportDragHandler().isDragActive());
    // Hiding the panel itself leaves the drag handler's state alone, so the next entry still
    // belongs to the same drag.
    component->getImportPanel().setVisible (false); // the user closed it while the drag went on
    component->fileDragEnter (files, 120, 100);
    EXPECT_FALSE (component->getImportPanel().isVisible()) << "one drag shows the panel once";

    component->getImportPanel().setVisible (true);
    // Hiding through the component also ends the drag in the handler, so the entry after it counts
    // as a new one.
    component->setImportPanelVisible (false);
    EXPECT_FALSE (component->getImportDragHandler().isDragActive());
    component->fileDragEnter (files, 100, 100);
    EXPECT_TRUE (component->getImportPanel().isVisible()) << "the next drag shows it again";
}

namespace
{
// A cloud library that counts what it is asked and answers nothing.
struct CountingSource : VeskSearchSource
{
    explicit CountingSource (int& askedFor)
        : asked (askedFor)
    {
    }
    void getNextBlock (int, BlockCallback) override { ++asked; }
    // Refers to the test's own counter, so the test can read the count without going through the
    // source it gave to the manager.
    int& asked;
};
} // namespace

// After an import the results are those of the import: the local library
// answers with the import's clause, no cloud library adds its rows, and the
// next search of the user's searches every library again.
TEST_F (VeskComponentTest, AFinishedImportNarrowsTheSearchToTheImportsSoundsUntilTheNextSearch)
{
    component->showSplash();
    services->report (ShellServices::signedInOffline);
    ASSERT_TRUE (pumpUntil ([this] { return databaseReady() && component->isMainWindowInitialised(); }, 60000)) << "start-up never ended";

    auto& manager = component->getSearchManager();
    int libraryAsked = 0;
    auto* library = new CountingSource (libraryAsked);
    library->sourceId = "library-1";
    library->enabled = true;
    manager.addSource (library);
    // The local database is expected at index 0, ahead of the library just added; the id check
    // confirms it.
    auto* local = manager.getSource (0);
    ASSERT_NE (local, nullptr);
    EXPECT_EQ (local->sourceId, SourceIds::localDatabaseSource);

    component->finished (nullptr, {}, "transaction-7");
    ASSERT_TRUE (pumpUntil ([&] { return ! manager.getQuery().filters.empty(); }, 5000)) << "the import's search never ran";
    // Matches the whole list of values, so a clause that named further transactions would not
    // pass.
    const auto hasClause = [] (const SearchQuery& q)
    {
        for (const auto& f : q.filters)
            if (f.kind == SearchFilter::transaction && f.values == juce::StringArray ("transaction-7"))
                return true;
        return false;
    };
    EXPECT_TRUE (hasClause (local->query)) << "the local library searched without the import's clause";
    // Comparing the joined ids shows that the local source is the sole one enabled, not just one
    // of several.
    EXPECT_EQ (manager.getEnabledSourceIds().joinIntoString (","), SourceIds::localDatabaseSource);
    EXPECT_EQ (libraryAsked, 0) << "a cloud library was asked for rows of the import";

    component->startSearch();
    EXPECT_FALSE (hasClause (local->query));
    EXPECT_TRUE (manager.getEnabledSourceIds().contains ("library-1"));
    // Exactly 1: the import's search left the count at 0, and this search asks the library once.
    EXPECT_EQ (libraryAsked, 1);
}
