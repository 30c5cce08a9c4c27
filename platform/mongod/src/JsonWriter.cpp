/*
 * Turns BSON values into compact JSON text by recursive descent. value() starts an empty string
 * and hands it to the file-local write(), which switches on the BSON type and appends to that same
 * string, calling itself for the members of documents and arrays. Strings, numbers and dates go
 * through the public helpers, so callers that use those directly get the same spelling as value().
 * Types without a JSON counterpart become small objects with a $ key, and a type the switch does
 * not name is written as null. No state is kept between calls.
 */
#include "JsonWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace mongod
{

void JsonWriter::appendString (std::string& out, const char* s, size_t len)
{
    out.push_back ('"');
    for (size_t i = 0; i < len; ++i)
    {
        // The byte must be unsigned before the test against 0x20: where char is signed, the bytes
        // of a multi-byte UTF-8 character would be negative and be escaped one by one. As it is
        // they pass through unchanged.
        unsigned char c = (unsigned char) s[i];
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20)
                {
                    char buf[8];
                    snprintf (buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                }
                else
                {
                    out.push_back ((char) c);
                }
        }
    }
    out.push_back ('"');
}

std::string JsonWriter::number (double d)
{
    if (std::isnan (d))
        return "NaN";
    if (std::isinf (d))
        return d > 0 ? "Infinity" : "-Infinity";
    // Whole numbers below 1e15 print without exponent or fraction, so 3.0 becomes 3. Zero lands
    // here too, and needs the sign bit looked at because -0.0 == 0.
    if (d == std::floor (d) && std::fabs (d) < 1e15)
    {
        char buf[32];
        snprintf (buf, sizeof buf, "%.0f", d);
        if (d == 0 && std::signbit (d))
            return "-0";
        return buf;
    }
    // Looks for the fewest significant digits that read back as the same double: 0.1 stops at one
    // digit as 0.1, while 1.0/3 needs sixteen. Seventeen digits are enough for any finite double,
    // so the loop finds its answer.
    for (int p = 1; p <= 17; ++p)
    {
        char t[64];
        snprintf (t, sizeof t, "%.*g", p, d);
        if (strtod (t, nullptr) == d)
            return t;
    }
    char buf[64];
    snprintf (buf, sizeof buf, "%.17g", d);
    return buf;
}

std::string JsonWriter::isoDate (int64_t ms)
{
    // Rounds down instead of toward zero, so that millis stays within 0 to 999 before 1970. For ms
    // = -1, secs is -((1 + 999) / 1000) = -1 and millis is -1 + 1000 = 999, which gives
    // 1969-12-31T23:59:59.999Z.
    int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    int millis = (int) (ms - secs * 1000);
    time_t t = (time_t) secs;
    struct tm tmv;
    gmtime_r (&t, &tmv);
    char buf[64];
    snprintf (buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
              millis);
    return buf;
}

static void write (std::string& out, const BsonView& v)
{
    switch (v.type)
    {
        case BSON_TYPE_EOD:
        case BSON_TYPE_NULL:
        case BSON_TYPE_UNDEFINED:
            out += "null";
            break;
        case BSON_TYPE_BOOL:
            out += v.b ? "true" : "false";
            break;
        case BSON_TYPE_INT32:
        case BSON_TYPE_INT64:
            out += std::to_string (v.i);
            break;
        case BSON_TYPE_DOUBLE:
        case BSON_TYPE_DECIMAL128:
            out += JsonWriter::number (v.d);
            break;
        case BSON_TYPE_UTF8:
        case BSON_TYPE_SYMBOL:
        case BSON_TYPE_CODE:
            JsonWriter::appendString (out, v.s, v.len);
            break;
        case BSON_TYPE_DATE_TIME:
            out += "{\"$date\":\"" + JsonWriter::isoDate (v.i) + "\"}";
            break;
        case BSON_TYPE_OID:
        {
            // 24 hex digits and the closing zero byte.
            char hex[25];
            bson_oid_t oid;
            memcpy (oid.bytes, v.raw, 12);
            bson_oid_to_string (&oid, hex);
            out += "{\"$oid\":\"";
            out += hex;
            out += "\"}";
            break;
        }
        case BSON_TYPE_REGEX:
            out += "{\"$regularExpression\":{\"pattern\":";
            JsonWriter::appendString (out, v.s, v.len);
            out += ",\"options\":";
            JsonWriter::appendString (out, v.s2 ? v.s2 : "", v.s2 ? strlen (v.s2) : 0);
            out += "}}";
            break;
        case BSON_TYPE_DOCUMENT:
        case BSON_TYPE_ARRAY:
        {
            bool arr = v.type == BSON_TYPE_ARRAY;
            out.push_back (arr ? '[' : '{');
            bson_iter_t it;
            bool first = true;
            if (v.initIter (&it))
            {
                // An array's own keys are its positions, so they are left out and only the order
                // of the elements carries over.
                while (bson_iter_next (&it))
                {
                    if (! first)
                        out.push_back (',');
                    first = false;
                    if (! arr)
                    {
                        JsonWriter::appendString (out, bson_iter_key (&it), bson_iter_key_len (&it));
                        out.push_back (':');
                    }
                    write (out, BsonView::fromIter (&it));
                }
            }
            out.push_back (arr ? ']' : '}');
            break;
        }
        case BSON_TYPE_TIMESTAMP:
            // One 64-bit value holds both halves: the upper 32 bits are t, the lower 32 bits i.
            // The shift is done unsigned so that a large t does not come out negative.
            out += "{\"$timestamp\":{\"t\":" + std::to_string ((uint64_t) v.i >> 32) + ",\"i\":" + std::to_string ((uint32_t) v.i) + "}}";
            break;
        case BSON_TYPE_MINKEY:
            out += "{\"$minKey\":1}";
            break;
        case BSON_TYPE_MAXKEY:
            out += "{\"$maxKey\":1}";
            break;
        default:
            out += "null";
            break;
    }
}

std::string JsonWriter::value (const BsonView& v)
{
    std::string out;
    write (out, v);
    return out;
}

} // namespace mongod
