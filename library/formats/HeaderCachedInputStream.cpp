#include "library/formats/HeaderCachedInputStream.h"

#include "library/formats/PositionalFileInputStream.h"

#include <cstring>
#include <typeinfo>

namespace formats
{
HeaderCachedInputStream::HeaderCachedInputStream (juce::InputStream* sourceStream)
    : source (sourceStream)
    , positional (sourceStream != nullptr && typeid (*sourceStream) == typeid (PositionalFileInputStream)
                      ? static_cast<PositionalFileInputStream*> (sourceStream)
                      : nullptr)
    , sourceIsFile (positional != nullptr
                    || (sourceStream != nullptr
                        && (typeid (*sourceStream) == typeid (juce::FileInputStream) || dynamic_cast<juce::FileInputStream*> (sourceStream) != nullptr)))
{
}

namespace
{
thread_local std::unique_ptr<char[]> spareStorage;
}

HeaderCachedInputStream::~HeaderCachedInputStream()
{
    if (storage != nullptr && spareStorage == nullptr)
        spareStorage = std::move (storage);
}

HeaderCachedInputStream* HeaderCachedInputStream::asHeaderCached (juce::InputStream& stream) noexcept
{
    // The readers' own streams are of this class exactly: known without the
    // search of a dynamic_cast.
    if (typeid (stream) == typeid (HeaderCachedInputStream))
        return static_cast<HeaderCachedInputStream*> (&stream);

    return dynamic_cast<HeaderCachedInputStream*> (&stream);
}

juce::InputStream* HeaderCachedInputStream::release() noexcept { return source.release(); }

juce::int64 HeaderCachedInputStream::getTotalLength()
{
    if (totalLength < 0)
        totalLength = source != nullptr ? source->getTotalLength() : 0;

    return totalLength;
}

bool HeaderCachedInputStream::isExhausted()
{
    auto length = getTotalLength();
    return length >= 0 && position >= length;
}

juce::int64 HeaderCachedInputStream::getPosition() { return position; }

bool HeaderCachedInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

int HeaderCachedInputStream::readFromSource (void* dest, juce::int64 at, int numBytes)
{
    int got = 0;

    if (source == nullptr)
        return 0;

    if (positional != nullptr)
    {
        got = positional->readAt (dest, at, numBytes);
        sourceEnd = at + got;
    }
    else
    {
        if (source->getPosition() != at && ! source->setPosition (at))
            return 0;

        got = juce::jmax (0, source->read (dest, numBytes));
    }

    // A file that still grows may hold more later; the first end seen is
    // the one a header walk goes by.
    if (sourceIsFile && got > 0 && got < numBytes && knownEnd < 0)
        knownEnd = at + got;

    return got;
}

const HeaderCachedInputStream::Block* HeaderCachedInputStream::cachedBlock (juce::int64 at) const noexcept
{
    for (auto& block : blocks)
        if (block.start >= 0 && at >= block.start && at < block.start + block.size)
            return &block;

    return nullptr;
}

HeaderCachedInputStream::Block& HeaderCachedInputStream::readBlock (juce::int64 at, int needed)
{
    if (storage == nullptr)
    {
        storage = spareStorage != nullptr ? std::move (spareStorage) : std::make_unique<char[]> ((size_t) (maxBlocks * blockSize));

        for (int i = 0; i < maxBlocks; ++i)
            blocks[i].bytes = storage.get() + i * blockSize;
    }

    // Bytes a little past where the last read ended are read on from there,
    // without a seek, when the block then still holds them all.
    auto start = at;
    auto lastEnd = positional != nullptr || source == nullptr ? sourceEnd : source->getPosition();

    if (lastEnd > 0 && at > lastEnd && at + needed <= lastEnd + blockSize)
        start = lastEnd;

    auto& block = blocks[nextVictim];
    nextVictim = (nextVictim + 1) % maxBlocks;
    block.start = start;
    block.size = readFromSource (block.bytes, start, start == 0 && needed <= firstBlockSize ? firstBlockSize : blockSize);

    // A source that ends before `at` gave nothing of what was asked.
    if (block.size == 0 || block.start + block.size <= at)
    {
        block.start = -1;
        block.size = 0;
    }

    return block;
}

int HeaderCachedInputStream::blocksHolding (juce::int64 at, int numBytes) const noexcept
{
    int count = 0;

    for (auto end = at + numBytes; at < end; ++count)
    {
        auto* block = cachedBlock (at);

        if (block == nullptr)
            return 0;

        at = block->start + block->size;
    }

    return count;
}

const char* HeaderCachedInputStream::view (juce::int64 at, int numBytes)
{
    if (at < 0 || numBytes < 0 || numBytes > blockSize)
        return nullptr;

    for (auto& block : blocks)
        if (block.start >= 0 && at >= block.start && at + numBytes <= block.start + block.size)
            return block.bytes + (at - block.start);

    // A new block from `at` (a block that holds only the start of the bytes
    // would need a read of the source for the rest all the same).
    auto& block = readBlock (at, numBytes);
    return block.size > 0 && block.start + block.size >= at + numBytes ? block.bytes + (at - block.start) : nullptr;
}

int HeaderCachedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;

    while (done < maxBytesToRead)
    {
        auto wanted = maxBytesToRead - done;
        const Block* block = cachedBlock (position);

        // Large reads (audio, big bodies) take the rest past the blocks.
        if (block == nullptr && wanted >= blockSize)
        {
            auto got = readFromSource (dest + done, position, wanted);
            done += got;
            position += got;
            break;
        }

        if (block == nullptr)
        {
            block = &readBlock (position, wanted);

            if (block->size == 0)
                break; // the end of the source (for now: a file may grow)
        }

        auto offset = (int) (position - block->start);
        auto n = juce::jmin (wanted, block->size - offset);
        std::memcpy (dest + done, block->bytes + offset, (size_t) n);
        done += n;
        position += n;
    }

    return done;
}
} // namespace formats
