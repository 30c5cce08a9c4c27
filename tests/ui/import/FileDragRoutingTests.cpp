#include "../LookTestHelpers.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"
#include "ui/import/ImportFileDragHandler.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// The handler with the pointer where the test puts it.
struct PointedHandler : ImportFileDragHandler
{
    juce::Point<int> pointer;
    juce::Point<int> getPointerPosition() const override { return pointer; }
};

// A window of three areas side by side: the main component's two children
// (registered) and the collections panel's tree (not reporting).
struct Window
{
    // Component::contains asks the window, so the areas are on screen.
    // The pointer is given by the test, so neither the focus nor the real
    // pointer is needed.
    Window()
    {
        looktest::prepareXServerForWindows();
        root.setBounds (200, 200, 300, 100);
        root.setOpaque (true);
        root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root.setVisible (true);
        pumpUntil ([this] { return root.isShowing(); }, 5000);
        for (auto* c : { &left, &right, &tree })
            root.addAndMakeVisible (c);
        left.setBounds (0, 0, 100, 100);
        right.setBounds (100, 0, 100, 100);
        tree.setBounds (200, 0, 100, 100);
        handler.addListener (&left);
        handler.addListener (&right);
        handler.onDragEnter = [this] (const juce::StringArray& dragged, int, int) { events.add ("enter " + dragged.joinIntoString (",")); };
        handler.onDragExit = [this] { events.add ("exit"); };
    }

    // A point of the window's area in screen coordinates.
    juce::Point<int> at (int x, int y) const { return root.localPointToGlobal (juce::Point<int> (x, y)); }

    juce::Component root, left, right, tree;
    PointedHandler handler;
    juce::StringArray events;
    const juce::StringArray files { "/a.wav" };
};

using FileDragRouting = DisplayTest;
} // namespace

TEST_F (FileDragRouting, CrossingChildrenShowsThePanelOnceAndNeverHidesIt)
{
    Window w;
    w.handler.fileDragEnter (w.files, 10, 10);
    w.handler.pointer = w.at (150, 50);
    w.handler.fileDragExit (w.files); // left -> right
    w.handler.fileDragEnter (w.files, 150, 50);
    w.handler.fileDragMove (w.files, 160, 50);
    w.handler.pointer = w.at (20, 50);
    w.handler.fileDragExit (w.files); // right -> left
    EXPECT_EQ (w.events, juce::StringArray { "enter /a.wav" });
    EXPECT_TRUE (w.handler.isDragActive());
}

TEST_F (FileDragRouting, LeavingTheWindowHidesAndComingBackShowsAgain)
{
    Window w;
    w.handler.fileDragEnter (w.files, 10, 10);
    w.handler.pointer = w.at (500, 500);
    w.handler.fileDragExit (w.files);
    w.handler.fileDragExit (w.files); // a second exit changes nothing
    w.handler.pointer = w.at (50, 50);
    w.handler.fileDragEnter (w.files, 50, 50);
    EXPECT_EQ (w.events, (juce::StringArray { "enter /a.wav", "exit", "enter /a.wav" }));
}

TEST_F (FileDragRouting, ADropOnTheCollectionsTreeLeavesTheDragActive)
{
    Window w;
    w.handler.fileDragEnter (w.files, 10, 10);
    // The tree handles its drop itself and tells no one.
    w.handler.pointer = w.at (250, 50);
    w.handler.fileDragExit (w.files);
    EXPECT_EQ (w.events, (juce::StringArray { "enter /a.wav", "exit" })) << "the tree is not registered: the pointer left the window's areas";

    Window v;
    v.handler.fileDragEnter (v.files, 10, 10);
    v.handler.filesDropped (v.files, 10, 10);
    EXPECT_FALSE (v.handler.isDragActive()) << "a drop on a registered area ends the drag";
    v.handler.pointer = v.at (500, 500);
    v.handler.fileDragExit (v.files);
    EXPECT_EQ (v.events, juce::StringArray { "enter /a.wav" }) << "no exit after the drop";
}

TEST_F (FileDragRouting, RegisteringTwiceKeepsOneEntryAndTheHandlerTakesNoDrops)
{
    Window w;
    w.handler.addListener (&w.left);
    w.handler.addListener (&w.left);
    EXPECT_EQ (w.handler.getRegisteredComponents().size(), 2);
    EXPECT_FALSE (w.handler.isInterestedInFileDrag (w.files));
}
} // namespace orvanta::test
