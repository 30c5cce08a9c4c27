/*
 * Assembles chunk containers in memory and takes finished files apart again. The body functions
 * give bare chunk contents, which buildContainer frames with codes, lengths and pad bytes;
 * writeFile puts the result on disk. parseChunks goes the other way, and codesOf and findChunk
 * look through its list. The functions share no state, and a container must be parsed with the
 * byte order it was built with.
 */
#include "ChunkFileBuilder.h"

#include <cmath>
#include <cstring>

namespace chunktest
{
juce::MemoryBlock bytes (const std::string& text) { return juce::MemoryBlock (text.data(), text.size()); }

juce::MemoryBlock patternBytes (size_t size, juce::uint32 seed)
{
    juce::MemoryBlock block (size);
    auto* b = static_cast<juce::uint8*> (block.getData());
    auto state = seed * 2654435761u + 12345u;

    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps.
        // The same seed gives the same bytes on every run.
        b[i] = (juce::uint8) (state >> 24);
    }

    return block;
}

static void put32 (juce::MemoryOutputStream& out, juce::uint32 v, bool bigEndian)
{
    if (bigEndian)
        out.writeIntBigEndian ((int) v);
    else
        out.writeInt ((int) v);
}

juce::MemoryBlock buildContainer (const std::vector<Chunk>& chunks, const char* outer, const char* form, bool bigEndian, juce::int64 containerSize)
{
    juce::MemoryOutputStream body;

    for (auto& c : chunks)
    {
        body.write (c.code.data(), 4);
        auto length = c.lengthField >= 0 ? (juce::uint32) c.lengthField : (juce::uint32) c.body.getSize();
        put32 (body, length, bigEndian);
        body << c.body;

        // The length field doesn't count the pad byte: a 3 byte body is stored as 4. With a given
        // length nothing is added, so the caller decides the exact bytes.
        if ((c.body.getSize() & 1) != 0 && c.lengthField < 0)
            body.writeByte (0);
    }

    juce::MemoryOutputStream out;
    out.write (outer, 4);
    // The size counts the form type but not the outer code or itself: one chunk with a 16 byte
    // body gives 24 + 4 = 28 in a file of 36 bytes.
    put32 (out, containerSize >= 0 ? (juce::uint32) containerSize : (juce::uint32) (body.getDataSize() + 4), bigEndian);
    out.write (form, 4);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock formatBody (int tag, int channels, int rate, int bits, bool extensible, juce::uint32 mask)
{
    juce::MemoryOutputStream out;
    int bytesPerSample = (bits + 7) / 8;
    out.writeShort ((short) (extensible ? 0xfffe : tag));
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * bytesPerSample);
    out.writeShort ((short) (channels * bytesPerSample));
    out.writeShort ((short) bits);

    if (extensible)
    {
        const juce::uint8 tail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // 22 counts the bytes after it: 2 for the bits, 4 for the mask and 16 for the tag, the
        // zero and the tail. The body grows from 16 to 40 bytes.
        out.writeShort (22);
        out.writeShort ((short) bits);
        out.writeInt ((int) mask);
        out.writeShort ((short) tag);
        out.writeShort (0);
        out.write (tail, 12);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock commonBody (int channels, juce::uint32 frames, int bits, double rate, const char* aifcType)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);

    int exponent = 0;
    auto fraction = std::frexp (rate, &exponent);
    // frexp gives a fraction from 0.5 up to 1, so scaling by 2^64 sets the top bit, which the
    // 80-bit format stores. 48000 is 0.732421875 * 2^16: exponent 16 - 1 + 16383 = 0x400e,
    // mantissa 0xbb80 followed by zeros. The rate must be positive.
    auto mantissa = (juce::uint64) std::ldexp (fraction, 64);
    auto biased = exponent - 1 + 16383;
    out.writeByte ((char) ((biased >> 8) & 0x7f));
    out.writeByte ((char) (biased & 0xff));

    for (int shift = 56; shift >= 0; shift -= 8)
        out.writeByte ((char) ((mantissa >> shift) & 0xff));

    if (aifcType != nullptr)
    {
        out.write (aifcType, 4);
        out.writeByte (0); // empty name, padded
        out.writeByte (0);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock soundBody (const juce::MemoryBlock& audio)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out << audio;
    return out.getMemoryBlock();
}

juce::File writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    file.deleteFile();
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

juce::MemoryBlock readWholeFile (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::uint32 readLE32 (const juce::MemoryBlock& data, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + offset);
}

juce::uint32 readBE32 (const juce::MemoryBlock& data, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + offset);
}

std::vector<ParsedChunk> parseChunks (const juce::MemoryBlock& file, bool bigEndian)
{
    std::vector<ParsedChunk> result;
    size_t pos = 12;

    while (pos + 8 <= file.getSize())
    {
        ParsedChunk c;
        c.code.assign (static_cast<const char*> (file.getData()) + pos, 4);
        c.offset = (juce::int64) pos;
        c.length = bigEndian ? readBE32 (file, pos + 4) : readLE32 (file, pos + 4);
        // A length past the end is cut to the bytes that are there. The step below still uses the
        // full length and so ends the loop.
        auto available = juce::jmin ((size_t) c.length, file.getSize() - pos - 8);
        c.body = juce::MemoryBlock (static_cast<const char*> (file.getData()) + pos + 8, available);
        result.push_back (c);
        pos += 8 + (size_t) c.length + (size_t) (c.length & 1);
    }

    return result;
}

std::vector<std::string> codesOf (const std::vector<ParsedChunk>& chunks)
{
    std::vector<std::string> codes;

    for (auto& c : chunks)
        codes.push_back (c.code);

    return codes;
}

const ParsedChunk* findChunk (const std::vector<ParsedChunk>& chunks, const std::string& code, int occurrence)
{
    // The count goes down only on a match, so 1 finds the second chunk of that code. The result
    // points into the caller's vector and lasts no longer than it.
    for (auto& c : chunks)
        if (c.code == code && occurrence-- == 0)
            return &c;

    return nullptr;
}
} // namespace chunktest
