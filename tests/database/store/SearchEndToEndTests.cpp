// Local searches end to end: a generated library in the test server,
// searched through the database object, the local source and the manager.

#include "SearchLibraryFixture.h"

#include "database/server/DatabaseTestSupport.h"
#include "database/store/FindSoundsAsyncJob.h"
#include "core/VeskLogger.h"
#include "database/store/LocalSearchFilter.h"
#include "search/SearchLog.h"

using namespace orvanta::test;

namespace
{
// Checks one fetched search on four counts: it ran to its end, it was delivered on the message
// thread, its blocks had the right sizes, and its ids are exactly the wanted ones. The order of
// arrival is not judged here.
void expectCompleteAndExact (const SearchLibrary::Fetched& f, const juce::StringArray& want, const juce::String& what)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. An incomplete fetch
    // has no ids, so the comparisons below would only add noise.
    ASSERT_TRUE (f.complete) << what;
    EXPECT_TRUE (f.allOnMessageThread) << what;

    // 50 a block until the last, which is shorter (possibly empty).
    for (size_t i = 0; i + 1 < f.blockSizes.size(); ++i)
        EXPECT_EQ (f.blockSizes[i], 50) << what << " block " << i;
    // A short block is what ends a search, so a result count that divides by 50 needs an empty
    // block after it: 100 hits come as 50, 50, 0 and 120 hits as 50, 50, 20. The guard is there
    // because back() on an empty vector is undefined.
    if (! f.blockSizes.empty())
    {
        EXPECT_LT (f.blockSizes.back(), 50) << what;
    }

    // A sound delivered twice shrinks the set against the list. The comparison below would fail as
    // well, but without naming the reason.
    std::set<juce::String> unique (f.ids.begin(), f.ids.end());
    EXPECT_EQ ((int) unique.size(), f.ids.size()) << what << ": duplicates";

    // Both lists are sorted as copies, because comparing string arrays depends on order and these
    // queries ask for none.
    auto got = f.ids;
    got.sort (false);
    auto expected = want;
    expected.sort (false);
    EXPECT_EQ (got, expected) << what << ": got " << got.size() << ", expected " << expected.size();
}

SearchQuery parse (const juce::String& text) { return parseSearchText ({}, text); }

// Takes the query by value, so a parsed query can be extended without touching the caller's. An
// empty id list still adds a filter, and the last case of the table below expects that filter to
// match nothing.
SearchQuery withCollections (SearchQuery q, const juce::StringArray& ids)
{
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", ids, SourceIds::allSources, "C"));
    return q;
}
} // namespace

