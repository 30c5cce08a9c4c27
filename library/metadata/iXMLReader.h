#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Turns the text of an "iXML" chunk into sound fields: a tree of type
// "iXML Tree" whose property names are sound field identifiers. A text that
// does not parse, or has no "BWFXML" root (in any case), gives an empty tree.
class iXMLReader
{
public:
    explicit iXMLReader (const juce::String& xmlText);

    juce::String xml;
    juce::ValueTree tree;
};

// The tree iXMLReader gives for the text, read by the full XML parser
// alone (iXMLReader reads simple documents without it; both readings give
// the same tree for every text).
juce::ValueTree readIXmlWithParser (const juce::String& xmlText);

// A new empty tree of the iXML reader's type.
juce::ValueTree createIXmlTree();

// A text that tinyxml2 gives (an element's text, an attribute value) as a
// juce::String. tinyxml2 hands on what entities decode to unchecked, and
// JUCE reads past the end of UTF-8 that is not valid: such a text is taken
// as Windows-1252, as JUCE's reading of a file's text does.
juce::String stringFromXmlText (const char* text);
