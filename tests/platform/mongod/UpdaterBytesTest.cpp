// An update of top-level fields by $set is written straight into the
// document's bytes; those bytes are always the ones the general path (a
// Value tree, the operators applied, encoded again) gives, and where they
// could differ the direct way declines.

#include "Updater.h"
#include "Value.h"

#include <bson/bson.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string bytesOfJson (const std::string& json)
{
    bson_error_t error;
    bson_t* b = bson_new_from_json ((const uint8_t*) json.data(), (ssize_t) json.size(), &error);
    EXPECT_NE (b, nullptr) << json << ": " << error.message;
    if (! b)
        return {};
    std::string out ((const char*) bson_get_data (b), b->len);
    bson_destroy (b);
    return out;
}

std::string bytesOf (const bson_t* b) { return std::string ((const char*) bson_get_data (b), b->len); }

// The general path: what the update command did for every update before.
std::string throughValue (const mongod::Updater& up, const std::string& doc)
{
    mongod::Value v = mongod::Value::fromDocumentBytes ((const uint8_t*) doc.data(), (uint32_t) doc.size());
    up.apply (v, false);
    return v.toBytes();
}

struct Case
{
    const char* doc;
    const char* update;
    bool direct; // the direct way applies
};

mongod::BsonView viewOf (const std::string& bytes) { return mongod::BsonView::document ((const uint8_t*) bytes.data(), (uint32_t) bytes.size()); }

TEST (UpdaterBytesTest, DirectBytesAreTheGeneralPathsOrDeclined)
{
    const std::vector<Case> cases = {
        // Fields replaced in place, new ones appended in the update's order.
        { R"({"_id": 1, "a": 1, "b": "s"})", R"({"$set": {"b": "t", "z": 2, "c": [1, {"d": null}]}})", true },
        { R"({"_id": 1, "a": 1})", R"({"$set": {"a": 1}})", true },
        { R"({"_id": 1, "a": {"x": [true, false]}, "n": {"$numberLong": "5"}})", R"({"$set": {"n": 1.5, "a": {"y": {"$date": "2020-01-01T00:00:00Z"}}}})",
          true },
        // A repeated field: only the first is set, as a lookup by name finds it.
        { R"({"_id": 1, "a": 1, "a": 2})", R"({"$set": {"a": 3}})", true },
        { R"({"_id": 1, "a": 1, "b": 2, "a": 3, "c": 4})", R"({"$set": {"a": 5, "b": 6, "c": 7}})", true },
        // The document's fields in the update's order, in another order, and partly.
        { R"({"_id": 1, "a": 1, "b": 2, "c": 3})", R"({"$set": {"a": 4, "b": 5, "c": 6, "d": 7}})", true },
        { R"({"_id": 1, "c": 1, "b": 2, "a": 3})", R"({"$set": {"a": 4, "b": 5, "c": 6, "d": 7}})", true },
        { R"({"_id": 1, "b": 1, "x": 2, "d": 3, "a": 4})", R"({"$set": {"a": 5, "b": 6, "c": 7, "d": 8}})", true },
        // $setOnInsert does nothing to an existing document.
        { R"({"_id": 1, "a": 1})", R"({"$set": {"b": 2}, "$setOnInsert": {"c": 3}})", true },
        { R"({"_id": 1})", R"({"$set": {"o": {"$oid": "0123456789abcdef01234567"}, "m": {"$minKey": 1}, "x": {"$maxKey": 1}}})", true },
        // Paths into sub-documents, _id, other operators: the general path.
        { R"({"_id": 1, "a": {"b": 1}})", R"({"$set": {"a.b": 2}})", false },
        { R"({"_id": 1, "a": 1})", R"({"$set": {"_id": 1}})", false },
        { R"({"_id": 1, "a": 1})", R"({"$set": {"a": 2}, "$inc": {"n": 1}})", false },
        // Values a Value does not keep byte for byte, in the update or the document.
        { R"({"_id": 1, "a": 1})", R"({"$set": {"a": {"$numberDecimal": "1.5"}}})", false },
        { R"({"_id": 1, "d": {"$numberDecimal": "2.5"}})", R"({"$set": {"a": 1}})", false },
        { R"({"_id": 1, "r": {"$regularExpression": {"pattern": "x", "options": "si"}}})", R"({"$set": {"a": 1}})", false },
        { R"({"_id": 1, "t": {"$timestamp": {"t": 5, "i": 7}}})", R"({"$set": {"a": 1}})", false },
        { R"({"_id": 1, "k": {"$binary": {"base64": "AAE=", "subType": "00"}}})", R"({"$set": {"a": 1}})", false },
        { R"j({"_id": 1, "deep": {"in": [{"c": {"$code": "f()"}}]}})j", R"({"$set": {"a": 1}})", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.doc) + " " + c.update);
        const std::string doc = bytesOfJson (c.doc);
        const std::string update = bytesOfJson (c.update);
        mongod::Updater up (viewOf (update));
        std::string direct;
        const bool applied = up.applyToBytes (doc, direct);
        EXPECT_EQ (applied, c.direct);
        if (applied)
        {
            EXPECT_EQ (direct, throughValue (up, doc));
        }
    }
}

TEST (UpdaterBytesTest, ArraysWhoseKeysAreNotTheirPositionsAreDeclined)
{
    // Encoded again, an array gets its positions as keys.
    bson_t doc = BSON_INITIALIZER, arr;
    bson_append_int32 (&doc, "_id", -1, 1);
    bson_append_array_begin (&doc, "list", -1, &arr);
    bson_append_int32 (&arr, "x", -1, 1);
    bson_append_array_end (&doc, &arr);
    const std::string odd = bytesOf (&doc);
    bson_destroy (&doc);
    const std::string update = bytesOfJson (R"({"$set": {"a": 1}})");
    mongod::Updater up (viewOf (update));
    std::string direct;
    EXPECT_FALSE (up.applyToBytes (odd, direct));

    bson_t set = BSON_INITIALIZER, inner, value;
    bson_append_document_begin (&set, "$set", -1, &inner);
    bson_append_array_begin (&inner, "list", -1, &value);
    bson_append_int32 (&value, "1", -1, 1);
    bson_append_array_end (&inner, &value);
    bson_append_document_end (&set, &inner);
    const std::string oddUpdate = bytesOf (&set);
    bson_destroy (&set);
    mongod::Updater setsOdd (viewOf (oddUpdate));
    EXPECT_FALSE (setsOdd.applyToBytes (bytesOfJson (R"({"_id": 1})"), direct));
}

} // namespace
