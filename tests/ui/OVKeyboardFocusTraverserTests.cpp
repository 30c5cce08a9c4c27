/*
 * Checks a focus traverser that sends Tab round three stops, the search editor, the results and
 * the collection tree, and leaves other components to JUCE's standard order. A fake main component
 * both names the stops and creates the traverser, so focus requests from its children end up
 * there. The first tests question a traverser directly, while the last one presses keys in a
 * window and watches which component has the focus.
 */
#include "support/DisplayTest.h"
#include "TestMainWindow.h"

#include "ui/look/OVKeyboardFocusTraverser.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for the main window: a search field holding its editor, the
// results table, the collection tree and a transport bar with two buttons.
struct FakeMainComponent : juce::Component, KeyboardFocusStops
{
    FakeMainComponent()
    {
        // JUCE's plain traverser works within the nearest keyboard focus container, so this keeps
        // the standard order to the components in here.
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        for (auto* c : { &searchField, &results, &tree, &transport })
            addAndMakeVisible (c);
        searchField.addAndMakeVisible (editor);
        transport.addAndMakeVisible (play);
        transport.addAndMakeVisible (stop);
        // The standard order passes over components that do not want the focus, so searchField and
        // transport, which are only holders, are never stops.
        for (auto* c : { &editor, &results, &tree, &play, &stop })
            c->setWantsKeyboardFocus (true);
        searchField.setBounds (0, 0, 100, 20);
        editor.setBounds (0, 0, 100, 20);
        results.setBounds (0, 20, 100, 100);
        tree.setBounds (0, 120, 100, 100);
        // Positions matter for the standard order, which sorts siblings from top to bottom and
        // then left to right: play at x 0 comes before stop at x 50.
        transport.setBounds (0, 220, 100, 20);
        play.setBounds (0, 0, 50, 20);
        stop.setBounds (50, 0, 50, 20);
    }

    // The stops are members, destroyed before the component itself: the
    // focus leaves first, or handing it on would ask this traverser for
    // stops that are already gone.
    ~FakeMainComponent() override { giveAwayKeyboardFocus(); }

    juce::Component* getSearchFieldEditor() override { return &editor; }
    juce::Component* getResultsTable() override { return &results; }
    juce::Component* getCollectionTree() override { return &tree; }

    // JUCE asks for a new traverser when the focus is to move and owns the result. A child without
    // its own override passes the request to its parent, so this also serves the nested editor and
    // buttons. The traverser gets this object as its source of stops.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override { return std::make_unique<OVKeyboardFocusTraverser> (this); }

    juce::Component searchField, editor, results, tree, transport, play, stop;
};
} // namespace

TEST (OVKeyboardFocusTraverser, TabCyclesTheThreeStopsAndShiftTabReverses)
{
    FakeMainComponent main;
    OVKeyboardFocusTraverser traverser (&main);

    EXPECT_EQ (traverser.getNextComponent (&main.editor), &main.results);
    EXPECT_EQ (traverser.getNextComponent (&main.results), &main.tree);
    EXPECT_EQ (traverser.getNextComponent (&main.tree), &main.editor);

    EXPECT_EQ (traverser.getPreviousComponent (&main.editor), &main.tree);
    EXPECT_EQ (traverser.getPreviousComponent (&main.tree), &main.results);
    EXPECT_EQ (traverser.getPreviousComponent (&main.results), &main.editor);
}

TEST (OVKeyboardFocusTraverser, OtherComponentsKeepTheStandardOrder)
{
    FakeMainComponent main;
    OVKeyboardFocusTraverser traverser (&main);
    juce::KeyboardFocusTraverser standard;

    // Neither button is one of the three stops, so the answers must equal those of JUCE's own
    // traverser.
    EXPECT_EQ (traverser.getNextComponent (&main.play), standard.getNextComponent (&main.play));
    EXPECT_EQ (traverser.getPreviousComponent (&main.stop), standard.getPreviousComponent (&main.stop));
    // Fixes the actual answer as well, since the comparisons above would also hold if both sides
    // returned null.
    EXPECT_EQ (traverser.getNextComponent (&main.play), &main.stop);
}

TEST (OVKeyboardFocusTraverser, AllComponentsAreTheThreeStopsInCycleOrder)
{
    FakeMainComponent main;
    OVKeyboardFocusTraverser traverser (&main);
    const std::vector<juce::Component*> expected { &main.editor, &main.results, &main.tree };
    EXPECT_EQ (traverser.getAllComponents (&main), expected);
    // The argument does not narrow the list: transport holds none of the stops and still gets the
    // three of them.
    EXPECT_EQ (traverser.getAllComponents (&main.transport), expected);
    EXPECT_EQ (traverser.getDefaultComponent (&main), &main.editor);
}

TEST (OVKeyboardFocusTraverser, TheStopsAreReadOnEveryRequest)
{
    // Stops that can be changed after the traverser has been built; they start as null.
    struct Stops : KeyboardFocusStops
    {
        juce::Component* getSearchFieldEditor() override { return search; }
        juce::Component* getResultsTable() override { return results; }
        juce::Component* getCollectionTree() override { return tree; }
        juce::Component *search = nullptr, *results = nullptr, *tree = nullptr;
    } stops;

    FakeMainComponent main;
    OVKeyboardFocusTraverser traverser (&stops);
    // Null stops are left out of the list, so with none set it is empty rather than three null
    // entries.
    EXPECT_TRUE (traverser.getAllComponents (&main).empty());

    stops.search = &main.editor;
    stops.results = &main.results;
    stops.tree = &main.tree;
    // The same traverser now finds the new pointers, which it could not do with stops stored at
    // construction.
    EXPECT_EQ (traverser.getNextComponent (&main.editor), &main.results);
    EXPECT_EQ (traverser.getAllComponents (&main).size(), 3u);
}

namespace
{
// Gives the window test a suite of its own: GoogleTest does not let TEST and TEST_F share a suite
// name.
struct OVKeyboardFocusTraverserInAWindow : orvanta::test::DisplayTest
{
};
} // namespace

TEST_F (OVKeyboardFocusTraverserInAWindow, TabKeysMoveTheFocusInAWindow)
{
    looktest::TestMainWindow window;
    // Declared after the window and so destroyed before it: the destructor gives the focus away
    // while the window still exists.
    FakeMainComponent main;
    window.addAndMakeVisible (main);
    main.setBounds (0, 0, 400, 300);

    main.editor.grabKeyboardFocus();
    ASSERT_TRUE (main.editor.hasKeyboardFocus (false));

    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // The steps form a chain, each starting where the one before left the focus. Three Tabs go
    // once round and back to the editor, from where three Shift+Tabs go round the other way.
    const std::pair<const juce::KeyPress*, juce::Component*> steps[] = {
        { &tab, &main.results },   { &tab, &main.tree },         { &tab, &main.editor },
        { &shiftTab, &main.tree }, { &shiftTab, &main.results }, { &shiftTab, &main.editor },
    };
    for (const auto& [key, expected] : steps)
    {
        EXPECT_TRUE (window.pressKey (*key));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected);
    }
}
