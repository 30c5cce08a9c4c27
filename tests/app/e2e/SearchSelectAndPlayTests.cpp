// The real window driven as a user drives it: mouse clicks and key presses
// go through the X server's test extension (xdotool), so they reach the
// application exactly as a user's would. The application runs with its own
// copy of the database server, a few sounds imported into its library and a
// silent output device that pulls the audio callback in real time.

#include "../SilentOutputDevice.h"
#include "../VeskComponentFixture.h"
#include "core/OptionKeys.h"
#include "core/SoundFields.h"
#include "ui/results/ResultsColumns.h"

#include <atomic>

namespace orvanta::test
{
namespace
{
// A stereo tone of some seconds, loud enough to tell from silence.
void writeTone (const juce::File& file, float frequency)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (2, 48000 * 4);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin ((float) i * frequency));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Runs xdotool with the arguments and waits for it to end.
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
}

bool xdotoolAvailable()
{
    juce::ChildProcess process;
    return process.start (juce::StringArray { "xdotool", "version" }) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

juce::Point<int> physicalCentreOf (const juce::Component& c, juce::Point<int> offsetFromTopLeft = { -1, -1 })
{
    const auto screen = c.getScreenBounds();
    const auto logical = offsetFromTopLeft.x < 0 ? screen.getCentre() : screen.getPosition() + offsetFromTopLeft;
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}

class SearchSelectAndPlayTest : public VeskComponentTest
{
protected:
    static constexpr int bound = 30000; // every wait; generous for a loaded machine

    void SetUp() override
    {
        VeskComponentTest::SetUp();
        if (HasFatalFailure())
            return;
        // Read on the first turns of the message loop: no device following,
        // no start-up popups or update check, and no suggestion list over
        // the search box, which would take the Return itself.
        Options::setBool (OptionKeys::FollowSystemOutputDevice, false);
        Options::setBool (OptionKeys::SendTipSeen, true);
        Options::setBool (OptionKeys::CheckForUpdatesEnabled, false);
        Options::setBool (OptionKeys::AutocompleteEnabled, false);
        Options::setBool ("AutoplayEnabled", true);

        auto& devices = app->getDeviceManager();
        devices.addAudioDeviceType (std::make_unique<SilentDeviceType> (meter));
        devices.setCurrentAudioDeviceType ("Silent", true);
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << "the silent device did not open";
    }

    // The window on top, then the action until its effect shows. Another
    // test's window may have been put over ours meanwhile.
    bool clickUntil (const juce::Component& target, std::function<bool()> done, juce::Point<int> offset = { -1, -1 })
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) bound;
        while (juce::Time::getMillisecondCounter() < end)
        {
            app->getMainWindow()->toFront (true);
            pumpPostedMessages();
            const auto at = physicalCentreOf (target, offset);
            if (xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" }) && pumpUntil (done, 3000))
                return true;
        }
        return false;
    }

    // The uuid of the sound in a result row.
    juce::String uuidAtRow (int row) { return component->getSearchManager().getResult (row).getProperty (SoundFields::veskUUID).toString(); }

    OutputMeter meter;
};