// Compares what the server finds with what a predicate finds in the in-memory library. The two
// sides share only the generated sounds, so a wrong filter cannot also bend the expectation.
TEST_F (SearchLibrary, EveryKindOfQueryFindsExactlyTheExpectedSounds)
{
    fillLibrary (3000);

    // The two matchers differ on compound words: has ("dog") wants a whole word and rejects
    // "hotdog", while contains ("dog") looks for a substring and accepts it. The inner lambdas
    // copy the pointer because they outlive the call that makes them.
    const auto has = [] (const char* w) { return [w] (const GeneratedSound& g) { return g.hasWord (w); }; };
    const auto contains = [] (const char* t) { return [t] (const GeneratedSound& g) { return g.contains (t); }; };

    struct Case
    {
        SearchQuery query;
        std::function<bool (const GeneratedSound&)> predicate;
    };
    // Plain words are matched as substrings and quoted ones as whole words. As each word has a
    // space on both sides in the searchable text, "dog*" is expected as " dog", which finds
    // "dogfight" but not "hotdog", and "*dog" as "dog ", which does the reverse. "5.1" must not
    // find "5x1", so its dot has to be taken literally.
    const std::vector<Case> cases {
        { parse ("dog"), contains ("dog") },
        { parse ("DOG cat"), [&] (auto& g) { return g.contains ("dog") && g.contains ("cat"); } },
        { parse ("(rain, wind) metal"), [&] (auto& g) { return (g.contains ("rain") || g.contains ("wind")) && g.contains ("metal"); } },
        { parse ("dog -cat"), [&] (auto& g) { return g.contains ("dog") && ! g.contains ("cat"); } },
        { parse ("-cat"), [&] (auto& g) { return ! g.contains ("cat"); } },
        { parse ("-(cat, dog)"), [&] (auto& g) { return ! g.contains ("cat") && ! g.contains ("dog"); } },
        { parse ("\"dog\""), has ("dog") },
        { parse ("\"dog\" \"metal\""), [&] (auto& g) { return g.hasWord ("dog") && g.hasWord ("metal"); } },
        { parse ("(\"rain\", \"wind\")"), [&] (auto& g) { return g.hasWord ("rain") || g.hasWord ("wind"); } },
        { parse ("-\"dog\""), [&] (auto& g) { return ! g.hasWord ("dog"); } },
        { parse ("-\"dog\" cat"), [&] (auto& g) { return ! g.hasWord ("dog") && g.contains ("cat"); } },
        { parse ("dog - cat"), [&] (auto& g) { return g.contains ("dog") && g.contains ("cat"); } },
        { parse ("dog*"), contains (" dog") },
        { parse ("*dog"), contains ("dog ") },
        { parse ("5.1"), contains ("5.1") },
        { withCollections (parse ("dog"), { "c2", "c4" }),
          [&] (auto& g) {
        // Membership in one of the two collections is enough, but it is combined with the text
        // condition.
        return g.contains ("dog") && g.inCollection ({ "c2", "c4" });
         } },
        { withCollections ({}, { "c3" }), [&] (auto& g) { return g.inCollection ({ "c3" }); } },
        { withCollections (parse ("\"metal\""), { "c1" }), [&] (auto& g) { return g.hasWord ("metal") && g.inCollection ({ "c1" }); } },
        { withCollections ({}, {}), [] (auto&) { return false; } },
        };

    // The default patterns with look-ahead, and one condition per group without.
    for (bool lookAhead : { true, false })
        for (const auto& c : cases)
        {
            // Has to be set before the search starts, since the filter is built from the options.
            Options::setBool (OptionKeys::useRegexLookAhead, lookAhead);
            const auto what = searchQueryToText (c.query) + " / " + c.query.filtersToString() + (lookAhead ? "" : " (no look-ahead)");
            const auto want = expected (c.predicate);
            // An empty expectation would also be met by a search that finds nothing at all. It is
            // accepted only for queries with filters, because the empty collection list is meant
            // to match nothing.
            ASSERT_FALSE (want.isEmpty() && c.query.filters.empty()) << what << ": a case that tests nothing";
            expectCompleteAndExact (searchAll (c.query), want, what);
        }
}

// Sorting each block by itself would not pass: the ids of all blocks, put end to end, must form
// one ordered list.
TEST_F (SearchLibrary, BlocksFollowTheChosenSortAcrossBlocks)
{
    fillLibrary (3000);

    for (bool ascending : { true, false })
    {
        auto q = parse ("dog");
        q.sort = SearchSort ("filename_normalized", ascending, SearchTerm::makeId());

        juce::StringArray wantOrder;
        std::vector<const GeneratedSound*> matching;
        // Applies the same visibility rule as expected(), but keeps pointers so that the file
        // names are at hand for sorting.
        for (const auto& g : library)
            if ((g.userId == "user1" || g.userId == "system") && g.contains ("dog"))
                matching.push_back (&g);
        std::sort (matching.begin(), matching.end(),
                   [ascending] (auto* a, auto* b)
                   {
            // Uses the same lower-casing that toRecord stores in the sort field, then compares the
            // UTF-8 bytes. Every generated name contains the sound's uuid, so there are no ties
            // and exactly one order is right.
            const auto x = lowerCaseByCodePoint (a->filename).toStdString(), y = lowerCaseByCodePoint (b->filename).toStdString();
            // Descending swaps the operands. Negating x < y would call equal elements ordered,
            // which std::sort does not allow.
            return ascending ? x < y : y < x;
        });
        for (auto* g : matching)
            wantOrder.add (g->uuid);

        const auto f = searchAll (q);
        ASSERT_TRUE (f.complete);
        // At least four blocks, so the order is tested over several block borders.
        EXPECT_GT (f.blockSizes.size(), 3u);
        EXPECT_EQ (f.ids, wantOrder) << (ascending ? "ascending" : "descending");
    }
}

