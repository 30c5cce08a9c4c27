#include "cloud/api/ApiKeyMask.h"

#include <string>

const char* const apiKeyMaskText = "********";

namespace
{
bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool matchesKeyName (const std::string& s, size_t at)
{
    static const char name[] = "apikey";
    if (at + 6 > s.size())
        return false;
    for (size_t i = 0; i < 6; ++i)
    {
        auto c = s[at + i];
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

// The end of a query value: up to the next separator.
size_t endOfQueryValue (const std::string& s, size_t from)
{
    while (from < s.size() && s[from] != '&' && s[from] != '#' && s[from] != '"' && ! isSpace (s[from]))
        ++from;
    return from;
}

// The end of a JSON string whose first character (after the quote) is at
// `from`: the position of the closing quote, or the end of the text.
size_t endOfJsonString (const std::string& s, size_t from)
{
    while (from < s.size() && s[from] != '"')
        from += (s[from] == '\\') ? size_t (2) : size_t (1);
    return juce::jmin (from, s.size());
}
} // namespace

juce::String maskApiKey (const juce::String& text)
{
    const std::string in = text.toStdString();
    std::string out;
    out.reserve (in.size());

    size_t i = 0;
    while (i < in.size())
    {
        if (! matchesKeyName (in, i))
        {
            out += in[i++];
            continue;
        }

        size_t pos = i + 6;
        out.append (in, i, 6);

        if (pos < in.size() && in[pos] == '=')
        {
            const auto end = endOfQueryValue (in, pos + 1);
            out += '=';
            if (end > pos + 1)
                out += apiKeyMaskText;
            i = end;
            continue;
        }

        if (pos < in.size() && in[pos] == '"')
        {
            // A JSON member name: mask a string value that follows.
            auto p = pos + 1;
            while (p < in.size() && isSpace (in[p]))
                ++p;
            if (p < in.size() && in[p] == ':')
            {
                ++p;
                while (p < in.size() && isSpace (in[p]))
                    ++p;
                if (p < in.size() && in[p] == '"')
                {
                    const auto end = endOfJsonString (in, p + 1);
                    out.append (in, pos, p + 1 - pos);
                    if (end > p + 1)
                        out += apiKeyMaskText;
                    i = end;
                    continue;
                }
            }
        }

        i = pos;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
