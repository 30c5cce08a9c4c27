/*
 * Runs aggregation stages over documents held entirely in memory. run looks each stage's name up
 * in stageTable and hands the function found there one shared vector, which that stage changes in
 * place and the next one reads. $group does its work through a second table, accumulators, which
 * gives each operator a start value, an add step and a result step. validateStage checks only a
 * stage's shape and name and has to pass before run; the argument is checked by the stage function
 * itself, as a CommandError thrown while the pipeline is already under way.
 */
#include "Pipeline.h"

#include "CommandError.h"
#include "Expression.h"
#include "Matcher.h"
#include "Projection.h"

#include <algorithm>
#include <climits>
#include <map>

namespace mongod
{

void Pipeline::validateStage (const Value& stage, bool allowOutput)
{
    if (! stage.isDocument() || stage.keys.size() != 1)
        throw CommandError (40323, "A pipeline stage spec object must contain exactly one field.");
    const std::string& n = stage.keys[0];
    if (stageTable().count (n))
        return;
    // $out and $merge have no entry in stageTable, so they get past this point only where the
    // caller allows them, which it should do for the last stage alone.
    if (allowOutput && isOutputStage (stage))
        return;
    if (isOutputStage (stage))
        throw CommandError (40601, n + " can only be the final stage in the pipeline");
    throw CommandError (40324, "Unrecognized pipeline stage name: '" + n + "'");
}

bool Pipeline::isOutputStage (const Value& stage) { return stageName (stage) == "$out" || stageName (stage) == "$merge"; }

// Sorts in three steps: read the sort keys of every document, sort a list of positions by them,
// then move the documents into that order. The spec is checked first, so a bad one throws even for
// an empty vector.
void Pipeline::sortValues (std::vector<Value>& docs, const Value& spec)
{
    if (! spec.isDocument() || spec.items.empty())
        throw CommandError (15976, "$sort stage must have at least one sort key");
    std::vector<std::pair<std::string, int>> keys;
    for (size_t i = 0; i < spec.items.size(); ++i)
    {
        const Value& d = spec.items[i];
        if (! d.isNumber() || (d.asDouble() != 1 && d.asDouble() != -1))
            throw CommandError (15975, "$sort key ordering must be 1 (for ascending) or -1 (for descending)");
        keys.push_back ({ spec.keys[i], d.asDouble() > 0 ? 1 : -1 });
    }
    // One row per document and one value per sort key, in the order of the spec. They are read
    // once here, so the comparison does not look the paths up again each time.
    std::vector<std::vector<Value>> sortKeys (docs.size());
    for (size_t i = 0; i < docs.size(); ++i)
        for (const auto& k : keys)
        {
            Value v = Expression::fieldPath (docs[i], k.first);
            if (v.isArray())
            {
                // An array is sorted by one of its elements: the smallest when ascending, the
                // greatest when descending. For [3, 1, 2] that is 1 with direction 1, and 3 with
                // direction -1, because multiplying by the direction turns the comparison round.
                Value best;
                for (const Value& e : v.items)
                    if (best.isMissing() || compareValues (e, best) * k.second < 0)
                        best = e;
                v = best;
            }
            // A missing value is stored as null, so every row has a value for each key and the
            // comparison can index it without a check.
            sortKeys[i].push_back (v.isMissing() ? Value::null() : v);
        }
    std::vector<size_t> order (docs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Positions are sorted rather than documents, so each document moves just once afterwards. The
    // sort is stable and order starts as 0, 1, 2…, so documents equal on all keys keep their input
    // order.
    std::stable_sort (order.begin(), order.end(),
                      [&] (size_t a, size_t b)
                      {
        for (size_t k = 0; k < keys.size(); ++k)
        {
            int c = compareValues (sortKeys[a][k], sortKeys[b][k]);
            if (c != 0)
                return c * keys[k].second < 0;
        }
        return false;
    });
    std::vector<Value> out;
    out.reserve (docs.size());
    for (size_t i : order)
        out.push_back (std::move (docs[i]));
    docs = std::move (out);
}

namespace
{
// Reads the argument of $limit and $skip. Any number type is taken as long as the value is whole:
// 10.0 gives 10, while 2.5 fails because it becomes 2 when cast and no longer compares equal. Zero
// passes; limitStage rejects it on its own.
int64_t countArg (const Value& v, const char* stage)
{
    if (! v.isNumber())
        throw CommandError (15957, std::string ("the ") + stage + " must be specified as a number");
    double d = v.asDouble();
    if (d < 0 || d != (double) (int64_t) d)
        throw CommandError (15958, std::string ("the ") + stage + " must be positive");
    return (int64_t) d;
}

// Adds b to the running sum a, leaving a as it is when b is not a number. A double on either side
// makes the sum a double.
Value sumValues (const Value& a, const Value& b)
{
    if (! b.isNumber())
        return a;
    if (a.type == BSON_TYPE_DOUBLE || b.type == BSON_TYPE_DOUBLE)
        return Value::fromDouble (a.asDouble() + b.asDouble());
    int64_t r = 0;
    // Integer sums widen instead of wrapping: int32 2147483647 + 1 gives int64 2147483648, and a
    // sum beyond int64 becomes a double. Once the sum is an int64 it does not narrow again, so
    // int64 5 + int32 1 is int64 6.
    if (__builtin_add_overflow (a.i, b.i, &r))
        return Value::fromDouble (a.asDouble() + b.asDouble());
    if (a.type == BSON_TYPE_INT32 && b.type == BSON_TYPE_INT32 && r >= INT32_MIN && r <= INT32_MAX)
        return Value::fromInt32 ((int32_t) r);
    return Value::fromInt64 (r);
}

// One accumulator of $group: its starting value, how a document's value
// joins it (count: the values taken so far), and the value it ends with.
struct Accumulator
{
    // Called once for each new group, so no two groups share a starting value.
    Value (*initial)();
    void (*add) (Value& current, int64_t& count, const Value& v);
    Value (*result) (const Value& current, int64_t count);
};

Value nothing() { return Value(); }
Value zero() { return Value::fromInt32 (0); }
Value emptyList() { return Value::emptyArray(); }
Value orNull (const Value& v) { return v.isMissing() ? Value::null() : v; }
// Ends an accumulator that never took a value, such as $min over nulls only, with null instead of
// a missing value.
Value asIs (const Value& current, int64_t) { return orNull (current); }

void addSum (Value& cur, int64_t&, const Value& v) { cur = sumValues (cur, v); }

// Holds the sum in cur and counts only numbers, so other values do not pull the average down: 2,
// "x", 4 leaves 6.0 with a count of 2, and avgResult gives 3.0.
void addAvg (Value& cur, int64_t& count, const Value& v)
{
    if (! v.isNumber())
        return;
    cur = Value::fromDouble ((cur.isMissing() ? 0.0 : cur.asDouble()) + v.asDouble());
    ++count;
}

// A group without a single number has a count of 0 and averages to null, which also avoids the
// division by zero.
Value avgResult (const Value& cur, int64_t count) { return count ? Value::fromDouble (cur.asDouble() / (double) count) : Value::null(); }

// The count, not cur, tells whether a first document was seen. If the first one lacks the field,
// cur becomes null and stays so, even when the next one has 5.
void addFirst (Value& cur, int64_t& count, const Value& v)
{
    if (count++ == 0)
        cur = orNull (v);
}

void addLast (Value& cur, int64_t&, const Value& v) { cur = orNull (v); }

void addPush (Value& cur, int64_t&, const Value& v)
{
    if (! v.isMissing())
        cur.push (v);
}

// Compares v with each element kept so far, so the cost of an add grows with the size of the set.
// Of equal values the first one stays.
void addToSet (Value& cur, int64_t&, const Value& v)
{
    if (v.isMissing())
        return;
    for (const Value& e : cur.items)
        if (compareValues (e, v) == 0)
            return;
    cur.push (v);
}

// Direction is 1 for $max and -1 for $min. With -1, a current 5 and a new 3 compare as negative,
// the product is positive and 3 takes over. Equal values leave the earlier one in place, and null
// or missing values are passed over.
template <int Direction>
void addExtreme (Value& cur, int64_t&, const Value& v)
{
    if (v.isNullish())
        return;
    if (cur.isMissing() || compareValues (v, cur) * Direction > 0)
        cur = v;
}

const std::map<std::string, Accumulator>& accumulators()
{
    static const std::map<std::string, Accumulator> table {
        { "$sum", { zero, addSum, asIs } },
        { "$avg", { nothing, addAvg, avgResult } },
        { "$first", { nothing, addFirst, asIs } },
        { "$last", { nothing, addLast, asIs } },
        { "$push", { emptyList, addPush, asIs } },
        { "$addToSet", { emptyList, addToSet, asIs } },
        { "$min", { nothing, addExtreme<-1>, asIs } },
        { "$max", { nothing, addExtreme<1>, asIs } },
    };
    return table;
}

// Gathers the documents in one pass, updating the accumulators as it goes. The whole spec is
// checked before the first document is read.
std::vector<Value> group (std::vector<Value>& docs, const Value& spec)
{
    const Value* idExpr = spec.find ("_id");
    if (! idExpr)
        throw CommandError (15955, "a group spec must include an _id");
    struct Field
    {
        std::string name;
        // Points into the static table of accumulators, so it stays valid for as long as the
        // program runs.
        const Accumulator* acc;
        Value expr;
    };
    std::vector<Field> fields;
    for (size_t i = 0; i < spec.items.size(); ++i)
    {
        if (spec.keys[i] == "_id")
            continue;
        const Value& a = spec.items[i];
        if (! a.isDocument() || a.keys.size() != 1)
            throw CommandError (40234, "The field '" + spec.keys[i] + "' must be an accumulator object");
        auto known = accumulators().find (a.keys[0]);
        if (known == accumulators().end())
            throw CommandError (15952, "unknown group operator '" + a.keys[0] + "'");
        fields.push_back ({ spec.keys[i], &known->second, a.items[0] });
    }
    struct Group
    {
        Value id;
        std::vector<Value> values;
        std::vector<int64_t> counts;
    };
    // Groups stand in the order their ids first appear, which is also the output order; byKey maps
    // an id's key to its position here. Positions are kept rather than pointers, because push_back
    // may move the elements.
    std::vector<Group> groups;
    std::map<std::string, size_t> byKey;
    for (const Value& doc : docs)
    {
        Expression::Variables vars;
        vars.root = &doc;
        // A missing id becomes null, so documents without the field fall into the same group as
        // those holding null.
        Value id = orNull (Expression::evaluate (*idExpr, doc, vars));
        std::string scratch;
        // groups.size() is the position a new group will get, so the push_back below has to follow
        // whenever the insertion succeeded. For a known key emplace changes nothing and returns
        // the existing position.
        auto inserted = byKey.emplace (indexKeyOf (id.view (scratch)), groups.size());
        if (inserted.second)
        {
            Group g;
            g.id = id;
            for (const Field& f : fields)
                g.values.push_back (f.acc->initial());
            g.counts.assign (fields.size(), 0);
            groups.push_back (std::move (g));
        }
        Group& g = groups[inserted.first->second];
        for (size_t k = 0; k < fields.size(); ++k)
            fields[k].acc->add (g.values[k], g.counts[k], Expression::evaluate (fields[k].expr, doc, vars));
    }
    std::vector<Value> out;
    for (Group& g : groups)
    {
        Value d = Value::emptyDocument();
        d.append ("_id", g.id);
        for (size_t k = 0; k < fields.size(); ++k)
            d.append (fields[k].name, fields[k].acc->result (g.values[k], g.counts[k]));
        out.push_back (std::move (d));
    }
    return out;
}

void matchStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    if (! spec.isDocument())
        throw CommandError (15959, "the match filter must be an expression in an object");
    // The matcher works on BSON bytes, so the filter is serialized once and each document in turn.
    // fb is declared before m and therefore outlives it.
    std::string fb = spec.toBytes();
    Matcher m ((const uint8_t*) fb.data(), (uint32_t) fb.size());
    if (m.hasText())
        throw CommandError (17313, "$match with $text is only allowed as the first pipeline stage");
    std::vector<Value> out;
    for (Value& d : docs)
    {
        std::string db = d.toBytes();
        if (m.matchesBytes ((const uint8_t*) db.data(), (uint32_t) db.size()))
            out.push_back (std::move (d));
    }
    docs = std::move (out);
}

void projectStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    if (! spec.isDocument())
        throw CommandError (15969, "$project spec must be an object");
    Projection p (spec, true);
    for (Value& d : docs)
        d = p.apply (d, 0.0);
}

// Sets a field given by a dotted path, making the documents on the way.
void setDotted (Value& doc, const std::string& dotted, Value v)
{
    std::vector<std::string> parts = Matcher::splitStoredPath (dotted);
    Value* cur = &doc;
    for (size_t k = 0; k + 1 < parts.size(); ++k)
    {
        Value* next = cur->find (parts[k]);
        if (! next || ! next->isDocument())
        {
            // Whatever is not a document on the way is replaced: setting "a.b" in { a: 5 } drops
            // the 5 and gives { a: { b: v } }. The lookup is repeated afterwards because next was
            // null or pointed at the old value.
            cur->set (parts[k], Value::emptyDocument());
            next = cur->find (parts[k]);
        }
        cur = next;
    }
    cur->set (parts.back(), std::move (v));
}

// Serves both $addFields and $set; name is there so that the error text shows the one that was
// used.
void addFieldsStage (std::vector<Value>& docs, const Value& spec, const std::string& name, const Value* newDoc)
{
    if (! spec.isDocument())
        throw CommandError (40272, name + " spec stage must be an object");
    for (Value& d : docs)
    {
        Expression::Variables vars;
        vars.root = &d;
        if (newDoc)
            vars.named["new"] = newDoc;
        // A copy taken before any field is set. It is the document argument for each expression of
        // the spec, while the results are written to d.
        Value base = d;
        for (size_t i = 0; i < spec.items.size(); ++i)
        {
            // An expression without a result leaves the field as it was, neither removing it nor
            // setting it to null.
            Value r = Expression::evaluate (spec.items[i], base, vars);
            if (r.isMissing())
                continue;
            if (spec.keys[i].find ('.') != std::string::npos)
                setDotted (d, spec.keys[i], std::move (r));
            else
                d.set (spec.keys[i], std::move (r));
        }
    }
}

void unsetStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    // A spec that is neither a string nor an array gives no fields, and the documents stay
    // unchanged.
    std::vector<std::string> fields;
    if (spec.isString())
        fields.push_back (spec.s);
    else if (spec.isArray())
        for (const Value& f : spec.items)
            if (f.isString())
                fields.push_back (f.s);
    for (Value& d : docs)
        for (const std::string& f : fields)
            d.remove (f);
}

void groupStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    if (! spec.isDocument())
        throw CommandError (15947, "a group's fields must be specified in an object");
    docs = group (docs, spec);
}

void sortStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*) { Pipeline::sortValues (docs, spec); }

void limitStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    int64_t n = countArg (spec, "limit");
    if (n == 0)
        throw CommandError (15958, "the limit must be positive");
    if ((int64_t) docs.size() > n)
        docs.resize ((size_t) n);
}

void skipStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    int64_t n = countArg (spec, "skip");
    // Compared first because an erase past the end would be undefined: of 5 documents, a skip of 2
    // leaves 3 and a skip of 5 or more leaves none.
    if ((int64_t) docs.size() <= n)
        docs.clear();
    else
        docs.erase (docs.begin(), docs.begin() + n);
}

void countStage (std::vector<Value>& docs, const Value& spec, const std::string&, const Value*)
{
    if (! spec.isString() || spec.s.empty())
        throw CommandError (40156, "the count field must be a non-empty string");
    if (spec.s[0] == '$')
        throw CommandError (40158, "the count field cannot be a $-prefixed path");
    if (spec.s.find ('.') != std::string::npos)
        throw CommandError (40160, "the count field cannot contain '.'");
    size_t n = docs.size();
    docs.clear();
    // Empty input gives no document at all, not one with a count of 0.
    if (n > 0)
    {
        Value d = Value::emptyDocument();
        d.append (spec.s, Value::fromInt32 ((int32_t) n));
        docs.push_back (std::move (d));
    }
}
} // namespace

const std::map<std::string, Pipeline::Stage>& Pipeline::stageTable()
{
    static const std::map<std::string, Stage> table {
        { "$match", matchStage }, { "$project", projectStage }, { "$addFields", addFieldsStage }, { "$set", addFieldsStage }, { "$unset", unsetStage },
        { "$group", groupStage }, { "$sort", sortStage },       { "$limit", limitStage },         { "$skip", skipStage },     { "$count", countStage },
    };
    return table;
}

// Takes the documents by value, so a caller that still needs its own passes a copy and others can
// move theirs in. A name outside the table makes at() throw std::out_of_range instead of a
// CommandError, and that includes $out and $merge, so the caller has to keep those out of stages.
std::vector<Value> Pipeline::run (std::vector<Value> docs, const std::vector<Value>& stages, const Value* newDoc)
{
    for (const Value& stage : stages)
        stageTable().at (stageName (stage)) (docs, stage.items[0], stageName (stage), newDoc);
    return docs;
}

} // namespace mongod
