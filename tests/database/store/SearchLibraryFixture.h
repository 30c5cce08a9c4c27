/*
 * Generates a repeatable set of sounds, stores it in a real test server and keeps a copy in
 * memory, from which tests work out by themselves what a search should find. SetUp connects the
 * database object to the server, signs in "user1" and puts a local source into the search manager.
 * A test then calls fillLibrary, runs searches with searchAll and compares the ids with
 * expected(). Results come back through the message loop, so waiting means pumping messages.
 * TearDown takes the chain apart from the manager down to the server.
 */
#pragma once

// A generated sound library in a running test server, searched through the
// real database object, local source and search manager.

#include "../driver/MongodTestServer.h"
#include "search/SearchFakes.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "database/driver/DocumentBuilder.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "search/LocalSource.h"
#include "search/SearchTextParser.h"
#include "database/store/VeskDatabaseSearchStore.h"
#include "search/VeskSearchManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orvanta::test
{
// What a generated sound is made of, kept by the test to compute the
// expected result sets on its own.
struct GeneratedSound
{
    juce::String uuid;
    // "user1", "system" or "user2"; sounds of "user2" are stored but must not turn up in a search.
    juce::String userId;
    juce::String filename;
    juce::StringArray words; // in the order (and letter case) written
    juce::StringArray collections;
    // The outer spaces give the first and last word a space on both sides, so " dog" and "dog "
    // work at the edges too.
    juce::String searchable; // "sfx " + words + " "

    // Compares whole entries without regard to case, so "hotdog" does not count as "dog".
    bool hasWord (const juce::String& w) const { return words.contains (w, true); }
    bool contains (const juce::String& text) const { return searchable.containsIgnoreCase (text); }
    // One shared id is enough; an empty list gives false.
    bool inCollection (const juce::StringArray& ids) const
    {
        for (const auto& c : collections)
            if (ids.contains (c))
                return true;
        return false;
    }
};

// Some words contain others, such as "hotdog", "dogfight" and "catalog", so substring and exact
// searches give different results. "5x1" is there to be found by mistake if the dot in "5.1" acts
// as a wildcard.
inline const juce::StringArray& generatedVocabulary()
{
    // No two words share a stem, so the text index and the test agree on
    // what an exact word is.
    static const juce::StringArray words { "dog",   "cat",  "bird",   "door",     "metal",   "glass", "wind", "rain", "car",
                                           "water", "fire", "hotdog", "dogfight", "catalog", "5.1",   "5x1",  "wood" };
    return words;
}

// The same count and seed give the same library. All values come from one random sequence, so an
// added or moved draw changes every sound after it.
inline std::vector<GeneratedSound> generateLibrary (int count, int seed)
{
    juce::Random random (seed);
    const auto& vocabulary = generatedVocabulary();
    // Repeated names act as weights: about three fifths of the sounds belong to "user1" and one
    // fifth each to "system" and "user2".
    const juce::StringArray users { "user1", "user1", "user1", "system", "user2" };

    std::vector<GeneratedSound> sounds;
    sounds.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        GeneratedSound s;
        // Padding makes the text order of the ids the same as the library order, for example
        // "snd000042" for i = 42.
        s.uuid = "snd" + juce::String (i).paddedLeft ('0', 6);
        s.userId = users[random.nextInt (users.size())];

        const int numWords = 1 + random.nextInt (4);
        for (int w = 0; w < numWords; ++w)
        {
            // Drawn with replacement, so a sound can hold the same word twice.
            auto word = vocabulary[random.nextInt (vocabulary.size())];
            if (random.nextInt (3) == 0)
                word = word.toUpperCase(); // matching ignores letter case
            s.words.add (word);
        }

        // Each collection is drawn on its own with a chance of one in four, so a sound can be in
        // several, and about 24 percent are in none.
        for (int c = 1; c <= 5; ++c)
            if (random.nextInt (4) == 0)
                s.collections.add ("c" + juce::String (c));

        // The random number comes before the uuid, so sorting by name gives an order unlike that
        // of creation, while the uuid keeps names unique. The capital letter makes the normalised
        // name differ from the plain one.
        s.filename = "Take " + juce::String (random.nextInt (1000000)).paddedLeft ('0', 7) + " " + s.uuid + ".wav";
        s.searchable = "sfx " + s.words.joinIntoString (" ") + " ";
        sounds.push_back (std::move (s));
    }
    return sounds;
}

// Writes the fields that searching and sorting rely on. The name is lower-cased with the same
// function the sort test uses for its expectation; the two must stay alike.
inline VeskSound toRecord (const GeneratedSound& g)
{
    VeskSound s;
    s.setProperty (SoundFields::veskUUID, g.uuid);
    s.setProperty (SoundFields::userId, g.userId);
    s.setProperty (SoundFields::filename, g.filename);
    s.setProperty (SoundFields::filename_normalized, lowerCaseByCodePoint (g.filename));
    s.setProperty (SoundFields::filePath, "/library/" + g.filename);
    s.setProperty (SoundFields::description, g.words.joinIntoString (" "));
    s.setProperty (SoundFields::searchable, g.searchable);
    juce::Array<juce::var> libs;
    for (const auto& c : g.collections)
        libs.add (c);
    s.setProperty (SoundFields::userLib, libs);
    return s;
}

class SearchLibrary : public ::testing::Test
{
protected:
    static constexpr const char* databaseName = "qfnOrvanta_searchtest";

