#include "library/formats/ChunkWalker.h"

#include <limits>

#include "library/formats/HeaderCachedInputStream.h"

#include <cstring>

namespace formats
{
namespace
{
constexpr juce::uint32 fourCC (const char* text) noexcept
{
    return (juce::uint32) (juce::uint8) text[0] | ((juce::uint32) (juce::uint8) text[1] << 8) | ((juce::uint32) (juce::uint8) text[2] << 16)
           | ((juce::uint32) (juce::uint8) text[3] << 24);
}

bool isPrintableCode (const juce::uint8* bytes) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7e)
            return false;

    return true;
}

juce::uint32 readLE32 (const juce::uint8* b) noexcept { return juce::ByteOrder::littleEndianInt (b); }
juce::uint32 readBE32 (const juce::uint8* b) noexcept { return juce::ByteOrder::bigEndianInt (b); }
juce::uint64 readLE64 (const juce::uint8* b) noexcept { return juce::ByteOrder::littleEndianInt64 (b); }

bool readExactly (juce::InputStream& input, juce::int64 position, void* dest, int numBytes)
{
    return input.setPosition (position) && input.read (dest, numBytes) == numBytes;
}

// How long the file is, asked as the walk needs it. For a file read
// through the readers' header cache most questions are answered by the
// bytes read already (a block that holds a byte, or a read that ended short
// at the end of the file), and when the container says that more chunks
// follow, by reading the block the walk reads next anyway. Only the rest
// asks the stream, which for a file is a look-up of its path. Any other
// stream is asked once, as the walk starts.
class Extent
{
public:
    explicit Extent (juce::InputStream& in)
        : input (in)
    {
        if (auto* c = HeaderCachedInputStream::asHeaderCached (in); c != nullptr && c->readsShowTheEnd())
            cached = c;
        else
            get();
    }

    // The end the container's size field claims (-1: none).
    juce::int64 claimedEnd = -1;

    // Whether the file holds at least `end` bytes.
    bool holds (juce::int64 end)
    {
        if (! known && cached != nullptr)
        {
            if (cached->holdsByte (end - 1))
                return true;

            if (cached->getKnownEnd() < 0 && claimedEnd > end && cached->view (end - 1, 1) != nullptr)
                return true;
        }

        return get() >= end;
    }

    // The file's length.
    juce::int64 get()
    {
        if (! known)
        {
            length = cached != nullptr && cached->getKnownEnd() >= 0 ? cached->getKnownEnd() : input.getTotalLength();
            known = true;
        }

        return length;
    }

private:
    juce::InputStream& input;
    HeaderCachedInputStream* cached = nullptr;
    juce::int64 length = 0;
    bool known = false;
};

