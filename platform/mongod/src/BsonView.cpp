/*
 * Decodes single BSON values into views that point back into the source bytes, then orders,
 * compares and encodes them. A view comes from an iterator or from raw document bytes, and its
 * type decides which of its fields carry the value. Comparison first ranks the two types, and
 * values of the same rank go to a comparer for that kind; documents and arrays are walked element
 * by element and come back through the same comparison. The index key encoding follows the same
 * ranks, so the rank numbers are shared by three switches and must change together. Views own
 * nothing, so the bytes they were read from must outlive them.
 */
#include "BsonView.h"

#include <cmath>
#include <cstring>

namespace mongod
{

// Fills only the fields that belong to the element's type and leaves the others at their defaults,
// so readers must check type before they trust a field.
BsonView BsonView::fromIter (const bson_iter_t* it)
{
    BsonView v;
    v.type = bson_iter_type (it);
    switch (v.type)
    {
        case BSON_TYPE_DOUBLE:
            v.d = bson_iter_double (it);
            break;
        case BSON_TYPE_INT32:
            v.i = bson_iter_int32 (it);
            break;
        case BSON_TYPE_INT64:
            v.i = bson_iter_int64 (it);
            break;
        case BSON_TYPE_BOOL:
            v.b = bson_iter_bool (it);
            break;
        case BSON_TYPE_DATE_TIME:
            v.i = bson_iter_date_time (it);
            break;
        case BSON_TYPE_TIMESTAMP:
        {
            uint32_t t = 0, inc = 0;
            bson_iter_timestamp (it, &t, &inc);
            // Seconds go in the high half so that comparing the packed number orders by time first
            // and increment second: t = 1, inc = 2 gives 4294967298.
            v.i = (int64_t) (((uint64_t) t << 32) | inc);
            break;
        }
        case BSON_TYPE_UTF8:
            v.s = bson_iter_utf8 (it, &v.len);
            break;
        case BSON_TYPE_SYMBOL:
            v.s = bson_iter_symbol (it, &v.len);
            break;
        case BSON_TYPE_CODE:
            v.s = bson_iter_code (it, &v.len);
            break;
        case BSON_TYPE_REGEX:
        {
            const char* opts = nullptr;
            v.s = bson_iter_regex (it, &opts);
            // A BSON regex pattern is a zero-terminated string without a stored length, so the
            // length is measured here for the byte comparison.
            v.len = (uint32_t) strlen (v.s);
            v.s2 = opts;
            break;
        }
        case BSON_TYPE_DOCUMENT:
            bson_iter_document (it, &v.rawLen, &v.raw);
            break;
        case BSON_TYPE_ARRAY:
            bson_iter_array (it, &v.rawLen, &v.raw);
            break;
        case BSON_TYPE_OID:
            v.raw = bson_iter_oid (it)->bytes;
            v.rawLen = 12;
            break;
        case BSON_TYPE_BINARY:
        {
            bson_subtype_t st;
            const uint8_t* data = nullptr;
            bson_iter_binary (it, &st, &v.len, &data);
            v.subtype = st;
            v.s = (const char*) data;
            break;
        }
        case BSON_TYPE_DECIMAL128:
        {
            // The decimal passes through its text form into d, which is why the number code below
            // treats decimals and doubles alike.
            bson_decimal128_t dec;
            bson_iter_decimal128 (it, &dec);
            char buf[BSON_DECIMAL128_STRING];
            bson_decimal128_to_string (&dec, buf);
            v.d = strtod (buf, nullptr);
        }
        break;
        case BSON_TYPE_CODEWSCOPE:
        {
            const uint8_t* scope = nullptr;
            uint32_t scopeLen = 0;
            v.s = bson_iter_codewscope (it, &v.len, &scopeLen, &scope);
            break;
        }
        // Types such as null, MinKey and MaxKey have no payload: the type alone is the value.
        default:
            break;
    }
    return v;
}

BsonView BsonView::document (const uint8_t* data, uint32_t length, bool isArray)
{
    BsonView v;
    v.type = isArray ? BSON_TYPE_ARRAY : BSON_TYPE_DOCUMENT;
    v.raw = data;
    v.rawLen = length;
    return v;
}

bool BsonView::isNumber() const { return type == BSON_TYPE_INT32 || type == BSON_TYPE_INT64 || type == BSON_TYPE_DOUBLE || type == BSON_TYPE_DECIMAL128; }

// Anything that is neither a number nor a boolean gives 0.0, the same as a real zero, so callers
// that must tell them apart check the type first. Integers beyond 2^53 may round here, which is
// why ordering does not go through this method.
double BsonView::asDouble() const
{
    if (type == BSON_TYPE_DOUBLE || type == BSON_TYPE_DECIMAL128)
        return d;
    if (type == BSON_TYPE_INT32 || type == BSON_TYPE_INT64)
        return (double) i;
    if (type == BSON_TYPE_BOOL)
        return b ? 1.0 : 0.0;
    return 0.0;
}

// On false the iterator must not be used: the view is not a document or array, has no bytes, or
// its bytes were refused by libbson.
bool BsonView::initIter (bson_iter_t* it) const
{
    if (! isDocOrArray() || ! raw)
        return false;
    return bson_iter_init_from_data (it, raw, rawLen);
}

// Walks all elements, so the cost grows with the length. A view that cannot be iterated counts as
// 0, and a document view gives its number of fields.
uint32_t BsonView::arrayLength() const
{
    bson_iter_t it;
    uint32_t n = 0;
    if (initIter (&it))
        while (bson_iter_next (&it))
            ++n;
    return n;
}

// Types that can compare equal share a rank: all numbers are 10, string and symbol 15, and
// missing, undefined and null 5. A type not listed gets 100, after the other ranks but before
// MaxKey.
int canonicalRank (bson_type_t type)
{
    switch (type)
    {
        case BSON_TYPE_MINKEY:
            return -1;
        case BSON_TYPE_EOD:
        case BSON_TYPE_UNDEFINED:
        case BSON_TYPE_NULL:
            return 5;
        case BSON_TYPE_DOUBLE:
        case BSON_TYPE_INT32:
        case BSON_TYPE_INT64:
        case BSON_TYPE_DECIMAL128:
            return 10;
        case BSON_TYPE_UTF8:
        case BSON_TYPE_SYMBOL:
            return 15;
        case BSON_TYPE_DOCUMENT:
            return 20;
        case BSON_TYPE_ARRAY:
            return 25;
        case BSON_TYPE_BINARY:
            return 30;
        case BSON_TYPE_OID:
            return 35;
        case BSON_TYPE_BOOL:
            return 40;
        case BSON_TYPE_DATE_TIME:
            return 45;
        case BSON_TYPE_TIMESTAMP:
            return 47;
        case BSON_TYPE_REGEX:
            return 50;
        case BSON_TYPE_DBPOINTER:
            return 55;
        case BSON_TYPE_CODE:
            return 60;
        case BSON_TYPE_CODEWSCOPE:
            return 65;
        case BSON_TYPE_MAXKEY:
            return 127;
        default:
            return 100;
    }
}

// Compares instead of subtracting, as a - b can overflow near the ends of the int64 range.
static int cmp3 (int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Exact comparison of an int64 with a double (no rounding of the integer).
static int compareIntDouble (int64_t a, double b)
{
    if (std::isnan (b))
        return 1; // NaN sorts below every other number
    // 2^63 is the first double above the int64 range, while -2^63 is itself a valid int64, hence
    // >= here and < below. Both checks, which also catch the infinities, must come before the
    // cast, which is undefined out of range.
    if (b >= 9223372036854775808.0)
        return -1;
    if (b < -9223372036854775808.0)
        return 1;
    // Compares with the whole part, then lets the fraction decide: 3 against 3.5 has equal whole
    // parts and gives -1, while -3 against -3.5 compares -3 with -4 and gives 1.
    double fl = std::floor (b);
    int64_t bi = (int64_t) fl;
    if (a != bi)
        return cmp3 (a, bi);
    return (b > fl) ? -1 : 0;
}

static int compareNumbers (const BsonView& a, const BsonView& b)
{
    bool ad = a.type == BSON_TYPE_DOUBLE || a.type == BSON_TYPE_DECIMAL128;
    bool bd = b.type == BSON_TYPE_DOUBLE || b.type == BSON_TYPE_DECIMAL128;
    if (! ad && ! bd)
        return cmp3 (a.i, b.i);
    if (ad && bd)
    {
        // NaN equals NaN and sorts below the rest. Plain < and > would call it equal to every
        // number and break the total order that sorting needs.
        bool an = std::isnan (a.d), bn = std::isnan (b.d);
        if (an || bn)
            return an && bn ? 0 : (an ? -1 : 1);
        return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
    }
    // The helper takes the integer first, so the sides are swapped and the sign turned back.
    if (ad)
        return -compareIntDouble (b.i, a.d);
    return compareIntDouble (a.i, b.d);
}

// Bytes compare as unsigned, and when one string is the start of the other the shorter sorts
// first: "ab" before "abc". A null pointer is expected only with length 0.
static int compareBytes (const char* a, uint32_t al, const char* b, uint32_t bl)
{
    int c = memcmp (a ? a : "", b ? b : "", al < bl ? al : bl);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return al < bl ? -1 : (al > bl ? 1 : 0);
}

// Walks both sides in step, and the first difference decides: type rank, then field name if
// compareKeys is set, then value. Arrays pass false because their elements pair up by position.
static int compareDocs (const BsonView& a, const BsonView& b, bool compareKeys)
{
    bson_iter_t ia, ib;
    bool oka = a.initIter (&ia), okb = b.initIter (&ib);
    while (true)
    {
        bool na = oka && bson_iter_next (&ia);
        bool nb = okb && bson_iter_next (&ib);
        // When one side runs out first it sorts first, so {a: 1} comes before {a: 1, b: 2}. A side
        // that could not be iterated counts as empty.
        if (! na || ! nb)
            return na == nb ? 0 : (na ? 1 : -1);
        BsonView va = BsonView::fromIter (&ia), vb = BsonView::fromIter (&ib);
        int ra = canonicalRank (va.type), rb = canonicalRank (vb.type);
        // The type outweighs the name: {b: 1} sorts before {a: "x"} because 10 is below 15.
        if (ra != rb)
            return ra < rb ? -1 : 1;
        if (compareKeys)
        {
            int k = strcmp (bson_iter_key (&ia), bson_iter_key (&ib));
            if (k != 0)
                return k < 0 ? -1 : 1;
        }
        // Recurses once per nesting level, so stack use rests on the depth limit kMaxNestingDepth.
        int c = compareViews (va, vb);
        if (c != 0)
            return c;
    }
}

// Equal rank does not mean equal type, so each case must handle every type of its rank, such as an
// int32 against a double. Callers may rely only on the sign of the result.
int compareViews (const BsonView& a, const BsonView& b)
{
    int ra = canonicalRank (a.type), rb = canonicalRank (b.type);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra)
    {
        case 5:
        case -1:
        case 127:
            return 0;
        case 10:
            return compareNumbers (a, b);
        case 15:
        case 60:
        case 65:
            return compareBytes (a.s, a.len, b.s, b.len);
        case 20:
            return compareDocs (a, b, true);
        case 25:
            return compareDocs (a, b, false);
        // Binary data orders by length first, then subtype, then content, so a shorter value comes
        // first whatever its bytes are.
        case 30:
            if (a.len != b.len)
                return a.len < b.len ? -1 : 1;
            if (a.subtype != b.subtype)
                return a.subtype < b.subtype ? -1 : 1;
            return compareBytes (a.s, a.len, b.s, b.len);
        case 35:
            return compareBytes ((const char*) a.raw, 12, (const char*) b.raw, 12);
        case 40:
            return a.b == b.b ? 0 : (a.b ? 1 : -1);
        case 45:
            return cmp3 (a.i, b.i);
        case 47:
            // Seconds from 2^31 up set the sign bit of the packed value, so a signed comparison
            // would put them before earlier times.
            return (uint64_t) a.i < (uint64_t) b.i ? -1 : ((uint64_t) a.i > (uint64_t) b.i ? 1 : 0);
        case 50:
        {
            int c = compareBytes (a.s, a.len, b.s, b.len);
            if (c != 0)
                return c;
            return strcmp (a.s2 ? a.s2 : "", b.s2 ? b.s2 : "");
        }
        default:
            return 0;
    }
}

// The leading letter keeps kinds apart: null gives "Z" while the string "Z" gives "SZ". Numbers
// are stored in the machine's byte order, so keys serve equality only and do not sort by value.
std::string indexKeyOf (const BsonView& v)
{
    std::string k;
    switch (canonicalRank (v.type))
    {
        case 5:
            return "Z";
        case 10:
        {
            double d = v.asDouble();
            bool integral = v.type == BSON_TYPE_INT32 || v.type == BSON_TYPE_INT64;
            int64_t iv = v.i;
            // A whole double within int64 range takes the integer form, so 5.0 and int32 5 share
            // one key, and -0.0 meets 0. 2.5 keeps its double bytes under "D". The range test
            // guards the cast.
            if (! integral && ! std::isnan (d) && std::floor (d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            {
                integral = true;
                iv = (int64_t) d;
            }
            if (integral)
            {
                k = "N";
                k.append ((const char*) &iv, 8);
            }
            else if (std::isnan (d))
            {
                // One fixed key for all NaN bit patterns, since they compare equal.
                k = "NaN";
            }
            else
            {
                k = "D";
                k.append ((const char*) &d, 8);
            }
            return k;
        }
        case 15:
            k = "S";
            k.append (v.s ? v.s : "", v.len);
            return k;
        case 35:
            k = "O";
            k.append ((const char*) v.raw, 12);
            return k;
        case 40:
            return v.b ? "B1" : "B0";
        case 45:
            k = "T";
            k.append ((const char*) &v.i, 8);
            return k;
        case 20:
        case 25:
            // The raw bytes are the key, so {a: 1} and {a: 1.0} get different keys although
            // compareViews calls them equal.
            k = v.type == BSON_TYPE_ARRAY ? "A" : "C";
            k.append ((const char*) v.raw, v.rawLen);
            return k;
        default:
            k = "X" + std::to_string ((int) v.type) + ":";
            k.append (v.s ? v.s : "", v.len);
            return k;
    }
}

// Returns string literals, so the result needs no freeing and stays valid. A view without a value
// reports "missing".
const char* typeAlias (bson_type_t type)
{
    switch (type)
    {
        case BSON_TYPE_DOUBLE:
            return "double";
        case BSON_TYPE_UTF8:
            return "string";
        case BSON_TYPE_DOCUMENT:
            return "object";
        case BSON_TYPE_ARRAY:
            return "array";
        case BSON_TYPE_BINARY:
            return "binData";
        case BSON_TYPE_UNDEFINED:
            return "undefined";
        case BSON_TYPE_OID:
            return "objectId";
        case BSON_TYPE_BOOL:
            return "bool";
        case BSON_TYPE_DATE_TIME:
            return "date";
        case BSON_TYPE_NULL:
            return "null";
        case BSON_TYPE_REGEX:
            return "regex";
        case BSON_TYPE_DBPOINTER:
            return "dbPointer";
        case BSON_TYPE_CODE:
            return "javascript";
        case BSON_TYPE_SYMBOL:
            return "symbol";
        case BSON_TYPE_CODEWSCOPE:
            return "javascriptWithScope";
        case BSON_TYPE_INT32:
            return "int";
        case BSON_TYPE_TIMESTAMP:
            return "timestamp";
        case BSON_TYPE_INT64:
            return "long";
        case BSON_TYPE_DECIMAL128:
            return "decimal";
        case BSON_TYPE_MINKEY:
            return "minKey";
        case BSON_TYPE_MAXKEY:
            return "maxKey";
        case BSON_TYPE_EOD:
            return "missing";
        default:
            return "unknown";
    }
}

} // namespace mongod
