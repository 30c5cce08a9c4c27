// The file-info panel's figure: selecting 1,000 result rows (copying the
// records out of the result list, showing them and drawing the panel), with
// the values of every field the same for all sounds, and with every sound
// different.

#include "../TemporaryHome.h"
#include "core/SoundFields.h"
#include "database/store/VeskDatabase.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/metadata/MetaDataComponent.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
class BenchOwner : public MetaDataComponent::Owner
{
public:
    QfnApiClient* getApiClient() override { return nullptr; }
    juce::Array<CollectionInfo> getAllCollections() override { return {}; }
    bool isShowingAllFields() override { return false; }
    void addImageToSelectedFiles (const juce::String&) override {}
};

// A result list of local sounds with the fields a scanned file has.
juce::Array<VeskSound> resultList (int count, bool allDifferent)
{
    juce::Array<VeskSound> results;
    for (int i = 0; i < count; ++i)
    {
        const auto n = juce::String (allDifferent ? i : 0);
        VeskSound s;
        auto& t = s.tree;
        t.setProperty (SoundFields::veskUUID, juce::Uuid().toString(), nullptr);
        t.setProperty (SoundFields::userId, "user1", nullptr);
        t.setProperty (SoundFields::filePath, "/library/doors/Door_Slam_" + juce::String (i) + ".wav", nullptr);
        t.setProperty (SoundFields::filename, "Door_Slam_" + juce::String (i) + ".wav", nullptr);
        t.setProperty (SoundFields::description, "Heavy wooden door slams shut in a large stone hall, long tail " + n, nullptr);
        t.setProperty (SoundFields::category, "DOORS " + n, nullptr);
        t.setProperty (SoundFields::subcategory, "WOOD " + n, nullptr);
        t.setProperty (SoundFields::library, "Castle Foley " + n, nullptr);
        t.setProperty (SoundFields::publisher, "Field Works " + n, nullptr);
        t.setProperty (SoundFields::keywords, "door, slam, wood, hall, reverb " + n, nullptr);
        t.setProperty (SoundFields::durationSeconds, 3.25 + (allDifferent ? i : 0), nullptr);
        t.setProperty (SoundFields::sampleRate, 96000, nullptr);
        t.setProperty (SoundFields::bitDepth, 24, nullptr);
        t.setProperty (SoundFields::channelNumber, "2", nullptr);
        t.setProperty (SoundFields::channelOrder, "L,R", nullptr);
        t.setProperty (SoundFields::timeAdded, (juce::int64) 1700000000000 + (allDifferent ? i : 0), nullptr);
        t.setProperty (SoundFields::timeModified, (juce::int64) 1700000500000, nullptr);
        results.add (s);
    }
    return results;
}

void selectRows (benchmark::State& state, bool allDifferent)
{
    VeskDatabase database;
    BenchOwner owner;
    LookAndFeelCache lookAndFeels;
    MetaDataComponent panel (database, owner, lookAndFeels);
    panel.setSize (320, 900);

    const auto results = resultList ((int) state.range (0), allDifferent);
    for (auto _ : state)
    {
        std::vector<VeskSound> selection;
        selection.reserve ((size_t) results.size());
        for (const auto& row : results)
            selection.push_back (row);
        panel.setSounds (std::move (selection));
        // What the user then sees: the panel drawn once.
        auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
        benchmark::DoNotOptimize (picture);
    }
}

void SelectRowsWithEqualValues (benchmark::State& state) { selectRows (state, false); }
void SelectRowsWithDifferentValues (benchmark::State& state) { selectRows (state, true); }

BENCHMARK (SelectRowsWithEqualValues)->Arg (1)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (SelectRowsWithDifferentValues)->Arg (1000)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The options live under the home folder: a temporary one keeps the user's own untouched.
    const benchmarks::TemporaryHome home;
    if (! home.isValid())
        return 1;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
