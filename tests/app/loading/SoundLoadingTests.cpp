/*
 * Checks the parameters that describe a sound in a usage event, and the events and counts that
 * follow when the main component loads, unloads, sends or exports one. Events are caught by an
 * analytics destination that appends them to a vector the test reads. The component tests load a
 * test tone through the fixture first, and the one that needs playback and the popularity count
 * also brings up the database and a silent output device.
 */
#include "../SilentOutputDevice.h"
#include "../VeskComponentFixture.h"
#include "app/loading/UsageEvents.h"
#include "cloud/analytics/SearchSessionTracker.h"

#include <juce_analytics/juce_analytics.h>

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

namespace orvanta::test
{
namespace
{
// Keeps the names and parameters of the events logged while it is installed.
struct RecordingDestination : juce::AnalyticsDestination
{
    explicit RecordingDestination (std::vector<AnalyticsEvent>& into)
        : events (into)
    {
    }
    // JUCE calls this inside the logging call itself, so a test can read the vector right after
    // the action without pumping messages for it.
    void logEvent (const AnalyticsEvent& event) override { events.push_back (event); }
    std::vector<AnalyticsEvent>& events;
};

// Records the events of the application while it lives; the destination
// goes with it, also when a test ends early.
struct RecordedEvents
{
    // The analytics singleton takes ownership of the destination, so it is not kept or deleted
    // here.
    RecordedEvents() { juce::Analytics::getInstance()->addDestination (new RecordingDestination (events)); }
    // This removes all destinations, not only the one added above, so two recorders must not
    // overlap. It runs before the vector is destroyed, which leaves no destination with a dangling
    // reference.
    ~RecordedEvents() { juce::Analytics::getInstance()->getDestinations().clear(); }
    long count (const char* name) const
    {
        return std::count_if (events.begin(), events.end(), [name] (const auto& e) { return e.name == name; });
    }
    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
};
} // namespace

TEST (UsageEvents, ACloudSoundIsNamedByItsIdAndALocalOneByItsFileName)
{
    SearchSessionTracker tracker;
    VeskSound cloud;
    cloud.setProperty ("veskUUID", "c-1");
    cloud.setProperty ("filePath", "Cloud");
    cloud.setProperty ("library", "Weather");
    const auto c = UsageEvents::soundParameters (cloud, tracker, {}, 100);
    EXPECT_EQ (c["soundId"], "c-1");
    // StringPairArray returns an empty text for a missing key too, so absence has to be checked
    // with containsKey.
    EXPECT_FALSE (c.containsKey ("filename"));
    EXPECT_EQ (c["library"], "Weather");
    EXPECT_FALSE (c.containsKey ("searchId")) << "no search session is open";
    EXPECT_FALSE (c.containsKey ("destination"));

    VeskSound local;
    // The local sound has a veskUUID as well, so the presence of an id does not decide which name
    // is reported; its filePath is a real path where the other has "Cloud".
    local.setProperty ("veskUUID", "l-1");
    local.setProperty ("filePath", "/sounds/rain.wav");
    local.setProperty ("filename", "rain.wav");
    SearchQuery query;
    tracker.startNewSession (query);
    // The action time is the session's own timestamp plus 12, so the difference is 12 seconds
    // whatever the clock says. The same number is expected under two keys.
    const auto l = UsageEvents::soundParameters (local, tracker, "Reaper", tracker.getTimestamp() + 12);
    EXPECT_EQ (l["filename"], "rain.wav");
    EXPECT_FALSE (l.containsKey ("soundId"));
    EXPECT_EQ (l["category"], "") << "an absent property gives an empty text";
    EXPECT_EQ (l["searchId"], tracker.getSearchId());
    EXPECT_EQ (l["timeBetweenSearchAndActionS"], "12");
    EXPECT_EQ (l["Value"], "12");
    EXPECT_EQ (l["destination"], "Reaper");
}

TEST_F (VeskComponentTest, EachLoadStartsANewCoverArtGenerationAndLogsThePreview)
{
    RecordedEvents recorded;
    const auto before = component->getCoverArtGeneration();
    ASSERT_TRUE (loadTestTone (*component));
    const auto first = component->getCoverArtGeneration();
    EXPECT_GT (first, before);
    // The artwork is asked for only once the pool is empty; asked earlier, the panel could be
    // without a picture merely because the job had not finished.
    EXPECT_TRUE (pumpUntil ([&] { return component->getMetadataPool().getNumJobs() == 0; }, 5000)) << "a complete file is looked at once";
    EXPECT_FALSE (component->getMetaDataPanel().isShowingArtwork()) << "the tone has no picture";

    component->getSoundLoader().unloadCurrentSound();
    EXPECT_GT (component->getCoverArtGeneration(), first) << "a late picture of the unloaded sound is dropped";

    // Counted after the unload too, so neither the load nor the unload may log a second preview.
    EXPECT_EQ (recorded.count ("Previewed Sound"), 1);
}

TEST_F (VeskComponentTest, ASendStopsPlaybackIsLoggedWithItsDestinationAndCountsTowardsPopularity)
{
    RecordedEvents recorded;
    auto& events = recorded.events;
    services->report (ShellServices::signedInOffline);
    // The maximum popularity checked further down is read from the database, so the test cannot go
    // on until it is ready.
    ASSERT_TRUE (pumpUntil ([this] { return databaseReady(); }, 60000)) << "the database never came up";
    // Playback needs an output device: a silent one for the process.
    static OutputMeter meter;
    auto& devices = app->getDeviceManager();
    // A device type must be registered before it can be selected by name, and both have to happen
    // before playback starts.
    devices.addAudioDeviceType (std::make_unique<SilentDeviceType> (meter));
    devices.setCurrentAudioDeviceType ("Silent", true);
    ASSERT_TRUE (loadTestTone (*component));
    auto& transport = component->getTransport();
    transport.play();
    // Without this check, a transport that never started would also pass the test that the send
    // stopped it.
    ASSERT_TRUE (transport.isPlaying());

    component->exportRequested ("Reaper");
    EXPECT_FALSE (transport.isPlaying()) << "a send stops what plays";
    const auto spotted = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Spotted Sound"; });
    // Fatal on failure, because the next lines dereference the iterator.
    ASSERT_NE (spotted, events.end());
    EXPECT_EQ (spotted->parameters["destination"], "Reaper");
    EXPECT_EQ (spotted->parameters["filename"], component->getSoundLoader().getCurrentSound().getPropertyAsString ("filename"));

    // Each export adds one to the sound's local popularity.
    auto& loader = component->getSoundLoader();
    // An empty text converts to 0, so a sound without a count would start from there.
    const auto before = loader.getCurrentSound().getPropertyAsString ("popularityLocal").getLargeIntValue();
    component->soundWillBeExported (false);
    component->soundWillBeExported (false);
    EXPECT_EQ (loader.getCurrentSound().getPropertyAsString ("popularityLocal").getLargeIntValue(), before + 2);
    // A maximum may come from another sound with a higher count, so only the lower bound is
    // certain.
    EXPECT_GE (component->getDatabase().getMaxPopularity(), before + 2) << "the count reaches the database";

    // Without a sound nothing is counted.
    loader.unloadCurrentSound();
    // The last call has to run with no sound loaded, so the unload is waited for. That call has no
    // expectation after it: it passes by returning normally.
    ASSERT_TRUE (pumpUntil ([&] { return ! loader.isSoundLoaded(); }, 5000));
    component->soundWillBeExported (false);
}

TEST_F (VeskComponentTest, TheExporterReportsASendToTheMainComponent)
{
    RecordedEvents recorded;
    ASSERT_TRUE (loadTestTone (*component));
    // The exporter's own send road tells its listeners of the request first.
    component->getExportController().exportTo ("Folder on Disk", 0, false);
    // No messages are pumped between the export and this count, so the report has to be made
    // within exportTo itself.
    EXPECT_EQ (recorded.count ("Spotted Sound"), 1);
    component->getExportController().cancelExport();
}
} // namespace orvanta::test
