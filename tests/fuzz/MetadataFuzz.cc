// libFuzzer target for the metadata mapping of sound files: the iXML reader
// (the input as a chunk's text; its quick reading and the full XML parser's
// must give the same tree), the broadcast-wave mapping (the input as the
// reader's key/value pairs: lines "key=value") and the ID3 tag reading (the
// input as an "ID3 " chunk body: its frames, and its picture extracted to a
// file). Built by scripts/fuzz (the ".cc" name keeps it out of the test
// executables).

#include "library/formats/ChunkCollection.h"
#include "library/formats/ChunkText.h"
#include "library/metadata/BEXTReader.h"
#include "library/metadata/Id3Metadata.h"
#include "library/metadata/iXMLReader.h"

#include <cstdlib>

namespace
{
// Text as the chunk readers make it of a chunk's bytes.
juce::String textOf (const uint8_t* data, size_t size) { return formats::stringFromChunkData (reinterpret_cast<const char*> (data), size); }

void readIXml (const juce::String& text)
{
    iXMLReader reader (text);
    if (! reader.tree.isEquivalentTo (readIXmlWithParser (text)))
        std::abort();
}

void readBext (const juce::String& text)
{
    juce::StringPairArray values;
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    BEXTReader reader (values);
    (void) reader;
}

void readId3 (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock tag (data, size);
    formats::ChunkCollection frames;
    formats::readId3FramesFromData (tag, frames);

    size_t total = 0;
    for (auto& frame : frames.chunks)
        total += frame->data.getSize();
    if (total > size)
        std::abort();

    static const auto picture = juce::File::createTempFile ("fuzz-picture");
    formats::extractId3Picture (tag, picture.getFullPathName());
    if (picture.getSize() > (juce::int64) size)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = textOf (data, size);
    readIXml (text);
    readBext (text);
    readId3 (data, size);
    return 0;
}
