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
    static const char* known[] = { "$match", "$project", "$addFields", "$set", "$group", "$sort", "$limit", "$skip", "$count", "$unset" };
    for (const char* k : known)
        if (n == k)
            return;
    if (allowOutput && (n == "$out" || n == "$merge"))
        return;
    if (n == "$out" || n == "$merge")
        throw CommandError (40601, n + " can only be the final stage in the pipeline");
    throw CommandError (40324, "Unrecognized pipeline stage name: '" + n + "'");
}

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
    std::vector<std::vector<Value>> sortKeys (docs.size());
    for (size_t i = 0; i < docs.size(); ++i)
        for (const auto& k : keys)
        {
            Value v = Expression::fieldPath (docs[i], k.first);
            if (v.isArray())
            {
                Value best;
                for (const Value& e : v.items)
                    if (best.isMissing() || compareValues (e, best) * k.second < 0)
                        best = e;
                v = best;
            }
            sortKeys[i].push_back (v.isMissing() ? Value::null() : v);
        }
    std::vector<size_t> order (docs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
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

static int64_t countArg (const Value& v, const char* stage)
{
    if (! v.isNumber())
        throw CommandError (15957, std::string ("the ") + stage + " must be specified as a number");
    double d = v.asDouble();
    if (d < 0 || d != (double) (int64_t) d)
        throw CommandError (15958, std::string ("the ") + stage + " must be positive");
    return (int64_t) d;
}

static Value sumValues (const Value& a, const Value& b)
{
    if (! b.isNumber())
        return a;
    if (a.type == BSON_TYPE_DOUBLE || b.type == BSON_TYPE_DOUBLE)
        return Value::fromDouble (a.asDouble() + b.asDouble());
    int64_t r = 0;
    if (__builtin_add_overflow (a.i, b.i, &r))
        return Value::fromDouble (a.asDouble() + b.asDouble());
    if (a.type == BSON_TYPE_INT32 && b.type == BSON_TYPE_INT32 && r >= INT32_MIN && r <= INT32_MAX)
        return Value::fromInt32 ((int32_t) r);
    return Value::fromInt64 (r);
}

static std::vector<Value> group (std::vector<Value>& docs, const Value& spec)
{
    const Value* idExpr = spec.find ("_id");
    if (! idExpr)
        throw CommandError (15955, "a group spec must include an _id");
    struct Acc
    {
        std::string op;
        Value expr;
    };
    std::vector<std::pair<std::string, Acc>> accs;
    for (size_t i = 0; i < spec.items.size(); ++i)
    {
        if (spec.keys[i] == "_id")
            continue;
        const Value& a = spec.items[i];
        if (! a.isDocument() || a.keys.size() != 1)
            throw CommandError (40234, "The field '" + spec.keys[i] + "' must be an accumulator object");
        static const char* known[] = { "$sum", "$first", "$last", "$push", "$addToSet", "$min", "$max", "$avg" };
        bool ok = false;
        for (const char* k : known)
            ok = ok || a.keys[0] == k;
        if (! ok)
            throw CommandError (15952, "unknown group operator '" + a.keys[0] + "'");
        accs.push_back ({ spec.keys[i], { a.keys[0], a.items[0] } });
    }
    struct Group
    {
        Value id;
        std::vector<Value> values;
        std::vector<int64_t> counts;
    };
    std::vector<Group> groups;
    std::map<std::string, size_t> byKey;
    for (const Value& doc : docs)
    {
        Expression::Variables vars;
        vars.root = &doc;
        Value id = Expression::evaluate (*idExpr, doc, vars);
        if (id.isMissing())
            id = Value::null();
        std::string scratch;
        std::string key = indexKeyOf (id.view (scratch));
        auto it = byKey.find (key);
        size_t gi;
        if (it == byKey.end())
        {
            gi = groups.size();
            byKey[key] = gi;
            Group g;
            g.id = id;
            for (const auto& a : accs)
            {
                g.counts.push_back (0);
                if (a.second.op == "$sum")
                    g.values.push_back (Value::fromInt32 (0));
                else if (a.second.op == "$push" || a.second.op == "$addToSet")
                    g.values.push_back (Value::emptyArray());
                else
                    g.values.push_back (Value());
            }
            groups.push_back (std::move (g));
        }
        else
        {
            gi = it->second;
        }
        Group& g = groups[gi];
        for (size_t k = 0; k < accs.size(); ++k)
        {
            const Acc& a = accs[k].second;
            Value v = Expression::evaluate (a.expr, doc, vars);
            Value& cur = g.values[k];
            if (a.op == "$sum")
                cur = sumValues (cur, v);
            else if (a.op == "$avg")
            {
                if (v.isNumber())
                {
                    cur = Value::fromDouble ((cur.isMissing() ? 0.0 : cur.asDouble()) + v.asDouble());
                    g.counts[k]++;
                }
            }
            else if (a.op == "$first")
            {
                if (g.counts[k]++ == 0)
                    cur = v.isMissing() ? Value::null() : v;
            }
            else if (a.op == "$last")
                cur = v.isMissing() ? Value::null() : v;
            else if (a.op == "$push")
            {
                if (! v.isMissing())
                    cur.push (v);
            }
            else if (a.op == "$addToSet")
            {
                if (v.isMissing())
                    continue;
                bool found = false;
                for (const Value& e : cur.items)
                    found = found || compareValues (e, v) == 0;
                if (! found)
                    cur.push (v);
            }
            else if (a.op == "$min" || a.op == "$max")
            {
                if (v.isNullish())
                    continue;
                int c = cur.isMissing() ? 0 : compareValues (v, cur);
                if (cur.isMissing() || (a.op == "$min" ? c < 0 : c > 0))
                    cur = v;
            }
        }
    }
    std::vector<Value> out;
    for (Group& g : groups)
    {
        Value d = Value::emptyDocument();
        d.append ("_id", g.id);
        for (size_t k = 0; k < accs.size(); ++k)
        {
            Value v = g.values[k];
            if (accs[k].second.op == "$avg")
                v = g.counts[k] ? Value::fromDouble (v.asDouble() / (double) g.counts[k]) : Value::null();
            if (v.isMissing())
                v = Value::null();
            d.append (accs[k].first, v);
        }
        out.push_back (std::move (d));
    }
    return out;
}

std::vector<Value> Pipeline::run (std::vector<Value> docs, const std::vector<Value>& stages, const Value* newDoc)
{
    for (const Value& stage : stages)
    {
        const std::string& name = stage.keys[0];
        const Value& spec = stage.items[0];
        if (name == "$match")
        {
            if (! spec.isDocument())
                throw CommandError (15959, "the match filter must be an expression in an object");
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
        else if (name == "$project")
        {
            if (! spec.isDocument())
                throw CommandError (15969, "$project spec must be an object");
            Projection p (spec, true);
            for (Value& d : docs)
                d = p.apply (d, 0.0);
        }
        else if (name == "$addFields" || name == "$set")
        {
            if (! spec.isDocument())
                throw CommandError (40272, name + " spec stage must be an object");
            for (Value& d : docs)
            {
                Expression::Variables vars;
                vars.root = &d;
                if (newDoc)
                    vars.named["new"] = newDoc;
                Value base = d;
                for (size_t i = 0; i < spec.items.size(); ++i)
                {
                    Value r = Expression::evaluate (spec.items[i], base, vars);
                    if (r.isMissing())
                        continue;
                    if (spec.keys[i].find ('.') != std::string::npos)
                    {
                        std::vector<std::string> parts = Matcher::splitPath (spec.keys[i]);
                        Value* cur = &d;
                        for (size_t k = 0; k + 1 < parts.size(); ++k)
                        {
                            Value* next = cur->find (parts[k]);
                            if (! next || ! next->isDocument())
                            {
                                cur->set (parts[k], Value::emptyDocument());
                                next = cur->find (parts[k]);
                            }
                            cur = next;
                        }
                        cur->set (parts.back(), std::move (r));
                    }
                    else
                    {
                        d.set (spec.keys[i], std::move (r));
                    }
                }
            }
        }
        else if (name == "$unset")
        {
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
        else if (name == "$group")
        {
            if (! spec.isDocument())
                throw CommandError (15947, "a group's fields must be specified in an object");
            docs = group (docs, spec);
        }
        else if (name == "$sort")
        {
            sortValues (docs, spec);
        }
        else if (name == "$limit")
        {
            int64_t n = countArg (spec, "limit");
            if (n == 0)
                throw CommandError (15958, "the limit must be positive");
            if ((int64_t) docs.size() > n)
                docs.resize ((size_t) n);
        }
        else if (name == "$skip")
        {
            int64_t n = countArg (spec, "skip");
            if ((int64_t) docs.size() <= n)
                docs.clear();
            else
                docs.erase (docs.begin(), docs.begin() + n);
        }
        else if (name == "$count")
        {
            if (! spec.isString() || spec.s.empty())
                throw CommandError (40156, "the count field must be a non-empty string");
            if (spec.s[0] == '$')
                throw CommandError (40158, "the count field cannot be a $-prefixed path");
            if (spec.s.find ('.') != std::string::npos)
                throw CommandError (40160, "the count field cannot contain '.'");
            size_t n = docs.size();
            docs.clear();
            if (n > 0)
            {
                Value d = Value::emptyDocument();
                d.append (spec.s, Value::fromInt32 ((int32_t) n));
                docs.push_back (std::move (d));
            }
        }
    }
    return docs;
}

} // namespace mongod
