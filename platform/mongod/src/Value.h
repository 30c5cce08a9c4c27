/*
 * Represents one BSON value as a type tag and a set of plain members, where the tag says which
 * members carry meaning. The static makers build a default value, set the tag and fill the
 * matching member. Documents and arrays nest through a vector of further values, with a second
 * vector holding the keys at the same positions. Nothing guards the members, so code that writes
 * them directly must keep the tag and both vectors in step.
 */
#pragma once

#include "BsonView.h"
#include "OwnedBson.h"

#include <bson/bson.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mongod
{

// An owned, editable BSON value tree, used where documents are rewritten
// (updates, projections, aggregation). Documents keep their field order.
class Value
{
public:
    Value() = default;
    // The default tag BSON_TYPE_EOD stands for "no such value", which is distinct from an explicit
    // BSON null.
    static Value missing() { return Value(); }
    static Value null()
    {
        Value v;
        v.type = BSON_TYPE_NULL;
        return v;
    }
    // The number is widened into i, so the tag alone tells a 32-bit 7 from a 64-bit 7.
    static Value fromInt32 (int32_t x)
    {
        Value v;
        v.type = BSON_TYPE_INT32;
        v.i = x;
        return v;
    }
    static Value fromInt64 (int64_t x)
    {
        Value v;
        v.type = BSON_TYPE_INT64;
        v.i = x;
        return v;
    }
    static Value fromDouble (double x)
    {
        Value v;
        v.type = BSON_TYPE_DOUBLE;
        v.d = x;
        return v;
    }
    static Value fromBool (bool x)
    {
        Value v;
        v.type = BSON_TYPE_BOOL;
        v.b = x;
        return v;
    }
    static Value fromString (std::string x)
    {
        Value v;
        v.type = BSON_TYPE_UTF8;
        v.s = std::move (x);
        return v;
    }
    // Shares i with the integers; a date and an int64 with equal i differ only in their tag.
    static Value fromDate (int64_t ms)
    {
        Value v;
        v.type = BSON_TYPE_DATE_TIME;
        v.i = ms;
        return v;
    }
    static Value fromOid (const bson_oid_t& oid);
    static Value newOid();
    static Value emptyDocument()
    {
        Value v;
        v.type = BSON_TYPE_DOCUMENT;
        return v;
    }
    static Value emptyArray()
    {
        Value v;
        v.type = BSON_TYPE_ARRAY;
        return v;
    }
    static Value fromView (const BsonView& view);
    static Value fromIter (const bson_iter_t* it) { return fromView (BsonView::fromIter (it)); }
    static Value fromDocumentBytes (const uint8_t* data, uint32_t len);
    static Value fromBson (const bson_t* doc) { return fromDocumentBytes (bson_get_data (doc), doc->len); }

    bool isMissing() const { return type == BSON_TYPE_EOD; }
    // Missing, null and undefined count alike here; use isMissing() where an absent field must be
    // told from a stored null.
    bool isNullish() const { return type == BSON_TYPE_EOD || type == BSON_TYPE_NULL || type == BSON_TYPE_UNDEFINED; }
    bool isDocument() const { return type == BSON_TYPE_DOCUMENT; }
    bool isArray() const { return type == BSON_TYPE_ARRAY; }
    bool isString() const { return type == BSON_TYPE_UTF8; }
    bool isNumber() const { return type == BSON_TYPE_INT32 || type == BSON_TYPE_INT64 || type == BSON_TYPE_DOUBLE || type == BSON_TYPE_DECIMAL128; }
    double asDouble() const;
    bool truthy() const;

    // Document access.
    Value* find (const std::string& key);
    const Value* find (const std::string& key) const;
    void set (const std::string& key, Value v); // replaces in place or appends
    bool remove (const std::string& key);
    // Does not look for an existing key, so appending "a" twice leaves two "a" fields. Use set()
    // when the key may already be there.
    void append (const std::string& key, Value v)
    {
        keys.push_back (key);
        items.push_back (std::move (v));
    }
    // Adds an empty key with the item, so keys and items stay equally long for arrays too and one
    // index fits both.
    void push (Value v)
    {
        keys.emplace_back();
        items.push_back (std::move (v));
    }
    // Dotted-path read (no array traversal beyond numeric indexes).
    const Value* path (const std::string& dotted) const;

    // Serialisation.
    void appendTo (bson_t* out, const char* key, int keyLen = -1) const;
    BsonPtr toBson() const; // documents only
    std::string toBytes() const; // raw bytes of a document
    BsonView view (std::string& scratch) const;

    bson_type_t type = BSON_TYPE_EOD;
    double d = 0.0;
    int64_t i = 0;
    bool b = false;
    uint32_t subtype = 0;
    std::string s; // string-like payloads, binary data, oid/decimal bytes
    std::string s2; // regex options, code-with-scope scope bytes
    std::vector<std::string> keys; // document keys (arrays: unused)
    // Children are held by value: copying a Value copies its whole subtree, and growing this
    // vector invalidates pointers to its elements.
    std::vector<Value> items;
};

int compareValues (const Value& a, const Value& b);
std::string typeName (const Value& v);

} // namespace mongod
