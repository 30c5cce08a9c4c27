// The analytics destination against the stand-in: batches, back-off,
// consent, and the file of unsent events. Periods are scaled down through
// the destination's settings (the test clock); the default is 30 s.

#include "CloudTestSupport.h"
#include "cloud/analytics/QFNAnalyticsDestination.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace orvanta::cloudtest;
using orvanta::test::pumpUntil;
using Event = juce::AnalyticsDestination::AnalyticsEvent;

namespace
{
// Builds an event carrying the user properties the destination works from. The API key is read
// when the event is made, so a test that needs a real key has to sign in before calling this. The
// key is put in so that tests can check where it ends up: at the top of a batch, and not in the
// saved file.
Event makeEvent (const juce::String& name, juce::StringPairArray parameters = {})
{
    Event e;
    e.name = name;
    e.eventType = 1;
    // A 32-bit millisecond counter, not wall clock time; the last test depends on values above the
    // signed range.
    e.timestamp = juce::Time::getMillisecondCounter();
    e.parameters = parameters;
    e.userID = "user-ada";
    e.userProperties.set ("Source", "Orvanta");
    e.userProperties.set ("ClientId", "client");
    e.userProperties.set ("ApiKey", VeskAuth::getInstance()->getApiKey());
    return e;
}

// The events the service received, in order, and the size of each batch.
struct Received
{
    juce::Array<juce::var> events;
    juce::Array<int> batchSizes;
};

// Fetches the service's whole list on each call, including batches that earlier tests sent.
// Callers therefore compare with a reading taken beforehand or count a name of their own.
Received received()
{
    Received r;
    // A missing property gives a void value whose getArray is null, so a bad reply yields an empty
    // result and a polling test simply asks again.
    const auto all = service().get ("/test/analytics").json.getProperty ("batches", {});
    if (const auto* batches = all.getArray())
        for (const auto& b : *batches)
            if (const auto* events = b.getProperty ("Events", {}).getArray()) // b shares the array
            {
                r.batchSizes.add (events->size());
                r.events.addArray (*events);
            }
    return r;
}

// Matches by prefix, so "Batch " counts "Batch 0" to "Batch 64" in one call.
int countNamed (const Received& r, const juce::String& prefix)
{
    int n = 0;
    for (const auto& e : r.events)
        if (e.getProperty ("Name", {}).toString().startsWith (prefix))
            ++n;
    return n;
}

// The default of 100 ms makes batches leave quickly. Tests that want nothing sent on the timer
// pass 100000, which is longer than any wait in this file.
QFNAnalyticsDestination::Settings scaled (const juce::File& file, int initial = 100, int max = 100000)
{
    QFNAnalyticsDestination::Settings s;
    s.initialPeriodMs = initial;
    s.maxPeriodMs = max;
    s.baseUrl = service().baseUrl();
    s.unsentEventsFile = file;
    return s;
}

// Tests that look at the file later keep the returned value and pass that same one on, so that
// both runs share one file.
juce::File eventsFile() { return orvanta::test::makeTempFolder ("analytics").getChildFile ("analytics_events.xml"); }
} // namespace

TEST (Analytics, DefaultsAreThirtyEventsEveryThirtySecondsAndTheApplicationFile)
{
    QFNAnalyticsDestination::Settings defaults;
    EXPECT_EQ (defaults.initialPeriodMs, 30000);
    // Only the end of the path is compared, as the front depends on the user's home.
    EXPECT_TRUE (QFNAnalyticsDestination::getDefaultUnsentEventsFile().getFullPathName().endsWith ("Quillfen/Orvanta/Analytics/analytics_events.xml"));

    QFNAnalyticsDestination destination;
    EXPECT_EQ (destination.getMaximumBatchSize(), 30);
    EXPECT_EQ (destination.getCurrentPeriod(), 30000);
    EXPECT_EQ (destination.getSessionId().length(), 32);
    EXPECT_TRUE (destination.getSessionId().containsOnly ("0123456789abcdef"));
    // Checked without waiting, so the folder has to exist by the time the constructor returns.
    EXPECT_TRUE (destination.getUnsentEventsFile().getParentDirectory().isDirectory());
}

TEST (Analytics, EventsGoOutInBatchesOfThirty)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    // The batches already at the service are skipped below by index, so the sizes summed are those
    // of this test alone.
    const auto before = received();
    {
        QFNAnalyticsDestination destination (scaled (eventsFile()));
        // 65 events need at least three batches, for example 30, 30 and 5.
        for (int i = 0; i < 65; ++i)
            destination.logEvent (makeEvent ("Batch " + juce::String (i)));
        // Waits inside the block, because leaving it destroys the destination while events may
        // still be queued.
        ASSERT_TRUE (pumpUntil ([&] { return countNamed (received(), "Batch ") == 65; }, 30000));
    }
    const auto after = received();
    juce::Array<int> sizes;
    for (int i = before.batchSizes.size(); i < after.batchSizes.size(); ++i)
        sizes.add (after.batchSizes[i]);
    // Every batch holds at most 30 and all 65 arrive; how the first batch is
    // cut depends on when the sending thread wakes, so it is not checked.
    ASSERT_GE (sizes.size(), 3);
    int total = 0;
    for (auto s : sizes)
    {
        EXPECT_LE (s, 30);
        total += s;
    }
    EXPECT_EQ (total, 65);
}

