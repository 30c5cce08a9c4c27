#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

// Builds the iXML document embedded in a sound's audio file, or brings an
// existing one up to date, from the sound's fields. Everything of an existing
// document that this class does not write itself is kept as it was.
//
// Usage: construct with the sound and its current iXML text (this runs
// parse() without a channel selection), optionally call updateTrackList()
// or updateChannelNames(), then read resultXml.
class iXMLCreator
{
public:
    iXMLCreator (const VeskSound& soundToUse, const juce::String& existingXml);
    ~iXMLCreator();

    // Builds the document from the given text and stores the printed result
    // in resultXml. Element i of the selection tells whether channel i of the
    // source file is kept; an empty selection leaves the track list alone.
    // A non-empty text that does not parse is left untouched.
    void parse (const juce::String& xmlText, juce::Array<bool> channelSelection);

    // parse() of sourceXml with the selection; the result becomes sourceXml.
    void updateTrackList (const juce::Array<bool>& channelSelection);

    // Renames the tracks of sourceXml from comma-separated names; both texts
    // then hold the renamed document.
    void updateChannelNames (const juce::String& names);

    // The track names of sourceXml joined by ",".
    juce::String getChannelNamesString() const;

    VeskSound sound;
    juce::String sourceXml;
    juce::String resultXml;

private:
    JUCE_DECLARE_NON_COPYABLE (iXMLCreator)
};
