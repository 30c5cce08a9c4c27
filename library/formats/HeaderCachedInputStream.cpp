#include "library/formats/HeaderCachedInputStream.h"

#include <cstring>

namespace formats
{
HeaderCachedInputStream::HeaderCachedInputStream (juce::InputStream* sourceStream)
    : source (sourceStream)
{
}

HeaderCachedInputStream::~HeaderCachedInputStream() = default;

juce::InputStream* HeaderCachedInputStream::release() noexcept { return source.release(); }

juce::int64 HeaderCachedInputStream::getTotalLength()
{
    if (totalLength < 0)
        totalLength = source->getTotalLength();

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
    if (source->getPosition() != at && ! source->setPosition (at))
        return 0;

    return juce::jmax (0, source->read (dest, numBytes));
}

const HeaderCachedInputStream::Block* HeaderCachedInputStream::blockFor (juce::int64 at)
{
    auto start = at - at % blockSize;

    for (auto& block : blocks)
        if (block.start == start)
            return &block;

    auto& block = blocks[nextVictim];
    nextVictim = (nextVictim + 1) % maxBlocks;

    if (block.bytes == nullptr)
        block.bytes.malloc (blockSize);

    block.start = start;
    block.size = readFromSource (block.bytes.get(), start, blockSize);
    return &block;
}

int HeaderCachedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    auto* dest = static_cast<char*> (destBuffer);

    // Large reads (audio, big bodies) bypass the blocks.
    if (maxBytesToRead >= blockSize)
    {
        auto got = readFromSource (dest, position, maxBytesToRead);
        position += got;
        return got;
    }

    int done = 0;

    while (done < maxBytesToRead)
    {
        auto* block = blockFor (position);
        auto offset = (int) (position - block->start);

        if (offset >= block->size)
            break; // the end of the source

        auto n = juce::jmin (maxBytesToRead - done, block->size - offset);
        std::memcpy (dest + done, block->bytes.get() + offset, (size_t) n);
        done += n;
        position += n;

        if (block->size < blockSize)
            break;
    }

    return done;
}
} // namespace formats
