#pragma once

#include "BsonView.h"
#include "Value.h"

#include <string>
#include <vector>

namespace mongod
{

// An update document: either a replacement or a list of update operators,
// applied to an owned document.
class Updater
{
public:
    // Throws CommandError for an invalid update.
    explicit Updater (const BsonView& update);
    Updater (const Updater&) = delete;
    Updater& operator= (const Updater&) = delete;

    bool isReplacement() const { return replacement; }
    const Value& replacementDocument() const { return replacementDoc; }
    // Applies the operators (or the replacement, keeping _id). isInsert
    // enables $setOnInsert.
    void apply (Value& doc, bool isInsert) const;

    // The document an upsert starts from: the filter's equality conditions.
    static Value upsertSeed (const BsonView& filter);
    static void setPath (Value& doc, const std::string& path, Value v);

private:
    struct Entry
    {
        std::string op;
        std::string path;
        Value arg; // not filled for $set and $setOnInsert
        BsonView argView; // into the update's bytes (the Updater is not copied)
    };
    bool replacement = false;
    Value replacementDoc;
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes;
};

} // namespace mongod
