/*
 * Compiles a query filter into a tree of nodes and tests documents against it. The constructor
 * copies the filter, parses it through parseTop, parseField and parseOps, then draws from the tree
 * the equalities and string prefixes that a matching document must satisfy, for use in choosing an
 * index. matches() runs evalNode down the tree; for a field, walk() first gathers the values its
 * path reaches, called candidates, and evalOp tests the operators against that list. A $text
 * condition is answered from textScores by the document's seq, so the scores have to be in place
 * before matching.
 */
#include "Matcher.h"

#include "CommandError.h"
#include "TextSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace mongod
{

// One parsed operator; kind decides which other fields have a meaning. operand serves the
// comparisons, list and listRegex serve $in, $nin and $all, sub holds the filter of an object
// $elemMatch, and subOps the operators inside $not or a value $elemMatch.
struct Matcher::Op
{
    enum Kind
    {
        Eq,
        Ne,
        Gt,
        Gte,
        Lt,
        Lte,
        In,
        Nin,
        Exists,
        Size,
        All,
        ElemMatchObj,
        ElemMatchVal,
        Type,
        RegexMatch,
        Not
    };
    Kind kind = Eq;
    BsonView operand;
    std::vector<BsonView> list;
    std::vector<std::shared_ptr<Regex>> listRegex; // aligned with list; null when not a regex
    // $in/$nin: the scalar values of the list by their index key (one key
    // for all values that compare equal within a type class), and the
    // positions of the others (null, regexes, documents, arrays, ...) that
    // are compared one by one.
    std::unordered_set<std::string> hashed;
    std::vector<size_t> unhashed;
    std::shared_ptr<Regex> regex;
    std::string prefix; // RegexMatch: the text every match begins with, if any
    std::unique_ptr<Node> sub;
    std::vector<Op> subOps;
    std::vector<int> types; // -1 means "number"
    int64_t size = 0;
    bool exists = true;
};

// And, Or and Nor use children; Field uses path, pathText and ops, and its operators must all
// hold. Text carries nothing itself, as the search string is stored in the Matcher.
struct Matcher::Node
{
    enum Kind
    {
        And,
        Or,
        Nor,
        Field,
        Text,
        False
    };
    Kind kind = And;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::string> path;
    std::string pathText;
    std::vector<Op> ops;
};

Matcher::~Matcher() = default;

// Cuts at each dot and keeps empty parts: a.b gives a and b, a..b gives a, an empty part and b,
// and an empty path gives one empty part. The result thus has at least one part.
std::vector<std::string> Matcher::splitPath (const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        size_t dot = path.find ('.', start);
        parts.push_back (path.substr (start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

std::vector<std::string> Matcher::splitStoredPath (const std::string& path)
{
    // A path with n dots has n + 1 parts, so turning down kMaxNestingDepth dots leaves at most
    // that many levels. The message quotes only the first 64 bytes of what may be a very long
    // path.
    if (std::count (path.begin(), path.end(), '.') >= kMaxNestingDepth)
        throw CommandError (15,
                            "The path '" + path.substr (0, 64) + "...' is nested deeper than the limit of " + std::to_string (kMaxNestingDepth) + " levels");
    return splitPath (path);
}

// Works on arrays as well as documents, since BSON stores array elements under the keys 0, 1, 2
// and so on.
static bool lookup (const BsonView& doc, const std::string& key, BsonView& out)
{
    bson_iter_t it;
    if (! doc.initIter (&it))
        return false;
    if (! bson_iter_find_w_len (&it, key.data(), (int) key.size()))
        return false;
    out = BsonView::fromIter (&it);
    return true;
}

// Accepts digits only, and at most nine of them, which keeps the number within 32 bits.
static bool isIndex (const std::string& s)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

static void walk (const BsonView& cur, const std::vector<std::string>& path, size_t k, std::vector<Matcher::Candidate>& out)
{
    if (k == path.size())
    {
        out.push_back ({ cur, false });
        if (cur.type == BSON_TYPE_ARRAY)
        {
            bson_iter_t it;
            if (cur.initIter (&it))
                while (bson_iter_next (&it))
                    out.push_back ({ BsonView::fromIter (&it), true });
        }
        return;
    }
    BsonView child;
    if (cur.type == BSON_TYPE_DOCUMENT)
    {
        if (lookup (cur, path[k], child))
            walk (child, path, k + 1, out);
        else
            out.push_back ({ BsonView(), false });
        return;
    }
    if (cur.type == BSON_TYPE_ARRAY)
    {
        bool any = false;
        // A numeric part can be a position in the array or a field name within its elements, so
        // both readings are followed and their candidates are put together.
        if (isIndex (path[k]) && lookup (cur, path[k], child))
        {
            walk (child, path, k + 1, out);
            any = true;
        }
        bson_iter_t it;
        if (cur.initIter (&it))
        {
            while (bson_iter_next (&it))
            {
                BsonView e = BsonView::fromIter (&it);
                // Only documents are entered here. An array directly inside an array is reached by
                // position alone.
                if (e.type != BSON_TYPE_DOCUMENT)
                    continue;
                if (lookup (e, path[k], child))
                    walk (child, path, k + 1, out);
                else
                    out.push_back ({ BsonView(), false });
                any = true;
            }
        }
        // An array with no element to follow, such as [1, 2] for a.b, still counts as one missing
        // value, so out does not stay empty for it.
        if (! any)
            out.push_back ({ BsonView(), false });
        return;
    }
    out.push_back ({ BsonView(), false });
}

// Adds to out without clearing it first.
void Matcher::collect (const BsonView& doc, const std::vector<std::string>& path, std::vector<Candidate>& out) { walk (doc, path, 0, out); }

// Parsing runs over the copy in bytes and not over the caller's buffer, so what the tree refers to
// is the Matcher's own memory. That copy must stay unchanged as long as the tree is used.
Matcher::Matcher (const uint8_t* filter, uint32_t length)
    : bytes (filter, filter + length)
{
    BsonView doc = BsonView::document (bytes.data(), (uint32_t) bytes.size());
    bson_iter_t it;
    if (! doc.initIter (&it))
        throw CommandError (2, "invalid filter document");
    empty = ! bson_iter_next (&it);
    root = parseTop (doc, 0);
    extractEqualities (*root, eqs);
    extractPrefixes (*root, prefixList);
    // A single top-level $or whose every branch is indexable can be answered
    // from the indexes too.
    const Node* orNode = nullptr;
    // Several $or conditions at the top level are left to matching alone; ors is then empty.
    int orCount = 0;
    for (const auto& c : root->children)
        if (c->kind == Node::Or)
        {
            orNode = c.get();
            ++orCount;
        }
    if (orCount == 1)
    {
        for (const auto& branch : orNode->children)
        {
            std::vector<Equality> be;
            extractEqualities (*branch, be);
            // One branch without an equality spoils the whole $or: documents matching only that
            // branch would be missed by an index lookup over the others. So the branches found so
            // far are dropped too.
            if (be.empty())
            {
                ors.clear();
                break;
            }
            ors.push_back (std::move (be));
        }
    }
}

// Lists of $in/$nin up to this length are not hashed.
constexpr size_t kHashedInMin = 8;

// Values whose index key is equal exactly when they compare equal: numbers
// (decimals aside), strings, object ids, booleans and dates. Null (which
// also matches a missing field), documents and arrays (compared field by
// field), regexes and the rarer types are compared one by one.
static bool isHashable (const BsonView& v)
{
    if (v.missing() || v.type == BSON_TYPE_DECIMAL128)
        return false;
    switch (canonicalRank (v.type))
    {
        case 10:
        case 15:
        case 35:
        case 40:
        case 45:
            return true;
        default:
            return false;
    }
}

// Values an index lookup may be planned on. Null passes here, although it is not hashed for $in.
static bool isPlanValue (const BsonView& v)
{
    return ! v.isDocOrArray() && v.type != BSON_TYPE_REGEX && v.type != BSON_TYPE_MINKEY && v.type != BSON_TYPE_MAXKEY;
}

// Collects conditions a matching document is bound to meet; they narrow the search but do not
// replace matches(). {a: 5, b: {$in: [1, 2]}} gives a with the value 5, and b with 1 and 2. Only
// And nodes are entered, since a condition under $or or $nor need not hold for a match.
void Matcher::extractEqualities (const Node& n, std::vector<Equality>& out)
{
    if (n.kind == Node::Field)
    {
        // A field with several operators, such as $eq together with $gt, gives no equality.
        if (n.ops.size() != 1)
            return;
        const Op& op = n.ops[0];
        if (op.kind == Op::Eq && isPlanValue (op.operand))
            out.push_back ({ n.pathText, { op.operand } });
        else if (op.kind == Op::In)
        {
            Equality e { n.pathText, {} };
            for (size_t i = 0; i < op.list.size(); ++i)
            {
                // A single regex or unsuitable value gives up the whole list. Leaving out just
                // that value would lose the documents that match through it.
                if (op.listRegex[i] || ! isPlanValue (op.list[i]))
                    return;
                e.values.push_back (op.list[i]);
            }
            out.push_back (std::move (e));
        }
        return;
    }
    if (n.kind == Node::And)
        for (const auto& c : n.children)
            extractEqualities (*c, out);
}

// Goes through the tree as extractEqualities does, but a field may have several operators here,
// and the first one with a prefix is taken.
void Matcher::extractPrefixes (const Node& n, std::vector<Prefix>& out)
{
    if (n.kind == Node::Field)
    {
        // The operators of one field all hold, so any anchored one narrows.
        for (const Op& op : n.ops)
            if (op.kind == Op::RegexMatch && ! op.prefix.empty())
            {
                out.push_back ({ n.pathText, op.prefix });
                return;
            }
        return;
    }
    if (n.kind == Node::And)
        for (const auto& c : n.children)
            extractPrefixes (*c, out);
}

// Turns a filter document into an And node with one child for each condition. The logical
// operators call it again for their entries one level deeper, and the depth limit bounds that
// recursion. An empty document gives an And without children, which holds for any document.
std::unique_ptr<Matcher::Node> Matcher::parseTop (const BsonView& doc, int depth)
{
    if (depth > 100)
        throw CommandError (2, "filter is nested too deeply");
    auto node = std::make_unique<Node>();
    node->kind = Node::And;
    bson_iter_t it;
    doc.initIter (&it);
    while (bson_iter_next (&it))
    {
        const char* key = bson_iter_key (&it);
        if (key[0] == '$')
        {
            std::string k = key;
            if (k == "$and" || k == "$or" || k == "$nor")
            {
                if (! BSON_ITER_HOLDS_ARRAY (&it))
                    throw CommandError (2, k + " must be an array");
                BsonView arr = BsonView::fromIter (&it);
                auto group = std::make_unique<Node>();
                group->kind = k == "$and" ? Node::And : (k == "$or" ? Node::Or : Node::Nor);
                bson_iter_t ai;
                arr.initIter (&ai);
                while (bson_iter_next (&ai))
                {
                    if (! BSON_ITER_HOLDS_DOCUMENT (&ai))
                        throw CommandError (2, "$or/$and/$nor entries need to be full objects");
                    group->children.push_back (parseTop (BsonView::fromIter (&ai), depth + 1));
                }
                if (group->children.empty())
                    throw CommandError (2, "$and/$or/$nor must be a nonempty array");
                node->children.push_back (std::move (group));
            }
            else if (k == "$text")
            {
                // At most one $text is taken per filter, either at the top or directly inside a
                // top-level $and, $or or $nor. The filter of an $elemMatch is parsed from depth 2,
                // which rules $text out there.
                if (depth > 1 || text)
                    throw CommandError (2, "Too many text expressions");
                if (! BSON_ITER_HOLDS_DOCUMENT (&it))
                    throw CommandError (2, "$text expects an object");
                BsonView spec = BsonView::fromIter (&it);
                BsonView s;
                if (! lookup (spec, "$search", s) || s.type != BSON_TYPE_UTF8)
                    throw CommandError (2, "$search needs a String");
                search = s.str();
                text = true;
                auto t = std::make_unique<Node>();
                t->kind = Node::Text;
                node->children.push_back (std::move (t));
            }
            else if (k == "$comment")
            {
                continue;
            }
            else
            {
                throw CommandError (2, "unknown top level operator: " + k);
            }
            continue;
        }
        auto field = std::make_unique<Node>();
        field->kind = Node::Field;
        field->pathText = key;
        field->path = splitPath (field->pathText);
        parseField (*field, field->pathText, &it);
        node->children.push_back (std::move (field));
    }
    return node;
}

// The first key alone decides whether a value holds operators or is a plain document to compare
// with. An empty document is a plain value, and so is one that begins with $ref, $id or $db, the
// keys of a database reference.
static bool isOperatorDoc (const BsonView& v)
{
    if (v.type != BSON_TYPE_DOCUMENT)
        return false;
    bson_iter_t it;
    if (! v.initIter (&it) || ! bson_iter_next (&it))
        return false;
    const char* k = bson_iter_key (&it);
    return k[0] == '$' && strcmp (k, "$ref") != 0 && strcmp (k, "$id") != 0 && strcmp (k, "$db") != 0;
}

// Tells the three forms of a condition apart: {a: {$gt: 1}} goes to parseOps, {a: /^x/} becomes a
// regex match, and anything else is an equality, whole documents and arrays included.
void Matcher::parseField (Node& node, const std::string& path, const bson_iter_t* it)
{
    BsonView v = BsonView::fromIter (it);
    if (isOperatorDoc (v))
    {
        parseOps (node.ops, v, path);
        return;
    }
    Op op;
    if (v.type == BSON_TYPE_REGEX)
    {
        op.kind = Op::RegexMatch;
        op.regex = Regex::compile (v.str(), v.s2 ? v.s2 : "", 2, true);
        Regex::anchoredPrefix (v.str(), v.s2 ? v.s2 : "", op.prefix);
    }
    else
    {
        op.kind = Op::Eq;
        op.operand = v;
    }
    node.ops.push_back (std::move (op));
}

// Gives the code that typeMatches compares with. Two codes are not plain BSON type numbers: -1
// covers the numeric types together, and -255 stands for minKey, whose type byte is 0xFF.
static int typeCodeFor (const BsonView& v)
{
    if (v.isNumber())
    {
        double d = v.asDouble();
        return (int) d;
    }
    if (v.type == BSON_TYPE_UTF8)
    {
        static const struct
        {
            const char* n;
            int c;
        } names[] = { { "double", 1 },    { "string", 2 },     { "object", 3 },      { "array", 4 },    { "binData", 5 },
                      { "undefined", 6 }, { "objectId", 7 },   { "bool", 8 },        { "date", 9 },     { "null", 10 },
                      { "regex", 11 },    { "dbPointer", 12 }, { "javascript", 13 }, { "symbol", 14 },  { "javascriptWithScope", 15 },
                      { "int", 16 },      { "timestamp", 17 }, { "long", 18 },       { "decimal", 19 }, { "minKey", -255 },
                      { "maxKey", 127 },  { "number", -1 } };
        std::string s = v.str();
        for (const auto& n : names)
            if (s == n.n)
                return n.c;
        throw CommandError (2, "Unknown type name alias: " + s);
    }
    throw CommandError (2, "type must be represented as a number or a string");
}

// Appends one Op for each operator in doc, and calls itself for the operators within $not and
// $elemMatch. $options makes no Op of its own.
void Matcher::parseOps (std::vector<Op>& ops, const BsonView& doc, const std::string& path)
{
    bson_iter_t it;
    doc.initIter (&it);
    std::string regexOptions;
    bool haveOptions = false, haveRegex = false;
    {
        bson_iter_t o;
        doc.initIter (&o);
        // Looked up ahead of the main loop, because $options may come after the $regex it belongs
        // to and the pattern is compiled as soon as it is met.
        if (bson_iter_find (&o, "$options"))
        {
            if (! BSON_ITER_HOLDS_UTF8 (&o))
                throw CommandError (2, "$options has to be a string");
            regexOptions = bson_iter_utf8 (&o, nullptr);
            haveOptions = true;
        }
    }
    while (bson_iter_next (&it))
    {
        std::string k = bson_iter_key (&it);
        BsonView v = BsonView::fromIter (&it);
        Op op;
        if (k == "$eq" || k == "$ne" || k == "$gt" || k == "$gte" || k == "$lt" || k == "$lte")
        {
            op.kind = k == "$eq" ? Op::Eq : k == "$ne" ? Op::Ne : k == "$gt" ? Op::Gt : k == "$gte" ? Op::Gte : k == "$lt" ? Op::Lt : Op::Lte;
            if (k == "$ne" && v.type == BSON_TYPE_REGEX)
                throw CommandError (2, "Can't have regex as arg to $ne.");
            op.operand = v;
        }
        else if (k == "$in" || k == "$nin")
        {
            op.kind = k == "$in" ? Op::In : Op::Nin;
            if (v.type != BSON_TYPE_ARRAY)
                throw CommandError (2, k + " needs an array");
            bson_iter_t ai;
            v.initIter (&ai);
            while (bson_iter_next (&ai))
            {
                BsonView e = BsonView::fromIter (&ai);
                if (isOperatorDoc (e))
                    throw CommandError (2, "cannot nest $ under " + k);
                op.list.push_back (e);
                op.listRegex.push_back (e.type == BSON_TYPE_REGEX ? Regex::compile (e.str(), e.s2 ? e.s2 : "", 2, true) : nullptr);
            }
            // A short list is compared value by value: a key per field value
            // would cost more than the few comparisons it saves.
            for (size_t i = 0; i < op.list.size(); ++i)
                if (op.list.size() > kHashedInMin && isHashable (op.list[i]))
                    op.hashed.insert (indexKeyOf (op.list[i]));
                else
                    op.unhashed.push_back (i);
        }
        else if (k == "$exists")
        {
            op.kind = Op::Exists;
            // Null, false and a numeric zero ask for the field to be absent; any other operand,
            // even an empty string, asks for it to be present.
            op.exists = ! (v.isNullish() || (v.type == BSON_TYPE_BOOL && ! v.b) || (v.isNumber() && v.asDouble() == 0.0));
        }
        else if (k == "$size")
        {
            op.kind = Op::Size;
            if (! v.isNumber())
                throw CommandError (2, "$size needs a number");
            double d = v.asDouble();
            // 2.0 is accepted, while 2.5 and -1 are refused. NaN is refused too, as it is unequal
            // to its own floor.
            if (d != std::floor (d) || d < 0)
                throw CommandError (2, "$size must be a whole number");
            op.size = (int64_t) d;
        }
        else if (k == "$all")
        {
            op.kind = Op::All;
            if (v.type != BSON_TYPE_ARRAY)
                throw CommandError (2, "$all needs an array");
            bson_iter_t ai;
            v.initIter (&ai);
            while (bson_iter_next (&ai))
            {
                BsonView e = BsonView::fromIter (&ai);
                op.list.push_back (e);
                op.listRegex.push_back (e.type == BSON_TYPE_REGEX ? Regex::compile (e.str(), e.s2 ? e.s2 : "", 2, true) : nullptr);
            }
        }
        else if (k == "$elemMatch")
        {
            if (v.type != BSON_TYPE_DOCUMENT)
                throw CommandError (2, "$elemMatch needs an Object");
            bson_iter_t fi;
            v.initIter (&fi);
            bool valueForm = false;
            if (bson_iter_next (&fi))
            {
                std::string fk = bson_iter_key (&fi);
                // The first key picks the form: {$gte: 1, $lt: 5} tests the elements as values,
                // while {b: 1} or {$or: [...]} is a filter for elements that are documents. An
                // empty document takes the second form.
                valueForm = fk[0] == '$' && fk != "$and" && fk != "$or" && fk != "$nor";
            }
            if (valueForm)
            {
                op.kind = Op::ElemMatchVal;
                parseOps (op.subOps, v, path);
            }
            else
            {
                op.kind = Op::ElemMatchObj;
                op.sub = parseTop (v, 2);
            }
        }
        else if (k == "$type")
        {
            op.kind = Op::Type;
            if (v.type == BSON_TYPE_ARRAY)
            {
                bson_iter_t ai;
                v.initIter (&ai);
                while (bson_iter_next (&ai))
                    op.types.push_back (typeCodeFor (BsonView::fromIter (&ai)));
            }
            else
            {
                op.types.push_back (typeCodeFor (v));
            }
        }
        else if (k == "$regex")
        {
            op.kind = Op::RegexMatch;
            haveRegex = true;
            if (v.type == BSON_TYPE_REGEX)
            {
                // A separate $options replaces the flags written in the regex itself; the two are
                // not merged.
                std::string opts = haveOptions ? regexOptions : std::string (v.s2 ? v.s2 : "");
                op.regex = Regex::compile (v.str(), opts, 2, true);
                Regex::anchoredPrefix (v.str(), opts, op.prefix);
            }
            else if (v.type == BSON_TYPE_UTF8)
            {
                op.regex = Regex::compile (v.str(), regexOptions, 2, true);
                Regex::anchoredPrefix (v.str(), regexOptions, op.prefix);
            }
            else
            {
                throw CommandError (2, "$regex has to be a string");
            }
        }
        else if (k == "$options")
        {
            continue;
        }
        else if (k == "$not")
        {
            op.kind = Op::Not;
            if (v.type == BSON_TYPE_REGEX)
            {
                Op r;
                r.kind = Op::RegexMatch;
                r.regex = Regex::compile (v.str(), v.s2 ? v.s2 : "", 2, true);
                // No prefix is worked out here. A document passes $not when the pattern fails, so
                // the pattern's beginning says nothing about the text to look for.
                op.subOps.push_back (std::move (r));
            }
            else if (v.type == BSON_TYPE_DOCUMENT)
            {
                if (! isOperatorDoc (v))
                    throw CommandError (2, "$not needs a regex or a document");
                parseOps (op.subOps, v, path);
            }
            else
            {
                throw CommandError (2, "$not needs a regex or a document");
            }
        }
        else
        {
            throw CommandError (2, "unknown operator: " + k);
        }
        ops.push_back (std::move (op));
    }
    // Tested after the loop, since $regex may stand on either side of $options.
    if (haveOptions && ! haveRegex)
        throw CommandError (2, "$options needs a $regex");
}

// Values that are not strings are passed over. As array elements are candidates too, a pattern
// matches an array when one of its strings does.
static bool regexAny (const Regex& re, const std::vector<Matcher::Candidate>& c)
{
    for (const auto& cand : c)
        if (cand.value.isString() && re.search (cand.value.s, cand.value.len))
            return true;
    return false;
}

// A null operand matches both null and a missing value. Otherwise the canonical ranks must agree
// before the values are compared, so 1 can equal 1.0 but not the string 1. With the array [1, 2]
// as the field's value, the operands 1 and [1, 2] both match.
static bool eqAny (const BsonView& x, const std::vector<Matcher::Candidate>& c)
{
    if (x.isNullish())
    {
        for (const auto& cand : c)
            if (cand.value.isNullish())
                return true;
        return false;
    }
    int rank = canonicalRank (x.type);
    for (const auto& cand : c)
        if (! cand.value.missing() && canonicalRank (cand.value.type) == rank && compareViews (cand.value, x) == 0)
            return true;
    return false;
}

// True if one candidate satisfies the comparison. Candidates of another type class are skipped,
// not ordered, so {$gt: 5} does not match a string; minKey and maxKey as operands are the
// exception and are compared with values of any type.
static bool cmpAny (Matcher::Op::Kind kind, const BsonView& x, const std::vector<Matcher::Candidate>& c)
{
    if (x.isNullish())
    {
        // Null has nothing above or below it within its class, so only the forms that include
        // equality can hold, and these also match a missing field.
        if (kind == Matcher::Op::Gte || kind == Matcher::Op::Lte)
            return eqAny (x, c);
        return false;
    }
    bool anyType = x.type == BSON_TYPE_MINKEY || x.type == BSON_TYPE_MAXKEY;
    int rank = canonicalRank (x.type);
    for (const auto& cand : c)
    {
        if (cand.value.missing())
            continue;
        if (! anyType && canonicalRank (cand.value.type) != rank)
            continue;
        // NaN and an ordinary number do not count as less or greater than one another here,
        // whatever order compareViews gives them.
        if (x.isNumber() && cand.value.isNumber() && (std::isnan (x.asDouble()) != std::isnan (cand.value.asDouble())))
            continue;
        int r = compareViews (cand.value, x);
        switch (kind)
        {
            case Matcher::Op::Gt:
                if (r > 0)
                    return true;
                break;
            case Matcher::Op::Gte:
                if (r >= 0)
                    return true;
                break;
            case Matcher::Op::Lt:
                if (r < 0)
                    return true;
                break;
            case Matcher::Op::Lte:
                if (r <= 0)
                    return true;
                break;
            default:
                break;
        }
    }
    return false;
}

static bool typeMatches (int code, const BsonView& v)
{
    if (code == -1)
        return v.isNumber();
    if (code == -255)
        return v.type == BSON_TYPE_MINKEY;
    return (int) v.type == code;
}

// Tests one operator against the whole candidate list. The positive operators need one candidate
// that fits; $ne and $nin are the exact opposites of $eq and $in, so [1, 2] fails {$ne: 1}
// although 2 differs, and a missing field passes it.
bool Matcher::evalOp (const Op& op, const std::vector<Candidate>& c, int64_t seq) const
{
    switch (op.kind)
    {
        case Op::Eq:
            return eqAny (op.operand, c);
        case Op::Ne:
            return ! eqAny (op.operand, c);
        case Op::Gt:
        case Op::Gte:
        case Op::Lt:
        case Op::Lte:
            return cmpAny (op.kind, op.operand, c);
        case Op::In:
        case Op::Nin:
        {
            bool any = false;
            if (! op.hashed.empty())
                for (const auto& cand : c)
                    if (isHashable (cand.value) && op.hashed.count (indexKeyOf (cand.value)) != 0)
                    {
                        any = true;
                        break;
                    }
            for (size_t n = 0; n < op.unhashed.size() && ! any; ++n)
            {
                const size_t i = op.unhashed[n];
                any = op.listRegex[i] ? regexAny (*op.listRegex[i], c) : eqAny (op.list[i], c);
            }
            return op.kind == Op::In ? any : ! any;
        }
        case Op::Exists:
        {
            bool present = false;
            for (const auto& cand : c)
                if (! cand.value.missing())
                {
                    present = true;
                    break;
                }
            return present == op.exists;
        }
        case Op::Size:
            // Expanded elements are left out, so the length is that of the field's own array: [[1,
            // 2, 3]] has size 1, not 3. The path may lead to several arrays, and one of the right
            // size is enough.
            for (const auto& cand : c)
                if (! cand.expanded && cand.value.type == BSON_TYPE_ARRAY && (int64_t) cand.value.arrayLength() == op.size)
                    return true;
            return false;
        case Op::All:
        {
            // Without this an empty $all would match any document, as the loop below would find
            // nothing to object to.
            if (op.list.empty())
                return false;
            for (size_t i = 0; i < op.list.size(); ++i)
            {
                // Different candidates may satisfy different values: [1, 2] passes {$all: [2, 1]}.
                bool ok = op.listRegex[i] ? regexAny (*op.listRegex[i], c) : eqAny (op.list[i], c);
                if (! ok)
                    return false;
            }
            return true;
        }
        case Op::ElemMatchObj:
            for (const auto& cand : c)
            {
                if (cand.expanded || cand.value.type != BSON_TYPE_ARRAY)
                    continue;
                bson_iter_t it;
                cand.value.initIter (&it);
                while (bson_iter_next (&it))
                {
                    BsonView e = BsonView::fromIter (&it);
                    // The sub-filter takes the element as its document, so its paths start there
                    // and its conditions must hold together for one element. Elements of other
                    // types cannot match.
                    if (e.type == BSON_TYPE_DOCUMENT && evalNode (*op.sub, e, seq))
                        return true;
                }
            }
            return false;
        case Op::ElemMatchVal:
            for (const auto& cand : c)
            {
                if (cand.expanded || cand.value.type != BSON_TYPE_ARRAY)
                    continue;
                bson_iter_t it;
                cand.value.initIter (&it);
                while (bson_iter_next (&it))
                {
                    // Each element is tested as the only candidate, so one element has to pass all
                    // the operators. [1, 9] meets {$gt: 3, $lt: 8} as plain operators, through 9
                    // and 1, but not under $elemMatch. An element that is itself an array is not
                    // unfolded.
                    std::vector<Candidate> one { { BsonView::fromIter (&it), false } };
                    bool all = true;
                    for (const Op& s : op.subOps)
                        if (! evalOp (s, one, seq))
                        {
                            all = false;
                            break;
                        }
                    if (all)
                        return true;
                }
            }
            return false;
        case Op::Type:
            for (const auto& cand : c)
            {
                if (cand.value.missing())
                    continue;
                for (int t : op.types)
                {
                    if (t == 4 && cand.expanded)
                        continue;
                    if (typeMatches (t, cand.value))
                        return true;
                }
            }
            return false;
        case Op::RegexMatch:
            return regexAny (*op.regex, c);
        case Op::Not:
            // Denies the operators as a group, so one that fails is enough: 9 passes {$not: {$gt:
            // 3, $lt: 8}} because $lt fails. A missing field passes as well, since neither
            // comparison holds for it.
            for (const Op& s : op.subOps)
                if (! evalOp (s, c, seq))
                    return true;
            return false;
    }
    return false;
}

// And, Or and Nor stop at the first child that settles the result. seq is handed down unchanged,
// also into $elemMatch, so it stands for the stored document and not for the part being looked at.
bool Matcher::evalNode (const Node& n, const BsonView& doc, int64_t seq) const
{
    switch (n.kind)
    {
        case Node::And:
            for (const auto& ch : n.children)
                if (! evalNode (*ch, doc, seq))
                    return false;
            return true;
        case Node::Or:
            for (const auto& ch : n.children)
                if (evalNode (*ch, doc, seq))
                    return true;
            return false;
        case Node::Nor:
            for (const auto& ch : n.children)
                if (evalNode (*ch, doc, seq))
                    return false;
            return true;
        case Node::Text:
            // Without scores a $text condition matches nothing.
            return textScores && textScores->contains (seq);
        case Node::False:
            return false;
        case Node::Field:
        {
            // Keeps the vector's memory from one field and document to the next, one per thread.
            // The swap takes it out of scratch while in use, because evalOp can come back here
            // through $elemMatch; the inner call then works on a vector of its own and cannot
            // overwrite the candidates still being tested.
            thread_local std::vector<Candidate> scratch;
            std::vector<Candidate> cands;
            cands.swap (scratch);
            cands.clear();
            walk (doc, n.path, 0, cands);
            bool ok = true;
            for (const Op& op : n.ops)
                if (! evalOp (op, cands, seq))
                {
                    ok = false;
                    break;
                }
            cands.swap (scratch);
            return ok;
        }
    }
    return false;
}

bool Matcher::matches (const BsonView& doc, int64_t seq) const { return evalNode (*root, doc, seq); }

// A $comment beside $text leaves this true, as parsing makes no node for it. A $text inside $and
// does not count.
bool Matcher::textOnly() const { return root->children.size() == 1 && root->children[0]->kind == Node::Text; }

} // namespace mongod
