#pragma once

#include "Index.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mongod
{

// A collection's indexes kept in files beside the store between a clean
// stop and the next start, so that a start reads them instead of working
// them out from every document again: the text index's postings in one
// file, the order keys of the single-field indexes in another. A file
// names its indexes (their listings) and the number of documents, carries
// a token in front and at the end and a checksum of all its bytes; the
// store holds the same token only while no write has reached it since (see
// Storage::keptFiles), so a file is only ever read back over the documents
// it was made from.
namespace KeptIndexFile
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

// Where the kept order keys of a collection go.
std::string keysPathFor (const std::string& dbPath, int64_t collection);
// Writes the order keys of the indexes that can keep them (settled
// first: the caller holds the data exclusively).
bool writeOrderKeys (const std::string& path, uint64_t token, const std::vector<Index*>& indexes, size_t documents);
// Reads them into the indexes with the same listings (each then marked
// keysKept); the others are left as they were. False when the file does
// not stand (nothing is taken from it then).
bool readOrderKeys (const std::string& path, uint64_t token, const std::vector<Index*>& indexes, size_t& documents, std::string& why);
} // namespace KeptIndexFile

} // namespace mongod
