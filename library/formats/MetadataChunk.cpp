/*
 * Turns a chunk's packed id back into text.
 */
#include "library/formats/MetadataChunk.h"

namespace formats
{
juce::String MetadataChunk::getCodeString() const
{
    // Lowest byte comes first: 0x20334449 gives "ID3 ".
    char text[5] = { (char) (id & 0xff), (char) ((id >> 8) & 0xff), (char) ((id >> 16) & 0xff), (char) ((id >> 24) & 0xff), 0 };
    return juce::String::fromUTF8 (text, 4);
}
} // namespace formats
