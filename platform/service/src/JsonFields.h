#pragma once

#include "Json.h"

#include <optional>
#include <string>
#include <vector>

namespace service
{

// Typed reads of request members; a missing member or one of the wrong type
// is refused with a "bad request" error naming the member.
class JsonFields
{
public:
    static Json parseObject (const std::string& body);

    // How deeply arrays and objects nest in a JSON text (strings skipped).
    // Texts nested beyond maxNesting are refused before they are parsed, as
    // walking such values recursively could exhaust a thread's stack.
    static size_t nestingDepth (const std::string& text);
    static constexpr size_t maxNesting = 256;

    static std::string requireString (const Json& o, const char* key, size_t maxLength = 256, bool allowEmpty = false);
    static std::optional<std::string> optionalString (const Json& o, const char* key, size_t maxLength = 4096);
    static std::optional<std::vector<std::string>> optionalStringList (const Json& o, const char* key);
    static std::optional<long long> optionalInteger (const Json& o, const char* key);
    static std::optional<bool> optionalBool (const Json& o, const char* key);

    // Ids travel in paths, file names and tree keys: plain printable text only.
    static bool isSafeId (const std::string& id);
};

} // namespace service
