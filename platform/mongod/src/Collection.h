#pragma once

#include "Deadline.h"
#include "DocumentTable.h"
#include "Index.h"
#include "Matcher.h"
#include "SortOrder.h"
#include "TextSearch.h"
#include "Value.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace mongod
{

// The in-memory form of one collection: its documents by insertion sequence
// (the natural order) as immutable raw BSON, and its indexes.
class Collection
{
public:
    using DocPtr = mongod::DocPtr;
    struct Hit
    {
        int64_t seq;
        DocPtr doc;
        double score;
    };

    Collection (std::string database, std::string collectionName, int64_t storageId);

    std::string ns() const { return db + "." + name; }
    static BsonView viewOf (const DocPtr& d) { return BsonView::document ((const uint8_t*) d->data(), (uint32_t) d->size()); }

    // Throws CommandError(11000) when the document collides with another one
    // on a unique index.
    // previous: the document's version before an update, if any.
    // prepared: what prepare gave for the document, if anything.
    void checkUnique (const BsonView& doc, int64_t self, const BsonView* previous = nullptr, const std::vector<Index::Prepared>* prepared = nullptr) const;
    // Sequence of another document sharing one of doc's keys in the index, or -1.
    int64_t conflict (const Index& index, const BsonView& doc, int64_t self, const Index::Prepared* prepared = nullptr) const;
    int64_t insert (DocPtr doc);
    void insertAt (int64_t seq, DocPtr doc);
    // insertAt with what prepare gave for the document, in two steps: the
    // document and its keys in the unique indexes (all that the unique
    // checks of the documents after it look at), then the rest of its index
    // work. Between the two the collection answers nothing but checkUnique
    // correctly; the second must follow for each document placed, in
    // sequence order.
    void placeWithUniqueKeys (int64_t seq, DocPtr doc, const std::vector<Index::Prepared>& prepared);
    void completePlacing (int64_t seq, const std::vector<Index::Prepared>& prepared);
    // The index work of inserting each of the documents, one entry per
    // index, worked out over the scan workers. Only reads the indexes; the
    // results hold until the next removal of a document.
    std::vector<std::vector<Index::Prepared>> prepare (const std::vector<BsonView>& batch) const;
    void replace (int64_t seq, DocPtr doc);
    void erase (int64_t seq);
    void clearDocuments();
    // Loading: documents first, then the plain indexes built at once, then
    // (text) the text indexes. The documents come in parts, each in
    // sequence order and the parts in order, as read; they are taken out of
    // the parts, and the natural-order list is made over the scan workers,
    // so that the first query after a start finds it ready.
    void loadDocuments (std::vector<std::vector<std::pair<int64_t, DocPtr>>>& parts);
    // Plain indexes: marks them unbuilt (reads answer without them) until
    // buildIndexes (false) has built them, which may run under a shared
    // lock while reads go on.
    void holdPlainIndexes();
    void buildIndexes (bool text);
    // Builds the index over the current documents; throws on a unique clash.
    void addIndex (std::unique_ptr<Index> index);
    Index* findIndex (const std::string& indexName) const;
    Index* textIndex() const;

    // The matching documents in natural order (all of them when stopAfter is 0).
    std::vector<Hit> query (const Matcher& m, size_t stopAfter = 0) const;

    // A read in two steps: the documents a filter has to look at, taken
    // under the lock, and the filter run over them after the lock is let go
    // (documents are immutable, so writers never wait for the evaluation).
    struct Selection
    {
        std::shared_ptr<const std::vector<Hit>> docs; // natural order
        std::shared_ptr<const TextMatches> scores; // $text
        bool all = false; // the filter is empty: every document matches
        bool textOnly = false; // the filter is $text alone: every document listed matches
    };
    Selection select (const Matcher& m) const;
    // Throws CommandError (50) when the deadline passes, and bounds the
    // backtracking of the filter's patterns over all the documents.
    static std::vector<Hit> evaluate (const Selection& selection, const Matcher& m, size_t stopAfter, const Deadline& deadline);
    size_t dataSize() const { return bytes; }

    // Sorted reads. True when some plain index has the field as its first
    // key, so a sort on it can be served in order instead of by sorting.
    bool hasIndexLeading (const std::string& field) const;
    // About how many documents the indexes leave to check for the filter
    // (the collection's size when no index applies).
    size_t candidateEstimate (const Matcher& m) const;
    // Every document in the given order, as an immutable snapshot that later
    // writes never change. Kept per order and patched with the documents
    // written since it was made, so repeated sorted queries do not sort the
    // whole collection again. Callers hold at least a shared lock.
    std::shared_ptr<const std::vector<Hit>> orderedSnapshot (const SortOrder& order, const std::string& cacheKey) const;
    // The snapshot for the order when one is kept (current, or patched from
    // the change log), else null: making it would mean sorting everything.
    std::shared_ptr<const std::vector<Hit>> keptSnapshot (const SortOrder& order, const std::string& cacheKey) const;
    // The first documents of a sort whose first field leads a plain index,
    // taken from that index instead of sorting the collection: whole runs of
    // equal leading keys (for a sort on that key alone over documents
    // without arrays, the last run cut at atLeast, its documents tying in
    // natural order), as a rule at least atLeast documents (fewer when
    // that is all of them, then complete is set, or when the runs of a
    // compound index end short of it), in exactly the order of
    // orderedSnapshot. False when no index serves the order or the index
    // cannot tell it (a document whose sort key is not the key it is
    // indexed under, as with arrays). Callers hold at least a shared lock.
    bool indexedPrefix (const SortOrder& order, size_t atLeast, std::vector<Hit>& out, bool& complete) const;
    // A list in the order under cacheKey, made outside the lock from the
    // natural-order list of version `of`: kept unless a newer one is, or the
    // change log no longer reaches back to it (later queries patch it).
    void keepSnapshot (const std::string& cacheKey, uint64_t of, std::shared_ptr<const std::vector<Hit>> hits) const;
    // The first documents of an order that indexedPrefix gave at this
    // version, kept so that the same query again does not walk the index
    // again before the whole list is made; null when none is kept.
    std::shared_ptr<const std::vector<Hit>> keptPrefix (const std::string& cacheKey) const;
    void keepPrefix (const std::string& cacheKey, std::shared_ptr<const std::vector<Hit>> hits) const;
    // The version the natural-order list of this moment belongs to.
    uint64_t currentVersion() const { return version; }
    // Tells this collection object from any other one, even one that a
    // drop and a new create left under the same name and storage id.
    const uint64_t serial;
    // The documents of a natural-order list in the given order (the sort of
    // orderedSnapshot, over the scan workers; over half of them when
    // inBackground, for work that no query waits for).
    static std::shared_ptr<const std::vector<Hit>> sortedCopy (const SortOrder& order, const std::vector<Hit>& natural, bool inBackground = false);
    // The first `keep` documents of an order whose first key is the text
    // score, out of documents in natural order: exactly the start of
    // sortedCopy, without sorting the others. With allBytes, also the BSON
    // bytes of all the documents.
    static std::vector<Hit> firstByScore (const SortOrder& order, const std::vector<Hit>& hits, size_t keep, size_t* allBytes = nullptr);
    // The snapshot in natural order (cache key kNaturalKey). Loading makes
    // it, so that the first query after a start finds it ready.
    static constexpr const char* kNaturalKey = "$natural";
    std::shared_ptr<const std::vector<Hit>> naturalSnapshot() const;
    // How many snapshots were made whole (not patched) so far.
    uint64_t snapshotsBuilt() const;

    std::string db, name;
    int64_t id;
    int64_t nextSeq = 1;
    DocumentTable docs;
    std::vector<std::unique_ptr<Index>> indexes;

private:
    struct OrderedCache
    {
        uint64_t version = 0;
        std::shared_ptr<const std::vector<Hit>> hits;
    };
    void noteChange (int64_t seq);
    // True when a single-field index other than except has field as its key.
    bool singleFieldIndexOn (const std::string& field, const Index* except) const;
    // Drops the order keys of the compound indexes that a single-field
    // index leads (see Index::dropOrderKeys).
    void shareLeadingKeys();
    void resetChanges();
    // Refuses a sequence the indexes cannot hold; the next new document
    // gets a later one.
    void takeSequence (int64_t seq);
    // The prepared index work of the document in the unique indexes the
    // unique checks read, or in all the others.
    void insertPreparedKeys (int64_t seq, const std::vector<Index::Prepared>& prepared, bool checkedForUniqueness);
    std::shared_ptr<const std::vector<Hit>> sortAll (const SortOrder& order) const;
    std::shared_ptr<const std::vector<Hit>> patch (const SortOrder& order, const std::vector<Hit>& old, uint64_t since) const;
    // Lets go of a list of documents.
    static void release (std::shared_ptr<const std::vector<Hit>> list);
    // The smallest index candidate list for the equalities (and the prefix
    // conditions, when given); with sizeOnly only its size is given.
    bool candidatesFor (const std::vector<Matcher::Equality>& eqs, std::vector<int64_t>& out, size_t* sizeOnly = nullptr,
                        const std::vector<Matcher::Prefix>* prefixConditions = nullptr) const;
    // The documents the search matches, with their scores, from the
    // postings (phrases and negations applied).
    void textScores (const std::string& search, TextMatches& out) const;
    // The candidate sequences the indexes (or the text scores) leave for
    // the filter; false when it needs every document.
    bool candidates (const Matcher& m, const TextMatches* scores, std::vector<int64_t>& out) const;
    // indexedPrefix over the index's order keys, or (when they cannot be
    // walked) over its hash map, whose keys are put in order first.
    bool walkIndex (const Index& index, const SortOrder& order, size_t atLeast, std::vector<Hit>& out, bool& complete) const;
    bool hashedPrefix (const Index& index, const SortOrder& order, size_t atLeast, std::vector<Hit>& out, bool& complete) const;
    size_t bytes = 0;
    // Every change to the documents bumps the version; the sequences changed
    // since logBase are listed so that ordered snapshots can be patched.
    uint64_t version = 0;
    uint64_t logBase = 0;
    std::vector<int64_t> changeLog;
    mutable std::mutex buildMutex;
    mutable std::condition_variable buildDone;
    mutable std::mutex orderedMutex;
    mutable std::map<std::string, OrderedCache> ordered;
    mutable std::map<std::string, OrderedCache> prefixes;
    mutable uint64_t built = 0;
};

} // namespace mongod
