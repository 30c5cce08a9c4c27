/*
 * Parses an update document once into a list of entries that can then be applied to many
 * documents. The constructor validates the operators and records the operator, path and argument
 * of each field; apply walks these entries in order and edits an owned Value in place.
 * applyToBytes is a shortcut that splices BSON directly and declines by returning false, so it is
 * tried before apply. upsertSeed stands apart: it turns a query filter into a starting document,
 * sharing setPath with $rename. Entries point into the update's bytes, which ties them to the
 * caller's buffer.
 */
#include "Updater.h"

#include "CommandError.h"
#include "Matcher.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>

namespace mongod
{

namespace
{
// The limit of nine digits caps a position at 999999999, which fits a 32-bit integer. Leading
// zeros pass, so 007 counts as a position and Value::find reads it as 7.
bool isNumericKey (const std::string& s)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string describe (const Value& v) { return typeName (v); }

// The container holding the last component of a path, creating missing
// intermediate documents when create is set; null when it does not exist.
Value* parentOf (Value& doc, const std::vector<std::string>& parts, bool create, const std::string& path)
{
    Value* cur = &doc;
    // Stops one short of the end, since the last component names the field inside the container
    // returned. For a.b.c it walks a and b; for a one-part path it does not run and doc itself is
    // returned.
    for (size_t k = 0; k + 1 < parts.size(); ++k)
    {
        Value* next = cur->find (parts[k]);
        if (! next)
        {
            if (! create)
                return nullptr;
            if (cur->isArray() && ! isNumericKey (parts[k]))
                throw CommandError (28, "Cannot create field '" + parts[k] + "' in element {" + path + ": array}");
            // Missing levels become documents even when the next component is a number, so setting
            // a.0 on {} gives {a: {0: ...}} and not an array.
            cur->set (parts[k], Value::emptyDocument());
            // set may have moved the item storage, so the pointer is looked up afresh.
            next = cur->find (parts[k]);
        }
        else if (! next->isDocument() && ! next->isArray())
        {
            // Without create, a path blocked by a scalar counts as absent, and $unset, $rename and
            // $pull then have nothing to do.
            if (! create)
                return nullptr;
            throw CommandError (28, "Cannot create field '" + parts[k + 1] + "' in element {" + parts[k] + ": " + describe (*next) + "}");
        }
        // An array is entered by position, so the component after it has to be numeric. This also
        // covers the last component, which the caller will hand to find or set on that array.
        if (next->isArray() && ! isNumericKey (parts[k + 1]))
        {
            if (! create)
                return nullptr;
            throw CommandError (28, "Cannot create field '" + parts[k + 1] + "' in element {" + parts[k] + ": array}");
        }
        cur = next;
    }
    return cur;
}

// Adds two numbers for $inc, widening the type as needed: a double on either side gives a double,
// two int32 stay int32 while the sum fits, and other integer pairs give int64. Both arguments must
// be numbers, which the constructor and apply check beforehand.
Value addNumbers (const Value& a, const Value& b)
{
    if (a.type == BSON_TYPE_DOUBLE || b.type == BSON_TYPE_DOUBLE)
        return Value::fromDouble (a.asDouble() + b.asDouble());
    if (a.type == BSON_TYPE_INT32 && b.type == BSON_TYPE_INT32)
    {
        // The sum is formed in 64 bits before its range is tested: 2147483647 + 1 gives
        // 2147483648, which is returned as int64.
        int64_t r = a.i + b.i;
        if (r >= INT32_MIN && r <= INT32_MAX)
            return Value::fromInt32 ((int32_t) r);
        return Value::fromInt64 (r);
    }
    int64_t r = 0;
    // An int64 sum that overflows is computed again in double, trading exactness for range.
    if (__builtin_add_overflow (a.i, b.i, &r))
        return Value::fromDouble ((double) a.i + (double) b.i);
    return Value::fromInt64 (r);
}

// The value's bytes are what a Value made from it encodes back to: the
// types a Value keeps exactly, and arrays whose keys are their positions.
bool keepsBytes (bson_type_t type, const uint8_t* data, uint32_t len)
{
    switch (type)
    {
        case BSON_TYPE_DOUBLE:
        case BSON_TYPE_UTF8:
        case BSON_TYPE_OID:
        case BSON_TYPE_BOOL:
        case BSON_TYPE_DATE_TIME:
        case BSON_TYPE_NULL:
        case BSON_TYPE_UNDEFINED:
        case BSON_TYPE_INT32:
        case BSON_TYPE_INT64:
        case BSON_TYPE_MINKEY:
        case BSON_TYPE_MAXKEY:
            return true;
        case BSON_TYPE_DOCUMENT:
        case BSON_TYPE_ARRAY:
        {
            bson_t child;
            bson_iter_t it;
            // Containers are checked recursively, because one nested value that changes its bytes
            // changes those of the whole container.
            if (! bson_init_static (&child, data, len) || ! bson_iter_init (&it, &child))
                return false;
            char buf[16];
            for (uint32_t n = 0; bson_iter_next (&it); ++n)
            {
                if (type == BSON_TYPE_ARRAY)
                {
                    // A Value drops array keys and appendTo numbers them afresh. An array keyed 0,
                    // 2 would encode back as 0, 1, so the mismatch at n = 1 refuses it.
                    const char* key = nullptr;
                    const size_t keyLen = bson_uint32_to_string (n, &key, buf, sizeof buf);
                    if (bson_iter_key_len (&it) != keyLen || memcmp (bson_iter_key (&it), key, keyLen) != 0)
                        return false;
                }
                // The value lies between d1, just past the key, and next_off, where the next
                // element starts.
                if (! keepsBytes (bson_iter_type (&it), it.raw + it.d1, it.next_off - it.d1))
                    return false;
            }
            return true;
        }
        // Regexes, binaries, timestamps and decimals are among the types that end here, which
        // makes applyToBytes give way to apply.
        default:
            return false;
    }
}

// Equality needs a zero comparison and the same canonical rank, the test $pull also uses for plain
// values. The scan is linear, so $addToSet and $pullAll cost up to the product of both lengths.
bool containsValue (const Value& arr, const Value& v)
{
    for (const Value& e : arr.items)
        if (compareValues (e, v) == 0 && canonicalRank (e.type) == canonicalRank (v.type))
            return true;
    return false;
}
} // namespace

// Prepares a $pull argument in one of three forms. An operator document or a regex is wrapped,
// {$gte: 5} becoming {v: {$gte: 5}}, so that a bare element can be tested as field v. Another
// document becomes a filter as it is. A plain value gets no matcher, and apply compares it
// directly. e.arg must be filled before the call.
void Updater::compilePullCondition (Entry& e)
{
    // The first key alone decides the form; an empty document has none and becomes a plain filter.
    const bool operatorForm = e.arg.isDocument() && ! e.arg.keys.empty() && e.arg.keys[0][0] == '$';
    e.pullWrapped = operatorForm || e.arg.type == BSON_TYPE_REGEX;
    if (e.pullWrapped)
    {
        Value f = Value::emptyDocument();
        // The name v has to agree with the one apply uses when it wraps an element.
        f.append ("v", e.arg);
        const std::string fb = f.toBytes();
        e.pullMatcher = std::make_shared<const Matcher> ((const uint8_t*) fb.data(), (uint32_t) fb.size());
    }
    else if (e.arg.isDocument())
    {
        const std::string fb = e.arg.toBytes();
        e.pullMatcher = std::make_shared<const Matcher> ((const uint8_t*) fb.data(), (uint32_t) fb.size());
    }
}

// Writes v at a dotted path, creating missing levels. A scalar in the way raises CommandError 28
// instead of giving a null parent, so the result of parentOf is used unchecked.
void Updater::setPath (Value& doc, const std::string& path, Value v)
{
    std::vector<std::string> parts = Matcher::splitStoredPath (path);
    Value* parent = parentOf (doc, parts, true, path);
    parent->set (parts.back(), std::move (v));
}

// Reads the operators in one pass, then settles how the update can be applied: as a replacement,
// by splicing bytes, or entry by entry. Bad operator names and argument types are reported here,
// before a document is touched; errors that depend on the document's content are left to apply.
Updater::Updater (const BsonView& update)
    : updateLength (update.rawLen)
{
    const BsonView& u = update;
    bson_iter_t it;
    u.initIter (&it);
    bool first = true;
    while (bson_iter_next (&it))
    {
        std::string op = bson_iter_key (&it);
        if (first)
        {
            // The first field settles the kind of update and later fields have to agree: {a: 1,
            // $set: ...} fails with 52 and {$set: ..., a: 1} with 9.
            replacement = op[0] != '$';
            first = false;
        }
        if (replacement)
        {
            if (op[0] == '$')
                throw CommandError (52, "The dollar ($) prefixed field '" + op + "' in '" + op + "' is not valid for storage.");
            continue;
        }
        if (op[0] != '$')
            throw CommandError (9, "Unknown modifier: " + op + ". Expected a valid update modifier or pipeline-style update specified as an array");
        static constexpr std::string_view known[] = { "$set", "$unset", "$setOnInsert", "$inc", "$rename", "$push", "$pull", "$pullAll", "$addToSet" };
        // name ends up pointing at the static table and not at op, a string that dies with this
        // iteration, so the entries can keep it as a view.
        std::string_view name;
        for (const auto k : known)
            if (op == k)
                name = k;
        if (name.empty())
            throw CommandError (9, "Unknown modifier: " + op + ". Expected a valid update modifier or pipeline-style update specified as an array");
        if (! BSON_ITER_HOLDS_DOCUMENT (&it))
            throw CommandError (9, "Modifiers operate on fields but we found type " + std::string (typeAlias (bson_iter_type (&it)))
                                       + " instead. For example: {$mod: {<field>: ...}} not {" + op + ": " + typeAlias (bson_iter_type (&it)) + "}");
        BsonView args = BsonView::fromIter (&it);
        bson_iter_t ai;
        args.initIter (&ai);
        // Counting first lets the entries be reserved in one step. It uses up the iterator, which
        // is why it is started again below.
        size_t count = 0;
        while (bson_iter_next (&ai))
            ++count;
        entries.reserve (entries.size() + count);
        args.initIter (&ai);
        while (bson_iter_next (&ai))
        {
            Entry e;
            e.op = name;
            e.path = std::string_view (bson_iter_key (&ai), bson_iter_key_len (&ai));
            if (e.path.empty())
                throw CommandError (56, "An empty update path is not valid.");
            e.argView = BsonView::fromIter (&ai);
            // $set and $setOnInsert build their value from the view when
            // applied; an owned copy here would only be copied once more.
            if (name != "$set" && name != "$setOnInsert")
                e.arg = Value::fromView (e.argView);
            if (name == "$inc" && ! e.arg.isNumber())
                throw CommandError (14, "Cannot increment with non-numeric argument: {" + std::string (e.path) + ": " + describe (e.arg) + "}");
            if (name == "$rename" && ! e.arg.isString())
                throw CommandError (2, "The 'to' field for $rename must be a string: " + std::string (e.path));
            if (name == "$pullAll" && ! e.arg.isArray())
                throw CommandError (2, "$pullAll requires an array argument but was given a " + describe (e.arg));
            if (name == "$pull")
                compilePullCondition (e);
            // applyToBytes copies this range unchanged, so it must stay the undecoded bytes of the
            // value.
            e.argType = bson_iter_type (&ai);
            e.argData = ai.raw + ai.d1;
            e.argLen = ai.next_off - ai.d1;
            entries.push_back (std::move (e));
        }
    }
    if (replacement)
    {
        // A replacement is copied whole into an owned Value. topLevelSets keeps its default of
        // false, so applyToBytes turns the update down.
        replacementDoc = Value::fromView (u);
        return;
    }
    topLevelSets = true;
    std::vector<std::string_view> paths;
    for (const Entry& e : entries)
    {
        // One entry outside these limits turns the shortcut off for the whole update: a dotted
        // path would need edits inside a nested value, and a value that changes on re-encoding
        // would make the two routes differ.
        topLevelSets = topLevelSets && (e.op == "$set" || e.op == "$setOnInsert") && e.path.find ('.') == std::string::npos && e.path != "_id"
                       && keepsBytes (e.argType, e.argData, e.argLen);
        paths.push_back (e.path);
    }
    // Sorting this separate list puts equal paths side by side, so comparing neighbours finds
    // duplicates while entries keep the update's order. The same field under $set and $setOnInsert
    // counts as a duplicate too.
    std::sort (paths.begin(), paths.end());
    for (size_t k = 1; k < paths.size() && topLevelSets; ++k)
        topLevelSets = paths[k - 1] != paths[k];
}

// Passes over doc once, copying elements or swapping in $set values, then appends the leftovers
// and fills in the length. Fields must land where Value::set would put them, or the result would
// depend on the route taken.
bool Updater::applyToBytes (std::string_view doc, std::string& out) const
{
    if (! topLevelSets)
        return false;
    bson_t b;
    bson_iter_t it;
    if (! bson_init_static (&b, (const uint8_t*) doc.data(), doc.size()) || ! bson_iter_init (&it, &b))
        return false;
    // The document's fields in order, each $set field in place of the first
    // field of its name (apply's set), then the $set fields it did not have
    // in the update's order (apply's appends).
    std::vector<const Entry*> sets; // those still to write
    sets.reserve (entries.size());
    for (const Entry& e : entries)
        if (e.op == "$set")
            sets.push_back (&e);
    out.clear();
    // Each output element comes from doc or from the update, so the two sizes together bound the
    // result and one allocation is enough.
    out.reserve (doc.size() + updateLength);
    // Room for the length prefix, which is known once the elements are written.
    out.append (4, '\0');
    // Writes one BSON element: type byte, name with its terminating zero, then the value bytes.
    auto appendElement = [&out] (bson_type_t type, const char* key, size_t keyLen, const uint8_t* data, uint32_t len)
    {
        out.push_back ((char) type);
        out.append (key, keyLen);
        out.push_back ('\0');
        out.append ((const char*) data, len);
    };
    // A document written by the same kind of update has its fields in the
    // update's order: the set after the last one replaced is tried first.
    size_t expected = 0;
    // A null entry has already been written and matches no name.
    const auto names = [] (const Entry* e, const char* key, uint32_t keyLen)
    { return e != nullptr && e->path.size() == keyLen && memcmp (e->path.data(), key, keyLen) == 0; };
    while (bson_iter_next (&it))
    {
        const char* key = bson_iter_key (&it);
        const uint32_t keyLen = bson_iter_key_len (&it);
        // For a document with _id, a, b and an update setting a and b, _id finds no match and is
        // copied, a matches at 0 and moves expected to 1, and b matches there without a search.
        size_t at = expected;
        if (at >= sets.size() || ! names (sets[at], key, keyLen))
            at = (size_t) (std::find_if (sets.begin(), sets.end(), [&] (const Entry* e) { return names (e, key, keyLen); }) - sets.begin());
        if (at < sets.size())
        {
            const Entry* replaced = sets[at];
            // With the slot cleared, a second field of the same name in the document is copied
            // unchanged, just as Value::set replaces the first one it finds.
            sets[at] = nullptr;
            expected = at + 1;
            appendElement (replaced->argType, key, keyLen, replaced->argData, replaced->argLen);
            continue;
        }
        const bson_type_t type = bson_iter_type (&it);
        const uint8_t* data = it.raw + it.d1;
        const uint32_t len = it.next_off - it.d1;
        // Untouched fields must survive a Value unchanged as well, because the other route
        // re-encodes the whole document.
        if (! keepsBytes (type, data, len))
            return false;
        appendElement (type, key, keyLen, data, len);
    }
    for (const Entry* e : sets)
        if (e)
            appendElement (e->argType, e->path.data(), e->path.size(), e->argData, e->argLen);
    // A zero byte ends a BSON document and counts towards its length.
    out.push_back ('\0');
    const uint32_t total = (uint32_t) out.size();
    // The length is stored low byte first: 300 is 0x12C, giving the bytes 2C 01 00 00.
    for (int k = 0; k < 4; ++k)
        out[(size_t) k] = (char) ((total >> (8 * k)) & 0xff);
    return true;
}

// Edits doc one entry at a time, so a later entry sees the effect of earlier ones, and an
// exception from an operator leaves those earlier changes in doc.
void Updater::apply (Value& doc, bool isInsert) const
{
    if (replacement)
    {
        Value out = Value::emptyDocument();
        const Value* id = doc.find ("_id");
        // The document's own _id goes first, wherever the replacement has it. Without one, the
        // replacement's _id is copied like its other fields.
        if (id)
            out.append ("_id", *id);
        for (size_t n = 0; n < replacementDoc.items.size(); ++n)
        {
            if (replacementDoc.keys[n] == "_id" && id)
            {
                // The type has to match as well as the value, so an _id of int32 1 cannot become
                // the double 1.0.
                if (compareValues (*id, replacementDoc.items[n]) != 0 || id->type != replacementDoc.items[n].type)
                    throw CommandError (66, "After applying the update, the (immutable) field '_id' was found to have been altered");
                continue;
            }
            out.append (replacementDoc.keys[n], replacementDoc.items[n]);
        }
        doc = std::move (out);
        return;
    }
    for (const Entry& e : entries)
    {
        const std::string path (e.path);
        std::vector<std::string> parts = Matcher::splitStoredPath (path);
        const std::string& last = parts.back();
        if (e.op == "$set" || (e.op == "$setOnInsert" && isInsert))
        {
            parentOf (doc, parts, true, path)->set (last, Value::fromView (e.argView));
        }
        else if (e.op == "$setOnInsert")
        {
            continue;
        }
        else if (e.op == "$unset")
        {
            Value* parent = parentOf (doc, parts, false, path);
            if (! parent)
                continue;
            // Removing an array element would shift the ones after it, so it is overwritten with
            // null: unsetting a.1 in [1, 2, 3] leaves [1, null, 3].
            if (parent->isArray())
            {
                if (Value* el = parent->find (last))
                    *el = Value::null();
            }
            else
            {
                parent->remove (last);
            }
        }
        else if (e.op == "$inc")
        {
            Value* parent = parentOf (doc, parts, true, path);
            Value* cur = parent->find (last);
            // A missing field takes the increment itself, as if it had started from zero, and with
            // it the increment's type.
            if (! cur)
                parent->set (last, e.arg);
            else if (! cur->isNumber())
                throw CommandError (14, "Cannot apply $inc to a value of non-numeric type. The field '" + path + "' has non-numeric type " + describe (*cur));
            else
                *cur = addNumbers (*cur, e.arg);
        }
        else if (e.op == "$rename")
        {
            if (e.arg.s == path)
                throw CommandError (2, "The source and target field for $rename must differ: " + path);
            Value* parent = parentOf (doc, parts, false, path);
            // A missing source, or one that sits directly in an array, makes the rename a no-op.
            if (! parent || parent->isArray())
                continue;
            Value* cur = parent->find (last);
            if (! cur)
                continue;
            // The value is copied out before remove destroys it. setPath comes last because
            // creating the target may move the storage parent points into; an existing target is
            // overwritten where it stands.
            Value moved = *cur;
            parent->remove (last);
            setPath (doc, e.arg.s, std::move (moved));
        }
        else if (e.op == "$push" || e.op == "$addToSet")
        {
            std::vector<Value> values;
            long position = -1;
            // Without $each the argument is a single element, so pushing [1, 2] adds one nested
            // array.
            if (e.arg.isDocument() && e.arg.find ("$each"))
            {
                const Value* each = e.arg.find ("$each");
                if (! each->isArray())
                    throw CommandError (2, "The argument to $each in " + std::string (e.op) + " must be an array but it was of type: " + describe (*each));
                values = each->items;
                if (const Value* pos = e.arg.find ("$position"))
                {
                    if (! pos->isNumber())
                        throw CommandError (2, "The value for $position must be an integer value");
                    position = (long) pos->asDouble();
                }
            }
            else
            {
                values.push_back (e.arg);
            }
            Value* parent = parentOf (doc, parts, true, path);
            Value* cur = parent->find (last);
            if (! cur)
            {
                parent->set (last, Value::emptyArray());
                cur = parent->find (last);
            }
            else if (! cur->isArray())
            {
                if (e.op == "$push")
                    throw CommandError (2, "The field '" + path + "' must be an array but is of type " + describe (*cur) + " in document");
                throw CommandError (2, "Cannot apply $addToSet to non-array field. Field named '" + path + "' has non-array type " + describe (*cur));
            }
            if (e.op == "$addToSet")
            {
                // Each value is checked against the array as it grows, so {$each: [4, 4]} adds 4
                // at most once.
                for (Value& v : values)
                    if (! containsValue (*cur, v))
                        cur->push (std::move (v));
            }
            else
            {
                long size = (long) cur->items.size();
                long at = size;
                // Looking up $position again tells a given -1 from the default -1. With three
                // elements, position 10 is capped to 3, -2 gives 1, and -5 is raised to 0.
                if (e.arg.isDocument() && e.arg.find ("$position"))
                    at = position >= 0 ? std::min (position, size) : std::max (0L, size + position);
                position = at;
                cur->items.insert (cur->items.begin() + position, values.begin(), values.end());
                // keys and items have to stay the same length; array elements carry empty keys.
                cur->keys.insert (cur->keys.begin() + position, values.size(), std::string());
            }
        }
        else if (e.op == "$pull" || e.op == "$pullAll")
        {
            Value* parent = parentOf (doc, parts, false, path);
            if (! parent)
                continue;
            Value* cur = parent->find (last);
            if (! cur)
                continue;
            if (! cur->isArray())
                throw CommandError (2, "Cannot apply " + std::string (e.op) + " to a non-array value");
            // Survivors are moved here in their old order. The test comes before the move, since a
            // moved-from element can no longer be compared.
            std::vector<Value> kept;
            if (e.op == "$pullAll")
            {
                for (Value& el : cur->items)
                    if (! containsValue (e.arg, el))
                        kept.push_back (std::move (el));
            }
            else
            {
                const Matcher* m = e.pullMatcher.get();
                for (Value& el : cur->items)
                {
                    bool remove = false;
                    if (! m)
                    {
                        remove = compareValues (el, e.arg) == 0 && canonicalRank (el.type) == canonicalRank (e.arg.type);
                    }
                    else if (e.pullWrapped)
                    {
                        // Mirrors the wrapping in compilePullCondition, so that a scalar element
                        // can be tested too.
                        Value wrap = Value::emptyDocument();
                        wrap.append ("v", el);
                        std::string wb = wrap.toBytes();
                        remove = m->matchesBytes ((const uint8_t*) wb.data(), (uint32_t) wb.size());
                    }
                    else if (el.isDocument())
                    {
                        // A filter such as {score: 8} is tried on document elements; others are
                        // kept.
                        std::string eb = el.toBytes();
                        remove = m->matchesBytes ((const uint8_t*) eb.data(), (uint32_t) eb.size());
                    }
                    if (! remove)
                        kept.push_back (std::move (el));
                }
            }
            cur->items = std::move (kept);
            cur->keys.assign (cur->items.size(), std::string());
        }
    }
}

// Adds the filter's equality conditions to seed, descending into $and. The filter {a.b: 5, c:
// {$gt: 1}, $and: [{d: {$eq: 2}}]} yields {a: {b: 5}, d: 2}. A path given twice keeps the later
// value, while {a: 1, a.b: 2} raises CommandError 28 because a scalar stands in the way.
static void seedFrom (Value& seed, const BsonView& filter)
{
    bson_iter_t it;
    if (! filter.initIter (&it))
        return;
    while (bson_iter_next (&it))
    {
        std::string key = bson_iter_key (&it);
        BsonView v = BsonView::fromIter (&it);
        if (key == "$and" && v.type == BSON_TYPE_ARRAY)
        {
            bson_iter_t ai;
            v.initIter (&ai);
            while (bson_iter_next (&ai))
                if (BSON_ITER_HOLDS_DOCUMENT (&ai))
                    seedFrom (seed, BsonView::fromIter (&ai));
            continue;
        }
        // Other top-level operators, $or among them, add nothing to the seed.
        if (key[0] == '$')
            continue;
        if (v.type == BSON_TYPE_REGEX)
            continue;
        if (v.type == BSON_TYPE_DOCUMENT)
        {
            bson_iter_t di;
            v.initIter (&di);
            // The first key tells an operator document from a literal one; {} and {x: 1} have no
            // leading dollar there and count as equality values.
            if (bson_iter_next (&di) && bson_iter_key (&di)[0] == '$')
            {
                // Only $eq contributes a value.
                bson_iter_t ei;
                // A second iterator is needed because di has already moved onto the first key,
                // which may be $eq itself.
                v.initIter (&ei);
                if (bson_iter_find (&ei, "$eq"))
                    Updater::setPath (seed, key, Value::fromIter (&ei));
                continue;
            }
        }
        Updater::setPath (seed, key, Value::fromView (v));
    }
}

Value Updater::upsertSeed (const BsonView& filter)
{
    Value seed = Value::emptyDocument();
    seedFrom (seed, filter);
    return seed;
}

} // namespace mongod