TEST_F (SearchLibrary, ExactWordsCanBeSortedByTextScore)
{
    // Sounds of the same length whose rare word occurs one to three times.
    library = generateLibrary (300, 3);
    // Rewrites every fifth sound, indices 0 to 295, before anything is stored. This is why the
    // test fills the database itself and does not call fillLibrary.
    for (int i = 0; i < 60; ++i)
    {
        auto& g = library[(size_t) i * 5];
        // Makes all 60 visible to the signed-in user, whichever owner the generator drew.
        g.userId = "user1";
        // Cycles through 1, 2, 3, which gives 20 sounds for each count.
        const int repeats = 1 + i % 3;
        // "zebra" is not in the generated vocabulary, so no other sound can match. With i = 1 the
        // words are "zebra zebra ox ox".
        g.words = { "zebra", repeats > 1 ? "zebra" : "ox", repeats > 2 ? "zebra" : "ox", "ox" };
        // The searchable text was built from the old words and has to be rebuilt in the same form.
        g.searchable = "sfx " + g.words.joinIntoString (" ") + " ";
    }
    for (const auto& g : library)
        database->queueSoundForFlush (toRecord (g));
    ASSERT_TRUE (database->flushQueuedSounds());

    Options::setBool (OptionKeys::ScoreTextSearchResults, true);
    const auto f = searchAll (parse ("\"zebra\""));
    ASSERT_TRUE (f.complete);
    // 60 hits take a full block and a block of 10, so the order has to hold over a block border
    // too.
    ASSERT_EQ (f.ids.size(), 60);

    std::map<juce::String, int> repeatsOf;
    for (const auto& g : library)
        repeatsOf[g.uuid] = g.words.indexOf ("ox") < 0 ? 3 : (g.words[1] == "zebra" ? 2 : 1);
    for (int i = 1; i < f.ids.size(); ++i)
        EXPECT_GE (repeatsOf[f.ids[i - 1]], repeatsOf[f.ids[i]]) << "at " << i;
}

TEST_F (SearchLibrary, ANewSearchCancelsTheRunningOneAndItsRepliesAreDropped)
{
    fillLibrary (3000);

    // Replace the search while its first block is on its way, and again
    // right after a block arrived.
    manager.search (parse ("dog"));
    // Sends the request for "dog" and returns to the test without pumping messages, so its reply
    // is still outstanding when searchAll replaces the search.
    manager.getNextBlock();
    const auto cat = searchAll (parse ("cat"));
    // A late "dog" block would show up as extra ids, since many of those sounds do not contain
    // "cat".
    expectCompleteAndExact (cat, expected ([] (auto& g) { return g.contains ("cat"); }), "cat after dog");

    manager.search (parse ("metal"));
    manager.getNextBlock();
    // Waits until the first block is in the manager, so the next search has to replace both
    // results already shown and a request under way.
    ASSERT_TRUE (pumpUntil ([&] { return manager.getNumResults() > 0; }, 5000));
    manager.getNextBlock(); // the second block is now on its way
    const auto rain = searchAll (parse ("rain"));
    expectCompleteAndExact (rain, expected ([] (auto& g) { return g.contains ("rain"); }), "rain after metal");

    // Once the cancelled jobs are deleted, every reply they had has arrived.
    EXPECT_TRUE (pumpUntil ([&] { return database->getLocalSearch().getSearchPool().getNumOwnedJobs() <= 1; }, 15000));
    // Handles whatever is still queued for the message thread before the results are read; a stale
    // reply would otherwise arrive after the check.
    DatabaseTestEnvironment::deliverPendingMessages();
    for (const auto& id : uuidsOf (manager.getResultsCopy()))
        EXPECT_TRUE (std::any_of (library.begin(), library.end(), [&] (auto& g) { return g.uuid == id && g.contains ("rain"); })) << id;

    // The cancelled jobs are deleted by the pool's timer.
    EXPECT_TRUE (pumpUntil ([&] { return database->getLocalSearch().getSearchPool().getNumOwnedJobs() <= 1; }, 15000));
}

