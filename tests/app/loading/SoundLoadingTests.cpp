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
    void logEvent (const AnalyticsEvent& event) override { events.push_back (event); }
    std::vector<AnalyticsEvent>& events;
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
    EXPECT_FALSE (c.containsKey ("filename"));
    EXPECT_EQ (c["library"], "Weather");
    EXPECT_FALSE (c.containsKey ("searchId")) << "no search session is open";
    EXPECT_FALSE (c.containsKey ("destination"));

    VeskSound local;
    local.setProperty ("veskUUID", "l-1");
    local.setProperty ("filePath", "/sounds/rain.wav");
    local.setProperty ("filename", "rain.wav");
    SearchQuery query;
    tracker.startNewSession (query);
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
    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
    juce::Analytics::getInstance()->addDestination (new RecordingDestination (events));

    const auto before = component->getCoverArtGeneration();
    ASSERT_TRUE (loadTestTone (*component));
    const auto first = component->getCoverArtGeneration();
    EXPECT_GT (first, before);
    EXPECT_TRUE (pumpUntil ([&] { return component->getMetadataPool().getNumJobs() == 0; }, 5000)) << "a complete file is looked at once";
    EXPECT_FALSE (component->getMetaDataPanel().isShowingArtwork()) << "the tone has no picture";

    component->getSoundLoader().unloadCurrentSound();
    EXPECT_GT (component->getCoverArtGeneration(), first) << "a late picture of the unloaded sound is dropped";

    const auto previews = std::count_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Previewed Sound"; });
    EXPECT_EQ (previews, 1);
    juce::Analytics::getInstance()->getDestinations().clear();
}
} // namespace orvanta::test
