#pragma once

#include "BsonView.h"
#include "Value.h"

#include <cstdint>
#include <string>

namespace mongod
{

// Reading a command's fields, shared by the command handlers.

// The field (missing when absent).
BsonView get (const BsonView& doc, const char* key);
// The field's string, or an empty one.
std::string getString (const BsonView& doc, const char* key);
// A flag given as a bool or number; dflt when absent or null.
bool getBool (const BsonView& doc, const char* key, bool dflt);
// A number (truncated); dflt when absent or not a number.
int64_t getInt (const BsonView& doc, const char* key, int64_t dflt);

// maxTimeMS in milliseconds, 0 (no limit) when absent; throws for a value
// that is not a whole number between 0 and 2^31 - 1.
int64_t maxTimeOf (const BsonView& cmd);

// Puts _id first in a document about to be stored: a new ObjectId when
// missing.
void idFirst (Value& doc);

} // namespace mongod
