#include "core/MakeValidUtf8.h"

#include <utf8.h>

#include <iterator>
#include <string>

juce::String makeValidUtf8 (juce::String& text, bool stripNullEscapes)
{
    // The raw bytes as stored: the string's own byte count decodes the
    // text and is wrong for exactly the sequences looked for here.
    const std::string bytes (text.toRawUTF8());

    if (utf8::find_invalid (bytes.begin(), bytes.end()) != bytes.end())
    {
        std::string repaired;
        repaired.reserve (bytes.size());
        utf8::replace_invalid (bytes.begin(), bytes.end(), std::back_inserter (repaired), (uint32_t) '?');
        text = juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
    }

    if (stripNullEscapes)
    {
        // The six-character escape first, so that none is left half removed.
        text = text.replace ("\\u0000", "").replace ("\\0", "");
    }

    return text;
}
