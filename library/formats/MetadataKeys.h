#pragma once

#include <juce_core/juce_core.h>

namespace formats::metadataKeys
{
// The metadata keys the WAV reader sets, as the strings it sets them with:
// a key of its metadataValues is a copy of one of these, its text at the
// same address, so that a mapping can know it by that address before it
// compares any bytes.
extern const juce::String description; // "bwav description"
extern const juce::String originator; // "bwav originator"
extern const juce::String originatorRef; // "bwav originator ref"
extern const juce::String originationDate; // "bwav origination date"
extern const juce::String originationTime; // "bwav origination time"
extern const juce::String timeReference; // "bwav time reference"
extern const juce::String codingHistory; // "bwav coding history"
extern const juce::String ixml; // "iXML"
extern const juce::String metaDataSource; // "MetaDataSource"

// Whether the string shares its text with `key`, which makes it that key.
inline bool isSharedKey (const juce::String& text, const juce::String& key) noexcept
{
    return text.getCharPointer().getAddress() == key.getCharPointer().getAddress();
}
} // namespace formats::metadataKeys
