// A header click on the results table over 100,000 local sounds in the
// stand-in database server: the time from the click (the header's sort
// change) to the first block of the re-sorted search in the table, through
// the table, the search manager, the local source and the database object.
// The click alternates between ascending and descending File Name.
//
// Run: orvanta_bench_ResultsSortBenchmark [benchmark flags]

#include "../database/BenchmarkServer.h"
#include "core/LowerCaseByCodePoint.h"
#include "core/SoundFields.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "database/store/VeskDatabaseSearchStore.h"
#include "playback/VeskSoundLoader.h"
#include "search/LocalSource.h"
#include "search/SearchApiClient.h"
#include "search/VeskSearchManager.h"
#include "ui/look/MainLookAndFeel.h"
#include "ui/results/ResultsColumns.h"
#include "ui/results/ResultsComponent.h"
#include "ui/results/ResultsHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace
{
// Times a re-sort of the results table against a filled server, end to end and then for the
// server's find alone. One lambda in main builds the global Rig, whose start method fills the
// collection and joins database, store, local source, manager and table. Both benchmarks use that
// Rig and skip themselves with an error if it has no table. waitForFirstBlock runs the message
// loop on the calling thread, so that answers can reach the table while it waits. The second
// lambda calls Rig::stop before it deletes the Rig.
constexpr int numberOfSounds = 100000;
const char* const databaseName = "qfnOrvanta_sortbench";

class NoApiClient : public SearchApiClient
{
public:
    juce::ThreadPoolJob* search (const juce::String&, const juce::String&, const SearchQuery&, int, SearchReply reply, const juce::String&) override
    {
        // Replies within the call itself and with empty data, so there is no job to return or to
        // remove later.
        reply (7, {}, {});
        return nullptr;
    }
    juce::ThreadPoolJob* updateSounds (const juce::Array<VeskSound>&, UpdateReply) override { return nullptr; }
    void removeJob (juce::ThreadPoolJob*) override {}
};

// What the main component does on a sort: search the manager's query again.
struct SearchingHost : ResultsHost
{
    explicit SearchingHost (VeskSearchManager& m)
        : manager (m)
    {
    }
    void startSearch() override { manager.getNextBlock(); }
    void deleteSelectedSounds() override {}
    void addSelectionToTargetCollection() override {}
    void toggleSelectionInTargetCollection() override {}
    juce::Array<CollectionInfo> getSelectedCollections() override { return {}; }
    CollectionInfo createCollection (const juce::String&, const juce::String&) override { return {}; }
    VeskSearchManager& manager;
};

struct Rig
{
    MainLookAndFeel lookAndFeel;
    std::unique_ptr<VeskDatabase> database;
    std::unique_ptr<VeskDatabaseSearchStore> store;
    NoApiClient api;
    VeskSearchManager manager;
    VeskSoundLoader loader;
    std::unique_ptr<SearchingHost> host;
    std::unique_ptr<ResultsComponent> results;

    // Returns false if no client pool could be opened. results is still null then, which is what
    // the benchmarks check before they use the Rig.
    bool start (int port)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        database = std::make_unique<VeskDatabase>();
        database->getServerProcess().setExecutable (juce::File ("/nonexistent/orvanta-sort-bench/mongod"));
        database->getServerProcess().setProductProcessWord ("orvanta-sort-bench-" + juce::Uuid().toString());
        database->openPool (port);
        if (database->getClientPool() == nullptr)
            return false;
        database->setCurrentDatabase (databaseName);
        database->getStartup().setState (InitState::initStateCompleted);
        auto account = std::make_shared<SettableDatabaseAccount>();
        account->set ("user1", DatabaseAccount::signedInBit);
        database->setAccount (account);
        fill();

        store = std::make_unique<VeskDatabaseSearchStore> (*database);
        // The source gets bare pointers to api and store, so both have to live until stop has
        // cleared the sources.
        auto* local = new LocalSource (&api, store.get());
        local->sourceId = SourceIds::localDatabaseSource;
        local->enabled = true;
        manager.addSource (local);

        host = std::make_unique<SearchingHost> (manager);
        results = std::make_unique<ResultsComponent> (manager, *database, loader, *host);
        manager.addListener (results.get());
        results->setBounds (0, 0, 1600, 900);
        return true;
    }

    void fill()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto sounds = database->getConnection().getMainClient()->database (databaseName).collection ("sounds");
        juce::Random random (11);
        const char* words[] = { "door", "slam", "metal", "rain", "wind", "impact", "glass", "engine", "crowd", "whoosh" };
        std::vector<driver::Document> batch;
        for (int i = 0; i < numberOfSounds; ++i)
        {
            // Unique for each sound: 255 becomes 000000ff and 99999 becomes 0001869f. File names
            // may repeat, since their words and numbers are random.
            const auto uuid = juce::String::toHexString (i).paddedLeft ('0', 8);
            const auto filename =
                juce::String (words[random.nextInt (10)]) + " " + words[random.nextInt (10)] + " " + juce::String (random.nextInt (1000000)) + ".wav";
            // filename_normalized holds the lower-cased name, the field sortedFindServerOnly sorts
            // by, so it has to be written with the document.
            driver::DocumentBuilder b;
            b.append ("veskUUID", uuid.toStdString())
                .append ("userId", "user1")
                .append ("filename", filename.toStdString())
                .append ("filename_normalized", lowerCaseByCodePoint (filename).toStdString())
                .append ("filePath", ("/library/" + filename).toStdString())
                .append ("searchable", filename.toStdString());
            batch.push_back (b.build());
            // Sends the library in 20 batches of 5,000. The insert after the loop takes the
            // remainder, which is empty at 100,000 but not at a count that 5,000 does not divide.
            if (batch.size() == 5000)
            {
                sounds.insertMany (batch, false);
                batch.clear();
            }
        }
        if (! batch.empty())
            sounds.insertMany (batch, false);
        auto db = database->getConnection().getMainClient()->database (databaseName);
        // The indexes are asked for after the inserts, so this call sees the full collection; the
        // time printed below includes it.
        database->ensureSoundsCollectionIndexes (db, "sounds");
        std::fprintf (stderr, "library of %d sounds ready in %.1f s\n", numberOfSounds, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    }

    // Also serves after a failed start, hence the null checks. The order matters: the table leaves
    // the manager before it is destroyed, and the sources go before the store they point to. After
    // the cancel, 50 ms of message loop let messages that are still queued be delivered while the
    // database object exists.
    void stop()
    {
        if (results != nullptr)
            manager.removeListener (results.get());
        results.reset();
        manager.clearSources();
        store.reset();
        if (database != nullptr)
        {
            database->cancelSearch();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            database->shutdown();
        }
        database.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

// Global because the benchmark functions receive nothing but the State.
Rig* rig = nullptr;

// Runs the message loop until a search other than the one with the given
// request id has its first block in the table.
bool waitForFirstBlock (const juce::String& previousRequest, int timeoutMs = 30000)
{
    // Both conditions are needed: the row count alone could still be that of the previous search,
    // and a new request id alone does not mean that rows have arrived.
    const auto arrived = [&previousRequest]
    { return rig->manager.getRequestHash() != previousRequest && rig->manager.getNumResults() >= VeskSearchManager::blockSize; };
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! arrived() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    // Asks once more, so a block that came in during the last slice of the loop still counts.
    return arrived();
}

void headerClickToFirstBlock (benchmark::State& state)
{
    if (rig == nullptr || rig->results == nullptr)
    {
        state.SkipWithError ("no library");
        return;
    }
    auto& header = rig->results->getTable().getHeader();
    // The direction must change each time: the header sends no sort change if column and direction
    // are the ones it already has.
    bool forwards = true;
    juce::String firstAscending, firstDescending;
    for (auto _ : state)
    {
        // Read before the click, since the click may already start the new search.
        const auto previous = rig->manager.getRequestHash();
        const auto start = std::chrono::steady_clock::now();
        header.setSortColumnId (ResultsColumns::fileName, forwards);
        if (! waitForFirstBlock (previous))
        {
            state.SkipWithError ("no first block");
            return;
        }
        // The time is handed over before the first row is read, so reading it is not measured.
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        (forwards ? firstAscending : firstDescending) = rig->manager.getResult (0).getProperty (SoundFields::filename).toString();
        forwards = ! forwards;
    }
    state.counters["results"] = rig->manager.getNumResults();
    state.SetLabel (("first rows: " + firstAscending + " / " + firstDescending).toStdString());
}
BENCHMARK (headerClickToFirstBlock)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);

// The same sorted search sent straight to the server through the driver
// (limit, batch size and sort as the paging job sends them): what of the
// time above is the server's own.
void sortedFindServerOnly (benchmark::State& state)
{
    if (rig == nullptr || rig->results == nullptr)
    {
        state.SkipWithError ("no library");
        return;
    }
    SearchQuery query;
    query.sort = SearchSort ("filename_normalized", true, "id");
    // The filter is built once, outside the measured time; the direction changes only in the sort
    // document made in the loop.
    const auto filter = rig->database->buildSearchDocument (query);
    auto sounds = rig->database->getConnection().getMainClient()->database (databaseName).collection ("sounds");
    int direction = 1;
    for (auto _ : state)
    {
        const auto sort = driver::DocumentBuilder().appendInt32 ("filename_normalized", direction).build();
        int n = 0;
        state.SetIterationTime (benchmarks::timeFirstBlock (sounds, filter, &sort, n));
        state.counters["results"] = n;
        direction = -direction;
    }
}
BENCHMARK (sortedFindServerOnly)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace

int main (int argc, char** argv)
{
    Rig* created = nullptr;
    return benchmarks::runAgainstServer (
        argc, argv, "results-sort",
        [&created] (benchmarks::BenchmarkServer& server, const juce::File&)
        {
        // Stored before start is called, so that the second lambda can still stop and delete the
        // Rig if start fails.
        created = new Rig();
        rig = created;
        return created->start (server.port);
        },
        [&created]
        {
        if (created != nullptr)
            created->stop();
        delete created;
        rig = nullptr;
    });
}
