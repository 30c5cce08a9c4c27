// The search session tracker over a search manager with scripted sources:
// which searches open, continue and end a session, when the event
// "Searched Sounds" goes out and what it carries.

#include "CloudTestSupport.h"
#include "cloud/analytics/QFNAnalyticsDestination.h"
#include "cloud/analytics/SearchSessionTracker.h"
#include "core/SoundFields.h"
#include "search/SearchFakes.h"
#include "search/SearchTextParser.h"
#include "support/TestSupport.h"

#include <juce_analytics/juce_analytics.h>

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
using Event = juce::AnalyticsDestination::AnalyticsEvent;

// Keeps every event the analytics singleton hands to its destinations.
class CapturingDestination : public juce::AnalyticsDestination
{
public:
    // Keeps a reference, so the vector must outlive this object, which belongs to the analytics
    // singleton once it is added.
    explicit CapturingDestination (std::vector<Event>& target)
        : events (target)
    {
    }
    // Appends at once, without a queue or timer, so a test can look at the events right after the
    // call that caused them.
    void logEvent (const Event& event) override { events.push_back (event); }

private:
    std::vector<Event>& events;
};

// The text goes through the real parser. Empty text without collections gives a query with no
// collection filter, the case that ends a session.
SearchQuery queryFor (const juce::String& text, const juce::StringArray& collections = {})
{
    auto query = parseSearchText ({}, text);
    if (! collections.isEmpty())
        query.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "userLib", collections, "allSources", "Collections"));
    return query;
}

// The library id is derived from the name ("Alpha" gives "id-Alpha"), so a test can tell that both
// top values come from the same sounds. No subcategory is set, which leaves that property missing.
VeskSound soundWith (const juce::String& uuid, const juce::String& library, const juce::String& category)
{
    auto s = makeSound (uuid);
    s.setProperty (SoundFields::library, library);
    s.setProperty (SoundFields::libraryId, "id-" + library);
    s.setProperty (SoundFields::category, category);
    return s;
}

// Wires a real manager and tracker to two scripted sources, so that a test decides when each
// source answers and whether it has more to give.
class SearchSessionTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The singleton takes ownership of the destination and keeps it beyond this fixture, until
        // TearDown clears the list.
        juce::Analytics::getInstance()->addDestination (new CapturingDestination (events));
        local = new ScriptedSource ("localDatabase");
        cloud = new ScriptedSource ("cloudLibrary");
        manager.addSource (local);
        manager.addSource (cloud);
        manager.addListener (&tracker);
    }

    void TearDown() override
    {
        // The tracker is destroyed before the manager, being declared after it, so it has to leave
        // the listener list first. Clearing the destinations then deletes the one that refers to
        // this fixture's events; left in place, it would write into a destroyed vector during the
        // next test.
        manager.removeListener (&tracker);
        juce::Analytics::getInstance()->getDestinations().clear();
    }

    // Runs a search and answers it: the local source with `block`, the cloud
    // source with nothing; each source is exhausted or not as asked.
    void runSearch (const SearchQuery& query, juce::Array<VeskSound> block, bool cloudAnswers = true)
    {
        // The block has to be requested before the sources can answer it.
        manager.search (query);
        manager.getNextBlock();
        // Set before the answer, because the tracker decides on sending while the answer is being
        // delivered. A block shorter than blockSize counts as the source's last one.
        local->exhausted = block.size() < VeskSearchManager::blockSize;
        local->answer (0, block);
        // Without this answer the cloud source stays open, which lets a test check what is sent
        // before all sources are done.
        if (cloudAnswers)
        {
            cloud->exhausted = true;
            cloud->answer (0, {});
        }
    }

    // The fallback text keeps a missing parameter apart from one that is present but empty.
    juce::String parameter (const Event& e, const char* key) const { return e.parameters.getValue (key, "<absent>"); }

    std::vector<Event> events;
    VeskSearchManager manager;
    ScriptedSource* local = nullptr;
    ScriptedSource* cloud = nullptr;
    SearchSessionTracker tracker;
};
} // namespace

