#pragma once

#include "Index.h"

#include <cstdint>
#include <string>

namespace mongod
{

// A text index's postings kept in a file beside the store between a clean
// stop and the next start, so that a start reads them instead of working
// out the terms of every document again. The file names its index (its
// listing) and the number of documents, carries a token in front and at
// the end and a checksum of all its bytes; the store holds the same token
// only while no write has reached it since (see Storage::keptFiles), so a
// file is only ever read back over the documents it was made from.
namespace TextIndexFile
{
// Where the kept postings of a collection go.
std::string pathFor (const std::string& dbPath, int64_t collection);
// Writes the postings (through a temporary file renamed over the old
// one); false when the file could not be written whole.
bool write (const std::string& path, uint64_t token, const Index& index, size_t documents);
// The postings of a file written with this token for an index with the
// same listing; false (why says what did not fit) for any other file,
// one cut short or changed, or none.
bool read (const std::string& path, uint64_t token, const Index& index, Index::PostingsMap& out, size_t& documents, std::string& why);
} // namespace TextIndexFile

} // namespace mongod
