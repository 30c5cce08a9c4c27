#pragma once

#include <juce_core/juce_core.h>

#include <utf8.h>

#include <cstring>
#include <utility>

namespace formats
{
// Whether every byte is below 0x80. Most chunk texts are ASCII; JUCE's
// checks and conversions of UTF-8 go byte by byte, so an ASCII text is
// known as such here first, eight bytes at a time.
inline bool isAsciiText (const char* data, size_t size) noexcept
{
    size_t i = 0;

    // Long texts (an iXML document) 32 bytes a step.
    for (; i + 32 <= size; i += 32)
    {
        juce::uint64 words[4];
        std::memcpy (words, data + i, 32);

        if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0)
            return false;
    }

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

// Whether the n bytes at a and b are the same: std::memcmp for the short
// names and texts of metadata, compared in place eight bytes at a time
// rather than through a library call.
inline bool sameBytes (const char* a, const char* b, size_t n) noexcept
{
    auto same = [a, b] (size_t at, auto word)
    {
        decltype (word) x, y;
        std::memcpy (&x, a + at, sizeof (x));
        std::memcpy (&y, b + at, sizeof (y));
        return x == y;
    };

    if (n >= 8)
    {
        // Eight bytes at a time, the last eight overlapping the ones before.
        for (size_t at = 0; at + 8 < n; at += 8)
            if (! same (at, juce::uint64()))
                return false;

        return same (n - 8, juce::uint64());
    }

    if (n >= 4)
        return same (0, juce::uint32()) && same (n - 4, juce::uint32());

    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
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

    bool matches (const char* bytes, size_t numBytes) const noexcept { return numBytes == length && sameBytes (bytes, text, length); }

    const char* text;
    size_t length;
};

// The index of the first key of `values` that equals the ASCII `key` as
// juce::StringArray::indexOf compares them (ignoring case or not), or -1.
// JUCE compares character by character through case-folding calls; here the
// bytes are compared while both sides are ASCII (JUCE's folding in the C
// locale the program runs in), and only a key holding another byte before
// the comparison is decided is handed to JUCE's comparison.
inline int findMetadataKey (const juce::StringPairArray& values, const LiteralText& key, bool ignoreCase)
{
    auto& keys = values.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
    {
        auto& candidate = keys.getReference (i);
        auto* bytes = candidate.getCharPointer().getAddress();
        bool same = false;

        for (size_t j = 0;; ++j)
        {
            auto x = (juce::uint8) bytes[j];

            if (x >= 0x80)
            {
                same = ignoreCase ? candidate.equalsIgnoreCase (key.text) : candidate == key.text;
                break;
            }

            // The literal's zero byte ends it: j never passes key.length.
            auto y = (juce::uint8) key.text[j];

            if (x != y)
            {
                auto folded = x | 0x20;

                if (! ignoreCase || folded != (y | 0x20) || folded < 'a' || folded > 'z')
                    break;
            }

            if (x == 0)
            {
                same = true;
                break;
            }
        }

        if (same)
            return i;
    }

    return -1;
}

// values[key] (juce::StringPairArray::operator[]) for an ASCII key, found by
// findMetadataKey.
inline const juce::String& metadataText (const juce::StringPairArray& values, const LiteralText& key)
{
    static const juce::String none;
    auto index = findMetadataKey (values, key, values.getIgnoresCase());
    return index < 0 ? none : values.getAllValues().getReference (index);
}

// juce::String::fromUTF8 of the bytes (valid UTF-8 without a zero byte),
// with a string made before from the same bytes handed out again: the files
// of a library share most of their short texts (originator, dates, project,
// library, category, track names...), and a shared string costs a reference
// count where a new one costs an allocation and its release. Each thread
// keeps a few hundred recent short texts; longer ones are always made anew.
inline juce::String reusedText (const char* bytes, size_t length)
{
    constexpr size_t longestKept = 48;
    constexpr size_t numPlaces = 256;

    if (length == 0)
        return {};

    if (length > longestKept)
        return juce::String::fromUTF8 (bytes, (int) length);

    struct Kept
    {
        juce::String text;
        size_t length = 0;
    };

    // Two texts in each place, the one used last first: two texts of the
    // library that fall in the same place do not push each other out.
    thread_local Kept kept[numPlaces][2];

    // Where the bytes are kept: by their length and their first and last
    // (up to) eight bytes, each read at once.
    juce::uint64 head = 0, tail = 0;

    if (length >= 8)
    {
        std::memcpy (&head, bytes, 8);
        std::memcpy (&tail, bytes + length - 8, 8);
    }
    else if (length >= 4)
    {
        juce::uint32 first, last;
        std::memcpy (&first, bytes, 4);
        std::memcpy (&last, bytes + length - 4, 4);
        head = first;
        tail = last;
    }
    else
    {
        head =
            (juce::uint64) (juce::uint8) bytes[0] | (juce::uint64) (juce::uint8) bytes[length / 2] << 8 | (juce::uint64) (juce::uint8) bytes[length - 1] << 16;
    }

    auto hash = (head * 0x9e3779b97f4a7c15ull) ^ (tail * 0xc2b2ae3d27d4eb4full) ^ (juce::uint64) length;
    auto& place = kept[(size_t) (hash >> 56) % numPlaces];

    for (size_t way = 0; way < 2; ++way)
    {
        if (place[way].length == length && sameBytes (place[way].text.getCharPointer().getAddress(), bytes, length))
        {
            if (way == 1)
                std::swap (place[0], place[1]);

            return place[0].text;
        }
    }

    // The text used less recently of the two gives way.
    std::swap (place[0], place[1]);
    place[0].text = juce::String::fromUTF8 (bytes, (int) length);
    place[0].length = length;
    return place[0].text;
}

// Whether the bytes up to the first null (a text ends there) are valid
// UTF-8. JUCE's own check counts a sequence's bytes but not whether they
// continue it, and its text functions then read past the end of a text it
// let through: texts from files are checked here instead.
inline bool isValidUtf8Text (const char* data, size_t size)
{
    const auto* nul = static_cast<const char*> (std::memchr (data, 0, size));
    return utf8::is_valid (data, nul != nullptr ? nul : data + size);
}

// juce::String::createStringFromData (a UTF-16 byte-order mark selects
// UTF-16, else UTF-8, else Windows-1252), with ASCII bytes, which every one
// of those readings takes as they are, copied straight in, and with bytes
// that are no valid UTF-8 read as Windows-1252 whatever JUCE's check says.
inline juce::String stringFromChunkData (const char* data, size_t size)
{
    if (size >= 2 && isAsciiText (data, size))
        return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + size));

    const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
    if (size >= 2 && ! utf16 && ! isValidUtf8Text (data, size))
    {
        juce::String text;
        text.preallocateBytes (size * 2);
        for (size_t i = 0; i < size && data[i] != 0; ++i)
            text += juce::String::charToString (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8) data[i]));
        return text;
    }

    return juce::String::createStringFromData (data, (int) size);
}
} // namespace formats
