/*
 * Maps each of three keyboard stops to its neighbour in a fixed ring and hands other components to
 * JUCE's traverser. The stops are fetched from the KeyboardFocusStops object on each call, so a
 * replaced component is picked up without telling the traverser. That object is not owned and must
 * outlive its use here.
 */
#include "ui/look/OVKeyboardFocusTraverser.h"

OVKeyboardFocusTraverser::OVKeyboardFocusTraverser (KeyboardFocusStops* stopsToUse)
    : stops (stopsToUse)
{
}

OVKeyboardFocusTraverser::~OVKeyboardFocusTraverser() = default;

juce::Component* OVKeyboardFocusTraverser::getNextComponent (juce::Component* current)
{
    // A null current must not get this far, or it would match a stop that is itself null.
    if (stops != nullptr && current != nullptr)
    {
        auto* search = stops->getSearchFieldEditor();
        auto* results = stops->getResultsTable();
        auto* tree = stops->getCollectionTree();

        if (current == search)
            return results;
        if (current == results)
            return tree;
        if (current == tree)
            return search;
    }
    return juce::KeyboardFocusTraverser::getNextComponent (current);
}

// The pairs must stay the exact reverse of those in getNextComponent(), or Shift+Tab would not
// undo Tab.
juce::Component* OVKeyboardFocusTraverser::getPreviousComponent (juce::Component* current)
{
    if (stops != nullptr && current != nullptr)
    {
        auto* search = stops->getSearchFieldEditor();
        auto* results = stops->getResultsTable();
        auto* tree = stops->getCollectionTree();

        if (current == search)
            return tree;
        if (current == tree)
            return results;
        if (current == results)
            return search;
    }
    return juce::KeyboardFocusTraverser::getPreviousComponent (current);
}

// Ignores the parent it is given and lists the non-null stops in Tab order; without a stops object
// the list is empty.
std::vector<juce::Component*> OVKeyboardFocusTraverser::getAllComponents (juce::Component*)
{
    std::vector<juce::Component*> all;
    if (stops != nullptr)
        for (auto* c : { stops->getSearchFieldEditor(), stops->getResultsTable(), stops->getCollectionTree() })
            if (c != nullptr)
                all.push_back (c);
    return all;
}
