#include "library/formats/ChunkWalker.h"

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
    result.fileLength = input.getTotalLength();

    juce::uint8 header[12] = {};

    if (result.fileLength < 12 || ! readExactly (input, 0, header, 12))
    {
        result.problem = "no container header";
        return result;
    }

    auto outer = readLE32 (header);
    auto form = readLE32 (header + 8);
    bool bigEndian = false;

    if (outer == fourCC ("RIFF") && form == fourCC ("WAVE"))
        result.container = Container::riff;
    else if (outer == fourCC ("RF64") && form == fourCC ("WAVE"))
        result.container = Container::rf64;
    else if (outer == fourCC ("FORM") && form == fourCC ("AIFF"))
        result.container = Container::aiff;
    else if (outer == fourCC ("FORM") && form == fourCC ("AIFC"))
        result.container = Container::aifc;
    else
    {
        result.problem = "not a WAVE or AIFF container";
        return result;
    }

    bigEndian = result.isAiff();
    result.chunks.reserve (16);
    result.containerSize = bigEndian ? readBE32 (header + 4) : readLE32 (header + 4);
    juce::int64 position = 12;

    // RF64 sizes of more than 32 bits live in the "ds64" chunk that must come
    // first; its table gives the sizes of other oversized chunks.
    struct TableEntry
    {
        juce::uint32 id;
        juce::int64 size;
    };
    std::vector<TableEntry> table;

    if (result.container == Container::rf64)
    {
        juce::uint8 ds64[36] = {};

        if (! readExactly (input, position, ds64, 36) || readLE32 (ds64) != fourCC ("ds64") || readLE32 (ds64 + 4) < 28)
        {
            result.container = Container::none;
            result.problem = "RF64 without a ds64 chunk";
            return result;
        }

        auto ds64Length = (juce::int64) readLE32 (ds64 + 4);
        result.containerSize = (juce::int64) (readLE64 (ds64 + 8) & 0x7fffffffffffffffull);
        result.ds64DataSize = (juce::int64) (readLE64 (ds64 + 16) & 0x7fffffffffffffffull);
        result.ds64SampleCount = (juce::int64) (readLE64 (ds64 + 24) & 0x7fffffffffffffffull);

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

        if (position + 8 + ds64Length > result.fileLength)
        {
            result.problem = "ds64 chunk runs past the end of the file";
            return result;
        }

        position += 8 + ds64Length + (ds64Length & 1);
    }

    bool previousWasOdd = false;

    while (position < result.fileLength)
    {
        if (result.fileLength - position < 8)
        {
            finishAt (input, result, position);
            return result;
        }

        juce::uint8 chunkHeader[8] = {};

        if (! readExactly (input, position, chunkHeader, 8))
        {
            result.problem = "cannot read at " + juce::String (position);
            return result;
        }

        // Some writers leave out the pad byte after an odd-length body. When
        // the byte where the pad belongs is not zero and the header read at
        // the padded position makes no sense, take the chunk one byte earlier.
        auto fits = [&] (const juce::uint8* h, juce::int64 at)
        {
            auto length = bigEndian ? readBE32 (h + 4) : readLE32 (h + 4);
            return isPrintableCode (h)
                   && ((result.container == Container::rf64 && length == 0xffffffffu) || at + 8 + (juce::int64) length <= result.fileLength);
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
            return result;
        }

        if (result.chunks.size() >= maxChunks)
        {
            result.problem = "too many chunks";
            return result;
        }

        Chunk chunk;
        chunk.id = (int) readLE32 (chunkHeader);
        chunk.headerOffset = position;
        chunk.bodyOffset = position + 8;
        auto length32 = bigEndian ? readBE32 (chunkHeader + 4) : readLE32 (chunkHeader + 4);
        chunk.length = (juce::int64) length32;

        if (result.container == Container::rf64 && length32 == 0xffffffffu)
        {
            if ((juce::uint32) chunk.id == fourCC ("data"))
                chunk.length = result.ds64DataSize;
            else
                for (auto& entry : table)
                    if (entry.id == (juce::uint32) chunk.id)
                        chunk.length = entry.size;
        }

        auto bodyRoom = result.fileLength - chunk.bodyOffset;
        chunk.available = juce::jmin (chunk.length, bodyRoom);
        result.chunks.push_back (chunk);

        if (chunk.available < chunk.length)
        {
            result.problem = "chunk at " + juce::String (position) + " runs past the end of the file";
            return result;
        }

        position = chunk.bodyOffset + chunk.length + (chunk.length & 1);
        previousWasOdd = (chunk.length & 1) != 0;
    }

    result.complete = true;
    return result;
}
} // namespace formats