// Ends the walk at `position`: the leftover bytes are fine when there is at
// most one (a final pad byte) or when they are all zero.
void finishAt (juce::InputStream& input, ChunkWalker::Result& result, juce::int64 position)
{
    auto leftover = result.fileLength - position;

    if (leftover <= 1)
    {
        result.complete = true;
        return;
    }

    if (leftover < 8)
    {
        juce::uint8 bytes[8] = {};

        if (readExactly (input, position, bytes, (int) leftover))
        {
            bool allZero = true;

            for (int i = 0; i < (int) leftover; ++i)
                allZero = allZero && bytes[i] == 0;

            if (allZero)
            {
                result.complete = true;
                return;
            }
        }
    }

    result.problem = "unreadable bytes at " + juce::String (position);
}
void walkInto (juce::InputStream& input, Extent& extent, ChunkWalker::Result& result)
{
    juce::uint8 header[12] = {};

    // (Read first: through the header cache the read answers the length.)
    if (! readExactly (input, 0, header, 12) || ! extent.holds (12))
    {
        result.problem = "no container header";
        return;
    }

    auto outer = readLE32 (header);
    auto form = readLE32 (header + 8);
    bool bigEndian = false;

    if (outer == fourCC ("RIFF") && form == fourCC ("WAVE"))
        result.container = ChunkWalker::Container::riff;
    else if (outer == fourCC ("RF64") && form == fourCC ("WAVE"))
        result.container = ChunkWalker::Container::rf64;
    else if (outer == fourCC ("FORM") && form == fourCC ("AIFF"))
        result.container = ChunkWalker::Container::aiff;
    else if (outer == fourCC ("FORM") && form == fourCC ("AIFC"))
        result.container = ChunkWalker::Container::aifc;
    else
    {
        result.problem = "not a WAVE or AIFF container";
        return;
    }

    bigEndian = result.isAiff();
    result.chunks.reserve (16);
    result.containerSize = bigEndian ? readBE32 (header + 4) : readLE32 (header + 4);
    extent.claimedEnd = result.containerSize + 8;
    juce::int64 position = 12;

    // RF64 sizes of more than 32 bits live in the "ds64" chunk that must come
    // first; its table gives the sizes of other oversized chunks.
    struct TableEntry
    {
        juce::uint32 id;
        juce::int64 size;
    };
    std::vector<TableEntry> table;

    if (result.container == ChunkWalker::Container::rf64)
    {
        juce::uint8 ds64[36] = {};

        if (! readExactly (input, position, ds64, 36) || readLE32 (ds64) != fourCC ("ds64") || readLE32 (ds64 + 4) < 28)
        {
            result.container = ChunkWalker::Container::none;
            result.problem = "RF64 without a ds64 chunk";
            return;
        }

        auto ds64Length = (juce::int64) readLE32 (ds64 + 4);
        result.containerSize = (juce::int64) (readLE64 (ds64 + 8) & 0x7fffffffffffffffull);
        result.ds64DataSize = (juce::int64) (readLE64 (ds64 + 16) & 0x7fffffffffffffffull);
        result.ds64SampleCount = (juce::int64) (readLE64 (ds64 + 24) & 0x7fffffffffffffffull);
        // The size is taken as far as an end can be counted (a size near the
        // largest number would overflow it).
        extent.claimedEnd = juce::jmin (result.containerSize, std::numeric_limits<juce::int64>::max() - 8) + 8;

        if (ds64Length >= 32)
        {
            juce::uint8 countBytes[4] = {};

            if (readExactly (input, position + 8 + 24, countBytes, 4))
            {
                auto count = (juce::int64) readLE32 (countBytes);
                auto room = (ds64Length - 28) / 12;
                count = juce::jmin (count, room, (juce::int64) 1024);

                for (juce::int64 i = 0; i < count; ++i)
                {
                    juce::uint8 entry[12] = {};

                    if (! readExactly (input, position + 8 + 28 + i * 12, entry, 12))
                        break;

                    table.push_back ({ readLE32 (entry), (juce::int64) (readLE64 (entry + 4) & 0x7fffffffffffffffull) });
                }
            }
        }

        if (! extent.holds (position + 8 + ds64Length))
        {
            result.problem = "ds64 chunk runs past the end of the file";
            return;
        }

        position += 8 + ds64Length + (ds64Length & 1);
    }

    bool previousWasOdd = false;

    while (extent.holds (position + 1))
    {
        if (! extent.holds (position + 8))
        {
            result.fileLength = extent.get();
            finishAt (input, result, position);
            return;
        }

        juce::uint8 chunkHeader[8] = {};

        if (! readExactly (input, position, chunkHeader, 8))
        {
            result.problem = "cannot read at " + juce::String (position);
            return;
        }

        // Some writers leave out the pad byte after an odd-length body. When
        // the byte where the pad belongs is not zero and the header read at
        // the padded position makes no sense, take the chunk one byte earlier.
        auto fits = [&] (const juce::uint8* h, juce::int64 at)
        {
            auto length = bigEndian ? readBE32 (h + 4) : readLE32 (h + 4);
            return isPrintableCode (h)
                   && ((result.container == ChunkWalker::Container::rf64 && length == 0xffffffffu) || extent.holds (at + 8 + (juce::int64) length));
        };

        if (previousWasOdd && ! fits (chunkHeader, position))
        {
            juce::uint8 unpadded[8] = {};

            if (readExactly (input, position - 1, unpadded, 8) && fits (unpadded, position - 1))
            {
                position -= 1;
                std::memcpy (chunkHeader, unpadded, 8);
            }
        }

        if (! isPrintableCode (chunkHeader))
        {
            result.problem = "unreadable chunk header at " + juce::String (position);
            return;
        }

        if (result.chunks.size() >= ChunkWalker::maxChunks)
        {
            result.problem = "too many chunks";
            return;
        }

        ChunkWalker::Chunk chunk;
        chunk.id = (int) readLE32 (chunkHeader);
        chunk.headerOffset = position;
        chunk.bodyOffset = position + 8;
        auto length32 = bigEndian ? readBE32 (chunkHeader + 4) : readLE32 (chunkHeader + 4);
        chunk.length = (juce::int64) length32;

        if (result.container == ChunkWalker::Container::rf64 && length32 == 0xffffffffu)
        {
            if ((juce::uint32) chunk.id == fourCC ("data"))
                chunk.length = result.ds64DataSize;
            else
                for (auto& entry : table)
                    if (entry.id == (juce::uint32) chunk.id)
                        chunk.length = entry.size;
        }

        chunk.available = extent.holds (chunk.bodyOffset + chunk.length) ? chunk.length : juce::jmin (chunk.length, extent.get() - chunk.bodyOffset);
        result.chunks.push_back (chunk);

        if (chunk.available < chunk.length)
        {
            result.problem = "chunk at " + juce::String (position) + " runs past the end of the file";
            return;
        }

        position = chunk.bodyOffset + chunk.length + (chunk.length & 1);
        previousWasOdd = (chunk.length & 1) != 0;
    }

    result.complete = true;
    return;
}
} // namespace

const ChunkWalker::Chunk* ChunkWalker::Result::findFirst (int code) const noexcept
{
    for (auto& chunk : chunks)
        if (chunk.id == code)
            return &chunk;

    return nullptr;
}

int ChunkWalker::Result::countOf (int code) const noexcept
{
    int count = 0;

    for (auto& chunk : chunks)
        if (chunk.id == code)
            ++count;

    return count;
}

ChunkWalker::Result ChunkWalker::walk (juce::InputStream& input)
{
    Result result;
    Extent extent (input);
    walkInto (input, extent, result);
    result.fileLength = extent.get();
    return result;
}

} // namespace formats
