/*
 * Lowercases text one code point at a time with utf8proc's one-to-one mapping, independent of
 * locale and neighbouring letters. Pure ASCII takes a quick first pass; the first byte of 0x80 or
 * more abandons that pass and the text is converted again from its start.
 */
#include "core/LowerCaseByCodePoint.h"

#include <utf8proc.h>

#include <cstring>
#include <string>

juce::String lowerCaseByCodePoint (const juce::String& text)
{
    // The raw bytes as stored: a juce::String may hold invalid sequences.
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*> (text.toRawUTF8());
    const auto length = (utf8proc_ssize_t) std::strlen (text.toRawUTF8());

    // ASCII text, the usual case, maps A-Z and nothing else; text without
    // capitals is its own lower case.
    {
        char onStack[256];
        juce::HeapBlock<char> onHeap;
        char* ascii = onStack;

        if (length > (utf8proc_ssize_t) sizeof (onStack))
        {
            // Lowercasing ASCII keeps the length, and no terminator is needed because fromUTF8
            // gets the length.
            onHeap.malloc ((size_t) length);
            ascii = onHeap.get();
        }

        bool capitals = false;
        utf8proc_ssize_t i = 0;

        for (; i < length && bytes[i] < 0x80; ++i)
        {
            const bool capital = bytes[i] >= 'A' && bytes[i] <= 'Z';
            capitals = capitals || capital;
            ascii[i] = (char) (capital ? bytes[i] + ('a' - 'A') : bytes[i]);
        }

        if (i == length)
            return capitals ? juce::String::fromUTF8 (ascii, (int) length) : text;
    }

    std::string lowered;
    lowered.reserve ((size_t) length);

    for (utf8proc_ssize_t pos = 0; pos < length;)
    {
        utf8proc_int32_t codePoint = 0;
        const auto used = utf8proc_iterate (bytes + pos, length - pos, &codePoint);
        if (used <= 0)
        {
            // An invalid byte is copied as it is; moving on by one keeps the loop going.
            lowered += (char) bytes[pos++];
            continue;
        }

        // Four bytes hold any code point in UTF-8. The result can outgrow the input: U+023A takes
        // two bytes, its lower case U+2C65 three.
        utf8proc_uint8_t encoded[4];
        const auto written = utf8proc_encode_char (utf8proc_tolower (codePoint), encoded);
        lowered.append (reinterpret_cast<const char*> (encoded), (size_t) written);
        pos += used;
    }

    return juce::String::fromUTF8 (lowered.data(), (int) lowered.size());
}