    void SetUp() override
    {
        Options::setBool (OptionKeys::ThesaurusEnabled, false);
        driverForTests();
        // Skipping leaves SetUp here, but TearDown still runs, so it has to cope with a database
        // that was not created.
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();

        database = std::make_unique<VeskDatabase>();
        // This object never started a server: at its end it must not look
        // for servers of the application to stop (other test processes run
        // theirs from the same folder).
        database->getServerProcess().setExecutable (juce::File ("/nonexistent/orvanta-search-test/mongod"));
        // A random word keeps this object from recognising the processes of another test run as
        // its own.
        database->getServerProcess().setProductProcessWord ("orvanta-search-test-" + juce::Uuid().toString());
        database->openPool (server.getPort());
        ASSERT_NE (database->getClientPool(), nullptr);
        database->setCurrentDatabase (databaseName);
        // In an earlier startup state the database refuses searches at once with status 1.
        database->getStartup().setState (InitState::initStateCompleted);
        auto account = std::make_shared<SettableDatabaseAccount>();
        // Must be the user id that expected() treats as the owner.
        account->set ("user1", DatabaseAccount::signedInBit);
        database->setAccount (account);

        {
            auto db = database->getConnection().getMainClient()->database (databaseName);
            // $text queries fail on a collection without a text index, so the indexes are made
            // before any search.
            ASSERT_TRUE (database->ensureSoundsCollectionIndexes (db, "sounds"));
        }

        store = std::make_unique<VeskDatabaseSearchStore> (*database);
        // The source holds a plain pointer to the store, so it must be gone before the store is.
        auto* local = new LocalSource (&api, store.get());
        local->sourceId = SourceIds::localDatabaseSource;
        local->enabled = true;
        manager.addSource (local);
        manager.addListener (&listener);
    }

    void TearDown() override
    {
        // Goes from user to used: the sources point into the store and the store refers to the
        // database, so each goes before what it depends on.
        manager.clearSources();
        store.reset();
        // Null when SetUp skipped the test before creating it.
        if (database != nullptr)
        {
            database->cancelSearch();
            // The cancelled job answers and is deleted by the pool's timer before the object goes.
            pumpUntil ([this] { return ! database->isSearchBusy(); }, 5000);
            database->shutdown();
        }
        // The database object goes while the server still runs, so its connections are not cut off
        // under it.
        database.reset();
        server.stop();
    }

    driver::Collection soundsCollection() { return database->getConnection().getMainClient()->database (databaseName).collection ("sounds"); }

    // Needs an empty collection, since the last check wants exactly as many documents as were
    // generated. That check also keeps a partly stored library from passing for a search error.
    void fillLibrary (int count, int seed = 7)
    {
        library = generateLibrary (count, seed);
        for (const auto& g : library)
            database->queueSoundForFlush (toRecord (g));
        ASSERT_TRUE (database->flushQueuedSounds());
        ASSERT_EQ (database->getSounds().getLastFlushFailureCount(), 0);
        ASSERT_EQ (soundsCollection().countDocuments(), (int64_t) count);
    }

    // The uuids of the visible sounds (the user's own and the system's)
    // that satisfy the predicate, in library order.
    juce::StringArray expected (const std::function<bool (const GeneratedSound&)>& predicate) const
    {
        juce::StringArray ids;
        for (const auto& g : library)
            if ((g.userId == "user1" || g.userId == "system") && predicate (g))
                ids.add (g.uuid);
        return ids;
    }

public:
    struct Fetched
    {
        // How many sounds each arrival added, not the running total.
        std::vector<int> blockSizes;
        juce::StringArray ids; // in arrival order
        bool allOnMessageThread = true;
        // Stays false when the time runs out, and ids is then empty.
        bool complete = false;
    };

protected:
    // Runs the search and fetches block after block until the source is
    // exhausted, the way the results table does.
    Fetched searchAll (const SearchQuery& query, int timeoutMs = 20000)
    {
        Fetched f;
        // Emptied before the new search, because the loop below counts arrivals from zero.
        listener.received.clear();
        manager.search (query);
        manager.getNextBlock();

        size_t seenCalls = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // Waits in slices of 50 ms so that the deadline is checked even when nothing arrives.
            pumpUntil ([&] { return listener.received.size() > seenCalls; }, 50);
            if (listener.received.size() == seenCalls)
                continue;

            // The reference is used only before the next request, because a new entry can move the
            // vector's contents.
            const auto& list = listener.received.back();
            // Each arrival carries all results so far, so a block's size is the difference from
            // the list before: lists of 50, 100 and 120 give 50, 50 and 20.
            const int previous = seenCalls == 0 ? 0 : listener.received[seenCalls - 1].size();
            f.blockSizes.push_back (list.size() - previous);
            seenCalls = listener.received.size();

            if (manager.areAllEnabledSourcesExhausted())
            {
                f.ids = uuidsOf (list);
                f.complete = true;
                break;
            }
            // The next block is requested only after the previous one has arrived, because the
            // database refuses a second request while one is pending.
            manager.getNextBlock();
        }
        // The listener does not reset this flag between searches, so one delivery on a wrong
        // thread marks every later fetch of the same test.
        f.allOnMessageThread = listener.allOnMessageThread;
        return f;
    }

    // Declared first and therefore destroyed last, after everything that connects to it.
    MongodTestServer server;
    std::unique_ptr<VeskDatabase> database;
    std::unique_ptr<VeskDatabaseSearchStore> store;
    FakeApiClient api;
    VeskSearchManager manager;

    struct ThreadCheckingListener : public RecordingListener
    {
        void resultsReceived (juce::Array<VeskSound> results, VeskSearchManager& m) override
        {
            // Can only go from true to false, so a later correct delivery does not hide an earlier
            // wrong one.
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            RecordingListener::resultsReceived (results, m);
        }
        bool allOnMessageThread = true;
    } listener;

    // The test's own record of what was stored. A test that changes it must do so before the
    // sounds are flushed, or expectation and database drift apart.
    std::vector<GeneratedSound> library;
};
} // namespace orvanta::test
