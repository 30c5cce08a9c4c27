#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mongod
{

// The durable store: one SQLite database in the data folder (WAL journal,
// synchronous commits), a catalogue of collections and indexes, and one
// table of raw BSON documents per collection keyed by insertion sequence.
class Storage
{
public:
    struct CollectionRow
    {
        int64_t id;
        std::string db, name;
        std::string options;
    };
    struct IndexRow
    {
        int64_t collection;
        std::string name;
        std::string spec;
    };

    ~Storage();
    bool open (const std::string& file, std::string& error);
    void close();

    std::vector<CollectionRow> collections();
    std::vector<IndexRow> indexes();
    void forEachDocument (int64_t collection, const std::function<void (int64_t, const void*, int)>& f);
    // The lowest and highest sequence of the collection's documents; false
    // when it has none (or no table); throws std::runtime_error when they
    // cannot be read.
    bool sequenceRange (int64_t collection, int64_t& low, int64_t& high);
    // The documents with sequences from low to high, in `parts` ranges read
    // at once, each on a read-only connection of its own (on this one when
    // none opens or no thread starts); f (part, seq, data, length) sees each
    // part's documents in sequence order, parts on different threads (a
    // part that a read error ended early is read again, so f may see some
    // documents twice); false when a part could not be read to its end.
    // Only while nothing writes.
    bool forEachDocumentInParts (int64_t collection, int64_t low, int64_t high, size_t parts, const std::function<void (size_t, int64_t, const void*, int)>& f);

    // All writes below throw std::runtime_error on failure.
    void begin();
    void commit();
    void rollback();
    int64_t createCollection (const std::string& db, const std::string& name, const std::string& options);
    void dropCollection (int64_t id);
    void renameCollection (int64_t id, const std::string& db, const std::string& name);
    void putIndex (int64_t collection, const std::string& name, const std::string& spec);
    void dropIndex (int64_t collection, const std::string& name);
    void putDocument (int64_t collection, int64_t seq, const std::string& bytes);
    void deleteDocument (int64_t collection, int64_t seq);
    void clearCollection (int64_t collection);
    int64_t fileSize() const;

private:
    void exec (const std::string& sql);
    sqlite3_stmt* statement (const std::string& sql);
    void check (int rc, const char* what);

    sqlite3* db = nullptr;
    std::string path;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    int depth = 0;
};

} // namespace mongod
