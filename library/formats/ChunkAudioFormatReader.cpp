#include "library/formats/ChunkAudioFormatReader.h"

namespace orvanta
{
ChunkAudioFormatReader::ChunkAudioFormatReader (juce::InputStream* sourceStream, const juce::String& name)
    : juce::AudioFormatReader (sourceStream, name)
{
}

ChunkAudioFormatReader::~ChunkAudioFormatReader() = default;

void ChunkAudioFormatReader::rescanChunks (bool) {}

void ChunkAudioFormatReader::setLengthInSamples (unsigned int) {}

bool ChunkAudioFormatReader::readBody (const ChunkWalker::Chunk& chunk, juce::MemoryBlock& dest)
{
    dest.reset();

    if (chunk.available <= 0)
        return true;

    // available never exceeds what the file holds, so this cannot allocate
    // more than the file's size.
    dest.setSize ((size_t) chunk.available, false);

    if (! input->setPosition (chunk.bodyOffset))
    {
        dest.reset();
        bodiesComplete = false;
        return false;
    }

    juce::int64 done = 0;

    while (done < chunk.available)
    {
        auto step = (int) juce::jmin (chunk.available - done, (juce::int64) (1 << 30));
        auto got = input->read (static_cast<char*> (dest.getData()) + done, step);

        if (got <= 0)
            break;

        done += got;
    }

    dest.setSize ((size_t) done, false);

    // A body that could not be read whole makes the capture incomplete.
    if (done != chunk.available)
    {
        bodiesComplete = false;
        return false;
    }

    return true;
}

void ChunkAudioFormatReader::captureChunk (const ChunkWalker::Chunk& chunk, bool isAudio, const std::function<void()>& ensureBody,
                                           const juce::MemoryBlock& body)
{
    auto* entry = metadataChunks.append (chunk.id);
    entry->sourceOffset = chunk.bodyOffset;
    entry->sourceLength = chunk.length;

    if (isAudio)
    {
        entry->bodyHeld = false;
        return;
    }

    ensureBody();
    copyBlock (entry->data, body);
}

void ChunkAudioFormatReader::copyBlock (juce::MemoryBlock& dest, const juce::MemoryBlock& source)
{
    if (source.isEmpty())
        dest.reset();
    else
        dest = source;
}

ChunkAudioFormatReader* ChunkAudioFormatReader::asChunkReader (juce::AudioFormatReader* reader) noexcept
{
    return dynamic_cast<ChunkAudioFormatReader*> (reader);
}
} // namespace orvanta
