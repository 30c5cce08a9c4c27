/*
 * Holds a BSON value in owned form and converts it both ways. fromView decodes borrowed bytes
 * recursively into a tree, the lookup and edit methods work on that tree, and appendTo encodes it
 * again for toBson, toBytes and view. The type tag says which members carry the content; for
 * documents and arrays, keys and items run in parallel and must keep equal length. Comparison
 * turns both sides into views and leaves the ordering to compareViews.
 */
#include "Value.h"

#include "CommandError.h"
#include "OwnedBson.h"

#include <cstring>

namespace mongod
{

// The twelve id bytes are kept in the string member s, zero bytes included, and appendTo and view
// read them back from there.
Value Value::fromOid (const bson_oid_t& oid)
{
    Value v;
    v.type = BSON_TYPE_OID;
    v.s.assign ((const char*) oid.bytes, 12);
    return v;
}

// A null context makes libbson generate the id from its default one.
Value Value::newOid()
{
    bson_oid_t oid;
    bson_oid_init (&oid, nullptr);
    return fromOid (oid);
}

Value Value::fromDocumentBytes (const uint8_t* data, uint32_t len) { return fromView (BsonView::document (data, len)); }

// Copies what the view points at, so the result does not depend on the source buffer afterwards.
// Containers are decoded depth first through fromIter.
Value Value::fromView (const BsonView& view)
{
    Value v;
    v.type = view.type;
    switch (view.type)
    {
        case BSON_TYPE_DOUBLE:
        // A decimal is held as a double and its type changed to match, so it encodes back as a
        // double. keepsBytes in Updater.cpp leaves decimals out accordingly.
        case BSON_TYPE_DECIMAL128:
            v.d = view.d;
            v.type = BSON_TYPE_DOUBLE;
            break;
        // Dates and timestamps share the integer member with the integer types; the type tag alone
        // tells them apart.
        case BSON_TYPE_INT32:
        case BSON_TYPE_INT64:
        case BSON_TYPE_DATE_TIME:
        case BSON_TYPE_TIMESTAMP:
            v.i = view.i;
            break;
        case BSON_TYPE_BOOL:
            v.b = view.b;
            break;
        case BSON_TYPE_UTF8:
        case BSON_TYPE_SYMBOL:
        case BSON_TYPE_CODE:
        case BSON_TYPE_CODEWSCOPE:
            v.s.assign (view.s ? view.s : "", view.len);
            break;
        case BSON_TYPE_REGEX:
            v.s.assign (view.s ? view.s : "", view.len);
            v.s2 = view.s2 ? view.s2 : "";
            break;
        case BSON_TYPE_BINARY:
            v.s.assign (view.s ? view.s : "", view.len);
            v.subtype = view.subtype;
            break;
        case BSON_TYPE_OID:
            v.s.assign ((const char*) view.raw, 12);
            break;
        case BSON_TYPE_DOCUMENT:
        case BSON_TYPE_ARRAY:
        {
            bson_iter_t it;
            if (view.initIter (&it))
            {
                while (bson_iter_next (&it))
                {
                    // An array element gets an empty key, since its place in items already gives
                    // its position. The placeholder keeps keys as long as items.
                    if (view.type == BSON_TYPE_DOCUMENT)
                        v.keys.emplace_back (bson_iter_key (&it), bson_iter_key_len (&it));
                    else
                        v.keys.emplace_back();
                    v.items.push_back (fromIter (&it));
                }
            }
            break;
        }
        // Null, undefined and the min and max keys consist of their type alone.
        default:
            break;
    }
    return v;
}

// An int64 beyond 2^53 may be rounded. Other types give 0.0, dates included although they also use
// i, so a caller that must tell them from a real zero checks isNumber first.
double Value::asDouble() const
{
    if (type == BSON_TYPE_DOUBLE)
        return d;
    if (type == BSON_TYPE_INT32 || type == BSON_TYPE_INT64)
        return (double) i;
    return 0.0;
}

// Strings, arrays and documents count as true even when empty, and so does a NaN, since it differs
// from 0.0.
bool Value::truthy() const
{
    switch (type)
    {
        case BSON_TYPE_EOD:
        case BSON_TYPE_NULL:
        case BSON_TYPE_UNDEFINED:
            return false;
        case BSON_TYPE_BOOL:
            return b;
        case BSON_TYPE_INT32:
        case BSON_TYPE_INT64:
            return i != 0;
        case BSON_TYPE_DOUBLE:
            return d != 0.0;
        default:
            return true;
    }
}

// Looks up a field by name, or an array element by decimal position. The pointer refers into items
// and may dangle once elements are added or removed. With a repeated name the first field wins, an
// order applyToBytes in Updater.cpp reproduces.
Value* Value::find (const std::string& key)
{
    if (type == BSON_TYPE_ARRAY)
    {
        char* end = nullptr;
        // strtoul would accept leading blanks and signs, so the first character has to be a digit.
        if (key.empty() || ! isdigit ((unsigned char) key[0]))
            return nullptr;
        unsigned long idx = strtoul (key.c_str(), &end, 10);
        // Trailing text, as in 1x, leaves end short of the terminator. A position past the end is
        // absent, and so is one too large for strtoul, which then returns its largest value.
        if (*end || idx >= items.size())
            return nullptr;
        return &items[idx];
    }
    for (size_t n = 0; n < keys.size(); ++n)
        if (keys[n] == key)
            return &items[n];
    return nullptr;
}

// Shares the lookup above, which modifies nothing, so casting away const leaves the object
// unchanged.
const Value* Value::find (const std::string& key) const { return const_cast<Value*> (this)->find (key); }

// An existing entry is overwritten without changing its place; a new field goes to the end. For an
// array the key must be a decimal position, which parentOf in Updater.cpp enforces for arrays
// inside a document.
void Value::set (const std::string& key, Value v)
{
    if (Value* existing = find (key))
    {
        *existing = std::move (v);
        return;
    }
    if (type == BSON_TYPE_ARRAY)
    {
        char* end = nullptr;
        unsigned long idx = strtoul (key.c_str(), &end, 10);
        // Padding an array with nulls up to a far position would only build
        // a document too large to store.
        if (idx > items.size() + 1500000)
            throw CommandError (2, "can't set an array element beyond 1500000 places past the end");
        // Fills the gap with nulls: with two elements and key 5, positions 2, 3 and 4 become null
        // and the value lands at 5.
        while (items.size() < idx)
            push (Value::null());
        push (std::move (v));
        return;
    }
    append (key, std::move (v));
}

// Erases the first field of that name from both keys and items, so the two stay aligned. An array
// is left as it is and gives false.
bool Value::remove (const std::string& key)
{
    for (size_t n = 0; n < keys.size(); ++n)
    {
        if (keys[n] == key && type == BSON_TYPE_DOCUMENT)
        {
            keys.erase (keys.begin() + (long) n);
            items.erase (items.begin() + (long) n);
            return true;
        }
    }
    return false;
}

// Follows a dotted path one component at a time, entering arrays by position: a.1.b reads field b
// of the second element of a. A missing step or a scalar before the end gives null. The result
// points into this Value.
const Value* Value::path (const std::string& dotted) const
{
    const Value* cur = this;
    size_t start = 0;
    while (cur)
    {
        size_t dot = dotted.find ('.', start);
        std::string part = dotted.substr (start, dot == std::string::npos ? std::string::npos : dot - start);
        if (! cur->isDocument() && ! cur->isArray())
            return nullptr;
        cur = cur->find (part);
        if (dot == std::string::npos)
            return cur;
        start = dot + 1;
    }
    return nullptr;
}

void Value::appendTo (bson_t* out, const char* key, int keyLen) const
{
    switch (type)
    {
        // A value of this type writes nothing, so its field is absent from the output.
        case BSON_TYPE_EOD:
            break;
        case BSON_TYPE_DOUBLE:
            bson_append_double (out, key, keyLen, d);
            break;
        case BSON_TYPE_INT32:
            bson_append_int32 (out, key, keyLen, (int32_t) i);
            break;
        case BSON_TYPE_INT64:
            bson_append_int64 (out, key, keyLen, i);
            break;
        case BSON_TYPE_BOOL:
            bson_append_bool (out, key, keyLen, b);
            break;
        case BSON_TYPE_NULL:
            bson_append_null (out, key, keyLen);
            break;
        case BSON_TYPE_UNDEFINED:
            bson_append_undefined (out, key, keyLen);
            break;
        case BSON_TYPE_MINKEY:
            bson_append_minkey (out, key, keyLen);
            break;
        case BSON_TYPE_MAXKEY:
            bson_append_maxkey (out, key, keyLen);
            break;
        case BSON_TYPE_DATE_TIME:
            bson_append_date_time (out, key, keyLen, i);
            break;
        case BSON_TYPE_TIMESTAMP:
            // The upper half of i is the timestamp and the lower half the increment: 5 * 2^32 + 2
            // is written as timestamp 5, increment 2.
            bson_append_timestamp (out, key, keyLen, (uint32_t) ((uint64_t) i >> 32), (uint32_t) i);
            break;
        case BSON_TYPE_UTF8:
            bson_append_utf8 (out, key, keyLen, s.data(), (int) s.size());
            break;
        case BSON_TYPE_SYMBOL:
            bson_append_symbol (out, key, keyLen, s.data(), (int) s.size());
            break;
        case BSON_TYPE_CODE:
            bson_append_code (out, key, keyLen, s.c_str());
            break;
        case BSON_TYPE_REGEX:
            bson_append_regex (out, key, keyLen, s.c_str(), s2.c_str());
            break;
        case BSON_TYPE_BINARY:
            bson_append_binary (out, key, keyLen, (bson_subtype_t) subtype, (const uint8_t*) s.data(), (uint32_t) s.size());
            break;
        case BSON_TYPE_OID:
        {
            bson_oid_t oid;
            memcpy (oid.bytes, s.data(), 12);
            bson_append_oid (out, key, keyLen, &oid);
            break;
        }
        case BSON_TYPE_DOCUMENT:
        {
            bson_t child;
            // libbson builds the child inside the parent's buffer, so out must not be appended to
            // until the matching end call.
            bson_append_document_begin (out, key, keyLen, &child);
            for (size_t n = 0; n < items.size(); ++n)
                items[n].appendTo (&child, keys[n].c_str(), (int) keys[n].size());
            bson_append_document_end (out, &child);
            break;
        }
        case BSON_TYPE_ARRAY:
        {
            bson_t child;
            bson_append_array_begin (out, key, keyLen, &child);
            char buf[16];
            for (size_t n = 0; n < items.size(); ++n)
            {
                const char* k = nullptr;
                // k may point at a string inside libbson and not at buf, so k is what has to be
                // passed on.
                size_t kl = bson_uint32_to_string ((uint32_t) n, &k, buf, sizeof buf);
                items[n].appendTo (&child, k, (int) kl);
            }
            bson_append_array_end (out, &child);
            break;
        }
        default:
            bson_append_null (out, key, keyLen);
            break;
    }
}

// Meant for documents: keys are written as they stand, and those of an array are empty. view
// numbers the elements of an array instead.
BsonPtr Value::toBson() const
{
    BsonPtr out = newBson();
    for (size_t n = 0; n < items.size(); ++n)
        items[n].appendTo (out.get(), keys[n].c_str(), (int) keys[n].size());
    return out;
}

std::string Value::toBytes() const
{
    BsonPtr bson = toBson();
    // The bytes are copied out because the BSON object does not outlive this call.
    return std::string ((const char*) bson_get_data (bson.get()), bson->len);
}

// Gives a borrowed view. A container is encoded into scratch and other types point into this
// Value, so both must outlive the view and stay unchanged.
BsonView Value::view (std::string& scratch) const
{
    BsonView v;
    v.type = type;
    switch (type)
    {
        case BSON_TYPE_DOCUMENT:
        case BSON_TYPE_ARRAY:
        {
            BsonPtr bson = newBson();
            char buf[16];
            for (size_t n = 0; n < items.size(); ++n)
            {
                if (type == BSON_TYPE_ARRAY)
                {
                    const char* k = nullptr;
                    size_t kl = bson_uint32_to_string ((uint32_t) n, &k, buf, sizeof buf);
                    items[n].appendTo (bson.get(), k, (int) kl);
                }
                else
                {
                    items[n].appendTo (bson.get(), keys[n].c_str(), (int) keys[n].size());
                }
            }
            scratch.assign ((const char*) bson_get_data (bson.get()), bson->len);
            v.raw = (const uint8_t*) scratch.data();
            v.rawLen = (uint32_t) scratch.size();
            break;
        }
        case BSON_TYPE_OID:
            v.raw = (const uint8_t*) s.data();
            v.rawLen = 12;
            break;
        default:
            v.d = d;
            v.i = i;
            v.b = b;
            v.subtype = subtype;
            v.s = s.data();
            v.len = (uint32_t) s.size();
            v.s2 = s2.c_str();
            break;
    }
    return v;
}

// Zero means equal. Containers are encoded anew on each call, which adds up in loops such as
// containsValue in Updater.cpp.
int compareValues (const Value& a, const Value& b)
{
    // Both views are alive at once, so each needs a scratch string of its own; a shared one would
    // be overwritten by the second.
    std::string sa, sb;
    return compareViews (a.view (sa), b.view (sb));
}

std::string typeName (const Value& v) { return typeAlias (v.type); }

} // namespace mongod
