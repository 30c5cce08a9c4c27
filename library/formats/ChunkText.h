#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace formats
{
// Whether every byte is below 0x80. Most chunk texts are ASCII; JUCE's
// checks and conversions of UTF-8 go byte by byte, so an ASCII text is
// known as such here first, eight bytes at a time.
inline bool isAsciiText (const char* data, size_t size) noexcept
{
    size_t i = 0;

    for (; i + 8 <= size; i += 8)
    {
        juce::uint64 word;
        std::memcpy (&word, data + i, 8);

        if ((word & 0x8080808080808080ull) != 0)
            return false;
    }

    for (; i < size; ++i)
        if ((juce::uint8) data[i] >= 0x80)
            return false;

    return true;
}

// A string literal and its length, for tables of names that are compared
// by length first.
struct LiteralText
{
    template <size_t size>
    constexpr LiteralText (const char (&literal)[size]) noexcept
        : text (literal)
        , length (size - 1)
    {
    }

    bool matches (const char* bytes, size_t numBytes) const noexcept { return numBytes == length && std::memcmp (bytes, text, length) == 0; }

    const char* text;
    size_t length;
};

// juce::String::createStringFromData (a UTF-16 byte-order mark selects
// UTF-16, else UTF-8, else Windows-1252), with ASCII bytes, which every one
// of those readings takes as they are, copied straight in.
inline juce::String stringFromChunkData (const char* data, size_t size)
{
    if (size >= 2 && isAsciiText (data, size))
        return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + size));

    return juce::String::createStringFromData (data, (int) size);
}
} // namespace formats
