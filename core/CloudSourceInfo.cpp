/*
 * Keeps one source's id, URL and supported operations as properties of a "sources" node, which the
 * constructor fills with empty values so that they exist from the start.
 */
#include "core/CloudSourceInfo.h"

#include "core/CollectionInfoFields.h"

namespace F = CollectionInfoFields;

CloudSourceInfo::CloudSourceInfo()
    : tree (F::sources)
{
    tree.setProperty (F::id, juce::String(), undoManager);
    tree.setProperty (F::url, juce::String(), undoManager);
    tree.setProperty (F::supportedOps, juce::Array<juce::var>(), undoManager);
}

juce::String CloudSourceInfo::getId() const { return tree.getProperty (F::id).toString(); }
void CloudSourceInfo::setId (const juce::String& newId) { tree.setProperty (F::id, newId, undoManager); }
juce::String CloudSourceInfo::getUrl() const { return tree.getProperty (F::url).toString(); }
