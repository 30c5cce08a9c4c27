/*
 * Builds the bodies of "bext" and "iXML" chunks as memory blocks from string metadata.
 * createBWAVChunk() looks up each value by key, cuts the texts to fixed-width fields and puts the
 * coding history after them. keepSourceBextFields() takes such a block and fills ranges left at
 * zero from an existing body. No state is shared between the functions.
 */
#include "library/formats/MetadataChunkBuilders.h"

#include <cstring>

namespace formats
{
namespace
{
// The match is case-sensitive whatever the array's own setting. An absent key and an empty value
// both give an empty string.
juce::String valueOf (const juce::StringPairArray& values, const char* key)
{
    auto& keys = values.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return values.getAllValues()[i];

    return {};
}

// Copies the UTF-8 form of the text into a field of `width` bytes, cut at a
// character boundary.
void writeField (char* dest, const juce::String& text, size_t width)
{
    auto utf8 = text.toRawUTF8();
    auto length = std::strlen (utf8);

    if (length > width)
    {
        // utf8[length] is the first byte dropped. With width 10 and a three-byte character at
        // bytes 8 to 10, length steps back from 10 to 8.
        length = width;

        // Step back over continuation bytes so that no character is split.
        while (length > 0 && (((juce::uint8) utf8[length]) & 0xc0) == 0x80)
            --length;
    }

    // No terminator is written, so a text may fill the whole field; a shorter one relies on dest
    // being zeroed already.
    std::memcpy (dest, utf8, length);
}

juce::uint64 parseTimeReference (const juce::String& text)
{
    auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! juce::CharacterFunctions::isDigit (trimmed[0]))
        return 0;

    juce::uint64 value = 0;

    for (auto c : trimmed)
    {
        if (! juce::CharacterFunctions::isDigit (c))
            break;

        // Unsigned arithmetic wraps, which the division below detects: the last digit of
        // 18446744073709551616 makes next 0, and 0 / 10 is not the earlier value.
        auto next = value * 10 + (juce::uint64) (c - '0');

        if (next / 10 != value)
            return 0; // does not fit in 64 bits

        value = next;
    }

    return value;
}
} // namespace

juce::MemoryBlock createBWAVChunk (const juce::StringPairArray& values)
{
    auto description = valueOf (values, "bwav description");
    auto originator = valueOf (values, "bwav originator");
    auto originatorRef = valueOf (values, "bwav originator ref");
    auto date = valueOf (values, "bwav origination date");
    auto time = valueOf (values, "bwav origination time");
    auto timeReference = parseTimeReference (valueOf (values, "bwav time reference"));
    auto history = valueOf (values, "bwav coding history");

    if (description.isEmpty() && originator.isEmpty() && date.isEmpty() && time.isEmpty() && history.isEmpty() && timeReference == 0)
        return {};

    auto historyBytes = std::strlen (history.toRawUTF8());
    // Rounds to a multiple of 4 that leaves at least one zero byte after the history: 1 byte ends
    // at 603 and gives 604, 2 bytes end at 604 and give 608.
    auto size = (historyBytes + 606) & ~(size_t) 3;

    // The zero fill matters: it pads short fields and leaves the version and the bytes up to 602
    // at zero.
    juce::MemoryBlock block (size, true);
    auto* data = static_cast<char*> (block.getData());

    writeField (data, description, 256);
    writeField (data + 256, originator, 32);
    writeField (data + 288, originatorRef, 32);
    writeField (data + 320, date, 10);
    writeField (data + 330, time, 8);

    // Stored as two little-endian halves, low half first: 4294967298 gives low 2 and high 1.
    auto low = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (timeReference & 0xffffffffu));
    auto high = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (timeReference >> 32));
    std::memcpy (data + 338, &low, 4);
    std::memcpy (data + 342, &high, 4);

    std::memcpy (data + 602, history.toRawUTF8(), historyBytes);
    return block;
}

juce::MemoryBlock keepSourceBextFields (const juce::MemoryBlock& newBody, const juce::MemoryBlock& sourceBody)
{
    // The fixed part of a "bext" body: the coding history starts at 602.
    constexpr size_t fixedPart = 602, versionAt = 346, umidAt = 348, loudnessAt = 412, reservedAt = 422;

    if (newBody.getSize() < fixedPart || sourceBody.getSize() < fixedPart)
        return newBody;

    auto* source = static_cast<const juce::uint8*> (sourceBody.getData());
    auto sourceVersion = (int) juce::ByteOrder::littleEndianShort (source + versionAt);

    // Version 1 brought the UMID, version 2 the loudness values; in any
    // other version those bytes are not fields we know.
    if (sourceVersion != 1 && sourceVersion != 2)
        return newBody;

    juce::MemoryBlock merged (newBody);
    auto* out = static_cast<juce::uint8*> (merged.getData());

    // Copies a range only if all of it is zero in out, so a zero there counts as not set.
    auto keep = [&] (size_t offset, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (out[offset + i] != 0)
                return;

        std::memcpy (out + offset, source + offset, count);
    };

    keep (umidAt, loudnessAt - umidAt);

    // Each two-byte value is decided on its own, whereas the 64 UMID bytes are kept or replaced as
    // one.
    if (sourceVersion == 2)
        for (size_t offset = loudnessAt; offset < reservedAt; offset += 2)
            keep (offset, 2);

    auto version = juce::jmax ((int) juce::ByteOrder::littleEndianShort (out + versionAt), sourceVersion);
    out[versionAt] = (juce::uint8) (version & 0xff);
    out[versionAt + 1] = (juce::uint8) (version >> 8);
    return merged;
}

juce::MemoryBlock createIXMLChunk (const juce::StringPairArray& values)
{
    auto text = values["iXML"];

    if (text.isEmpty())
        return {};

    auto utf8 = text.toRawUTF8();
    auto length = std::strlen (utf8);
    juce::MemoryBlock block (utf8, length);

    if ((length & 1) != 0)
        block.append ("", 1);

    return block;
}
} // namespace formats
