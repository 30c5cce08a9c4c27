/*
 * Turns BSON values into byte strings whose plain comparison gives the sort order, and keeps (key,
 * seq) entries ordered by them. New entries go to an unsorted pending list, which a hash table
 * filled on demand makes searchable by whole key; merge() sorts them into the main list, where
 * lookups are binary searches. Entries that a list refuses go to overflow, which is scanned
 * linearly. Removal marks entries of the two lists dead until the next merge drops them. Const
 * readers may fill the table or merge, so they do that under the exclusive lock before taking the
 * shared one.
 */
#include "OrderedKeys.h"

#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mongod
{

namespace
{
void appendBigEndian (std::string& out, uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back ((char) (unsigned char) (v >> shift));
}

// The lowest rank used here, -1, becomes byte 1, and 127 becomes 129, which still sorts last
// because the bytes compare as unsigned.
char rankByte (int rank) { return (char) (unsigned char) (rank + 2); }

// Doubles in byte order: positive ones with the sign bit set, negative
// ones inverted, NaN (which sorts below every number) as all zeros.
void appendNumber (std::string& out, double d)
{
    uint64_t bits = 0;
    if (! std::isnan (d))
    {
        if (d == 0)
            d = 0.0; // -0 equals 0
        std::memcpy (&bits, &d, 8);
        // Inverting a negative reverses its magnitude order: -2.0 gives 3FFF..., -1.0 gives
        // 400F... and 1.0 gives BFF0..., which compare in numeric order. Negative infinity gives
        // 000F..., still above the zeros of NaN.
        bits = (bits >> 63) != 0 ? ~bits : bits | (1ULL << 63);
    }
    appendBigEndian (out, bits);
}
} // namespace

// Writes one rank byte, then a payload that orders values within the rank. On false there is no
// exact key and `out` holds just the rank byte, so it must not be stored as a key.
bool orderKeyOf (const BsonView& v, std::string& out)
{
    out.clear();
    const int rank = canonicalRank (v.type);
    out.push_back (rankByte (rank));
    switch (rank)
    {
        // The rank alone decides these values, so all values of one such rank share a one-byte
        // key.
        case -1:
        case 5:
        case 127:
            return true;
        case 10:
        {
            if (v.type == BSON_TYPE_DOUBLE)
            {
                appendNumber (out, v.d);
                return true;
            }
            if (v.type != BSON_TYPE_INT32 && v.type != BSON_TYPE_INT64)
                return false;
            // Integers a double holds exactly compare as that double.
            constexpr int64_t exact = 1LL << 53;
            // Beyond 2^53 neighbouring integers round to the same double: 2^53 + 1 would get the
            // key of 2^53, and two different values would look equal.
            if (v.i > exact || v.i < -exact)
                return false;
            appendNumber (out, (double) v.i);
            return true;
        }
        case 15:
            // The raw bytes carry no length or terminator, so "ab" sorts before "abc" and a
            // string's key is also a prefix of the keys of its extensions.
            out.append (v.s ? v.s : "", v.len);
            return true;
        case 35:
            out.append ((const char*) v.raw, 12);
            return true;
        case 40:
            out.push_back (v.b ? 1 : 0);
            return true;
        case 45:
            // Flipping the sign bit makes signed values compare as unsigned bytes: -1 becomes
            // 7FFF... and 0 becomes 8000....
            appendBigEndian (out, (uint64_t) v.i ^ (1ULL << 63));
            return true;
        case 47:
            appendBigEndian (out, (uint64_t) v.i);
            return true;
        default:
            return false;
    }
}

std::string stringOrderKeyPrefix (std::string_view text)
{
    std::string out (1, rankByte (canonicalRank (BSON_TYPE_UTF8)));
    out.append (text.data(), text.size());
    return out;
}

std::string emptyArrayOrderKey() { return std::string (1, rankByte (-1)); }

// Gives every number a key, falling back to its double value where orderKeyOf finds no exact one.
// Such a key can stand for several numbers, so an equal key does not prove equal values.
bool equalityOrderKey (const BsonView& v, std::string& out)
{
    if (orderKeyOf (v, out))
        return true;
    if (! v.isNumber())
        return false;
    out.clear();
    out.push_back (rankByte (10));
    appendNumber (out, v.asDouble());
    return true;
}

size_t OrderedKeys::hashOf (std::string_view key) { return std::hash<std::string_view>() (key); }

void OrderedKeys::catchUp() const
{
    // `tabled` counts the pending entries already in the table. The acquire pairs with the release
    // store at the end, so a thread that sees the full count also sees the finished table and
    // chain.
    if (tabled.load (std::memory_order_acquire) == pending.seqs.size())
        return;
    std::unique_lock<std::shared_mutex> lk (mutex);
    // Read again under the lock, as another thread may have entered the same entries while this
    // one waited.
    size_t n = tabled.load();
    // The table stays at most half full, so probing always meets an empty slot. With 1024 slots,
    // the 513th pending entry makes it grow to 2048. Slots depend on the size, so every entry is
    // entered again from 0.
    if (pending.seqs.size() * 2 > table.size())
    {
        // Rebuilt at least twice the size, with every entry.
        size_t capacity = std::max<size_t> (1024, table.size() * 2);
        while (capacity < pending.seqs.size() * 2)
            capacity *= 2;
        table.assign (capacity, 0);
        n = 0;
    }
    chain.resize (pending.seqs.size());
    for (; n < pending.seqs.size(); ++n)
        enterPending (n);
    tabled.store (n, std::memory_order_release);
}

void OrderedKeys::enterPending (size_t i) const
{
    // The size is a power of two, so the mask does the work of a modulo.
    const size_t mask = table.size() - 1;
    const std::string_view key = pending.key (i);
    size_t at = hashOf (key) & mask;
    while (table[at] != 0 && pending.key (table[at] - 1) != key)
        at = (at + 1) & mask;
    // Slots and links hold index + 1, with 0 for none. The newest entry heads its key's chain: if
    // entries 0 and 3 share a key, the slot ends as 4, chain[3] is 1 and chain[0] is 0.
    chain[i] = table[at];
    table[at] = (uint32_t) (i + 1);
}

void OrderedKeys::add (std::string_view key, int64_t seq)
{
    if (! pending.push (key, seq))
        overflow.emplace_back (std::string (key), seq);
    // Merging waits until pending exceeds an eighth of main, so its cost is spread over many adds:
    // with 80,000 main entries it takes more than 10,000 pending ones. No lock is taken here, so
    // the caller must keep readers out.
    if (! held && pending.seqs.size() > std::max<size_t> (4096, main.seqs.size() / 8))
        merge();
}

// While held, add() lets pending grow without merging, so a bulk load is sorted once, on release.
void OrderedKeys::hold (bool h)
{
    held = h;
    if (! held)
        settle();
}

// Lower bound in main by key, then seq: the first entry not below the pair, or the size of main.
// INT64_MIN as seq gives the first entry of a key.
size_t OrderedKeys::find (std::string_view key, int64_t seq) const
{
    size_t lo = 0, hi = main.seqs.size();
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = main.key (mid).compare (key);
        if (c < 0 || (c == 0 && main.seqs[mid] < seq))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Sets the half-open range of main entries with this key, dead ones included. For keys a, b, b, c,
// looking up b gives 1 and 3; an absent key gives b == e.
void OrderedKeys::rangeOf (std::string_view key, size_t& b, size_t& e) const
{
    b = find (key, INT64_MIN);
    size_t lo = b, hi = main.seqs.size();
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (main.key (mid).compare (key) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    e = lo;
}

void OrderedKeys::prefixRangeOf (std::string_view prefix, size_t& b, size_t& e) const
{
    // Every key that begins with the prefix sorts at or after it, and before
    // every later key that does not.
    b = find (prefix, INT64_MIN);
    // The search must start at b: from there on, matching entries come first and the others
    // follow, which is not true of the whole list.
    size_t lo = b, hi = main.seqs.size();
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (main.key (mid).substr (0, prefix.size()) == prefix)
            lo = mid + 1;
        else
            hi = mid;
    }
    e = lo;
}

size_t OrderedKeys::liveInMain (size_t b, size_t e) const
{
    size_t n = e - b;
    if (! main.dead.empty())
        for (size_t i = b; i < e; ++i)
            n -= main.dead[i] ? 1u : 0u;
    return n;
}

size_t OrderedKeys::countWithPrefix (std::string_view prefix) const
{
    // The pending table finds whole keys only, so pending entries must be merged into main before
    // a prefix can be counted.
    settle();
    std::shared_lock<std::shared_mutex> lk (mutex);
    size_t b = 0, e = 0;
    prefixRangeOf (prefix, b, e);
    size_t n = liveInMain (b, e);
    for (const auto& o : overflow)
        n += std::string_view (o.first).substr (0, prefix.size()) == prefix ? 1u : 0u;
    return n;
}

size_t OrderedKeys::countOf (std::string_view key) const
{
    // Must precede the shared lock, since it may take the same mutex exclusively.
    catchUp();
    std::shared_lock<std::shared_mutex> lk (mutex);
    size_t b = 0, e = 0;
    rangeOf (key, b, e);
    size_t n = liveInMain (b, e);
    eachPending (key, [&] (size_t) { ++n; });
    for (const auto& o : overflow)
        n += o.first == key ? 1u : 0u;
    return n;
}

// Removes at most one entry, looking in main, then pending, then overflow; an absent entry changes
// nothing. A dead main entry is passed over, so a pair removed and added again is found in
// pending.
void OrderedKeys::remove (std::string_view key, int64_t seq)
{
    const size_t at = find (key, seq);
    bool found = false;
    if (at < main.seqs.size() && main.seqs[at] == seq && main.key (at) == key && ! main.isDead (at))
    {
        main.markDead (at);
        found = true;
    }
    else
    {
        catchUp();
        size_t in = SIZE_MAX;
        eachPending (key,
                     [&] (size_t i)
                     {
            if (in == SIZE_MAX && pending.seqs[i] == seq)
                in = i;
        });
        if (in != SIZE_MAX)
        {
            pending.markDead (in);
            found = true;
        }
        for (size_t i = 0; ! found && i < overflow.size(); ++i)
            if (overflow[i].second == seq && overflow[i].first == key)
            {
                // Overflow has no order to keep, so the last entry fills the gap. The entry is
                // gone at once, so deadCount, which counts marked entries only, is left alone.
                overflow[i] = std::move (overflow.back());
                overflow.pop_back();
                return;
            }
    }
    if (found && ++deadCount > std::max<size_t> (4096, main.seqs.size() / 8))
        merge();
}

void OrderedKeys::clear()
{
    main.clear();
    pending.clear();
    // Swapping with an empty vector frees the memory, which clear() would keep.
    std::vector<uint32_t>().swap (table);
    std::vector<uint32_t>().swap (chain);
    tabled.store (0);
    overflow.clear();
    deadCount = 0;
}

// Dead entries still occupy their lists and are subtracted: 100 in main, 10 pending, 3 dead and 2
// in overflow make 109.
size_t OrderedKeys::size() const { return main.seqs.size() + pending.seqs.size() - deadCount + overflow.size(); }

// Succeeds only when main alone holds everything, with no dead marks; otherwise the arguments stay
// untouched. The pointers refer to main's own storage and do not outlast a change to it.
bool OrderedKeys::exportSorted (const std::string*& bytes, const std::vector<uint32_t>*& offsets, const std::vector<uint32_t>*& seqs, bool& uniform,
                                size_t& stride) const
{
    if (! pending.seqs.empty() || deadCount > 0 || ! main.dead.empty() || ! overflow.empty())
        return false;
    bytes = &main.bytes;
    offsets = &main.offsets;
    seqs = &main.seqs;
    uniform = main.uniform;
    stride = main.stride;
    return true;
}

// Replaces all content. The entries must already be ordered by key, then seq, since nothing is
// sorted here and every lookup relies on that order.
void OrderedKeys::importSorted (std::string&& bytes, std::vector<uint32_t>&& offsets, std::vector<uint32_t>&& seqs, bool uniform, size_t stride)
{
    clear();
    main.bytes = std::move (bytes);
    main.offsets = std::move (offsets);
    main.seqs = std::move (seqs);
    main.uniform = uniform;
    main.stride = stride;
}

void OrderedKeys::settle() const
{
    std::unique_lock<std::shared_mutex> lk (mutex);
    if (! pending.seqs.empty() || deadCount > 0)
        merge();
}

template <typename Put>
void OrderedKeys::appendMain (List& out, size_t b, size_t e, Put& put) const
{
    // Entry by entry while some are dead or the encodings differ; else the
    // first one by itself (it may share the last key) and the rest as
    // their bytes.
    if (b == e)
        return;
    if (! main.dead.empty())
    {
        for (size_t i = b; i < e; ++i)
            if (! main.isDead (i))
                put (main.key (i), main.seqs[i]);
        return;
    }
    put (main.key (b), main.seqs[b]);
    if (! main.uniform)
    {
        // The entries that share entry b's key, then the records from the
        // next key on, their offsets moved by where they land.
        size_t r = b + 1;
        if (r < e && main.offsets[r] == main.offsets[b])
            out.keepOffsets();
        for (; r < e && main.offsets[r] == main.offsets[b]; ++r)
        {
            // Repeating the last offset makes the entry share the key bytes just written instead
            // of storing them again.
            out.offsets.push_back (out.offsets.back());
            out.seqs.push_back (main.seqs[r]);
        }
        if (r == e)
            return;
        const std::string_view last = main.key (e - 1);
        // The end comes from the last key itself, because offsets[e] may not exist or may point
        // back to the same shared key.
        const size_t from = main.offsets[r], to = (size_t) (last.data() + last.size() - main.bytes.data());
        if (out.bytes.size() + (to - from) > UINT32_MAX)
        {
            for (size_t i = r; i < e; ++i)
                put (main.key (i), main.seqs[i]);
            return;
        }
        out.keepOffsets();
        // With records starting at 100 in main and 140 bytes already in `out`, delta is 40, so a
        // record at 130 lands at 170.
        const int64_t delta = (int64_t) out.bytes.size() - (int64_t) from;
        out.bytes.append (main.bytes, from, to - from);
        for (size_t i = r; i < e; ++i)
            out.offsets.push_back ((uint32_t) ((int64_t) main.offsets[i] + delta));
        out.seqs.insert (out.seqs.end(), main.seqs.begin() + (long) r, main.seqs.begin() + (long) e);
        return;
    }
    // Uniform records need no offsets, as record i starts at i * stride. With stride 12, b = 10
    // and e = 20, bytes 132 to 240 hold the nine records after b.
    const size_t from = (b + 1) * main.stride, to = e * main.stride;
    if (b + 1 == e || ! out.uniform || out.stride != main.stride || out.bytes.size() + (to - from) > UINT32_MAX)
    {
        for (size_t i = b + 1; i < e; ++i)
            put (main.key (i), main.seqs[i]);
        return;
    }
    out.bytes.append (main.bytes, from, to - from);
    out.seqs.insert (out.seqs.end(), main.seqs.begin() + (long) b + 1, main.seqs.begin() + (long) e);
}

// Takes no lock, so the caller must have exclusive access. Builds a new main from the live entries
// of both lists; existing overflow entries stay where they are.
void OrderedKeys::merge() const
{
    const List& p = pending;
    std::vector<uint32_t> order;
    order.reserve (p.seqs.size());
    for (size_t i = 0; i < p.seqs.size(); ++i)
        if (! p.isDead (i))
            order.push_back ((uint32_t) i);
    auto pendingLess = [&p] (uint32_t a, uint32_t b)
    {
        const int c = p.key (a).compare (p.key (b));
        return c < 0 || (c == 0 && p.seqs[a] < p.seqs[b]);
    };
    // An index being built sorts all its entries here: over the scan workers.
    sortInParts (order, scanThreads (order.size(), 65536), pendingLess);
    const std::vector<uint32_t>& kept = order;
    List out;
    size_t mainDead = 0;
    if (! main.dead.empty())
        for (size_t i = 0; i < main.seqs.size(); ++i)
            mainDead += main.dead[i] ? 1u : 0u;
    const size_t total = main.seqs.size() - mainDead + kept.size();
    size_t keyBytes = 0;
    for (uint32_t i : kept)
        keyBytes += p.key (i).size();
    out.bytes.reserve (main.bytes.size() + keyBytes + kept.size());
    out.seqs.reserve (total);
    const size_t mn = main.seqs.size();
    // Whether main entry m goes before pending entry i.
    auto mainFirst = [&] (size_t m, uint32_t i)
    {
        const int c = main.key (m).compare (p.key (i));
        return c < 0 || (c == 0 && main.seqs[m] < p.seqs[i]);
    };
    auto put = [&] (std::string_view key, int64_t seq)
    {
        // An entry the new list refuses moves to overflow, so none is lost.
        if (! out.push (key, seq))
            overflow.emplace_back (std::string (key), seq);
    };
    size_t m = 0;
    // One round more than there are pending entries: the last copies what remains of main.
    for (size_t k = 0; k <= kept.size(); ++k)
    {
        // The main entries before pending entry k (all that are left after
        // the last one), found by galloping: consecutive pending entries
        // mostly fall close together, or all after the main ones.
        size_t upto = mn;
        if (k < kept.size())
        {
            size_t lo = m, step = 1;
            // Everything before lo is known to go first. If ten main entries precede the pending
            // one, lo moves 0, 1, 3, 7, the probe at 14 fails, and the binary search between 7 and
            // 15 finds 10.
            while (lo + step < mn && mainFirst (lo + step - 1, kept[k]))
            {
                lo += step;
                step *= 2;
            }
            size_t hi = std::min (mn, lo + step);
            while (lo < hi)
            {
                const size_t mid = lo + (hi - lo) / 2;
                if (mainFirst (mid, kept[k]))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            upto = lo;
        }
        appendMain (out, m, upto, put);
        m = upto;
        if (k < kept.size())
            put (p.key (kept[k]), p.seqs[kept[k]]);
    }
    // Keys shared by runs of entries take less than the reserve.
    if (out.bytes.capacity() - out.bytes.size() > out.bytes.size() / 16)
        out.bytes.shrink_to_fit();
    // The old lists may go only now, since the keys copied above were views into them. The table
    // indexes pending positions, so it is dropped too and `tabled` returns to 0.
    main.clear();
    main = std::move (out);
    pending.clear();
    std::vector<uint32_t>().swap (table);
    std::vector<uint32_t>().swap (chain);
    tabled.store (0);
    deadCount = 0;
}

} // namespace mongod