// Talks to the database object directly, without source and manager, to see status and size of
// every single reply: 0 is an answered block and 1 a refused or cancelled one.
TEST_F (SearchLibrary, PagingAnswersEveryRequestExactlyOnce)
{
    fillLibrary (500);
    const int matching = expected ([] (auto& g) { return g.contains ("dog"); }).size();
    // More than 100 matches guarantee two full blocks and a rest, so the chain below really has to
    // continue.
    ASSERT_GT (matching, 100);

    auto q = parse ("dog");
    std::vector<std::pair<int, int>> replies; // status, size
    auto record = [&replies] (int status, juce::Array<VeskSound> sounds) { replies.push_back ({ status, sounds.size() }); };

    ASSERT_NE (database->getNextBlock (&q, 50, record), nullptr);
    // The refusal calls back before getNextBlock returns, which is why one reply can be counted
    // without pumping messages.
    EXPECT_EQ (database->getNextBlock (&q, 50, record), nullptr); // the first block is still pending
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0], std::make_pair (1, 0));

    // Asking again from inside the callback continues the same search.
    int total = 0;
    bool done = false;
    // The function passes itself on as the next callback and captures itself by reference, so it
    // must stay alive until the last block has arrived.
    std::function<void (int, juce::Array<VeskSound>)> chain = [&] (int status, juce::Array<VeskSound> sounds)
    {
        EXPECT_EQ (status, 0);
        total += sounds.size();
        // A block below 50 ends the chain. With exactly 150 matches this would be a fourth, empty
        // block.
        if (sounds.size() < 50)
            done = true;
        else
            database->getNextBlock (&q, 50, chain);
    };
    // The refused request answered first, so the block for the earlier request is the second
    // entry.
    ASSERT_TRUE (pumpUntil ([&] { return replies.size() == 2; }, 5000));
    EXPECT_EQ (replies[1], std::make_pair (0, 50));
    // Makes the query start over at its first block. Continuing from the second block would leave
    // the total 50 short of all matches.
    database->cancelSearch();
    ASSERT_NE (database->getNextBlock (&q, 50, chain), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return done; }, 10000));
    EXPECT_EQ (total, matching);

    // An exhausted search keeps answering with empty blocks.
    std::vector<int> after;
    // Packs status and size into one number: 0 means status 0 without sounds, and 1000 means
    // status 1 without sounds.
    database->getNextBlock (&q, 50, [&] (int status, juce::Array<VeskSound> s) { after.push_back (status * 1000 + s.size()); });
    ASSERT_TRUE (pumpUntil ([&] { return ! after.empty(); }, 5000));
    EXPECT_EQ (after[0], 0);

    // Cancelling while a block is on its way answers it with status 1.
    database->cancelSearch();
    std::vector<int> cancelled;
    database->getNextBlock (&q, 50, [&] (int status, juce::Array<VeskSound> s) { cancelled.push_back (status * 1000 + s.size()); });
    // Called before any messages are pumped, so the request has had no chance to deliver its block
    // on this thread.
    database->cancelSearch();
    ASSERT_TRUE (pumpUntil ([&] { return ! cancelled.empty(); }, 15000));
    EXPECT_EQ (cancelled[0], 1000);
    // A job answers its request before the pool may delete it: nothing more can come.
    EXPECT_TRUE (pumpUntil ([&] { return database->getLocalSearch().getSearchPool().getNumOwnedJobs() == 0; }, 15000));
    // Checked again after the jobs are gone, because a second answer could have come after the
    // first one was seen.
    EXPECT_EQ (cancelled.size(), 1u);
}

TEST_F (SearchLibrary, RequestsBeforeStartUpOrWithoutDatabaseAreRefusedAtOnce)
{
    auto q = parse ("dog");
    for (auto state : { InitState::initStateCheckingForExistingService, InitState::initStateWaitingMemoryAdjustment })
    {
        database->getStartup().setState (state);
        // A value that is no reply status, so a callback that was not called is told apart from
        // one that was. The check follows without pumping, so the refusal must come during the
        // call.
        int status = -1;
        EXPECT_EQ (database->getNextBlock (&q, 50, [&] (int s, juce::Array<VeskSound>) { status = s; }), nullptr);
        EXPECT_EQ (status, 1);
    }
}

TEST_F (SearchLibrary, EveryFilterGoesToTheSearchLog)
{
    fillLibrary (200);
    // The log is compared as a whole below, so entries from earlier searches have to go first.
    SearchLog::deleteFile();

    const SearchQuery queries[] = { parse ("dog -\"cat\""), withCollections (parse ("\"metal\""), { "c1" }) };
    juce::String wanted;
    for (const auto& q : queries)
    {
        searchAll (q);
        // Builds the filter again for "user1", the account the fixture signs in, and expects one
        // entry per search in the order in which they ran.
        wanted << juce::String (LocalSearchFilter::build (q, LocalSearchFilter::settingsFromOptions ("user1")).toLegacyJson())
               << "\r\n\r\n--------------------\r\n\r\n";
    }
    // Writing may still be going on when the searches are done, so the file is complete only after
    // this wait.
    SearchLog::waitUntilWritten();
    EXPECT_EQ (SearchLog::getFile().loadFileAsString(), wanted);
}

