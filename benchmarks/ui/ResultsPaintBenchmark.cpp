// Painting the results table: one scrolled frame of a 1600 x 900 table with
// 100,000 results loaded, painted into an image (the list moves on by one
// row, the visible cells are refreshed and the whole table is drawn),
// without search terms and with one term that the cells mark.
//
// Run: orvanta_bench_ResultsPaintBenchmark [benchmark flags]

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "playback/VeskSoundLoader.h"
#include "search/SearchTerm.h"
#include "search/VeskSearchManager.h"
#include "search/VeskSearchSource.h"
#include "ui/look/MainLookAndFeel.h"
#include "ui/results/ResultsComponent.h"
#include "ui/results/ResultsHost.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// Times scrolling and painting alone: the results are made, searched and loaded before the timed
// loop starts. A Table wires the parts together: PreparedSource gives its list to the search
// manager, and the ResultsComponent, registered as the manager's listener, shows it. The Table is
// built anew for each benchmark run and needs JUCE's GUI to be initialised first, as main does.
// Before that, main points the home variables at a temporary folder.
constexpr int numberOfResults = 100000;

// Hands out the whole prepared list as one block, then is exhausted.
class PreparedSource : public VeskSearchSource
{
public:
    explicit PreparedSource (juce::Array<VeskSound> list)
        : sounds (std::move (list))
    {
        sourceId = "localDatabaseSource";
        enabled = true;
    }
    void getNextBlock (int, BlockCallback callback) override
    {
        // Set before the callback, so whatever the callback reaches already finds this source
        // finished.
        exhausted = true;
        callback (0, sounds);
    }
    void cancelSearch() override {}

    juce::Array<VeskSound> sounds;
};

struct NoHost : ResultsHost
{
    void startSearch() override {}
    void deleteSelectedSounds() override {}
    void addSelectionToTargetCollection() override {}
    void toggleSelectionInTargetCollection() override {}
    juce::Array<CollectionInfo> getSelectedCollections() override { return {}; }
    CollectionInfo createCollection (const juce::String&, const juce::String&) override { return {}; }
};

juce::Array<VeskSound> makeResults()
{
    // The fixed seed gives the same words and numbers on each run, so timings can be compared.
    juce::Random random (7);
    const char* words[] = { "door", "slam", "metal", "rain", "wind", "impact", "glass", "engine", "crowd", "whoosh" };
    juce::Array<VeskSound> list;
    list.ensureStorageAllocated (numberOfResults);
    for (int i = 0; i < numberOfResults; ++i)
    {
        VeskSound s;
        const auto id = juce::String::toHexString (i).paddedLeft ('0', 8);
        // The index keeps names apart even when the same two words are drawn twice.
        const auto name = juce::String (words[random.nextInt (10)]) + " " + words[random.nextInt (10)] + " take " + juce::String (i) + ".wav";
        s.setProperty (SoundFields::veskUUID, id);
        s.setProperty (SoundFields::filename, name);
        s.setProperty (SoundFields::filePath, "/library/" + name);
        s.setProperty (SoundFields::description, juce::String (words[random.nextInt (10)]) + " recorded close with a long tail and a short pre-roll");
        s.setProperty (SoundFields::category, "Category " + juce::String (random.nextInt (40)));
        s.setProperty (SoundFields::library, "Library " + juce::String (random.nextInt (12)));
        s.setProperty (SoundFields::durationSeconds, random.nextDouble() * 60.0);
        s.setProperty (SoundFields::sampleRate, 48000);
        s.setProperty (SoundFields::bitDepth, 24);
        s.setProperty (SoundFields::ratingLocal, random.nextInt (6));
        s.setProperty (SoundFields::popularityLocal, juce::String (random.nextInt (100)));
        // Gives -1, 0, 1 or 2.
        s.setProperty (SoundFields::userFlagIndex, random.nextInt (4) - 1);
        list.add (s);
    }
    return list;
}

struct Table
{
    explicit Table (const SearchQuery& query)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // As in any run after the first: the options file exists.
        Options::setValue (OptionKeys::CurrentViewPreset, "0");
        database.getServerProcess().setExecutable (juce::File ("/nonexistent/orvanta-results-bench/mongod"));
        database.getServerProcess().setProductProcessWord ("orvanta-results-bench-" + juce::Uuid().toString());
        auto account = std::make_shared<SettableDatabaseAccount>();
        account->set ("user1", DatabaseAccount::signedInBit);
        database.setAccount (account);

        manager.addSource (new PreparedSource (makeResults()));
        results = std::make_unique<ResultsComponent> (manager, database, loader, host);
        manager.addListener (results.get());
        // The table takes the component less 16 px at the top and 2 px above
        // and below it: 1600 x 900.
        results->getFilterTags().updateFromQuery (query);
        // The tags had to be updated first, because their visibility decides the height: 920 px
        // without them, 956 px with them, which leaves the table 900 px in both cases.
        results->setBounds (0, 0, 1600, 920 + (results->getFilterTags().isVisible() ? 36 : 0));
        // The listener is registered by now, so the table can hear of this search. One
        // getNextBlock is enough, as PreparedSource hands over all 100,000 sounds in one call.
        manager.search (query);
        manager.getNextBlock();
        results->getTable().updateContent();
    }

    // The component is unregistered before it is destroyed, so the manager is not left with a
    // pointer to a deleted listener. The default look and feel is reset because it points at a
    // member that is destroyed right after this body.
    ~Table()
    {
        manager.removeListener (results.get());
        results.reset();
        manager.clearSources();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    MainLookAndFeel lookAndFeel;
    VeskDatabase database;
    VeskSearchManager manager;
    VeskSoundLoader loader;
    NoHost host;
    std::unique_ptr<ResultsComponent> results;
};

// Argument 0: a search without terms; 1: one term, which the cells mark
// wherever it occurs.
void scrolledFrame (benchmark::State& state)
{
    SearchQuery query;
    if (state.range (0) == 1)
        query.groups.push_back (SearchTerm ("door", SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS));
    Table table (query);
    // Without this check a table that failed to load would still give a time, for painting too few
    // rows.
    if (table.manager.getNumResults() != numberOfResults)
    {
        state.SkipWithError ("results not loaded");
        return;
    }
    auto& list = table.results->getTable();
    auto* viewport = list.getViewport();
    // The first frame has row 50001 at the top, so the three selected rows are drawn in the first
    // frames and are gone after the fourth.
    list.selectRangeOfRows (50002, 50004);
    // One image serves all frames, so its allocation is not timed.
    juce::Image image (juce::Image::ARGB, 1600, 900, true);

    int y = 50000 * list.getRowHeight();
    for (auto _ : state)
    {
        y += list.getRowHeight();
        viewport->setViewPosition (viewport->getViewPositionX(), y);
        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
    }
    state.counters["rows"] = table.results->getNumRows();
    state.counters["tableWidth"] = list.getWidth();
    state.counters["tableHeight"] = list.getHeight();
    state.counters["visibleColumns"] = list.getHeader().getNumColumns (true);
}
BENCHMARK (scrolledFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The time in milliseconds gives separate runs their own folder. The variables are set before
    // JUCE starts, so that code which looks up the home folder later finds this one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("orvanta-results-paint-bench-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    for (auto var : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::setenv (var, home.getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // Deleted after the inner block has closed JUCE down, so files written during the shutdown go
    // too.
    home.deleteRecursively();
    return 0;
}
