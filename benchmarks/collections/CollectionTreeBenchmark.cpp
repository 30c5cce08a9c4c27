// The collections panel with a tree of 5,000 collections: opening it (the
// first load and the first frame) and scrolling it one frame at a time,
// each frame painted whole. Two shapes: 500 top-level collections of ten
// each, the sections open (about 500 rows), and 50 top-level collections
// of a hundred each, all open (5,000 rows). A scroll frame is timed in two
// parts: the tree bringing its row components in line with the new view
// position, and painting the whole panel.

#include "../TemporaryHome.h"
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
// A Panel bundles a generated collection tree, the real collections component and an off-screen
// image, so the panel can be loaded, scrolled and painted without a window. The open benchmark
// builds a new Panel for each iteration and times the load with its first paint; the scroll
// benchmark opens one Panel and moves its viewport in every iteration. A Panel must be opened
// before it is scrolled, because the scroll range is read from the laid-out tree. The same node
// source name is used for every collection.
const juce::String local { "localDatabaseSource" };

// The component needs a store to be constructed, but opening and scrolling should change nothing,
// so every edit here does nothing and reports false or an empty result.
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
    void removeSoundsByIdFromCollection (const CollectionInfo&, const juce::StringArray&, bool) override {}
    void addOrUpdateSounds (const CollectionInfo&, const juce::Array<VeskSound>&) override {}
    void addSoundsToCollection (const CollectionInfo&, const juce::Array<VeskSound>&, bool) override {}
    void deleteCloudCollection (juce::ValueTree) override {}
};

// The parent is taken by value yet the caller's tree grows, since copies of a value tree refer to
// the same node. For the same reason the returned object can still be changed after it was added,
// as makeTree does with the shared flag.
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

// Three sections; in My Collections `tops` top-level collections with
// children, a few more elsewhere: 5,000 collections.
CollectionInfo makeTree (int tops)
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
    // Less one because the top-level collection counts too: 500 tops get 9 children each (500 * 10
    // = 5,000) and 50 tops get 99 (50 * 100 = 5,000).
    const auto perTop = 5000 / tops - 1;
    for (int top = 0; top < tops; ++top)
    {
        auto t = makeCollection (myc, "top-" + juce::String (top), "Collection " + juce::String (top));
        ++n;
        for (int i = 0; i < perTop; ++i, ++n)
        {
            auto c = makeCollection (t, "c-" + juce::String (top) + "-" + juce::String (i), "Sound set " + juce::String (i));
            // Marks children 0, 7, 14 and so on: 2 of 9 in the small groups, 15 of 99 in the large
            // ones.
            if (i % 7 == 0)
                c.setShared (true);
        }
    }
    // Takes up what the division leaves over, in turn under the first and third section. 300 tops
    // would make 300 * 16 = 4,800 and leave 200 for here; 500 and 50 divide evenly and leave none.
    for (int i = 0; n < 5000; ++i, ++n)
        makeCollection (i % 2 == 0 ? syc : stc, "extra-" + juce::String (i), "Extra " + juce::String (i));
    myc.tree.setProperty ("expanded", true, nullptr);
    return root;
}

// Member order matters: the look-and-feel and the store are declared before the component, so they
// are built first and destroyed after it. The callbacks capture this, so a Panel has to stay at
// one address; its users hold it in a local or behind a unique_ptr.
struct Panel
{
    Panel (int tops, bool openTops)
        : root (makeTree (tops))
        , expandTops (openTops)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        // Both callbacks must be in place before open() reloads the component. The size equals
        // that of the image, so a paint fills the whole frame.
        panel.getUserId = [] { return juce::String ("bench-user"); };
        panel.getCollectionsTree = [this] { return root; };
        panel.setSize (420, 1000);
    }
    // The default is reset while the look-and-feel still exists, so JUCE is not left pointing at a
    // destroyed object.
    ~Panel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Loads the tree, opens the top-level collections if asked, then lets the message loop run
    // once. All of it falls inside the measured time of the open benchmark.
    void open()
    {
        panel.reload (true);
        // Items are found by the ids makeTree gave them, top-0 upwards, and the section's child
        // count is the limit. The flag is tested first, so the closed shape does no lookups.
        for (int i = 0; expandTops && i < root.tree.getChildWithProperty ("id", CollectionIds::myc).getNumChildren(); ++i)
            if (auto* item = panel.getTree().getRootCollectionItem()->findItemById ("top-" + juce::String (i)))
                item->setExpanded (true);
        settle();
    }

    // Gives updates posted during the load a chance to run before the first paint.
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

    void paintFrame()
    {
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, false);
    }

    CollectionsLookAndFeel lf;
    CollectionInfo root;
    bool expandTops;
    NoStore store;
    CollectionsComponent panel { store };
    juce::Image frame { juce::Image::ARGB, 420, 1000, true };
};