TEST_F (SearchLibrary, BadInputNeverMakesTheServerRefuseTheQuery)
{
    fillLibrary (300);
    // Widened words go through the same building of patterns and should be tried with bad input as
    // well.
    Options::setBool (OptionKeys::ThesaurusEnabled, true);

    juce::String longWords, longSymbols;
    // A fixed seed gives the same texts on every run, so a failing one can be reproduced.
    juce::Random random (11);
    // The separator " -" negates the word after it, so the long text mixes wanted and excluded
    // words.
    while (longWords.length() < 10000)
        longWords << generatedVocabulary()[random.nextInt (generatedVocabulary().size())] << (random.nextBool() ? " " : " -");
    while (longSymbols.length() < 10000)
        longSymbols << juce::String::charToString ((juce::juce_wchar) juce::String (".*+?^$[](){}|\\#\"',-=!").toRawUTF8()[random.nextInt (22)]);

    // Unclosed quotes and brackets, lone wildcards, bare pattern syntax and very long texts: the
    // parser has to turn each into something the server accepts.
    juce::StringArray texts { "\"dog",
                              "dog\"",
                              "(dog, cat",
                              "dog)",
                              "((dog",
                              "-(",
                              ")(",
                              "\"\"\"",
                              "'",
                              "*",
                              "**",
                              "-*",
                              ".*+?^$[](){}|\\#",
                              "(?i)(?=",
                              "\\",
                              "\\b",
                              "boom bang explosion",
                              longWords,
                              longSymbols,
                              juce::String::repeatedString ("boom ", 2000) };
    // The literal is split because a hex escape takes all hex digits that follow: "\x02dog" would
    // be read as 0x2d, a minus sign, followed by "og".
    texts.add (juce::String::fromUTF8 ("\x01\x02"
                                       "dog\x7f\x1b[0m\t\n\r cat"));
    // Invalid UTF-8 of three kinds: a lead byte without its continuation, two bytes that never
    // occur in UTF-8, and a three-byte sequence cut short.
    texts.add (juce::String (juce::CharPointer_UTF8 ("dog \xc3\x28 \xff\xfe \xe2\x82 cat")));

    // Terms and filters that did not come through the parser.
    std::vector<SearchQuery> queries;
    for (const auto& t : texts)
        queries.push_back (parse (t));
    SearchQuery raw;
    // 10000 characters of opening brackets, which would be a broken pattern if they were not
    // escaped.
    raw.groups.push_back (SearchTerm (juce::String::repeatedString ("[(", 5000), SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS));
    raw.groups.back().alternatives.push_back (raw.groups.back().withoutAlternatives());
    // A lone UTF-8 lead byte and a text that looks like an operator document; both have to reach
    // the server as plain string values.
    raw.filters.push_back (
        SearchFilter (SearchFilter::Kind::collections, {}, { juce::String (juce::CharPointer_UTF8 ("\xc3")), "{\"$gt\":\"\"}" }, SourceIds::allSources, ""));
    queries.push_back (raw);
    for (bool lookAhead : { true, false })
    {
        Options::setBool (OptionKeys::useRegexLookAhead, lookAhead);
        for (size_t i = 0; i < queries.size(); ++i)
        {
            const auto filter = database->buildSearchDocument (queries[i]);
            // An empty filter matches every document, so the server would accept it without having
            // seen the query.
            ASSERT_FALSE (filter.empty()) << i;
            // Caught per query, so one refusal is reported with its index and the remaining
            // queries still run.
            try
            {
                auto cursor = soundsCollection().find (filter);
                // Read to the end so that an error during fetching counts as well as one at the
                // start.
                cursor.readAll();
            }
            catch (const driver::DriverException& e)
            {
                ADD_FAILURE() << "query " << i << " (look-ahead " << lookAhead << ") refused: " << e.what();
            }
        }
    }

    // And through the whole chain: every request is answered with results,
    // also when exact words are to be sorted by their text score.
    Options::setBool (OptionKeys::useRegexLookAhead, true);
    Options::setBool (OptionKeys::ScoreTextSearchResults, true);
    // An operator name typed as a search word, once plain and once as an exact word, must stay a
    // word.
    queries.push_back (parse ("$text dog"));
    queries.push_back (parse ("\"$text\""));
    for (const auto& q : queries)
        EXPECT_TRUE (searchAll (q).complete) << searchQueryToText (q);
    // Looks for the failure in the log as well, in case a failed query was still answered in a way
    // that looks complete.
    EXPECT_FALSE (VeskLogger::getInstance().getLogFile().loadFileAsString().contains ("Error while running search query."));
}
