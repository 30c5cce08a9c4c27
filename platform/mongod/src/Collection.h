#pragma once

#include "Index.h"
#include "Matcher.h"
#include "Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mongod {

// The in-memory form of one collection: its documents by insertion sequence
// (the natural order) as immutable raw BSON, and its indexes.
class Collection {
public:
    using DocPtr = std::shared_ptr<const std::string>;
    struct Hit {
        int64_t seq;
        DocPtr doc;
        double score;
    };

    Collection(std::string database, std::string collectionName, int64_t storageId);

    std::string ns() const { return db + "." + name; }
    static BsonView viewOf(const DocPtr& d) { return BsonView::document((const uint8_t*)d->data(), (uint32_t)d->size()); }

    // Throws CommandError(11000) when the document collides with another one
    // on a unique index.
    void checkUnique(const BsonView& doc, int64_t self) const;
    // Sequence of another document sharing one of the keys in the index, or -1.
    int64_t conflict(const Index& index, const std::vector<std::string>& keys, int64_t self) const;
    int64_t insert(DocPtr doc);
    void insertAt(int64_t seq, DocPtr doc);
    void replace(int64_t seq, DocPtr doc);
    void erase(int64_t seq);
    void clearDocuments();
    // Loading: documents first, then all indexes built at once.
    void loadDocument(int64_t seq, DocPtr doc);
    void buildIndexes();
    // Builds the index over the current documents; throws on a unique clash.
    void addIndex(std::unique_ptr<Index> index);
    Index* findIndex(const std::string& indexName) const;
    Index* textIndex() const;

    // The matching documents in natural order (all of them when stopAfter is 0).
    std::vector<Hit> query(const Matcher& m, size_t stopAfter = 0) const;
    size_t dataSize() const { return bytes; }

    std::string db, name;
    int64_t id;
    int64_t nextSeq = 1;
    std::map<int64_t, DocPtr> docs;
    std::vector<std::unique_ptr<Index>> indexes;

private:
    bool candidatesFor(const std::vector<Matcher::Equality>& eqs, std::vector<int64_t>& out) const;
    void textScores(const std::string& search, std::unordered_map<int64_t, double>& out) const;
    size_t bytes = 0;
};

} // namespace mongod
