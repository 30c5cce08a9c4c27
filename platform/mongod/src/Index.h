#pragma once

#include "BsonView.h"
#include "Matcher.h"
#include "OrderedKeys.h"
#include "Value.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mongod
{

// One index of a collection: for plain indexes the order keys of the first
// field (sorted reads walk them; on a single field they also answer the
// equality and $in lookups and unique enforcement) and a hash map from key
// to documents (a compound index's keys, or on a single field the keys of
// the values without an order key), or an inverted index of stemmed terms
// for the text index.
class Index
{
public:
    // The documents under one key: one inline, then a vector, then a hash
    // set once the list grows (keys such as a user id hold most of a
    // collection). Sixteen bytes while a key has a single document.
    struct SeqList
    {
        struct Rest
        {
            std::vector<int64_t> list;
            std::unordered_set<int64_t> set;
        };
        int64_t first = -1;
        std::unique_ptr<Rest> rest;
        bool empty() const { return first < 0 && (! rest || (rest->list.empty() && rest->set.empty())); }
        size_t size() const { return (first >= 0 ? 1 : 0) + (rest ? rest->list.size() + rest->set.size() : 0); }
        void add (int64_t seq);
        void remove (int64_t seq);
        template <typename F>
        void each (F f) const
        {
            if (first >= 0)
                f (first);
            if (! rest)
                return;
            for (int64_t s : rest->list)
                f (s);
            for (int64_t s : rest->set)
                f (s);
        }
    };
    // Key hashes to documents in one open-addressing table: a key with a
    // single document takes a slot of eight bytes and no allocation, one
    // with more a SeqList beside the table.
    class HashedKeys
    {
    public:
        // The documents under one hash.
        struct Docs
        {
            int64_t single = -1;
            const SeqList* list = nullptr;
            size_t size() const { return list ? list->size() : (single >= 0 ? 1 : 0); }
            template <typename F>
            void each (F f) const
            {
                if (list)
                    list->each (f);
                else if (single >= 0)
                    f (single);
            }
        };
        void add (uint64_t hash, int64_t seq);
        void remove (uint64_t hash, int64_t seq);
        // Starts fetching the memory that add (hash, …) will touch.
        void prefetch (uint64_t hash) const;
        Docs find (uint64_t hash) const;
        void reserve (size_t keys);
        void clear();
        bool empty() const { return used == 0; }
        // f (docs) for every hash.
        template <typename F>
        void eachKey (F f) const
        {
            for (const Slot& s : slots)
                if (s.ref != kFree && s.ref != kGone)
                    f (docsOf (s));
        }

    private:
        struct Slot
        {
            uint32_t tag; // bits of the key's hash (see Index.cpp)
            uint32_t ref; // a sequence, kList + a list, kFree or kGone
        };
        static constexpr uint32_t kFree = UINT32_MAX, kGone = UINT32_MAX - 1, kList = 1U << 31;
        Docs docsOf (const Slot& s) const;
        size_t slotOf (uint64_t hash) const; // the live slot with the hash, or SIZE_MAX
        void rehash (size_t capacity);
        uint32_t newList();
        std::vector<Slot> slots;
        std::vector<SeqList> lists;
        std::vector<uint32_t> freeLists;
        size_t used = 0, gone = 0;
    };

    // Eight bytes: a large library holds tens of millions. Sequences stay
    // below 2^32 (a collection's document table has a slot for every
    // sequence it handed out; see Collection::insertAt).
    struct Posting
    {
        uint32_t seq;
        float score;
    };
    static_assert (sizeof (Posting) == 8, "postings are packed");

    // The index work of inserting one document, worked out ahead: the keys
    // (plain index) or the term scores with each term's postings, null for
    // a term not indexed yet (text index). Working it out only reads the
    // index, so the documents of a batch are prepared on several threads
    // at once while no writer runs; insertPrepared then applies it.
    struct Prepared
    {
        std::vector<uint64_t> hashes;
        std::vector<std::string> orderKeys;
        bool ordered = true;
        std::vector<std::pair<std::string, float>> terms;
        std::vector<std::vector<Posting>*> lists;
    };

    // Throws CommandError for an invalid spec.
    explicit Index (const Value& spec);

    // The stored/listed spec ({v, key, name, ...}).
    Value listing() const;
    bool sameKey (const Index& other) const;
    bool sameOptions (const Index& other) const;

    std::vector<std::string> keysFor (const BsonView& doc) const;
    // The map holds 64-bit hashes of the keys: a lookup returns a superset
    // that callers check against the documents.
    static uint64_t hashOf (const std::string& key);
    // The spec of the unique _id index every collection has.
    static Value idIndexSpec();
    void insert (int64_t seq, const BsonView& doc);
    void prepare (const BsonView& doc, Prepared& out);
    void insertPrepared (int64_t seq, const Prepared& prepared);
    // Starts fetching the memory that insertPrepared will write (the slots
    // of the hash map, the ends of the postings): a document's index work
    // then waits for memory once, not once per key.
    void prefetch (const Prepared& prepared) const;
    void insertTermScores (int64_t seq, const std::unordered_map<std::string, double>& scores);
    // Text index: adds the postings of documents that follow all indexed
    // ones, in sequence order, their terms worked out on `parts` threads;
    // the same postings and scores as inserting each in turn.
    void buildTextPostings (const std::vector<std::pair<int64_t, BsonView>>& docs, size_t parts);
    void remove (int64_t seq, const BsonView& doc);
    // Text index: the document under seq changed from oldDoc to newDoc.
    void replaceText (int64_t seq, const BsonView& oldDoc, const BsonView& newDoc);
    void clear();
    // Plain index: both documents have the same keys in it. Text index:
    // the same indexed texts.
    bool sameKeys (const BsonView& a, const BsonView& b) const;
    bool sameText (const BsonView& a, const BsonView& b) const;
    // The first field's order keys in key order; walkable() tells whether a
    // walk of them meets every document (no document has a value without an
    // order key there, or no key at all).
    const OrderedKeys& orderedKeys() const { return ordered; }
    bool walkable() const { return ! text && orderKept && blockedDocs == 0 && ordered.usable(); }
    // A compound index whose first field leads a single-field index too
    // keeps no order keys: walks take that index's (it has fewer fields),
    // and this one, unwalkable, is read through its hash map if ever.
    void dropOrderKeys()
    {
        orderKept = false;
        ordered.clear();
        blockedDocs = 0;
        multiKeyDocs = 0;
    }
    bool keepsOrderKeys() const { return orderKept; }
    // A single-field plain index whose documents all have their keys in
    // the order keys (nothing in the hash map): what a kept file holds.
    bool keysAreKeepable() const { return ! text && fieldPaths.size() == 1 && orderKept && entries.empty() && blockedDocs == 0; }
    size_t multiKeyDocuments() const { return multiKeyDocs; }
    OrderedKeys& orderedKeysToKeep() { return ordered; }
    // Takes order keys read back from a kept file (see keysAreKeepable).
    void adoptOrderKeys (size_t multiKeyDocuments)
    {
        multiKeyDocs = multiKeyDocuments;
        blockedDocs = 0;
        keysKept = true;
    }
    void forgetKeptKeys()
    {
        ordered.clear();
        multiKeyDocs = 0;
        keysKept = false;
    }
    // The order keys were read from the file kept at the last clean stop,
    // so a start does not build the index.
    bool keysKept = false;
    // Some document has more than one key in the first field (an array):
    // a walk meets it more than once.
    bool multiKey() const { return multiKeyDocs > 0; }
    // Building over many documents: the order keys are merged once, at
    // the end.
    void beginBuild (size_t documents)
    {
        if (text)
            return;
        if (fieldPaths.size() > 1)
            entries.reserve (documents);
        ordered.hold (true);
    }
    void endBuild() { ordered.hold (false); }
    // Compound index: the documents under a joined key (a superset: the
    // map holds hashes).
    HashedKeys::Docs lookup (const std::string& key) const;
    // Single-field index: the documents holding a value equal to v (or an
    // element equal to it), and how many; a superset that callers check.
    size_t countEqual (const BsonView& v) const;
    template <typename F>
    void eachEqual (const BsonView& v, F f) const
    {
        std::string k;
        if (equalityOrderKey (v, k))
            ordered.eachOf (k, f);
        if (! entries.empty())
            lookup (indexKeyOf (v)).each (f);
    }
    // Single-field index: the documents holding a string (or an element)
    // that begins with `beginning`, and how many (once per such value).
    size_t countWithPrefix (const std::string& beginning) const { return ordered.countWithPrefix (stringOrderKeyPrefix (beginning)); }
    template <typename F>
    void eachWithPrefix (const std::string& beginning, F f) const
    {
        ordered.eachWithPrefix (stringOrderKeyPrefix (beginning), f);
    }
    // Plain index: the documents that may share a key with doc (a superset:
    // callers compare the keys); prepared, when given, is what prepare gave
    // for doc, whose keys it saves working out again.
    template <typename F>
    void eachSharingKey (const BsonView& doc, const Prepared* prepared, F f) const
    {
        if (prepared && fieldPaths.size() != 1)
        {
            for (uint64_t h : prepared->hashes)
                entries.find (h).each (f);
            return;
        }
        if (prepared && prepared->ordered && entries.empty())
        {
            for (const std::string& k : prepared->orderKeys)
                ordered.eachOf (k, f);
            return;
        }
        if (fieldPaths.size() != 1)
        {
            for (const std::string& k : keysFor (doc))
                lookup (k).each (f);
            return;
        }
        eachFieldValue (doc,
                        [&] (const BsonView* v)
                        {
            if (v)
                eachEqual (*v, f);
            else
                ordered.eachOf (emptyArrayOrderKey(), f);
        });
    }
    // Plain index: the documents grouped by key (each group the documents
    // under one key, in no particular order): group g is seqs[ends[g - 1],
    // ends[g]). Callers hold at least a shared lock.
    void keyGroups (std::vector<int64_t>& seqs, std::vector<size_t>& ends) const;
    static std::string joinKey (const std::vector<std::string>& parts);
    std::string describeKey (const BsonView& doc) const;

    // Text index.
    std::unordered_map<std::string, double> termScores (const BsonView& doc) const;
    std::vector<std::string> textValues (const BsonView& doc) const;
    const std::vector<Posting>* postingsFor (const std::string& term) const;
    using PostingsMap = std::unordered_map<std::string, std::vector<Posting>>;
    const PostingsMap& allPostings() const { return postings; }
    // Takes postings read back from a kept file, for documents that have
    // not changed since it was written.
    void adoptPostings (PostingsMap&& kept) { postings = std::move (kept); }

    std::string name;
    Value key;
    bool unique = false;
    bool text = false;
    std::vector<std::pair<std::string, int>> fields;
    std::vector<std::vector<std::string>> fieldPaths;
    std::vector<std::pair<std::string, double>> textFields;
    std::string defaultLanguage = "english";
    std::string languageOverride = "language";
    Value extraOptions; // options kept for listing (e.g. sparse, background)
    // False while a start builds the index: reads answer without it then
    // (it only narrows what they look at), and the builder alone touches it.
    std::atomic<bool> built { true };
    // Text index: the postings were read from the file kept at the last
    // clean stop, so a start does not build them.
    bool postingsKept = false;

private:
    // Takes seq out of the term's postings (and the term out when none are left).
    void dropPosting (const std::string& term, int64_t seq);
    // The hashes of keysFor (doc) and the first field's order keys (sorted,
    // no repeats); false when some value of it has no order key or it has
    // none at all.
    bool plainKeys (const BsonView& doc, std::vector<uint64_t>& hashes, std::vector<std::string>& orderKeys) const;
    // f (&value) for each value of the single field that gets a key
    // (array elements, null for missing), f (nullptr) for an empty array.
    template <typename F>
    void eachFieldValue (const BsonView& doc, F f) const
    {
        std::vector<Matcher::Candidate> cands;
        Matcher::collect (doc, fieldPaths[0], cands);
        for (const auto& c : cands)
        {
            if (c.value.type == BSON_TYPE_ARRAY && ! c.expanded)
            {
                if (c.value.arrayLength() == 0)
                    f (nullptr);
                continue;
            }
            f (&c.value);
        }
    }

    OrderedKeys ordered;
    bool orderKept = true;
    size_t blockedDocs = 0;
    size_t multiKeyDocs = 0;

    // The hashes of the keys (compound), or of the keys of the values
    // without an order key (single field).
    HashedKeys entries;
    std::unordered_map<std::string, std::vector<Posting>> postings;
};

} // namespace mongod
