#pragma once

#include <cstddef>
#include <cstdint>

namespace mongod
{

// Whether the bytes at p (at most avail of them) begin with a well-formed
// BSON document that nests no deeper than kMaxNestingDepth: every element
// header, length and terminator inside its document, known types only,
// booleans 0 or 1, keys valid UTF-8, and the scope of code-with-scope
// checked as a document of its own. String values are not checked for
// UTF-8 (the commands that read them do what they need). On success len is
// the document's size.
//
// One pass over the bytes, without building iterators or visitors: every
// incoming document of every message goes through it, and a write command
// can carry thousands of them.
bool isWellFormedDocument (const uint8_t* p, size_t avail, uint32_t& len);

} // namespace mongod