void open (benchmark::State& state, int tops, bool openTops)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new panel each time, built with the clock stopped, so that every iteration measures a
        // first load and not a reload.
        auto p = std::make_unique<Panel> (tops, openTops);
        state.ResumeTiming();
        p->open();
        p->paintFrame();
        benchmark::DoNotOptimize (p->frame.getPixelAt (100, 100));
        state.PauseTiming();
        // Read before the panel is destroyed, which also happens with the clock stopped. Each
        // iteration overwrites the value.
        state.counters["rows"] = p->panel.getTree().getNumRowsInTree();
        p.reset();
        state.ResumeTiming();
    }
}

// One frame of scrolling: the view moves by 2.5 rows, the tree brings its
// row components in line, and the whole panel is painted. The counters give
// the slowest frame and the mean and slowest of each part, in ms.
void scroll (benchmark::State& state, int tops, bool openTops)
{
    Panel p (tops, openTops);
    p.open();
    auto* viewport = p.panel.getTree().getViewport();
    // The furthest the view can move down: content height less the visible height.
    const auto maxY = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    int y = 0;
    double worstFrame = 0.0, worstUpdate = 0.0, worstPaint = 0.0, totalUpdate = 0.0, totalPaint = 0.0;
    juce::int64 frames = 0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Wraps near the bottom: with a range of 4,000, y = 3,914 goes to 4,017 and so to 17, a
        // jump that counts as a frame like the others. The lower bound of 1 avoids a modulo by
        // zero when the tree fits in the view; y then stays 0.
        y = (y + 103) % juce::jmax (1, maxY);
        viewport->setViewPosition (0, y);
        const auto updated = juce::Time::getMillisecondCounterHiRes();
        p.paintFrame();
        benchmark::DoNotOptimize (p.frame.getPixelAt (100, 100));
        const auto end = juce::Time::getMillisecondCounterHiRes();
        // The three maxima are kept apart and may come from different frames. Frames of 6 + 1 and
        // 1 + 8 ms give a worst frame of 9, a worst update of 6 and a worst paint of 8.
        worstFrame = juce::jmax (worstFrame, end - start);
        worstUpdate = juce::jmax (worstUpdate, updated - start);
        worstPaint = juce::jmax (worstPaint, end - updated);
        totalUpdate += updated - start;
        totalPaint += end - updated;
        ++frames;
    }
    state.counters["worst_frame_ms"] = worstFrame;
    state.counters["update_mean_ms"] = totalUpdate / (double) juce::jmax ((juce::int64) 1, frames);
    state.counters["update_worst_ms"] = worstUpdate;
    state.counters["paint_mean_ms"] = totalPaint / (double) juce::jmax ((juce::int64) 1, frames);
    state.counters["paint_worst_ms"] = worstPaint;
    state.counters["rows"] = p.panel.getTree().getNumRowsInTree();
}

void OpenTreeOf5000CollectionsSectionsOpen (benchmark::State& state) { open (state, 500, false); }
void ScrollTreeOf5000CollectionsSectionsOpen (benchmark::State& state) { scroll (state, 500, false); }
void OpenTreeOf5000CollectionsAllOpen (benchmark::State& state) { open (state, 50, true); }
void ScrollTreeOf5000CollectionsAllOpen (benchmark::State& state) { scroll (state, 50, true); }

BENCHMARK (OpenTreeOf5000CollectionsSectionsOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (ScrollTreeOf5000CollectionsSectionsOpen)->Unit (benchmark::kMillisecond)->Iterations (2000);
BENCHMARK (OpenTreeOf5000CollectionsAllOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (ScrollTreeOf5000CollectionsAllOpen)->Unit (benchmark::kMillisecond)->Iterations (500);
} // namespace

int main (int argc, char** argv)
{
    // Comes before JUCE so that it is in force when JUCE starts and is removed after JUCE has shut
    // down.
    const benchmarks::TemporaryHome home;
    if (! home.isValid())
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
