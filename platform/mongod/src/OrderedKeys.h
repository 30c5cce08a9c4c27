#pragma once

#include "BsonView.h"

#include <cstdint>
#include <mutex>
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
// The order key of an empty array's sort key (it sorts with MinKey).
std::string emptyArrayOrderKey();

// The (order key, sequence) entries of one index field in key order, then
// sequence order: what lets a sorted read walk an index instead of sorting
// the documents. Writes go to a small unsorted list that is merged into the
// sorted one in batches (when it outgrows an eighth of it, and before a
// walk); removals mark the sorted entry dead until the next merge.
class OrderedKeys
{
public:
    void add (std::string_view key, int64_t seq);
    // While held, writes are not merged as they come (an index being built
    // merges them all at once when let go).
    void hold (bool held);
    void remove (std::string_view key, int64_t seq);
    void clear();
    // Entries, pending writes counted.
    size_t size() const;
    // False once the keys outgrew what the list can hold (4 GiB): it is
    // not walked then.
    bool usable() const { return ! main.full && ! pending.full; }

    // Merges the pending writes. Readers may call it at the same time (a
    // mutex orders them); it must not run beside a writer or a walk that
    // has not called it itself.
    void settle() const;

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

private:
    struct List
    {
        std::string bytes; // the keys back to back
        std::vector<uint32_t> ends; // where each key ends in bytes
        std::vector<int64_t> seqs;
        std::vector<bool> dead;
        std::string_view key (size_t i) const
        {
            const uint32_t b = i == 0 ? 0 : ends[i - 1];
            return std::string_view (bytes.data() + b, ends[i] - b);
        }
        bool isDead (size_t i) const { return ! dead.empty() && dead[i]; }
        bool full = false; // more key bytes than the offsets can address
        void push (std::string_view k, int64_t seq)
        {
            if (bytes.size() + k.size() > UINT32_MAX)
            {
                full = true;
                return;
            }
            bytes.append (k.data(), k.size());
            ends.push_back ((uint32_t) bytes.size());
            seqs.push_back (seq);
        }
        void clear() { *this = List(); }
    };
    void merge() const;
    // Where (key, seq) stands in the sorted list, or its size.
    size_t find (std::string_view key, int64_t seq) const;

    mutable std::mutex mutex;
    mutable List main; // sorted
    mutable List pending; // unsorted
    mutable std::vector<std::pair<std::string, int64_t>> dropped; // removed from pending
    mutable size_t deadCount = 0;
    bool held = false;
};

} // namespace mongod
