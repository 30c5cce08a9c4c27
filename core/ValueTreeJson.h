#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Conversions between the service's JSON and value trees.

// A parentless node of the given type from a JSON object: arrays under the
// type's own key become child nodes of that type, other arrays stay array
// properties, nested objects become children named by their key (except in
// "collections" nodes, where they stay properties), the rest are properties.
juce::ValueTree valueTreeFromJson (const juce::var& json, const juce::Identifier& type);

// {"id": ..., <childrenKey>: [children]} with the children converted under
// the key "nodes"; leaves carry the id alone.
juce::var jsonFromValueTree (const juce::ValueTree& node, const juce::Identifier& childrenKey);

// The texts of the array held in a property; empty when it is not an array.
juce::StringArray getStringArrayProperty (const juce::ValueTree& tree, const juce::Identifier& property);
