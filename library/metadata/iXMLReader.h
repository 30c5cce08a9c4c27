#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Turns the text of an "iXML" chunk into sound fields: a tree of type
// "iXML Tree" whose property names are sound field identifiers. A text that
// does not parse, or has no "BWFXML" root, gives an empty tree.
class iXMLReader
{
public:
    explicit iXMLReader (const juce::String& xmlText);

    juce::String xml;
    juce::ValueTree tree;
};

// A new empty tree of the iXML reader's type.
juce::ValueTree createIXmlTree();
