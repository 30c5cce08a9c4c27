#pragma once

#include "BsonView.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mongod
{

// The order key of a value: a byte string whose byte order (a shorter
// string before a longer one it begins) is the order of compareViews, and
// that is equal exactly for values that compare equal. False for the values
// it does not cover (documents and arrays as values, decimals, integers
// beyond 2^53, binary data, regular expressions, code): an index holding one
// is not walked in order.
bool orderKeyOf (const BsonView& v, std::string& out);
// The beginning that the order keys of exactly the strings (and symbols)
// beginning with text share.
std::string stringOrderKeyPrefix (std::string_view text);
// The order key of an empty array's sort key (it sorts with MinKey).
std::string emptyArrayOrderKey();
// The order key under which the documents holding a value equal to v are
// found: orderKeyOf, and for a number it does not cover (a decimal, an
// integer beyond 2^53) the key of the nearest double, under which every
// covered number equal to it stands. False for the other values orderKeyOf
// does not cover.
bool equalityOrderKey (const BsonView& v, std::string& out);

// The (order key, sequence) entries of one index field in key order, then
// sequence order: what lets a sorted read walk an index instead of sorting
// the documents. Writes go to a small unsorted list that is merged into the
// sorted one in batches (when it outgrows an eighth of it, and before a
// walk); removals mark the entry dead until the next merge. The entries of
// one key are found by a binary search of the sorted list and a hash table
// over the unsorted one, so the order keys also answer equality lookups.
class OrderedKeys
{
public:
    OrderedKeys() = default;
    OrderedKeys (const OrderedKeys&) = delete;
    OrderedKeys& operator= (const OrderedKeys&) = delete;

    void add (std::string_view key, int64_t seq);
    // While held, writes are not merged as they come (an index being built
    // merges them all at once when let go).
    void hold (bool held);
    void remove (std::string_view key, int64_t seq);
    void clear();
    // Entries, pending writes counted.
    size_t size() const;
    // False while the keys outgrow what the lists can hold (4 GiB): the
    // rest wait in a plain list then, found by lookups but not walked.
    bool usable() const { return overflow.empty(); }

    // Merges the pending writes. Readers may call it at the same time, and
    // beside lookups (a lock orders them); it must not run beside a writer
    // or a walk that has not called it itself.
    void settle() const;

    // The live entries under the key: how many, and their sequences (in no
    // particular order). Readers may call these at the same time.
    size_t countOf (std::string_view key) const;
    template <typename F>
    void eachOf (std::string_view key, F f) const
    {
        catchUp();
        std::shared_lock<std::shared_mutex> lk (mutex);
        size_t b = 0, e = 0;
        rangeOf (key, b, e);
        for (size_t i = b; i < e; ++i)
            if (! main.isDead (i))
                f (main.seqs[i]);
        eachPending (key, [&] (size_t i) { f (pending.seqs[i]); });
        for (const auto& o : overflow)
            if (o.first == key)
                f (o.second);
    }

    // The live entries whose keys begin with the bytes of `prefix`: how
    // many, and their sequences (in key order, each once per key). They lie
    // in one stretch of the sorted list, so the pending writes are merged
    // first (the same rules as settle()).
    size_t countWithPrefix (std::string_view prefix) const;
    template <typename F>
    void eachWithPrefix (std::string_view prefix, F f) const
    {
        settle();
        std::shared_lock<std::shared_mutex> lk (mutex);
        size_t b = 0, e = 0;
        prefixRangeOf (prefix, b, e);
        for (size_t i = b; i < e; ++i)
            if (! main.isDead (i))
                f ((int64_t) main.seqs[i]);
        for (const auto& o : overflow)
            if (std::string_view (o.first).substr (0, prefix.size()) == prefix)
                f (o.second);
    }

    // The live entries in runs of equal keys, ascending (dir > 0) or
    // descending (dir < 0) by key, each run's sequences ascending:
    // f (key, sequences) returns false to stop. Call settle() first.
    template <typename F>
    void eachRun (int dir, F f) const
    {
        const size_t n = main.seqs.size();
        std::vector<int64_t> run;
        auto emit = [&] (size_t b, size_t e)
        {
            run.clear();
            for (size_t i = b; i < e; ++i)
                if (! main.isDead (i))
                    run.push_back (main.seqs[i]);
            return run.empty() || f (main.key (b), run);
        };
        if (dir > 0)
        {
            for (size_t b = 0; b < n;)
            {
                size_t e = b + 1;
                while (e < n && main.key (e) == main.key (b))
                    ++e;
                if (! emit (b, e))
                    return;
                b = e;
            }
            return;
        }
        for (size_t e = n; e > 0;)
        {
            size_t b = e - 1;
            while (b > 0 && main.key (b - 1) == main.key (e - 1))
                --b;
            if (! emit (b, e))
                return;
            e = b;
        }
    }

    // The sorted list as it is kept in a file: its key bytes, offsets
    // (none while uniform) and sequences. False while writes are pending,
    // entries are dead or some did not fit the lists (call settle() first).
    bool exportSorted (const std::string*& bytes, const std::vector<uint32_t>*& offsets, const std::vector<uint32_t>*& seqs, bool& uniform,
                       size_t& stride) const;
    // Takes a sorted list exportSorted gave, in place of every entry.
    void importSorted (std::string&& bytes, std::vector<uint32_t>&& offsets, std::vector<uint32_t>&& seqs, bool uniform, size_t stride);

    // The entries the lists could not address (see usable), one by one.
    template <typename F>
    void eachOverflow (F f) const
    {
        for (const auto& o : overflow)
            f (o.second);
    }

private:
    struct List
    {
        // The keys, each as its length (a varint) and its bytes; entries in
        // a row with the same key share it (a field with few values costs
        // eight bytes an entry). While every entry has a key of its own of
        // the same size (object ids, numbers, ids of one format), entry i's
        // starts at i × stride and no offsets are kept.
        std::string bytes;
        std::vector<uint32_t> offsets; // where each entry's key starts in bytes, unless uniform
        std::vector<uint32_t> seqs; // sequences stay below 2^32 (see Collection::insertAt)
        std::vector<bool> dead;
        bool uniform = true;
        size_t stride = 0;
        size_t offsetOf (size_t i) const { return uniform ? i * stride : offsets[i]; }
        std::string_view key (size_t i) const
        {
            const unsigned char* p = (const unsigned char*) bytes.data() + offsetOf (i);
            size_t n = 0;
            for (int shift = 0;; shift += 7)
            {
                n |= (size_t) (*p & 0x7F) << shift;
                if ((*p++ & 0x80) == 0)
                    break;
            }
            return std::string_view ((const char*) p, n);
        }
        void keepOffsets()
        {
            if (! uniform)
                return;
            offsets.reserve (seqs.capacity());
            for (size_t i = 0; i < seqs.size(); ++i)
                offsets.push_back ((uint32_t) (i * stride));
            uniform = false;
        }
        bool isDead (size_t i) const { return i < dead.size() && dead[i]; }
        // False (and nothing added) once the offsets cannot address the key.
        bool push (std::string_view k, int64_t seq)
        {
            if (! seqs.empty() && key (seqs.size() - 1) == k)
            {
                keepOffsets();
                offsets.push_back (offsets.back());
                seqs.push_back ((uint32_t) seq);
                return true;
            }
            if (bytes.size() + k.size() + 10 > UINT32_MAX)
                return false;
            const size_t at = bytes.size();
            for (size_t n = k.size(); true; n >>= 7)
            {
                bytes.push_back ((char) ((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
                if (n < 0x80)
                    break;
            }
            bytes.append (k.data(), k.size());
            if (seqs.empty() && uniform)
                stride = bytes.size() - at;
            else if (uniform && bytes.size() - at != stride)
                keepOffsets();
            if (! uniform)
                offsets.push_back ((uint32_t) at);
            seqs.push_back ((uint32_t) seq);
            return true;
        }
        void markDead (size_t i)
        {
            if (dead.empty())
                dead.assign (seqs.size(), false);
            else if (dead.size() < seqs.size())
                dead.resize (seqs.size(), false);
            dead[i] = true;
        }
        // Gives the memory back (assigning an empty string would keep it).
        void clear()
        {
            std::string().swap (bytes);
            std::vector<uint32_t>().swap (offsets);
            std::vector<uint32_t>().swap (seqs);
            std::vector<bool>().swap (dead);
            uniform = true;
            stride = 0;
        }
    };
    void merge() const;
    // Puts main entries [b, e) (the live ones) after out's, through put
    // (key, seq) or as a block of bytes.
    template <typename Put>
    void appendMain (List& out, size_t b, size_t e, Put& put) const;
    // Where (key, seq) stands in the sorted list, or its size.
    size_t find (std::string_view key, int64_t seq) const;
    // The sorted list's entries under the key: [b, e).
    void rangeOf (std::string_view key, size_t& b, size_t& e) const;
    // The sorted list's entries whose keys begin with prefix: [b, e).
    void prefixRangeOf (std::string_view prefix, size_t& b, size_t& e) const;
    // How many entries of the sorted list in [b, e) are not dead (caller holds the lock).
    size_t liveInMain (size_t b, size_t e) const;
    // The live unsorted entries under the key, by position.
    template <typename F>
    void eachPending (std::string_view key, F f) const
    {
        if (table.empty())
            return;
        const size_t mask = table.size() - 1;
        for (size_t at = hashOf (key) & mask; table[at] != 0; at = (at + 1) & mask)
        {
            if (pending.key (table[at] - 1) != key)
                continue;
            for (uint32_t j = table[at]; j != 0; j = chain[j - 1])
                if (! pending.isDead (j - 1))
                    f ((size_t) (j - 1));
            return;
        }
    }
    static size_t hashOf (std::string_view key);
    // Enters pending entry i in the hash table (large enough) and its key's
    // chain.
    void enterPending (size_t i) const;
    // Enters the pending entries that are not in the table yet: writes only
    // append, the first lookup after them enters them (most indexes are
    // never looked up while a collection is loaded).
    void catchUp() const;

    mutable std::shared_mutex mutex;
    mutable List main; // sorted
    mutable List pending; // unsorted
    // Open addressing over the keys of the pending entries: the position + 1
    // of the key's last entry, 0 when free. Each entry's chain link is the
    // position + 1 of the key's entry before it (0 after its first): a key
    // that many entries share (a field with few values) is one place in the
    // table, and its entries are entered and found without walking the
    // others.
    mutable std::vector<uint32_t> table;
    mutable std::vector<uint32_t> chain;
    mutable std::atomic<size_t> tabled { 0 }; // the pending entries in the table
    mutable std::vector<std::pair<std::string, int64_t>> overflow; // beyond what the lists address
    mutable size_t deadCount = 0; // dead entries, in both lists
    bool held = false;
};

} // namespace mongod
