/*
 * Parses a projection spec into a tree of field names and applies that tree to documents. The
 * constructor classifies each entry, settles whether the projection as a whole includes or
 * excludes, and hands the paths to add(), which grows one node per path part. apply() then walks
 * tree and document together, recursing through sub-documents and arrays. A plain _id: 0 or _id: 1
 * is held in flags outside the tree, since it may go against the mode of the other fields.
 */
#include "Projection.h"

#include "CommandError.h"
#include "Expression.h"
#include "Matcher.h"

namespace mongod
{

// Children sit in a vector, so they keep spec order. Each node has its own heap block, so a
// returned pointer stays valid when the vector grows.
Projection::Node* Projection::Node::child (const std::string& k, bool create)
{
    for (auto& c : children)
        if (c.first == k)
            return c.second.get();
    if (! create)
        return nullptr;
    children.emplace_back (k, std::make_unique<Node>());
    return children.back().second.get();
}

void Projection::add (const std::string& path, int mode, const Value& expr)
{
    std::vector<std::string> parts = Matcher::splitStoredPath (path);
    Node* n = &root;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        n = n->child (parts[k], true);
        // With {a: 1, "a.b": 1} the second path passes through a, which already has mode 1, and is
        // refused.
        if (k + 1 < parts.size() && n->mode != 0)
            throw CommandError (31250, "Path collision at " + path);
    }
    n->mode = mode;
    n->expr = expr;
}

Projection::Projection (const Value& spec, bool aggregation)
{
    bool sawInclude = false, sawExclude = false, idIncluded = false;
    for (size_t i = 0; i < spec.items.size(); ++i)
    {
        const std::string& key = spec.keys[i];
        const Value& v = spec.items[i];
        int mode;
        if (v.isDocument() && v.keys.size() == 1 && v.keys[0] == "$meta")
        {
            if (! v.items[0].isString() || v.items[0].s != "textScore")
                throw CommandError (2, "Unsupported argument to $meta: " + (v.items[0].isString() ? v.items[0].s : typeName (v.items[0])));
            mode = 4;
            wantsScore = true;
        }
        else if (v.isNumber() || v.type == BSON_TYPE_BOOL)
        {
            mode = v.truthy() ? 1 : 2;
        }
        else if (aggregation || v.isString() || v.isDocument() || v.isArray())
        {
            mode = 3;
        }
        else
        {
            throw CommandError (2, "Unsupported projection option: " + key);
        }
        // Skipping the include/exclude check here lets {_id: 0, a: 1} stand as an inclusion.
        if (key == "_id" && mode == 2)
        {
            excludeId = true;
            continue;
        }
        if (key == "_id" && mode == 1)
        {
            idIncluded = true;
            continue;
        }
        if (mode == 1 || mode == 3)
            sawInclude = true;
        if (mode == 2)
            sawExclude = true;
        if (sawInclude && sawExclude)
            throw CommandError (31254, sawInclude && mode == 2 ? "Cannot do exclusion on field " + key + " in inclusion projection"
                                                               : "Cannot do inclusion on field " + key + " in exclusion projection");
        add (key, mode, v);
    }
    // {_id: 1} alone is an inclusion that yields just _id; {_id: 0} alone, or only a score field,
    // leaves this false and the other fields are kept.
    inclusion = sawInclude || (idIncluded && ! sawExclude);
    if (aggregation && ! sawInclude && ! sawExclude && ! excludeId && ! wantsScore && ! idIncluded)
        throw CommandError (51272, "Invalid $project :: caused by :: projection spec must have at least one field");
}

Value Projection::applyNode (const Node& n, const Value& doc, const Value& rootDoc, double score, bool top) const
{
    if (doc.isArray())
    {
        // The same node applies to each element, so a path reaches into arrays. For {a: [{b: 1, c:
        // 2}, 5]}, "a.b": 1 gives [{b: 1}] and "a.b": 0 gives [{c: 2}, 5].
        Value out = Value::emptyArray();
        for (const Value& e : doc.items)
        {
            if (e.isDocument() || e.isArray())
                out.push (applyNode (n, e, rootDoc, score, false));
            else if (! inclusion)
                out.push (e);
        }
        return out;
    }
    Value out = Value::emptyDocument();
    if (inclusion)
    {
        // _id comes first in the result wherever it stood in the document.
        if (top && ! excludeId)
            if (const Value* id = doc.find ("_id"))
                out.append ("_id", *id);
        for (size_t i = 0; i < doc.items.size(); ++i)
        {
            if (top && doc.keys[i] == "_id")
                continue;
            // With create false the lookup adds no node, so the const_cast changes nothing in the
            // tree.
            const Node* c = const_cast<Node&> (n).child (doc.keys[i], false);
            if (! c)
                continue;
            if (c->mode == 1)
                out.append (doc.keys[i], doc.items[i]);
            else if (c->mode == 0 && (doc.items[i].isDocument() || doc.items[i].isArray()))
                out.append (doc.keys[i], applyNode (*c, doc.items[i], rootDoc, score, false));
        }
        // Computed fields come after the included ones, in spec order.
        for (const auto& c : n.children)
        {
            if (c.second->mode == 3)
            {
                Expression::Variables vars;
                vars.root = &rootDoc;
                // Evaluated against the whole document, not the sub-document reached, so a nested
                // computed field can read from anywhere.
                Value r = Expression::evaluate (c.second->expr, rootDoc, vars);
                if (! r.isMissing())
                    out.set (c.first, std::move (r));
            }
            else if (c.second->mode == 0 && ! doc.find (c.first))
            {
                // The document lacks this parent: it is built from an empty document if a child is
                // computed, so a computed "a.b" still yields {a: {b: ...}}.
                bool hasComputed = false;
                for (const auto& g : c.second->children)
                    hasComputed = hasComputed || g.second->mode == 3;
                if (hasComputed)
                    out.set (c.first, applyNode (*c.second, Value::emptyDocument(), rootDoc, score, false));
            }
        }
    }
    else
    {
        for (size_t i = 0; i < doc.items.size(); ++i)
        {
            if (top && excludeId && doc.keys[i] == "_id")
                continue;
            const Node* c = const_cast<Node&> (n).child (doc.keys[i], false);
            if (! c)
                out.append (doc.keys[i], doc.items[i]);
            else if (c->mode == 0 && (doc.items[i].isDocument() || doc.items[i].isArray()))
                out.append (doc.keys[i], applyNode (*c, doc.items[i], rootDoc, score, false));
            else if (c->mode == 0 || c->mode == 4)
                out.append (doc.keys[i], doc.items[i]);
        }
    }
    // Only the outermost call writes scores, after the other fields are in place.
    if (top)
        for (const auto& c : n.children)
            if (c.second->mode == 4)
                out.set (c.first, Value::fromDouble (score));
    return out;
}

Value Projection::apply (const Value& doc, double textScore) const { return applyNode (root, doc, doc, textScore, true); }

} // namespace mongod