TEST (Analytics, EventJsonPutsLabelAndValueOnTopAndParsesFilterLists)
{
    QFNAnalyticsDestination destination (scaled (eventsFile(), 100000));
    juce::StringPairArray parameters;
    parameters.set ("Label", "L");
    parameters.set ("Other", "o");
    // Filter lists travel as text holding a JSON array and must come out as a real array; text
    // that does not parse becomes null instead of being passed on as a string.
    parameters.set ("SearchLibraryFilters", "[\"lib-a\",\"lib-b\"]");
    parameters.set ("SearchCategoryFilters", "not json");
    parameters.set ("Value", "7");
    const auto json = destination.createEventJson (makeEvent ("Searched", parameters));
    // The whole text is compared, so the order of the properties counts too. "Other" has no place
    // of its own and lands under Properties, while ClientId and ApiKey do not appear in an event
    // at all.
    EXPECT_EQ (juce::JSON::toString (json, true),
               "{\"Source\": \"Orvanta\", \"Name\": \"Searched\", \"SessionId\": \"" + destination.getSessionId()
                   + "\", \"Label\": \"L\", \"SearchLibraryFilters\": [\"lib-a\", \"lib-b\"], \"SearchCategoryFilters\": null, "
                     "\"Value\": \"7\", \"Properties\": {\"Other\": \"o\"}}");

    // The credentials stand once at the top of the batch, beside the list of events, instead of
    // being repeated in each event.
    const auto batch = juce::JSON::parse (destination.createBatchJson ({ makeEvent ("A") }));
    juce::StringArray keys;
    for (const auto& p : batch.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "ApiKey,ClientId,Events");
}

TEST (Analytics, ThePeriodDoublesOnFailureIsCappedAndReturnsAfterASuccess)
{
    EXPECT_EQ (QFNAnalyticsDestination::periodAfterFailures (30000, 0, 3600000), 30000);
    // Three doublings: 30000 * 8 = 240000.
    EXPECT_EQ (QFNAnalyticsDestination::periodAfterFailures (30000, 3, 3600000), 240000);
    // Seven doublings would give 3840000, which is over the cap of 3600000.
    EXPECT_EQ (QFNAnalyticsDestination::periodAfterFailures (30000, 7, 3600000), 3600000);
    EXPECT_GT (QFNAnalyticsDestination::periodAfterFailures (30000, 1000000, INT_MAX), 0) << "no overflow";
    // The start value is 1073741824; doubled once it is 2147483648, one more than an int holds, so
    // the cap has to be applied before the value wraps.
    EXPECT_LE (QFNAnalyticsDestination::periodAfterFailures (INT_MAX / 2 + 1, 5, INT_MAX), INT_MAX);

    ORV_REQUIRE_SERVICE();
    signInAda();
    // Three replies that are no success (a 500 counts as not delivered).
    service().failNext ("/v2/analytics", 500, "", 3);
    QFNAnalyticsDestination destination (scaled (eventsFile(), 50, 100000));
    destination.logEvent (makeEvent ("Backoff"));
    // Three failures take the period from 50 to 100, 200 and 400. The value stays at 400 until the
    // fourth attempt succeeds, which gives the polling time to see it.
    ASSERT_TRUE (pumpUntil ([&] { return destination.getCurrentPeriod() == 400; }, 30000));
    // Exactly one arrival: the batch was kept through the failures and not sent twice.
    ASSERT_TRUE (pumpUntil ([&] { return countNamed (received(), "Backoff") == 1; }, 30000));
    // The service lists the batch before the destination has handled the reply, so the return to
    // 50 is waited for and not read at once.
    EXPECT_TRUE (pumpUntil ([&] { return destination.getCurrentPeriod() == 50; }, 5000));
}

