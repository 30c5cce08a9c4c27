// libFuzzer target for the parsers of outside input in files: the chunk
// walker and the WAV and AIFF readers (any input is walked, opened as WAV and
// as AIFF, re-scanned with capture, read to the end, and its metadata
// mapped), the MP3 reader (opened, read in order and at positions taken from
// the input) and the options reader (the same input as the text of an
// "options.xml", parsed and read as the option tree). Built by
// scripts/fuzz (the ".cc" name keeps it out of the test executables).

#include "core/Options.h"
#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/ChunkWalker.h"
#include "library/formats/Mp3AudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/metadata/BEXTReader.h"
#include "library/metadata/iXMLReader.h"

#include <cstdlib>

namespace
{
size_t capturedBytes (const formats::ChunkCollection& chunks)
{
    size_t total = 0;

    for (auto& c : chunks.chunks)
        total += c->data.getSize();

    return total;
}

template <typename Reader>
void exercise (const uint8_t* data, size_t size)
{
    Reader reader (new juce::MemoryInputStream (data, size, false));

    if (! reader.isValid())
        return;

    reader.rescanChunks (false);

    // Capture holds at most the file's own bytes.
    if (capturedBytes (reader.metadataChunks) > size)
        std::abort();

    reader.rescanChunks (true);

    if (reader.lengthInSamples < 0 || reader.lengthInSamples * (juce::int64) reader.numChannels > (juce::int64) size)
        std::abort();

    juce::AudioBuffer<float> buffer ((int) reader.numChannels, 512);

    for (juce::int64 start = 0; start < juce::jmin (reader.lengthInSamples + 1, (juce::int64) 20000); start += 500)
        reader.read (&buffer, 0, 512, start, true, true);

    BEXTReader bext (reader.metadataValues);
    iXMLReader ixml (reader.metadataValues["iXML"]);
}
} // namespace

// The MP3 reader: a reader it opens has a sane shape, and reads anywhere,
// before the start and past the end included, stay inside its buffers.
void readMp3 (const uint8_t* data, size_t size)
{
    formats::Mp3AudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
    if (reader == nullptr)
        return;
    if (reader->lengthInSamples <= 0 || reader->numChannels < 1 || reader->numChannels > 2 || reader->sampleRate <= 0.0)
        std::abort();

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, 2048);
    for (juce::int64 at = 0; at < juce::jmin<juce::int64> (reader->lengthInSamples, 200000); at += 2048)
        reader->read (&buffer, 0, 2048, at, true, true);

    for (size_t i = 0; i + 4 <= juce::jmin<size_t> (size, 64); i += 4)
    {
        const auto word = (juce::int64) juce::ByteOrder::littleEndianInt (data + i);
        reader->read (&buffer, 0, 1 + (int) (word % 2047), word % (reader->lengthInSamples + 4096) - 2048, true, true);
    }
}

// The options file's reading: the nesting bound, the XML parse and the tree
// every accessor reads from.
void readOptions (const uint8_t* data, size_t size)
{
    // The text as the file's reading makes it (File::loadFileAsString: UTF-8
    // when valid, else Windows-1252).
    auto xml = Options::parseOptionsText (juce::String::createStringFromData (data, (int) size));

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    for (const auto& child : tree)
        (void) child.getProperty ("value").toString().getIntValue();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readOptions (data, size);

    {
        juce::MemoryInputStream in (data, size, false);
        auto walk = formats::ChunkWalker::walk (in);

        for (auto& chunk : walk.chunks)
            if (chunk.available < 0 || chunk.available > (juce::int64) size || chunk.bodyOffset > (juce::int64) size)
                std::abort();

        if (walk.chunks.size() > formats::ChunkWalker::maxChunks)
            std::abort();
    }

    exercise<formats::WavAudioFormatReader> (data, size);
    exercise<formats::AiffAudioFormatReader> (data, size);
    readMp3 (data, size);
    return 0;
}
