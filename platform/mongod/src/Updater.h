#pragma once

#include "BsonView.h"
#include "Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mongod
{

class Matcher;

// An update document: either a replacement or a list of update operators,
// applied to an owned document.
class Updater
{
public:
    // Throws CommandError for an invalid update. The update's bytes must
    // outlive the Updater: its operators' arguments are read where they lie.
    explicit Updater (const BsonView& update);
    Updater (const Updater&) = delete;
    Updater& operator= (const Updater&) = delete;

    bool isReplacement() const { return replacement; }
    const Value& replacementDocument() const { return replacementDoc; }
    // Applies the operators (or the replacement, keeping _id). isInsert
    // enables $setOnInsert.
    void apply (Value& doc, bool isInsert) const;
    // The same for an existing document given as BSON, written straight
    // into out as the bytes apply and Value::toBytes would give: only for
    // an update of top-level fields by $set (and $setOnInsert, which an
    // update skips) whose document and values keep their exact bytes
    // through a Value. False (out unspecified) when that does not hold;
    // apply does the update then.
    bool applyToBytes (std::string_view doc, std::string& out) const;

    // The document an upsert starts from: the filter's equality conditions.
    static Value upsertSeed (const BsonView& filter);
    static void setPath (Value& doc, const std::string& path, Value v);

private:
    struct Entry
    {
        std::string_view op; // one of the names of the operators known
        std::string_view path; // into the update's bytes
        Value arg; // not filled for $set and $setOnInsert
        BsonView argView; // into the update's bytes
        // $pull with a condition: compiled once for every document the
        // update touches. wrapped: the condition applies to each element
        // as {v: element} (operator form or a regex); otherwise it is a
        // filter for document elements.
        std::shared_ptr<const Matcher> pullMatcher;
        bool pullWrapped = false;
        // The argument's element in the update's bytes: type and value.
        bson_type_t argType = BSON_TYPE_EOD;
        const uint8_t* argData = nullptr;
        uint32_t argLen = 0;
    };
    static void compilePullCondition (Entry& e);

    bool replacement = false;
    // Only $set and $setOnInsert of distinct top-level fields other than _id,
    // with values that keep their bytes through a Value: applyToBytes works.
    bool topLevelSets = false;
    Value replacementDoc;
    std::vector<Entry> entries;
    uint32_t updateLength = 0;
};

} // namespace mongod