TEST_F (SearchSelectAndPlayTest, TypingAQueryShowsItsSoundsAndTheNextRowPlaysWithItsFileInfo)
{
    if (! xdotoolAvailable())
        GTEST_SKIP() << "xdotool is not installed";

    // Start-up as the sign-in flow runs it.
    ASSERT_TRUE (pumpUntil ([this] { return app->getMainWindow()->isVisible(); }, bound));
    component->showSplash();
    services->report (ShellServices::signedInOffline);
    ASSERT_TRUE (pumpUntil ([this] { return component->isMainWindowInitialised(); }, 2 * bound)) << "start-up never ended";

    // Four rain sounds and one of wind, imported into a collection.
    auto& database = component->getDatabase();
    const auto library = makeTempFolder ("e2e-library");
    int index = 0;
    for (auto* name : { "Rain On Roof 1", "Rain On Roof 2", "Rain Heavy Street", "Rain Light Forest", "Wind Gust" })
        writeTone (library.getChildFile (juce::String (name) + ".wav"), 0.02f + 0.01f * (float) index++);
    const auto target = database.createNewUserCollection ("Field Recordings", database.getRootCollection(), {});
    ASSERT_TRUE (target.getId().isNotEmpty());
    component->importFilesToCollection (target, { library.getFullPathName() });
    auto& manager = component->getSearchManager();
    ASSERT_TRUE (pumpUntil ([&] { return manager.getNumResults() == 5; }, 2 * bound)) << manager.getNumResults() << " sounds after the import";
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, bound))
        << "a dialog still blocks the window";
    ASSERT_TRUE (pumpUntil ([this] { return ! component->getLoadingComponent().isVisible(); }, bound));

    // A click into the search box, the query typed, Return.
    auto& editor = component->getSearchField().getEditor();
    ASSERT_TRUE (clickUntil (editor, [&] { return editor.hasKeyboardFocus (true); })) << "the search box never took the focus";
    const auto typed = [&]
    {
        xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
        xdotool ({ "type", "--delay", "40", "rain" });
        return pumpUntil ([&] { return editor.getText() == "rain"; }, 5000);
    };
    bool typedIn = false;
    for (int attempt = 0; attempt < 6 && ! typedIn; ++attempt)
        typedIn = typed();
    ASSERT_TRUE (typedIn) << "the box reads '" << editor.getText() << "'";
    EXPECT_TRUE (pumpUntil ([this] { return component->getSearchClearButton().isVisible(); }, bound)) << "the box's change notice";

    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    auto& table = component->getResultsPanel().getTable();
    ASSERT_TRUE (pumpUntil ([&] { return searchQueryToText (manager.getQuery()) == "rain" && manager.getNumResults() == 4 && table.getNumRows() == 4; }, bound))
        << manager.getNumResults() << " results, " << table.getNumRows() << " rows";
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE (manager.getResult (row).getProperty (SoundFields::filename).toString().startsWith ("Rain")) << row;

    // A click on the first row loads it; Down moves to the second, which plays.
    auto& header = table.getHeader();
    int nameColumn = -1;
    for (int i = 0; i < header.getNumColumns (true) && nameColumn < 0; ++i)
        if (const auto id = header.getColumnIdOfIndex (i, true); id != ResultsColumns::tag && id != ResultsColumns::target && id != ResultsColumns::location)
            nameColumn = i;
    ASSERT_GE (nameColumn, 0);
    const auto columnArea = header.getColumnPosition (nameColumn);
    const auto firstRow = table.getRowPosition (0, true);
    auto& loader = component->getSoundLoader();
    ASSERT_TRUE (clickUntil (table, [&] { return table.getSelectedRow() == 0 && loader.getCurrentSoundUuid() == uuidAtRow (0); },
                             { columnArea.getCentreX(), firstRow.getCentreY() }))
        << "row " << table.getSelectedRow() << " is selected";
    ASSERT_TRUE (pumpUntil ([&] { return table.hasKeyboardFocus (true) || component->hasKeyboardFocus (false); }, bound));

    ASSERT_TRUE (xdotool ({ "key", "Down" }));
    ASSERT_TRUE (pumpUntil ([&] { return table.getSelectedRow() == 1 && loader.getCurrentSoundUuid() == uuidAtRow (1); }, bound))
        << "row " << table.getSelectedRow() << " is selected";
    ASSERT_TRUE (pumpUntil ([&] { return component->getTransport().isPlaying(); }, bound)) << "autoplay never started";
    meter.peak = 0.0f;
    const auto blocksBefore = meter.blocks.load();
    EXPECT_TRUE (pumpUntil ([&] { return meter.peak.load() > 0.05f && meter.blocks.load() > blocksBefore + 4; }, bound))
        << "the device heard " << meter.peak.load() << " at most";

    // The file-info panel shows the second sound's fields.
    auto& info = component->getMetaDataPanel();
    const auto fileName = manager.getResult (1).getProperty (SoundFields::filename).toString();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
        if (! info.isShowing() || info.getSounds().size() != 1 || info.getNumEntries() < 3)
            return false;
        for (int i = 0; i < info.getNumEntries(); ++i)
            if (info.getEntry (i)->getValueText() == fileName)
                return true;
        return false;
        },
        bound))
        << "the panel shows " << info.getNumEntries() << " fields";
    EXPECT_EQ (info.getSounds()[0].getProperty (SoundFields::veskUUID).toString(), uuidAtRow (1));
    EXPECT_TRUE (info.getEntry (0)->getDisplayName().isNotEmpty());
}
} // namespace
} // namespace orvanta::test