// A refused connection is no reply: the log says so, no "response:" line is
// written, the period doubles and the batch is kept for the next run.
TEST (Analytics, ARefusedConnectionIsLoggedAsFailedToConnect)
{
    const int port = orvanta::test::findFreePortRange (1);
    ASSERT_NE (port, 0);
    auto settings = scaled (eventsFile(), 50, 100000);
    settings.baseUrl = "https://127.0.0.1:" + juce::String (port);
    // The log holds lines from earlier tests; only what is added after this point is examined.
    const auto logBefore = logText().length();
    {
        QFNAnalyticsDestination destination (settings);
        destination.logEvent (makeEvent ("Refused"));
        // One failure doubles 50 to 100. Further failures may follow between two polls, hence "at
        // least" and not "equal".
        ASSERT_TRUE (pumpUntil ([&] { return destination.getCurrentPeriod() >= 100; }, 30000));
    }
    const auto written = logText().substring (logBefore);
    EXPECT_TRUE (written.contains ("Failed to connect to analytics endpoint")) << written;
    EXPECT_FALSE (written.contains ("response:")) << written;
    // Read after the block has destroyed the destination, which is when unsent events must be in
    // the file.
    EXPECT_TRUE (settings.unsentEventsFile.loadFileAsString().contains ("name=\"Refused\""));
}

TEST (Analytics, WithoutConsentBatchesAreDroppedAndNothingIsSaved)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    const auto file = eventsFile();
    const auto before = received().events.size();
    {
        QFNAnalyticsDestination destination (scaled (file, 100000));
        destination.setSendingEnabled (false);
        // True reports the batch as dealt with, so it is dropped and not kept for another try. The
        // event logged next takes the normal route through the queue instead.
        EXPECT_TRUE (destination.logBatchedEvents ({ makeEvent ("Dropped") }));
        destination.logEvent (makeEvent ("Dropped"));
    }
    // Both checks come after the destination is gone, so a send or a save during shutdown would
    // show up here.
    EXPECT_EQ (received().events.size(), before);
    EXPECT_FALSE (file.exists());
}

TEST (Analytics, UnsentEventsAreSavedWithoutTheKeyAndRestoredByTheNextRun)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    const auto file = eventsFile();
    const auto key = VeskAuth::getInstance()->getApiKey();
    // Without a real key, the search of the file for it below would prove nothing.
    ASSERT_TRUE (key.isNotEmpty());

    {
        // The endpoint cannot be reached: everything stays queued.
        auto settings = scaled (file, 100000);
        settings.baseUrl = "https://127.0.0.1:1";
        QFNAnalyticsDestination destination (settings);
        for (int i = 0; i < 3; ++i)
            destination.logEvent (makeEvent ("Unsent " + juce::String (i)));
    }

    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.contains (key));
    // The property name must be missing as well as its value, so an entry with a blanked key would
    // also fail.
    EXPECT_FALSE (text.containsIgnoreCase ("ApiKey"));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "events");
    EXPECT_EQ (xml->getNumChildElements(), 3);

    {
        // Same file, but with the reachable address: the events now delivered can only come from
        // what the first run saved.
        QFNAnalyticsDestination next (scaled (file));
        ASSERT_TRUE (pumpUntil ([&] { return countNamed (received(), "Unsent ") == 3; }, 30000));
        // The file is gone once its events are taken over; if it stayed, a later run would send
        // them a second time.
        EXPECT_FALSE (file.exists());
    }
}

TEST (Analytics, TheFileKeepsItsRootAndTimestampsReadBackToTheSameBits)
{
    // The sending thread reads and deletes the file once as it starts: an
    // empty file left for it shows when that has happened, so the file
    // written next is not taken away.
    const auto file = eventsFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<events/>"));
    QFNAnalyticsDestination destination (scaled (file, 100000));
    ASSERT_TRUE (pumpUntil ([&] { return ! file.exists(); }, 30000));

    // A root other than "events" shows that saving adds to the document it finds instead of
    // writing a new one.
    file.replaceWithText ("<other/>");
    auto e = makeEvent ("Late");
    // Above 2147483647, so as a signed 32-bit number it is written as -1294967296. Reading it back
    // must add 4294967296 again, by conversion to unsigned, to give 3000000000.
    e.timestamp = 3000000000u;
    e.parameters.set ("p", "1");
    destination.saveUnloggedEvents ({ e });

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "other");
    ASSERT_NE (xml->getChildByName ("qfn_analytics_event"), nullptr);
    EXPECT_TRUE (xml->getChildByName ("qfn_analytics_event")->getStringAttribute ("timestamp").startsWith ("-"));

    std::deque<Event> restored;
    destination.restoreUnloggedEvents (restored);
    ASSERT_EQ (restored.size(), 1u);
    EXPECT_EQ (restored[0].timestamp, 3000000000u);
    EXPECT_EQ (restored[0].name, "Late");
    EXPECT_EQ (restored[0].parameters["p"], "1");
    EXPECT_EQ (restored[0].userProperties["Source"], "Orvanta");
    // makeEvent did set this property, so its absence shows that saving strips the key while
    // Source survives.
    EXPECT_FALSE (restored[0].userProperties.containsKey ("ApiKey"));
    // Restoring consumes the file, so the same events cannot be restored twice.
    EXPECT_FALSE (file.exists());
}