// Three searches: the second repeats the phrase and keeps the id while the count goes from 1 to 2;
// the third changes the phrase, gets a new id and counts from 1 again.
TEST_F (SearchSessionTrackerTest, TheSamePhraseAgainKeepsTheSessionAndCountsTheSearches)
{
    runSearch (queryFor ("rain"), makeSounds ("r", 0, 3));
    ASSERT_EQ (events.size(), 1u);
    const auto id = tracker.getSearchId();
    // Thirty-two lowercase hex digits, so no dashes or braces.
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (parameter (events[0], "numSearchQueries"), "1");

    runSearch (queryFor ("rain"), makeSounds ("r", 0, 3));
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (parameter (events[1], "searchId"), id);
    EXPECT_EQ (parameter (events[1], "numSearchQueries"), "2");
    EXPECT_EQ (parameter (events[1], "searchPhrase"), "rain");

    // A new phrase opens a new session.
    runSearch (queryFor ("thunder"), makeSounds ("t", 0, 3));
    ASSERT_EQ (events.size(), 3u);
    EXPECT_NE (parameter (events[2], "searchId"), id);
    EXPECT_EQ (parameter (events[2], "numSearchQueries"), "1");
}

// Forty results are enough to send without waiting for the other source, and the top values come
// from the leading 25 alone.
TEST_F (SearchSessionTrackerTest, FortyResultsSendOnTheFirstBlockWithTopValuesOverTheFirstTwentyFive)
{
    // The first 25 are mostly "Alpha"/"Door"; the 15 after them, all
    // "Beta"/"Wind", would win if they were counted.
    juce::Array<VeskSound> block;
    for (int i = 0; i < 40; ++i)
    {
        const bool early = i < 25;
        // Indexes 0, 5, 10, 15 and 20 are "Beta", which leaves 20 "Alpha" against 5. Over all
        // forty it would be 20 against 20, and "Beta", met first at index 0, would take the tie.
        const bool alpha = early && i % 5 != 0; // 20 of the first 25
        block.add (soundWith ("s" + juce::String (i), alpha ? "Alpha" : "Beta", alpha ? "Door" : "Wind"));
    }

    runSearch (queryFor ("door"), block, false); // the cloud source has not answered
    ASSERT_EQ (events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ (e.name, "Searched Sounds");
    EXPECT_EQ (e.eventType, 0);
    EXPECT_EQ (parameter (e, "topLibrary"), "Alpha");
    EXPECT_EQ (parameter (e, "topLibraryId"), "id-Alpha");
    EXPECT_EQ (parameter (e, "topCategory"), "Door");
    EXPECT_EQ (parameter (e, "topSubCategory"), ""); // missing everywhere: the empty text
    EXPECT_EQ (parameter (e, "topSource"), "localDatabase");
    // Both parameters carry the number of results, as text like every event parameter.
    EXPECT_EQ (parameter (e, "Value"), "40");
    EXPECT_EQ (parameter (e, "numSearchResults"), "40");

    // The cloud answer that follows sends nothing more for the same search.
    cloud->exhausted = true;
    cloud->answer (0, {});
    EXPECT_EQ (events.size(), 1u);
}

// The steps are written out instead of using runSearch(), so that the events can be checked
// between the two answers.
TEST_F (SearchSessionTrackerTest, FewResultsWaitUntilEverySourceIsExhausted)
{
    manager.search (queryFor ("rain"));
    manager.getNextBlock();
    local->exhausted = true;
    local->answer (0, makeSounds ("r", 0, 3));
    EXPECT_TRUE (events.empty()) << "a cloud library has not answered yet";

    cloud->exhausted = true;
    cloud->answer (0, makeSounds ("c", 0, 2));
    ASSERT_EQ (events.size(), 1u);
    // The number covers both sources: 3 local sounds and 2 from the cloud.
    EXPECT_EQ (parameter (events[0], "numSearchResults"), "5");
}

// Runs the empty search twice: first with no session open, then after "rain" has opened one.
// Neither sends an event, and the second also resets the id, the phrase and the timestamp.
TEST_F (SearchSessionTrackerTest, AnEmptySearchWithoutCollectionFilterEndsTheSessionAndSendsNothing)
{
    runSearch (queryFor (""), makeSounds ("a", 0, 3));
    EXPECT_TRUE (events.empty()) << "no session: nothing to report";
    EXPECT_TRUE (tracker.getSearchId().isEmpty());

    runSearch (queryFor ("rain"), makeSounds ("r", 0, 3));
    ASSERT_EQ (events.size(), 1u);

    runSearch (queryFor (""), makeSounds ("a", 0, 3));
    EXPECT_EQ (events.size(), 1u);
    EXPECT_TRUE (tracker.getSearchId().isEmpty());
    EXPECT_TRUE (tracker.getSearchPhrase().isEmpty());
    EXPECT_EQ (tracker.getTimestamp(), 0);
}

// The phrase is empty in both searches, so the filter alone opens the session. Changing it from c1
// and c2 to c3 continues that session, since the phrase has not changed.
TEST_F (SearchSessionTrackerTest, ACollectionFilterAloneOpensOrContinuesASessionWithItsValues)
{
    runSearch (queryFor ("", { "c1", "c2" }), makeSounds ("a", 0, 3));
    ASSERT_EQ (events.size(), 1u);
    const auto id = tracker.getSearchId();
    EXPECT_FALSE (id.isEmpty());
    EXPECT_EQ (parameter (events[0], "searchPhrase"), "");

    // Event parameters are text, so a filter list travels as JSON and has to be parsed before its
    // entries can be compared.
    juce::var filters;
    ASSERT_TRUE (juce::JSON::parse (parameter (events[0], "SearchCollectionFilters"), filters).wasOk());
    ASSERT_TRUE (filters.isArray());
    EXPECT_EQ (filters.size(), 2);
    EXPECT_EQ (filters[0].toString(), "c1");
    EXPECT_EQ (filters[1].toString(), "c2");
    // Unused filters are sent as empty arrays. If one were left out, the fallback text "<absent>"
    // would fail to parse.
    for (auto* key : { "SearchLibraryFilters", "SearchCategoryFilters" })
    {
        juce::var empty;
        ASSERT_TRUE (juce::JSON::parse (parameter (events[0], key), empty).wasOk()) << key;
        EXPECT_TRUE (empty.isArray() && empty.size() == 0) << key;
    }

    runSearch (queryFor ("", { "c3" }), makeSounds ("a", 0, 3));
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (parameter (events[1], "searchId"), id);
    EXPECT_EQ (parameter (events[1], "numSearchQueries"), "2");
    EXPECT_TRUE (parameter (events[1], "SearchCollectionFilters").contains ("c3"));
    // Each event carries the filters of its own search, not those gathered over the session.
    EXPECT_FALSE (parameter (events[1], "SearchCollectionFilters").contains ("c1"));
}

TEST_F (SearchSessionTrackerTest, TheEventCarriesTheTimeInSecondsAndRemembersIt)
{
    // Cut to whole seconds like the stamp. Kept in fractions, a start at 10.9 s would lie above a
    // correct stamp of 10.
    const auto before = juce::Time::currentTimeMillis() / 1000;
    runSearch (queryFor ("rain"), makeSounds ("r", 0, 3));
    const auto after = juce::Time::currentTimeMillis() / 1000;
    ASSERT_EQ (events.size(), 1u);
    const auto stamp = parameter (events[0], "searchTimestampEpochS").getLargeIntValue();
    EXPECT_GE (stamp, before);
    EXPECT_LE (stamp, after);
    EXPECT_EQ (tracker.getTimestamp(), stamp);
}

// Calls the static function directly, so neither a manager nor the analytics singleton is
// involved. In the tie row A and B have two each, and B wins because it comes first.
TEST (SearchSessionTopValues, TheMostFrequentValueWinsAndTheFirstMetBreaksTies)
{
    struct Case
    {
        juce::StringArray libraries;
        const char* expected;
    };
    const Case cases[] = {
        { {}, "" },
        { { "A" }, "A" },
        { { "A", "B", "B" }, "B" },
        { { "B", "A", "A", "B" }, "B" }, // a tie keeps the value met first
        { { "", "", "A" }, "" }, // a missing property counts as the empty text
    };
    for (const auto& c : cases)
    {
        juce::Array<VeskSound> sounds;
        for (const auto& library : c.libraries)
        {
            VeskSound s;
            // For an empty name the property is not set at all, so those rows test a missing
            // property and not a stored empty text.
            if (library.isNotEmpty())
                s.setProperty (SoundFields::library, library);
            sounds.add (s);
        }
        EXPECT_EQ (SearchSessionTracker::topValueOf (sounds, SoundFields::library), c.expected) << c.libraries.joinIntoString (",");
    }
}

// Follows one event all the way: search, tracker, analytics singleton, destination, service, and
// back through the service's test path.
TEST (SearchSessionTrackerService, TheEventReachesTheServiceThroughTheAnalyticsDestination)
{
    ORV_REQUIRE_SERVICE();
    orvanta::cloudtest::signInAda();

    QFNAnalyticsDestination::Settings settings;
    // A short first period gets the batch out soon, well within the 30 seconds allowed below.
    settings.initialPeriodMs = 100;
    settings.baseUrl = orvanta::cloudtest::service().baseUrl();
    // A file in a fresh folder keeps events left over from other runs out of this one.
    settings.unsentEventsFile = makeTempFolder ("analytics").getChildFile ("analytics_events.xml");
    auto* analytics = juce::Analytics::getInstance();
    analytics->addDestination (new QFNAnalyticsDestination (settings));

    VeskSearchManager manager;
    auto* local = new ScriptedSource ("localDatabase");
    // With a single source, its one exhausted answer completes the search, so one result is enough
    // to send.
    manager.addSource (local);
    SearchSessionTracker tracker;
    manager.addListener (&tracker);

    manager.search (queryFor ("thunder", { "c9" }));
    manager.getNextBlock();
    local->exhausted = true;
    local->answer (0, { soundWith ("s1", "Storms", "Weather") });

    juce::var found;
    const bool arrived = pumpUntil (
        [&]
        {
        const auto batches = orvanta::cloudtest::service().get ("/test/analytics").json.getProperty ("batches", {});
        // Each level is checked for being an array, so a reply without batches or events just
        // means not yet. Matching the search id as well as the name keeps out events of other
        // searches.
        if (const auto* list = batches.getArray())
            for (const auto& batch : *list)
                if (const auto* events = batch.getProperty ("Events", {}).getArray())
                    for (const auto& e : *events)
                        if (e.getProperty ("Name", {}).toString() == "Searched Sounds"
                            && e.getProperty ("Properties", {}).getProperty ("searchId", {}).toString() == tracker.getSearchId())
                            found = e;
        return ! found.isVoid();
        },
        30000);
    // Done before the assertions, because a failing ASSERT leaves the function at once and would
    // leave the destination in the singleton for later tests.
    manager.removeListener (&tracker);
    analytics->getDestinations().clear();

    ASSERT_TRUE (arrived);
    EXPECT_EQ (found.getProperty ("Value", {}).toString(), "1");
    const auto properties = found.getProperty ("Properties", {});
    EXPECT_EQ (properties.getProperty ("searchPhrase", {}).toString(), "thunder");
    EXPECT_EQ (properties.getProperty ("topLibrary", {}).toString(), "Storms");
    EXPECT_EQ (properties.getProperty ("numSearchQueries", {}).toString(), "1");
    // The service holds this list beside "Properties", not inside it, and as a real array, whereas
    // the event itself carried it as JSON text.
    const auto filters = found.getProperty ("SearchCollectionFilters", {});
    ASSERT_TRUE (filters.isArray());
    ASSERT_EQ (filters.size(), 1);
    EXPECT_EQ (filters[0].toString(), "c9");
}
