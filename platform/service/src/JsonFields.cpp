/*
 * Turns a request body into a JSON object and reads typed members out of it. parseObject comes
 * first: it bounds the nesting, parses, and insists on an object; the readers then take that
 * object and a key. Bad input is reported by throwing ApiError::badRequest, while the optional
 * readers give nullopt for a member that is missing or null. No state is kept between calls.
 */
#include "JsonFields.h"

#include "ApiError.h"

#include <algorithm>

namespace service
{

// One pass with a counter instead of recursion, so a deep text costs no stack here. For
// {"a":[1,[2]]} the depth climbs 1, 2, 3 and 3 is returned. Kinds of bracket are not matched
// against each other; malformed text is left to the parser.
size_t JsonFields::nestingDepth (const std::string& text)
{
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text)
    {
        if (inString)
        {
            // An escape covers one character, so in "a\"[" the inner quote does not end the string
            // and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        // A closing bracket at depth 0 is ignored, because the unsigned counter would otherwise
        // wrap to a huge value.
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max (deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

Json JsonFields::parseObject (const std::string& body)
{
    if (nestingDepth (body) > maxNesting)
        throw ApiError::badRequest ("the request body is nested too deeply");
    // With exceptions turned off, a syntax error gives a discarded value, which becomes a bad
    // request below.
    Json j = Json::parse (body, nullptr, false);
    if (j.is_discarded())
        throw ApiError::badRequest ("the request body is not JSON");
    if (! j.is_object())
        throw ApiError::badRequest ("the request body must be a JSON object");
    return j;
}

std::string JsonFields::requireString (const Json& o, const char* key, size_t maxLength, bool allowEmpty)
{
    // contains() has to come before o[key]: on a const object, operator[] with a missing key is
    // undefined. A null member counts as present here and is refused as not being a string.
    if (! o.contains (key))
        throw ApiError::badRequest (std::string ("missing ") + key);
    if (! o[key].is_string())
        throw ApiError::badRequest (std::string (key) + " must be a string");
    auto s = o[key].get<std::string>();
    if (! allowEmpty && s.empty())
        throw ApiError::badRequest (std::string (key) + " must not be empty");
    // The limit counts bytes, so UTF-8 text beyond ASCII reaches it with fewer characters.
    if (s.size() > maxLength)
        throw ApiError::badRequest (std::string (key) + " is too long");
    return s;
}

std::optional<std::string> JsonFields::optionalString (const Json& o, const char* key, size_t maxLength)
{
    if (! o.contains (key) || o[key].is_null())
        return std::nullopt;
    if (! o[key].is_string())
        throw ApiError::badRequest (std::string (key) + " must be a string");
    auto s = o[key].get<std::string>();
    if (s.size() > maxLength)
        throw ApiError::badRequest (std::string (key) + " is too long");
    return s;
}

// An empty array gives an empty list, which a caller can tell from nullopt for no list at all.
std::optional<std::vector<std::string>> JsonFields::optionalStringList (const Json& o, const char* key)
{
    if (! o.contains (key) || o[key].is_null())
        return std::nullopt;
    if (! o[key].is_array())
        throw ApiError::badRequest (std::string (key) + " must be an array of strings");
    if (o[key].size() > 1000)
        throw ApiError::badRequest (std::string (key) + " has too many entries");
    std::vector<std::string> out;
    for (const auto& v : o[key])
    {
        // One bad entry refuses the whole list. The type is tested first because
        // get<std::string>() throws the library's own exception on other types.
        if (! v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > 256)
            throw ApiError::badRequest (std::string (key) + " must be an array of non-empty strings");
        out.push_back (v.get<std::string>());
    }
    return out;
}

std::optional<long long> JsonFields::optionalInteger (const Json& o, const char* key)
{
    if (! o.contains (key) || o[key].is_null())
        return std::nullopt;
    // The stored number type decides: 5 passes, 5.0 is held as floating point and is refused.
    if (! o[key].is_number_integer())
        throw ApiError::badRequest (std::string (key) + " must be a whole number");
    return o[key].get<long long>();
}

std::optional<bool> JsonFields::optionalBool (const Json& o, const char* key)
{
    if (! o.contains (key) || o[key].is_null())
        return std::nullopt;
    if (! o[key].is_boolean())
        throw ApiError::badRequest (std::string (key) + " must be true or false");
    return o[key].get<bool>();
}

bool JsonFields::isSafeId (const std::string& id)
{
    if (id.empty() || id.size() > 128)
        return false;
    for (const char ch : id)
    {
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed and
        // be refused as a control character.
        const auto c = static_cast<unsigned char> (ch);
        if (c < 0x20 || c == 0x7F || c == '|' || c == '/' || c == '\\')
            return false;
    }
    return true;
}

} // namespace service
