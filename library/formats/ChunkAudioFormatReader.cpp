#include "library/formats/ChunkAudioFormatReader.h"

#include "library/formats/ChunkText.h"

#include <cstring>

namespace formats
{
ChunkAudioFormatReader::ChunkAudioFormatReader (juce::InputStream* sourceStream, const juce::String& name)
    : juce::AudioFormatReader (sourceStream, name)
{
    if (input != nullptr)
        input = cachedInput = new HeaderCachedInputStream (input);
}

void ChunkAudioFormatReader::releaseSourceStream() noexcept
{
    if (cachedInput != nullptr)
    {
        cachedInput->release();
        delete cachedInput;
        cachedInput = nullptr;
    }

    input = nullptr;
}

ChunkAudioFormatReader::~ChunkAudioFormatReader() = default;

void ChunkAudioFormatReader::rescanChunks (bool) {}

void ChunkAudioFormatReader::setLengthInSamples (unsigned int) {}

ChunkAudioFormatReader::ChunkBody::ChunkBody (ChunkAudioFormatReader& owner, const ChunkWalker::Chunk& c, MetadataChunk* capturedEntry)
    : reader (owner)
    , chunk (c)
    , entry (capturedEntry)
{
}

void ChunkAudioFormatReader::BodyBytes::copyTo (juce::MemoryBlock& dest) const
{
    // JUCE's copy of an empty block hands null pointers to memcpy.
    if (size == 0)
        dest.reset();
    else
        dest.replaceAll (data, size);
}

ChunkAudioFormatReader::BodyBytes ChunkAudioFormatReader::ChunkBody::get()
{
    if (entry != nullptr && entry->bodyHeld)
        return { static_cast<const char*> (entry->data.getData()), entry->data.getSize() };

    if (! read && chunk.available > 0 && chunk.available <= HeaderCachedInputStream::blockSize && reader.cachedInput != nullptr)
    {
        auto* cached = reader.cachedInput;
        const auto size = (int) chunk.available;

        // A body the blocks hold spread over several of them is copied from
        // there below; any other is seen in place, read into a block first
        // when the blocks do not hold it.
        if (cached->blocksHolding (chunk.bodyOffset, size) < 2)
            if (auto* bytes = cached->view (chunk.bodyOffset, size))
                return { bytes, (size_t) chunk.available };
    }

    if (! read)
    {
        reader.readBody (chunk, own);
        read = true;
    }

    return { static_cast<const char*> (own.getData()), own.getSize() };
}

namespace
{
bool sameIgnoringAsciiCase (const char* a, const char* b) noexcept
{
    for (;; ++a, ++b)
    {
        auto x = (juce::uint8) *a, y = (juce::uint8) *b;

        if (x != y)
        {
            // Only a letter's two cases differ in nothing but bit 0x20.
            auto folded = x | 0x20;

            if (folded != (y | 0x20) || folded < 'a' || folded > 'z')
                return false;
        }

        if (x == 0)
            return true;
    }
}
} // namespace

void ChunkAudioFormatReader::setMetadataValue (const juce::String& key, juce::String value)
{
    const char* raw = key.getCharPointer().getAddress();

    if (! metadataValues.getIgnoresCase() || ! isAsciiText (raw, std::strlen (raw)))
    {
        metadataValues.set (key, value);
        return;
    }

    auto& keys = metadataValues.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
    {
        if (sameIgnoringAsciiCase (keys.strings.getReference (i).getCharPointer().getAddress(), raw))
        {
            const_cast<juce::StringArray&> (metadataValues.getAllValues()).getReference (i) = std::move (value);
            return;
        }
    }

    addNewMetadataValue (key, std::move (value));
}

void ChunkAudioFormatReader::addNewMetadataValue (const juce::String& key, juce::String value)
{
    // juce::StringPairArray cannot take a key known to be new without
    // comparing it once more with every key it holds; getAllKeys() and
    // getAllValues() are its own two lists, changed here as set() would.
    auto& keys = const_cast<juce::StringArray&> (metadataValues.getAllKeys());
    auto& values = const_cast<juce::StringArray&> (metadataValues.getAllValues());

    // Room for the values of a usual header at once.
    if (keys.isEmpty())
    {
        keys.ensureStorageAllocated (16);
        values.ensureStorageAllocated (16);
    }

    keys.strings.add (key);
    values.strings.add (std::move (value));
}

void ChunkAudioFormatReader::beginParse (bool capture)
{
    capturing = capture && ! id3Only;
    bodiesComplete = true;
    heldBytes = 0;
}

ChunkAudioFormatReader::MetadataChunk* ChunkAudioFormatReader::captureChunk (const ChunkWalker::Chunk& chunk, bool isAudio)
{
    if (! capturing)
        return nullptr;

    auto* entry = metadataChunks.append (chunk.id);
    entry->sourceOffset = chunk.bodyOffset;
    entry->sourceLength = chunk.length;

    if (isAudio || chunk.available > maxHeldBody || heldBytes + chunk.available > maxHeldTotal)
    {
        entry->bodyHeld = false;
        return entry;
    }

    readBody (chunk, entry->data);
    heldBytes += (juce::int64) entry->data.getSize();
    return entry;
}

bool ChunkAudioFormatReader::readBody (const ChunkWalker::Chunk& chunk, juce::MemoryBlock& dest)
{
    dest.reset();

    if (chunk.available <= 0)
        return true;

    if (! input->setPosition (chunk.bodyOffset))
    {
        bodiesComplete = false;
        return false;
    }

    // The block grows a step at a time as bytes arrive, so a length field
    // that claims more than the stream delivers costs at most one step.
    constexpr juce::int64 step = 1 << 20;
    juce::int64 done = 0;

    while (done < chunk.available)
    {
        auto want = juce::jmin (chunk.available - done, step);
        dest.setSize ((size_t) (done + want), false);
        auto got = input->read (static_cast<char*> (dest.getData()) + done, (int) want);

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

void ChunkAudioFormatReader::endCapture (bool containerMatches, const ChunkWalker::Result& walk)
{
    metadataChunks.captureComplete = walk.complete && containerMatches && bodiesComplete;
}

bool ChunkAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                          int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0 || ! valid)
        return true;

    const int framesPerBlock = juce::jmax (1, 32768 / frameStride);
    auto needed = (size_t) framesPerBlock * (size_t) frameStride;

    if (scratchSize < needed)
    {
        scratch.malloc (needed);
        scratchSize = needed;
    }

    input->setPosition (dataOffset + startSampleInFile * frameStride);

    while (numSamples > 0)
    {
        auto frames = juce::jmin (numSamples, framesPerBlock);
        auto bytes = frames * frameStride;
        auto got = input->read (scratch.get(), bytes);

        if (got < bytes)
            std::memset (scratch.get() + juce::jmax (0, got), 0, (size_t) (bytes - juce::jmax (0, got)));

        PcmCodec::decode (scratch.get(), frames, (int) numChannels, frameStride, encoding, bigEndianSamples, destChannels, numDestChannels,
                          startOffsetInDestBuffer);
        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }

    return true;
}

ChunkAudioFormatReader* ChunkAudioFormatReader::asChunkReader (juce::AudioFormatReader* reader) noexcept
{
    return dynamic_cast<ChunkAudioFormatReader*> (reader);
}
} // namespace formats
