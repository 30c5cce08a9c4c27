/*
 * Evaluates an aggregation expression tree against one document and gives the result back as a
 * Value of its own. evaluate calls itself for nested parts: strings that begin with a dollar sign
 * are looked up as paths or variables, arrays and plain documents are evaluated item by item, and
 * a document whose first key begins with a dollar sign runs as an operator. An absent field
 * travels as a missing value, distinct from null, until the enclosing array, document or operator
 * decides what to make of it. Nested calls share the variables argument, which $reduce rebinds
 * while it loops.
 */
#include "Expression.h"

#include "CommandError.h"
#include "Matcher.h"
#include "Regex.h"

#include <cmath>
#include <cstring>

namespace mongod
{

namespace
{
// Follows parts from position k. An array does not use up a part: each document or array in it is
// tried with the same k and the hits are gathered, so "a.b" on {a: [{b: 1}, {b: 2}, 5]} gives [1,
// 2], and a part such as "0" is a field name here, not an array position.
Value getPath (const Value& v, const std::vector<std::string>& parts, size_t k)
{
    // The end of the path returns the value whole, so an array found there is not taken apart.
    if (k == parts.size())
        return v;
    if (v.isDocument())
    {
        const Value* child = v.find (parts[k]);
        if (! child)
            return Value();
        return getPath (*child, parts, k + 1);
    }
    if (v.isArray())
    {
        Value out = Value::emptyArray();
        for (const Value& e : v.items)
        {
            if (! e.isDocument() && ! e.isArray())
                continue;
            // Arrays inside arrays keep their nesting: [[{b: 1}]] gives [[1]]. Elements without
            // the field leave no gap, and when none has it the result is an empty array, not a
            // missing value.
            Value r = getPath (e, parts, k);
            if (! r.isMissing())
                out.push (std::move (r));
        }
        return out;
    }
    return Value();
}

std::string typeOf (const Value& v) { return typeName (v); }

// Lets an operator take one argument with or without brackets: {$size: "$a"} and {$size: ["$a"]}
// give the same list. The result refers to spec or to holder, so both must outlive its use.
const std::vector<Value>& argsOf (const Value& spec, std::vector<Value>& holder)
{
    if (spec.isArray())
        return spec.items;
    holder.assign (1, spec);
    return holder;
}

bool isTrimChar (uint32_t cp)
{
    return cp == 0 || cp == ' ' || cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || cp == 0xA0 || cp == 0x1680
           || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Decodes UTF-8 into pairs of byte offset and code point, which lets callers count characters and
// still cut the string by bytes. The bytes C3 A9 21 give (0, 0xE9) and (2, 0x21): C3 announces two
// bytes and adds 3, then 3 << 6 | 0x29 is 0xE9.
std::vector<std::pair<size_t, uint32_t>> codePoints (const std::string& s)
{
    std::vector<std::pair<size_t, uint32_t>> out;
    for (size_t i = 0; i < s.size();)
    {
        unsigned char c = (unsigned char) s[i];
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t cp = c < 0x80 ? c : (n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07);
        // The bound on s.size() keeps a sequence cut off at the end of the string from being read
        // past it.
        for (size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | ((unsigned char) s[i + k] & 0x3F);
        out.push_back ({ i, cp });
        i += n;
    }
    return out;
}

std::string numberToString (const Value& v)
{
    if (v.type == BSON_TYPE_DOUBLE)
    {
        char buf[64];
        snprintf (buf, sizeof buf, "%.17g", v.d);
        // Shortest form that reads back the same.
        for (int p = 1; p <= 17; ++p)
        {
            char t[64];
            snprintf (t, sizeof t, "%.*g", p, v.d);
            // 1234.5 fails with one to four digits and returns "1234.5" at five. Seventeen digits
            // bring back any finite double, so what is left for the line after the loop is NaN,
            // which never equals itself.
            if (strtod (t, nullptr) == v.d)
                return t;
        }
        return buf;
    }
    return std::to_string (v.i);
}

int compareForExpr (const Value& a, const Value& b)
{
    // In expressions a missing value is lower than null.
    if (a.isMissing() || b.isMissing())
    {
        // Two absent fields count as equal, so $eq on them is true.
        if (a.isMissing() && b.isMissing())
            return 0;
        return a.isMissing() ? -1 : 1;
    }
    return compareValues (a, b);
}
} // namespace

Value Expression::fieldPath (const Value& doc, const std::string& dotted) { return getPath (doc, Matcher::splitPath (dotted), 0); }

// Nothing is cached between calls: every nested expression is evaluated anew against current and
// vars. Operators test their names one after another, and most evaluate their arguments as they
// need them, so an early return also skips the errors that later arguments would raise.
Value Expression::evaluate (const Value& expr, const Value& current, Variables& vars)
{
    if (expr.isString() && ! expr.s.empty() && expr.s[0] == '$')
    {
        if (expr.s.size() > 1 && expr.s[1] == '$')
        {
            // Splits "$$this.a.b" into the variable "this" and the path "a.b", which is then
            // followed inside the variable's value.
            std::string name = expr.s.substr (2);
            std::string rest;
            size_t dot = name.find ('.');
            if (dot != std::string::npos)
            {
                rest = name.substr (dot + 1);
                name = name.substr (0, dot);
            }
            const Value* base = nullptr;
            // These names are tested before vars.named, so a named variable called the same is not
            // reached. REMOVE gives a missing value, which makes the document branch below leave
            // the field out.
            if (name == "ROOT")
                base = vars.root;
            else if (name == "CURRENT")
                base = &current;
            else if (name == "REMOVE")
                return Value();
            else
            {
                auto it = vars.named.find (name);
                if (it == vars.named.end())
                    throw CommandError (17276, "Use of undefined variable: " + name);
                base = it->second;
            }
            // A root that the caller did not set reads as missing instead of raising an error.
            if (! base)
                return Value();
            if (rest.empty())
                return *base;
            return getPath (*base, Matcher::splitPath (rest), 0);
        }
        return getPath (current, Matcher::splitPath (expr.s.substr (1)), 0);
    }
    if (expr.isArray())
    {
        Value out = Value::emptyArray();
        for (const Value& e : expr.items)
        {
            Value r = evaluate (e, current, vars);
            // A missing element becomes null so that the later elements keep their positions; the
            // document branch below drops missing fields instead.
            out.push (r.isMissing() ? Value::null() : std::move (r));
        }
        return out;
    }
    if (! expr.isDocument())
        return expr;
    // Only the first key decides. {a: 1, $b: 2} is therefore a plain document with a field named
    // "$b", while a document that starts with an operator may hold no second key.
    if (expr.keys.empty() || expr.keys[0].empty() || expr.keys[0][0] != '$')
    {
        Value out = Value::emptyDocument();
        for (size_t n = 0; n < expr.items.size(); ++n)
        {
            Value r = evaluate (expr.items[n], current, vars);
            if (! r.isMissing())
                out.append (expr.keys[n], std::move (r));
        }
        return out;
    }
    if (expr.keys.size() != 1)
        throw CommandError (15983, "An object representing an expression must have exactly one field");
    const std::string& op = expr.keys[0];
    const Value& spec = expr.items[0];
    std::vector<Value> holder;
    auto eval = [&] (const Value& e) { return evaluate (e, current, vars); };

    // Returns the argument unevaluated, which is how a string that begins with a dollar sign can
    // be had as plain text.
    if (op == "$literal")
        return spec;
    if (op == "$concat")
    {
        std::string out;
        for (const Value& a : argsOf (spec, holder))
        {
            Value v = eval (a);
            // The first null or missing argument settles the result before later ones are looked
            // at: ["a", null, 5] gives null, while ["a", 5, null] throws at the 5.
            if (v.isNullish())
                return Value::null();
            if (! v.isString())
                throw CommandError (16702, "$concat only supports strings, not " + typeOf (v));
            out += v.s;
        }
        return Value::fromString (out);
    }
    if (op == "$concatArrays")
    {
        Value out = Value::emptyArray();
        for (const Value& a : argsOf (spec, holder))
        {
            Value v = eval (a);
            if (v.isNullish())
                return Value::null();
            if (! v.isArray())
                throw CommandError (28664, "$concatArrays only supports arrays, not " + typeOf (v));
            // v is this call's own copy, so its elements can be moved out. One level is unpacked:
            // [1] and [[2]] give [1, [2]].
            for (Value& e : v.items)
                out.push (std::move (e));
        }
        return out;
    }
    if (op == "$ifNull")
    {
        const std::vector<Value>& args = argsOf (spec, holder);
        if (args.size() < 2)
            throw CommandError (16020, "Expression $ifNull takes at least 2 arguments");
        // Stops before the last argument, which is the fallback and is returned as it is, even
        // when it is null or missing.
        for (size_t i = 0; i + 1 < args.size(); ++i)
        {
            Value v = eval (args[i]);
            if (! v.isNullish())
                return v;
        }
        Value last = eval (args.back());
        return last;
    }
    if (op == "$trim" || op == "$ltrim" || op == "$rtrim")
    {
        if (! spec.isDocument() || ! spec.find ("input"))
            throw CommandError (50695, op + " requires an object as an argument, found: " + typeOf (spec));
        Value input = eval (*spec.find ("input"));
        if (input.isNullish())
            return Value::null();
        if (! input.isString())
            throw CommandError (50699, op + " requires its input to be a string, got " + typeOf (input) + " instead.");
        std::vector<uint32_t> chars;
        bool custom = false;
        if (const Value* c = spec.find ("chars"))
        {
            Value cv = eval (*c);
            if (cv.isNullish())
                return Value::null();
            if (! cv.isString())
                throw CommandError (50700, op + " requires 'chars' to be a string, got " + typeOf (cv) + " instead.");
            // chars is a set of single characters, not a prefix or suffix to match: "ab" strips
            // any run of a and b in whatever order.
            for (auto& p : codePoints (cv.s))
                chars.push_back (p.second);
            // Kept as a flag of its own so that a chars string without characters trims nothing
            // instead of falling back to the whitespace set.
            custom = true;
        }
        auto trims = [&] (uint32_t cp)
        {
            if (! custom)
                return isTrimChar (cp);
            for (uint32_t c : chars)
                if (c == cp)
                    return true;
            return false;
        };
        // Trimming works on whole characters, so a multi-byte one is never cut in half. For "  hi
        // " the loops end with b = 2 and e = 4, which map back to bytes 2 and 4. The test of b
        // against e stops the second loop when everything has been trimmed.
        auto cps = codePoints (input.s);
        size_t b = 0, e = cps.size();
        if (op != "$rtrim")
            while (b < e && trims (cps[b].second))
                ++b;
        if (op != "$ltrim")
            while (e > b && trims (cps[e - 1].second))
                --e;
        // An index equal to cps.size() has no entry to read an offset from and stands for the end
        // of the string.
        size_t startByte = b < cps.size() ? cps[b].first : input.s.size();
        size_t endByte = e < cps.size() ? cps[e].first : input.s.size();
        return Value::fromString (input.s.substr (startByte, endByte - startByte));
    }
    if (op == "$regexFindAll" || op == "$regexFind" || op == "$regexMatch")
    {
        if (! spec.isDocument())
            throw CommandError (51103, op + " expects an object of named arguments but found: " + typeOf (spec));
        // Arguments left out become missing values, which are treated like null from here on.
        Value input = spec.find ("input") ? eval (*spec.find ("input")) : Value();
        Value regex = spec.find ("regex") ? eval (*spec.find ("regex")) : Value();
        Value options = spec.find ("options") ? eval (*spec.find ("options")) : Value();
        if (! input.isNullish() && ! input.isString())
            throw CommandError (51104, op + " needs 'input' to be of type string");
        std::string pattern, flags;
        if (regex.type == BSON_TYPE_REGEX)
        {
            pattern = regex.s;
            flags = regex.s2;
            // Flags may come from the regex value or from options, but not from both; options
            // given next to a regex without flags are accepted.
            if (! options.isNullish() && ! flags.empty())
                throw CommandError (51075, op + ": found regex option(s) specified in both 'regex' and 'option' fields");
        }
        else if (regex.isString())
        {
            pattern = regex.s;
        }
        else if (! regex.isNullish())
        {
            throw CommandError (51105, op + " needs 'regex' to be of type string or regex");
        }
        if (! options.isNullish())
        {
            if (! options.isString())
                throw CommandError (51106, op + " needs 'options' to be of type string");
            flags = options.s;
        }
        if (pattern.find ('\0') != std::string::npos)
            throw CommandError (51109, op + ": regular expression cannot contain an embedded null byte");
        // Tested after the type checks, so a wrongly typed options value throws even when input is
        // null. Each operator has its own result for "nothing to search": an empty array, false or
        // null.
        bool noInput = input.isNullish() || regex.isNullish();
        if (noInput)
        {
            if (op == "$regexFindAll")
                return Value::emptyArray();
            if (op == "$regexMatch")
                return Value::fromBool (false);
            return Value::null();
        }
        auto re = Regex::compile (pattern, flags, 51111);
        auto matches = re->findAll (input.s);
        if (op == "$regexMatch")
            return Value::fromBool (! matches.empty());
        auto cps = codePoints (input.s);
        // Turns a byte offset into a character index by binary search for the first character that
        // starts at or after it. In "éa" the "a" starts at byte 2 and gets index 1. An empty match
        // at the end of the input gets the character count.
        auto cpIndex = [&] (size_t byte)
        {
            size_t lo = 0, hi = cps.size();
            while (lo < hi)
            {
                size_t mid = (lo + hi) / 2;
                if (cps[mid].first < byte)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return (int32_t) lo;
        };
        Value out = Value::emptyArray();
        for (const auto& m : matches)
        {
            Value rec = Value::emptyDocument();
            rec.append ("match", Value::fromString (input.s.substr (m.start, m.end - m.start)));
            rec.append ("idx", Value::fromInt32 (cpIndex (m.start)));
            Value caps = Value::emptyArray();
            // groups is a flat list of start and end offsets, two for each group. A negative start
            // marks a group that took no part in the match: {0, 2, -1, -1} gives the first two
            // bytes and null, so captures keep their group positions.
            for (size_t g = 0; g + 1 < m.groups.size(); g += 2)
            {
                if (m.groups[g] < 0)
                    caps.push (Value::null());
                else
                    caps.push (Value::fromString (input.s.substr ((size_t) m.groups[g], (size_t) (m.groups[g + 1] - m.groups[g]))));
            }
            rec.append ("captures", std::move (caps));
            if (op == "$regexFind")
                return rec;
            out.push (std::move (rec));
        }
        if (op == "$regexFind")
            return Value::null();
        return out;
    }
    if (op == "$reduce")
    {
        if (! spec.isDocument())
            throw CommandError (40075, "$reduce only supports an object as its argument");
        const Value* in = spec.find ("in");
        const Value* inputSpec = spec.find ("input");
        const Value* initSpec = spec.find ("initialValue");
        if (! in)
            throw CommandError (40079, "$reduce requires 'in' to be specified");
        if (! inputSpec)
            throw CommandError (40077, "$reduce requires 'input' to be specified");
        if (! initSpec)
            throw CommandError (40078, "$reduce requires 'initialValue' to be specified");
        Value input = eval (*inputSpec);
        if (input.isNullish())
            return Value::null();
        if (! input.isArray())
            throw CommandError (40080, "$reduce requires an array as input, found: " + typeOf (input));
        // Evaluated before "this" and "value" are bound, so inside a nested $reduce it still sees
        // the outer loop's variables.
        Value acc = eval (*initSpec);
        // A $reduce inside another's "in" uses the same two names, so the outer bindings are kept
        // here and put back after the loop.
        auto savedThis = vars.named.find ("this") != vars.named.end() ? vars.named["this"] : nullptr;
        auto savedValue = vars.named.find ("value") != vars.named.end() ? vars.named["value"] : nullptr;
        for (const Value& e : input.items)
        {
            // "value" points at this copy of the running result, not at acc, which the evaluation
            // below replaces. With input ["a", "b"], initial value "x" and an "in" that
            // concatenates value and this, acc goes from "x" to "xa" to "xab".
            Value prev = acc;
            vars.named["this"] = &e;
            vars.named["value"] = &prev;
            acc = evaluate (*in, current, vars);
        }
        if (savedThis)
            vars.named["this"] = savedThis;
        else
            vars.named.erase ("this");
        if (savedValue)
            vars.named["value"] = savedValue;
        else
            vars.named.erase ("value");
        return acc;
    }
    if (op == "$toLower" || op == "$toUpper")
    {
        const std::vector<Value>& args = argsOf (spec, holder);
        if (args.size() != 1)
            throw CommandError (16020, "Expression " + op + " takes exactly 1 arguments. " + std::to_string (args.size()) + " were passed in.");
        Value v = eval (args[0]);
        std::string s;
        // Null and missing give an empty string here, not null as in $concat.
        if (v.isNullish())
            return Value::fromString ("");
        if (v.isString())
            s = v.s;
        else if (v.isNumber())
            s = numberToString (v);
        else
            throw CommandError (16007, "can't convert from BSON type " + typeOf (v) + " to String");
        // Works byte by byte. The cast is needed because tolower and toupper are undefined for
        // negative char values other than EOF.
        for (char& c : s)
            c = op == "$toLower" ? (char) tolower ((unsigned char) c) : (char) toupper ((unsigned char) c);
        return Value::fromString (s);
    }
    if (op == "$size")
    {
        // Brackets are read as the argument list, so {$size: [1, 2]} fails with two arguments,
        // while {$size: [[1, 2]]} gives 2.
        const std::vector<Value>& args = argsOf (spec, holder);
        if (args.size() != 1)
            throw CommandError (16020, "Expression $size takes exactly 1 arguments.");
        Value v = eval (args[0]);
        // Null and missing are errors here as well; a caller who expects absent arrays has to wrap
        // the argument in $ifNull.
        if (! v.isArray())
            throw CommandError (17124, "The argument to $size must be an array. Type of the argument is: " + typeOf (v));
        return Value::fromInt32 ((int32_t) v.items.size());
    }
    if (op == "$cond")
    {
        const Value *c = nullptr, *t = nullptr, *f = nullptr;
        if (spec.isArray())
        {
            if (spec.items.size() != 3)
                throw CommandError (16020, "Expression $cond takes exactly 3 arguments.");
            c = &spec.items[0];
            t = &spec.items[1];
            f = &spec.items[2];
        }
        else if (spec.isDocument())
        {
            c = spec.find ("if");
            t = spec.find ("then");
            f = spec.find ("else");
            if (! c)
                throw CommandError (17080, "Missing 'if' parameter to $cond");
            if (! t)
                throw CommandError (17081, "Missing 'then' parameter to $cond");
            if (! f)
                throw CommandError (17082, "Missing 'else' parameter to $cond");
        }
        else
        {
            throw CommandError (16020, "Expression $cond takes exactly 3 arguments.");
        }
        // Evaluates just the branch that is chosen, so an error in the other one does not surface.
        return eval (*c).truthy() ? eval (*t) : eval (*f);
    }
    if (op == "$eq" || op == "$ne" || op == "$gt" || op == "$gte" || op == "$lt" || op == "$lte")
    {
        const std::vector<Value>& args = argsOf (spec, holder);
        if (args.size() != 2)
            throw CommandError (16020, "Expression " + op + " takes exactly 2 arguments. " + std::to_string (args.size()) + " were passed in.");
        // One three-way comparison serves all six operators, and a missing operand sorts below
        // null: $lt of an absent field and null is true.
        int c = compareForExpr (eval (args[0]), eval (args[1]));
        bool r = op == "$eq" ? c == 0 : op == "$ne" ? c != 0 : op == "$gt" ? c > 0 : op == "$gte" ? c >= 0 : op == "$lt" ? c < 0 : c <= 0;
        return Value::fromBool (r);
    }
    throw CommandError (168, "Unrecognized expression '" + op + "'");
}

} // namespace mongod
