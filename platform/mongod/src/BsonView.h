#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>

namespace mongod
{

// How deep documents may nest: deeper messages are refused before anything
// recurses over them, and writes may not build deeper paths.
constexpr int kMaxNestingDepth = 180;

// A non-owning view of one BSON value: scalars are decoded, strings point
// into the document, sub-documents and arrays keep their raw bytes.
// type BSON_TYPE_EOD stands for a missing value.
struct BsonView
{
    bson_type_t type = BSON_TYPE_EOD;
    double d = 0.0;
    int64_t i = 0; // int32, int64, date, timestamp (t << 32 | inc)
    bool b = false;
    const char* s = nullptr; // string, symbol, code, regex pattern, binary data
    uint32_t len = 0;
    const char* s2 = nullptr; // regex options
    const uint8_t* raw = nullptr; // document/array bytes, oid, decimal128
    uint32_t rawLen = 0;
    uint32_t subtype = 0;

    static BsonView fromIter (const bson_iter_t* it);
    static BsonView document (const uint8_t* data, uint32_t length, bool isArray = false);

    bool missing() const { return type == BSON_TYPE_EOD; }
    bool isNumber() const;
    bool isNullish() const { return type == BSON_TYPE_NULL || type == BSON_TYPE_UNDEFINED || type == BSON_TYPE_EOD; }
    bool isString() const { return type == BSON_TYPE_UTF8 || type == BSON_TYPE_SYMBOL; }
    bool isDocOrArray() const { return type == BSON_TYPE_DOCUMENT || type == BSON_TYPE_ARRAY; }
    double asDouble() const;
    std::string str() const { return std::string (s ? s : "", len); }
    // Iterator over a document or array view.
    bool initIter (bson_iter_t* it) const;
    uint32_t arrayLength() const;
};

// The rank of a type in the order in which values of different types sort.
int canonicalRank (bson_type_t type);
// Total order over values (numbers compared exactly across representations).
int compareViews (const BsonView& a, const BsonView& b);
inline bool viewsEqual (const BsonView& a, const BsonView& b) { return compareViews (a, b) == 0; }
// A byte string equal for exactly the values that compare equal (for scalars),
// used as the key of the equality indexes.
std::string indexKeyOf (const BsonView& v);
const char* typeAlias (bson_type_t type);

} // namespace mongod
