/*
 * Turns the ids from a tree node up to the root into one path text and hashes that text to a
 * number. uniqueIdFor joins the two steps: pathFor builds the path, and hashText walks it one code
 * point at a time. Nothing is stored between calls, so equal id lists give equal results.
 */
#include "CollectionHash.h"

namespace service
{

namespace
{
// Decodes one code point; malformed sequences yield the lead byte itself so
// that the walk always advances.
uint32_t nextCodePoint (const std::string& s, size_t& i)
{
    const auto b0 = static_cast<unsigned char> (s[i]);
    auto continuation = [&] (size_t k) -> int
    {
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char> (s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };

    if (b0 < 0x80)
    {
        ++i;
        return b0;
    }

    int extra = 0;
    uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = b0 & 0x1F;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = b0 & 0x0F;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = b0 & 0x07;
    }
    else
    {
        ++i;
        return b0;
    }

    for (int k = 1; k <= extra; ++k)
    {
        const int c = continuation (static_cast<size_t> (k));
        if (c < 0)
        {
            // Just the lead byte is consumed here, so the bytes after it are decoded afresh as
            // leads of their own.
            ++i;
            return b0;
        }
        cp = (cp << 6) | static_cast<uint32_t> (c);
    }
    i += static_cast<size_t> (extra) + 1;
    return cp;
}
} // namespace

int64_t CollectionHash::hashText (const std::string& utf8)
{
    uint32_t h = 0;
    for (size_t i = 0; i < utf8.size();)
        h = h * 31u + nextCodePoint (utf8, i);
    // Going through int32_t carries the sign into the wide type: 4294967295 becomes -1, not a
    // large positive number.
    return static_cast<int64_t> (static_cast<int32_t> (h));
}

std::string CollectionHash::pathFor (const std::vector<std::string>& idsFromNodeUp)
{
    std::string path;
    std::string last;
    for (const auto& id : idsFromNodeUp)
    {
        last = id;
        if (id.empty())
            break;
        path += id;
        path += '|';
    }
    if (! path.empty() && last != rootId)
    {
        path += rootId;
        path += '|';
    }
    return path;
}

int64_t CollectionHash::uniqueIdFor (const std::vector<std::string>& idsFromNodeUp) { return hashText (pathFor (idsFromNodeUp)); }

} // namespace service
