#pragma once

#include "BsonView.h"

#include <string>

namespace mongod
{

// Compact JSON text of BSON values (no blanks), used for CSV cells and for
// messages that show a value.
class JsonWriter
{
public:
    static std::string value (const BsonView& v);
    static void appendString (std::string& out, const char* s, size_t len);
    static std::string number (double d);
    static std::string isoDate (int64_t ms);
};

} // namespace mongod
