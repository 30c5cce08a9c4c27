// The collections panel with a tree of 5,000 collections: opening it (the
// first load, every top-level collection expanded, the first frame) and
// scrolling it one frame at a time, each frame painted whole.

#include "collections/ui/CollectionTreeStore.h"
#include "collections/ui/CollectionsComponent.h"
#include "core/SoundFields.h"
#include "ui/look/CollectionsLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
const juce::String local { "localDatabaseSource" };

struct NoStore : CollectionTreeStore
{
    CollectionInfo createNewUserCollection (const juce::String&, const CollectionInfo&, const juce::String&) override
    {
        return CollectionInfo (juce::ValueTree());
    }
    bool moveUserCollection (CollectionInfo&, const CollectionInfo&, int) override { return false; }
    juce::String copyUserCollection (const CollectionInfo&, const CollectionInfo&, CollectionInfo&, int, const juce::String&, bool) override { return {}; }
    bool renameUserCollection (const CollectionInfo&, const juce::String&) override { return false; }
    void deleteUserCollection (const CollectionInfo&) override {}
    void saveUserCollection (const CollectionInfo&) override {}
    void removeSoundsByIdFromCollectionAsync (const CollectionInfo&, const juce::StringArray&) override {}
    void addOrUpdateSounds (const CollectionInfo&, const juce::Array<VeskSound>&) override {}
    void addSoundsToCollection (const CollectionInfo&, const juce::Array<VeskSound>&, bool) override {}
    void deleteCloudCollection (juce::ValueTree) override {}
};

CollectionInfo makeCollection (CollectionInfo parent, const juce::String& id, const juce::String& name, bool heading = false)
{
    CollectionInfo c;
    c.setUserLibId (id);
    c.setName (name);
    c.setSource (local);
    c.setUserId ("bench-user");
    c.setAccess (4);
    c.setIsHeading (heading);
    parent.addChild (c);
    return c;
}

// Three sections; 50 top-level collections in My Collections with 99
// children each, a few more elsewhere: 5,000 collections.
CollectionInfo makeTree()
{
    CollectionInfo root;
    root.setUserLibId (CollectionIds::mongoRootCollection);
    root.setName ("root");
    root.setUserId ("bench-user");
    root.setAccess (4);
    root.setSource (local);

    auto syc = makeCollection (root, CollectionIds::syc, "System Collections", true);
    auto myc = makeCollection (root, CollectionIds::myc, "My Collections", true);
    auto stc = makeCollection (root, CollectionIds::stc, "Store", true);
    int n = 0;
    for (int top = 0; top < 50; ++top)
    {
        auto t = makeCollection (myc, "top-" + juce::String (top), "Collection " + juce::String (top));
        ++n;
        for (int i = 0; i < 99; ++i, ++n)
        {
            auto c = makeCollection (t, "c-" + juce::String (top) + "-" + juce::String (i), "Sound set " + juce::String (i));
            if (i % 7 == 0)
                c.setShared (true);
        }
    }
    for (int i = 0; n < 5000; ++i, ++n)
        makeCollection (i % 2 == 0 ? syc : stc, "extra-" + juce::String (i), "Extra " + juce::String (i));
    myc.tree.setProperty ("expanded", true, nullptr);
    return root;
}

struct Panel
{
    Panel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        panel.getUserId = [] { return juce::String ("bench-user"); };
        panel.getCollectionsTree = [this] { return root; };
        panel.setSize (420, 1000);
    }
    ~Panel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void open()
    {
        panel.reload (true);
        for (int i = 0; i < root.tree.getChildWithProperty ("id", CollectionIds::myc).getNumChildren(); ++i)
            if (auto* item = panel.getTree().getRootCollectionItem()->findItemById ("top-" + juce::String (i)))
                item->setExpanded (true);
        settle();
    }

    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

    void paintFrame()
    {
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, false);
    }

    CollectionsLookAndFeel lf;
    CollectionInfo root = makeTree();
    NoStore store;
    CollectionsComponent panel { store };
    juce::Image frame { juce::Image::ARGB, 420, 1000, true };
};

void OpenTreeOf5000Collections (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<Panel>();
        state.ResumeTiming();
        p->open();
        p->paintFrame();
        benchmark::DoNotOptimize (p->frame.getPixelAt (100, 100));
        state.PauseTiming();
        state.counters["rows"] = p->panel.getTree().getNumRowsInTree();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (OpenTreeOf5000Collections)->Unit (benchmark::kMillisecond)->Iterations (5);

// One frame of scrolling: the view moves by 2.5 rows, the tree brings its
// row components in line, and the whole panel is painted.
void ScrollFrameOf5000Collections (benchmark::State& state)
{
    Panel p;
    p.open();
    auto* viewport = p.panel.getTree().getViewport();
    const auto maxY = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    int y = 0;
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        y = (y + 103) % juce::jmax (1, maxY);
        viewport->setViewPosition (0, y);
        p.paintFrame();
        benchmark::DoNotOptimize (p.frame.getPixelAt (100, 100));
        worst = juce::jmax (worst, juce::Time::getMillisecondCounterHiRes() - start);
    }
    state.counters["worst_ms"] = worst;
    state.counters["rows"] = p.panel.getTree().getNumRowsInTree();
}
BENCHMARK (ScrollFrameOf5000Collections)->Unit (benchmark::kMillisecond)->Iterations (2000);
} // namespace

int main (int argc, char** argv)
{
    char home[] = "/tmp/orvanta-bench-XXXXXX";
    if (::mkdtemp (home) == nullptr)
        return 1;
    ::setenv ("HOME", home, 1);
    ::setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (std::string (home) + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (std::string (home) + "/.cache").c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File (home).deleteRecursively();
    return 0;
}
