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
        bits = (bits >> 63) != 0 ? ~bits : bits | (1ULL << 63);
    }
    appendBigEndian (out, bits);
}
} // namespace

bool orderKeyOf (const BsonView& v, std::string& out)
{
    out.clear();
    const int rank = canonicalRank (v.type);
    out.push_back (rankByte (rank));
    switch (rank)
    {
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
            if (v.i > exact || v.i < -exact)
                return false;
            appendNumber (out, (double) v.i);
            return true;
        }
        case 15:
            out.append (v.s ? v.s : "", v.len);
            return true;
        case 35:
            out.append ((const char*) v.raw, 12);
            return true;
        case 40:
            out.push_back (v.b ? 1 : 0);
            return true;
        case 45:
            appendBigEndian (out, (uint64_t) v.i ^ (1ULL << 63));
            return true;
        case 47:
            appendBigEndian (out, (uint64_t) v.i);
            return true;
        default:
            return false;
    }
}

std::string emptyArrayOrderKey() { return std::string (1, rankByte (-1)); }

void OrderedKeys::add (std::string_view key, int64_t seq)
{
    pending.push (key, seq);
    if (! held && pending.seqs.size() > std::max<size_t> (4096, main.seqs.size() / 8))
        merge();
}

void OrderedKeys::hold (bool h)
{
    held = h;
    if (! held)
        settle();
}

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

void OrderedKeys::remove (std::string_view key, int64_t seq)
{
    const size_t at = find (key, seq);
    if (at < main.seqs.size() && main.seqs[at] == seq && main.key (at) == key && ! main.isDead (at))
    {
        if (main.dead.empty())
            main.dead.assign (main.seqs.size(), false);
        main.dead[at] = true;
        if (++deadCount > std::max<size_t> (4096, main.seqs.size() / 8))
            merge();
        return;
    }
    dropped.emplace_back (std::string (key), seq);
    if (dropped.size() > std::max<size_t> (4096, main.seqs.size() / 8))
        merge();
}

void OrderedKeys::clear()
{
    main.clear();
    pending.clear();
    dropped.clear();
    deadCount = 0;
}

size_t OrderedKeys::size() const { return main.seqs.size() - deadCount + pending.seqs.size() - dropped.size(); }

void OrderedKeys::settle() const
{
    std::lock_guard<std::mutex> lk (mutex);
    if (! pending.seqs.empty() || ! dropped.empty())
        merge();
}

void OrderedKeys::merge() const
{
    const List& p = pending;
    std::vector<uint32_t> order (p.seqs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (uint32_t) i;
    auto pendingLess = [&p] (uint32_t a, uint32_t b)
    {
        const int c = p.key (a).compare (p.key (b));
        return c < 0 || (c == 0 && p.seqs[a] < p.seqs[b]);
    };
    // An index being built sorts all its entries here: over the scan workers.
    sortInParts (order, scanThreads (order.size(), 65536), pendingLess);
    std::sort (dropped.begin(), dropped.end());
    // The pending entries less those removed again (a multiset difference:
    // an entry may be added, dropped and added again).
    std::vector<uint32_t> kept;
    kept.reserve (order.size());
    size_t d = 0;
    for (uint32_t i : order)
    {
        while (d < dropped.size()
               && (std::string_view (dropped[d].first) < p.key (i) || (std::string_view (dropped[d].first) == p.key (i) && dropped[d].second < p.seqs[i])))
            ++d;
        if (d < dropped.size() && std::string_view (dropped[d].first) == p.key (i) && dropped[d].second == p.seqs[i])
        {
            ++d;
            continue;
        }
        kept.push_back (i);
    }
    List out;
    const size_t total = main.seqs.size() - deadCount + kept.size();
    out.bytes.reserve (main.bytes.size() + p.bytes.size());
    out.ends.reserve (total);
    out.seqs.reserve (total);
    size_t m = 0, k = 0;
    const size_t mn = main.seqs.size();
    while (m < mn || k < kept.size())
    {
        if (m < mn && main.isDead (m))
        {
            ++m;
            continue;
        }
        bool takeMain = k >= kept.size();
        if (! takeMain && m < mn)
        {
            const int c = main.key (m).compare (p.key (kept[k]));
            takeMain = c < 0 || (c == 0 && main.seqs[m] < p.seqs[kept[k]]);
        }
        if (takeMain)
        {
            out.push (main.key (m), main.seqs[m]);
            ++m;
        }
        else
        {
            out.push (p.key (kept[k]), p.seqs[kept[k]]);
            ++k;
        }
    }
    out.bytes.shrink_to_fit();
    out.full = out.full || main.full || p.full;
    main = std::move (out);
    pending.clear();
    dropped.clear();
    dropped.shrink_to_fit();
    deadCount = 0;
}

} // namespace mongod
