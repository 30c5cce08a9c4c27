/*
 * Decides whether a buffer starts with a well-formed BSON document, without copying or changing
 * it. The entry point checks the outer length and the closing zero, then checkElements walks the
 * elements in order and calls itself for embedded documents, arrays and code scopes. Each length
 * is compared with the bytes left before anything behind it is read, and the first violation ends
 * the check with false. No state is kept between calls.
 */
#include "BsonCheck.h"

#include "BsonView.h"

#include <bson/bson.h>

#include <cstring>

namespace mongod
{

namespace
{
// Copied rather than cast, because a length field can lie at any alignment.
uint32_t le32 (const uint8_t* p)
{
    uint32_t v;
    memcpy (&v, p, 4);
    return BSON_UINT32_FROM_LE (v);
}

// Tests the top bit of eight bytes at once, then the rest singly: 13 bytes take one word and five
// single steps. An empty key passes.
bool asciiOnly (const uint8_t* s, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t word;
        memcpy (&word, s + i, 8);
        if ((word & 0x8080808080808080ull) != 0)
            return false;
    }
    for (; i < n; ++i)
        if ((s[i] & 0x80) != 0)
            return false;
    return true;
}

// Nearly every key is ASCII; any other goes through libbson's own check.
bool validKey (const uint8_t* key, size_t n) { return asciiOnly (key, n) || bson_utf8_validate ((const char*) key, n, false); }

// A document of len bytes whose length field is len and whose last byte is
// zero; depth is its nesting below the message's document.
bool checkElements (const uint8_t* p, size_t len, int depth)
{
    // Bounds the recursion, and with it the stack that nested input can use.
    if (depth > kMaxNestingDepth)
        return false;
    const size_t end = len - 1; // the terminating zero
    size_t at = 4;
    // Starts behind the length field. In the empty document of 5 bytes both positions are 4, so
    // the loop does not run.
    while (at != end)
    {
        const uint8_t type = p[at];
        const uint8_t* key = p + at + 1;
        const auto* keyEnd = (const uint8_t*) memchr (key, 0, len - (at + 1));
        if (keyEnd == nullptr)
            return false;
        const size_t o = (size_t) (keyEnd - p) + 1; // the value
        // Counts the document's closing zero too, so a value has to be shorter than this, not
        // equal. Fixed-size types only set next and leave the bound to the check after the switch.
        const size_t left = len - o; // bytes from the value to the end
        size_t next = 0;
        switch (type)
        {
            case BSON_TYPE_DOUBLE:
            case BSON_TYPE_DATE_TIME:
            case BSON_TYPE_INT64:
            case BSON_TYPE_TIMESTAMP:
                next = o + 8;
                break;
            case BSON_TYPE_INT32:
                next = o + 4;
                break;
            case BSON_TYPE_DECIMAL128:
                next = o + 16;
                break;
            case BSON_TYPE_OID:
                next = o + 12;
                break;
            case BSON_TYPE_NULL:
            case BSON_TYPE_UNDEFINED:
            case BSON_TYPE_MINKEY:
            case BSON_TYPE_MAXKEY:
                next = o;
                break;
            case BSON_TYPE_BOOL:
                if (left < 1 || p[o] > 1)
                    return false;
                next = o + 1;
                break;
            case BSON_TYPE_UTF8:
            case BSON_TYPE_CODE:
            case BSON_TYPE_SYMBOL:
            {
                if (left <= 4)
                    return false;
                // The length includes the string's own zero: "hi" has 3 and takes 7 bytes with its
                // length field. Only the final zero is checked, not the text's encoding.
                const size_t l = le32 (p + o);
                if (l == 0 || l >= left - 4 || p[o + 4 + l - 1] != 0)
                    return false;
                next = o + 4 + l;
                break;
            }
            case BSON_TYPE_BINARY:
            {
                if (left <= 5)
                    return false;
                // A length and a subtype byte come before the data, hence the 5; empty data is
                // allowed.
                const size_t l = le32 (p + o);
                if (l >= left - 5)
                    return false;
                // The old binary subtype repeats the length inside its data.
                if (p[o + 4] == BSON_SUBTYPE_BINARY_DEPRECATED && (l < 4 || (uint32_t) (le32 (p + o + 5) + 4u) != l))
                    return false;
                next = o + 5 + l;
                break;
            }
            case BSON_TYPE_DOCUMENT:
            case BSON_TYPE_ARRAY:
            {
                if (left <= 4)
                    return false;
                // Here the length covers its own field and the closing zero. These tests establish
                // what checkElements expects before it is called.
                const size_t l = le32 (p + o);
                if (l < 5 || l >= left || p[o + l - 1] != 0 || ! checkElements (p + o, l, depth + 1))
                    return false;
                next = o + l;
                break;
            }
            case BSON_TYPE_REGEX:
            {
                // Two zero-terminated strings in a row; the second search starts only if bytes
                // remain.
                const auto* patternEnd = (const uint8_t*) memchr (p + o, 0, left);
                if (patternEnd == nullptr)
                    return false;
                const size_t options = (size_t) (patternEnd - p) + 1;
                const auto* optionsEnd = options < len ? (const uint8_t*) memchr (p + options, 0, len - options) : nullptr;
                if (optionsEnd == nullptr)
                    return false;
                next = (size_t) (optionsEnd - p) + 1;
                break;
            }
            case BSON_TYPE_DBPOINTER:
            {
                if (left <= 4)
                    return false;
                const size_t l = le32 (p + o);
                // Covers the string alone; the 12 bytes behind it are bounded after the switch.
                if (l == 0 || l > left - 4 || p[o + 4 + l - 1] != 0)
                    return false;
                next = o + 4 + l + 12;
                break;
            }
            case BSON_TYPE_CODEWSCOPE:
            {
                // Total length, code string, scope document.
                if (len < 19 || left <= 14)
                    return false;
                const size_t total = le32 (p + o);
                // The smallest total is 14: 4 for itself, 4 and 1 for an empty code string, 5 for
                // an empty scope.
                if (total < 14 || total >= left)
                    return false;
                next = o + total;
                const size_t codeLength = le32 (p + o + 4);
                // Makes sure the scope's length field lies inside the value before it is read.
                if (codeLength == 0 || codeLength >= left - 8 || o + 8 + codeLength + 4 >= next)
                    return false;
                const size_t scope = o + 8 + codeLength;
                const size_t scopeLength = le32 (p + scope);
                // The scope has to end exactly where the total length says.
                if (scope + scopeLength != next)
                    return false;
                // A scope that is no document at all is passed over, as
                // libbson's validation does; one that is, is checked whole.
                if (scopeLength >= 5 && p[scope + scopeLength - 1] == 0 && ! checkElements (p + scope, scopeLength, depth + 1))
                    return false;
                break;
            }
            default:
                return false;
        }
        // The one bound shared by all types. A value may reach up to the closing zero but not
        // cover it, so the walk cannot step past its end.
        if (next >= len)
            return false;
        if (! validKey (key, (size_t) (keyEnd - key)))
            return false;
        at = next;
    }
    return true;
}
} // namespace

// On success len is the document's own length, which may be less than avail; bytes behind it are
// not looked at. On failure len may already have been set, so it means nothing then.
bool isWellFormedDocument (const uint8_t* p, size_t avail, uint32_t& len)
{
    if (avail < 5)
        return false;
    len = le32 (p);
    if (len < 5 || len > avail || p[len - 1] != 0)
        return false;
    return checkElements (p, len, 0);
}

} // namespace mongod
