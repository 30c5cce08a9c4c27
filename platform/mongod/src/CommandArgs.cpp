/*
 * Reads single fields out of a command's raw BSON for the handlers and prepares documents for
 * storing. The typed readers go through get, whose missing view stands both for an absent field
 * and for bytes that cannot be iterated, so they fall back to a default instead of throwing;
 * maxTimeOf is the one that refuses a wrong value.
 */
#include "CommandArgs.h"

#include "CommandError.h"

#include <climits>

namespace mongod
{

BsonView get (const BsonView& doc, const char* key)
{
    bson_iter_t it;
    if (! doc.initIter (&it) || ! bson_iter_find (&it, key))
        return BsonView();
    return BsonView::fromIter (&it);
}

std::string getString (const BsonView& doc, const char* key)
{
    BsonView v = get (doc, key);
    return v.type == BSON_TYPE_UTF8 ? v.str() : std::string();
}

bool getBool (const BsonView& doc, const char* key, bool dflt)
{
    BsonView v = get (doc, key);
    if (v.missing() || v.type == BSON_TYPE_NULL)
        return dflt;
    if (v.type == BSON_TYPE_BOOL)
        return v.b;
    if (v.isNumber())
        return v.asDouble() != 0;
    return dflt;
}

int64_t getInt (const BsonView& doc, const char* key, int64_t dflt)
{
    BsonView v = get (doc, key);
    if (v.isNumber())
        return (int64_t) v.asDouble();
    return dflt;
}

void idFirst (Value& doc)
{
    for (size_t i = 0; i < doc.keys.size(); ++i)
    {
        if (doc.keys[i] == "_id")
        {
            if (i == 0)
                return;
            // The id is copied out first because the erase shifts the later items over its slot.
            // keys and items run in parallel, so both change alike.
            Value id = doc.items[i];
            doc.keys.erase (doc.keys.begin() + (long) i);
            doc.items.erase (doc.items.begin() + (long) i);
            doc.keys.insert (doc.keys.begin(), "_id");
            doc.items.insert (doc.items.begin(), std::move (id));
            return;
        }
    }
    doc.keys.insert (doc.keys.begin(), "_id");
    doc.items.insert (doc.items.begin(), Value::newOid());
}

int64_t maxTimeOf (const BsonView& cmd)
{
    BsonView v = get (cmd, "maxTimeMS");
    if (v.missing() || v.type == BSON_TYPE_NULL)
        return 0;
    // The round trip through int64_t catches fractions: 1.5 becomes 1 and differs, 1500.0 stays
    // equal.
    if (! v.isNumber() || v.asDouble() != (double) (int64_t) v.asDouble())
        throw CommandError (2, "maxTimeMS must be an integer");
    if (v.asDouble() < 0 || v.asDouble() > INT32_MAX)
        throw CommandError (2, "maxTimeMS value must be between 0 and " + std::to_string (INT32_MAX)
                                   + ", but received: " + std::to_string ((int64_t) v.asDouble()));
    return (int64_t) v.asDouble();
}

} // namespace mongod
