/*
 * Holds the one definition of each shared key; the header's extern declarations give these const
 * objects external linkage, so isSharedKey() compares the same text address in every source file.
 */
#include "library/formats/MetadataKeys.h"

namespace formats::metadataKeys
{
const juce::String description ("bwav description");
const juce::String originator ("bwav originator");
const juce::String originatorRef ("bwav originator ref");
const juce::String originationDate ("bwav origination date");
const juce::String originationTime ("bwav origination time");
const juce::String timeReference ("bwav time reference");
const juce::String codingHistory ("bwav coding history");
const juce::String ixml ("iXML");
const juce::String metaDataSource ("MetaDataSource");
} // namespace formats::metadataKeys
