#include "Collection.h"

#include "CommandError.h"
#include "Parallel.h"
#include "Regex.h"
#include "TextSearch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace mongod
{

namespace
{
constexpr size_t kParallelScan = 20000;

uint64_t nextSerial()
{
    static std::atomic<uint64_t> next { 1 };
    return next++;
}

// The top-level fields of a document's two versions that differ (a field in
// one of them only included), found in one walk over both: an update keeps
// the fields in place and appends new ones. False when the names do not
// follow each other that way; then every index compares for itself.
bool changedFields (const BsonView& a, const BsonView& b, std::vector<std::string_view>& out)
{
    out.clear();
    bson_iter_t ia, ib;
    if (! a.initIter (&ia) || ! b.initIter (&ib))
        return false;
    bool moreA = bson_iter_next (&ia), moreB = bson_iter_next (&ib);
    for (; moreA && moreB; moreA = bson_iter_next (&ia), moreB = bson_iter_next (&ib))
    {
        const std::string_view name (bson_iter_key (&ia), bson_iter_key_len (&ia));
        if (name != std::string_view (bson_iter_key (&ib), bson_iter_key_len (&ib)))
            return false;
        const uint32_t la = ia.next_off - ia.d1, lb = ib.next_off - ib.d1;
        if (bson_iter_type (&ia) != bson_iter_type (&ib) || la != lb || std::memcmp (ia.raw + ia.d1, ib.raw + ib.d1, la) != 0)
            out.push_back (name);
    }
    for (; moreA; moreA = bson_iter_next (&ia))
        out.emplace_back (bson_iter_key (&ia), bson_iter_key_len (&ia));
    for (; moreB; moreB = bson_iter_next (&ib))
        out.emplace_back (bson_iter_key (&ib), bson_iter_key_len (&ib));
    return true;
}

// The index's keys (or indexed texts) can differ between the versions
// whose changed fields are given: it reads one of them, or a path into a
// sub-document (whose field may have changed).
bool readsChanged (const Index& index, const std::vector<std::string_view>& changed)
{
    auto isChanged = [&] (std::string_view field) { return std::find (changed.begin(), changed.end(), field) != changed.end(); };
    if (index.text)
    {
        for (const auto& tf : index.textFields)
            if (tf.first.find ('.') != std::string::npos || isChanged (tf.first))
                return true;
        return false;
    }
    for (const auto& path : index.fieldPaths)
        if (path.size() != 1 || isChanged (path[0]))
            return true;
    return false;
}
} // namespace

Collection::Collection (std::string database, std::string collectionName, int64_t storageId)
    : serial (nextSerial())
    , db (std::move (database))
    , name (std::move (collectionName))
    , id (storageId)
{
}

void Collection::checkUnique (const BsonView& doc, int64_t self, const BsonView* previous, const std::vector<Index::Prepared>* prepared) const
{
    if (prepared && prepared->size() != indexes.size())
        prepared = nullptr;
    std::vector<std::string_view> changed;
    const bool known = previous && changedFields (*previous, doc, changed);
    for (size_t i = 0; i < indexes.size(); ++i)
    {
        const auto& idx = indexes[i];
        if (! idx->unique || idx->text)
            continue;
        // An update that leaves the document's keys alone cannot collide.
        if (previous && ((known && ! readsChanged (*idx, changed)) || idx->sameKeys (*previous, doc)))
            continue;
        if (conflict (*idx, doc, self, prepared ? &(*prepared)[i] : nullptr) >= 0)
            throw CommandError (11000, "E11000 duplicate key error collection: " + ns() + " index: " + idx->name + " dup key: " + idx->describeKey (doc));
    }
}

int64_t Collection::conflict (const Index& index, const BsonView& doc, int64_t self, const Index::Prepared* prepared) const
{
    std::vector<std::string> keys;
    int64_t other = -1;
    index.eachSharingKey (doc, prepared,
                          [&] (int64_t s)
                          {
        if (s == self || other >= 0)
            return;
        auto it = docs.find (s);
        if (it == docs.end())
            return;
        // A lookup gives more than the equal keys: compare the real keys.
        if (keys.empty())
            keys = index.keysFor (doc);
        const std::vector<std::string> theirs = index.keysFor (viewOf (it->second));
        for (const std::string& k : keys)
            if (std::find (theirs.begin(), theirs.end(), k) != theirs.end())
                other = s;
    });
    return other;
}

int64_t Collection::insert (DocPtr doc)
{
    int64_t seq = nextSeq++;
    insertAt (seq, std::move (doc));
    return seq;
}

void Collection::takeSequence (int64_t seq)
{
    // The indexes keep sequences in 32 bits; the document table, with a
    // slot for every sequence handed out, runs out of memory long before.
    if (seq < 0 || seq > (int64_t) UINT32_MAX)
        throw CommandError (2, "the collection has used up its document sequences");
    if (seq >= nextSeq)
        nextSeq = seq + 1;
}

void Collection::insertAt (int64_t seq, DocPtr doc)
{
    takeSequence (seq);
    BsonView v = viewOf (doc);
    for (auto& idx : indexes)
        idx->insert (seq, v);
    bytes += doc->size();
    docs.put (seq, std::move (doc));
    noteChange (seq);
}

void Collection::insertPreparedKeys (int64_t seq, const std::vector<Index::Prepared>& prepared, bool checkedForUniqueness)
{
    // The unique checks look a document's keys up in the unique indexes
    // and read the documents found there.
    auto wanted = [checkedForUniqueness] (const Index& index) { return (index.unique && ! index.text) == checkedForUniqueness; };
    for (size_t i = 0; i < indexes.size(); ++i)
        if (wanted (*indexes[i]))
            indexes[i]->prefetch (prepared[i]);
    for (size_t i = 0; i < indexes.size(); ++i)
        if (wanted (*indexes[i]))
            indexes[i]->insertPrepared (seq, prepared[i]);
}

void Collection::placeWithUniqueKeys (int64_t seq, DocPtr doc, const std::vector<Index::Prepared>& prepared)
{
    takeSequence (seq);
    insertPreparedKeys (seq, prepared, true);
    bytes += doc->size();
    docs.put (seq, std::move (doc));
}

void Collection::completePlacing (int64_t seq, const std::vector<Index::Prepared>& prepared)
{
    insertPreparedKeys (seq, prepared, false);
    noteChange (seq);
}

std::vector<std::vector<Index::Prepared>> Collection::prepare (const std::vector<BsonView>& batch) const
{
    std::vector<std::vector<Index::Prepared>> out (batch.size(), std::vector<Index::Prepared> (indexes.size()));
    // Term extraction is the slow part: a few documents per part suffice,
    // and small parts let the workers that wake late still take some.
    forEachPart (batch.size(), std::min<size_t> (64, std::max<size_t> (1, batch.size() / 16)),
                 [&] (size_t, size_t b, size_t e)
                 {
        for (size_t d = b; d < e; ++d)
            for (size_t i = 0; i < indexes.size(); ++i)
                indexes[i]->prepare (batch[d], out[d][i]);
    });
    return out;
}

void Collection::replace (int64_t seq, DocPtr doc)
{
    auto it = docs.find (seq);
    if (it == docs.end())
        return;
    BsonView oldView = viewOf (it->second), newView = viewOf (doc);
    thread_local std::vector<std::string_view> changed;
    const bool known = changedFields (oldView, newView, changed);
    for (auto& idx : indexes)
    {
        // Most updates leave most keys alone: touch an index only when the
        // document's keys in it change.
        if (known && ! readsChanged (*idx, changed))
            continue;
        if (idx->text ? idx->sameText (oldView, newView) : idx->sameKeys (oldView, newView))
            continue;
        if (idx->text)
        {
            idx->replaceText (seq, oldView, newView);
            continue;
        }
        idx->remove (seq, oldView);
        idx->insert (seq, newView);
    }
    bytes += doc->size();
    bytes -= it->second->size();
    it->second = std::move (doc);
    noteChange (seq);
}

void Collection::erase (int64_t seq)
{
    auto it = docs.find (seq);
    if (it == docs.end())
        return;
    BsonView v = viewOf (it->second);
    for (auto& idx : indexes)
        idx->remove (seq, v);
    bytes -= it->second->size();
    docs.erase (it);
    noteChange (seq);
}

void Collection::clearDocuments()
{
    docs.clear();
    for (auto& idx : indexes)
        idx->clear();
    bytes = 0;
    resetChanges();
}

void Collection::loadDocuments (std::vector<std::vector<std::pair<int64_t, DocPtr>>>& parts)
{
    // The natural-order list first, each part at its offset, the parts over
    // the scan workers (each copy touches its document); then the table,
    // the pointers moved in on this thread.
    std::vector<size_t> offsets (parts.size() + 1, 0), sizes (parts.size(), 0);
    for (size_t p = 0; p < parts.size(); ++p)
        offsets[p + 1] = offsets[p] + parts[p].size();
    auto natural = std::make_shared<std::vector<Hit>> (offsets.back());
    forEachPart (parts.size(), parts.size(),
                 [&] (size_t, size_t b, size_t e)
                 {
        for (size_t p = b; p < e; ++p)
        {
            Hit* out = natural->data() + offsets[p];
            for (const auto& d : parts[p])
            {
                sizes[p] += d.second->size();
                *out++ = { d.first, d.second, 0.0 };
            }
        }
    });
    if (! natural->empty())
        docs.reserve ((size_t) std::max<int64_t> (0, natural->back().seq) + 1);
    for (auto& part : parts)
    {
        for (auto& d : part)
            docs.put (d.first, std::move (d.second));
        std::vector<std::pair<int64_t, DocPtr>>().swap (part);
    }
    for (size_t size : sizes)
        bytes += size;
    if (! natural->empty())
        nextSeq = std::max (nextSeq, natural->back().seq + 1);
    // Kept as the natural-order list of this version, so that the first
    // query after a start finds it ready.
    std::lock_guard<std::mutex> lk (orderedMutex);
    ordered[kNaturalKey] = OrderedCache { version, std::move (natural) };
    ++built;
}

void Collection::holdPlainIndexes()
{
    for (auto& idx : indexes)
        if (! idx->text && ! idx->keysKept)
            idx->built.store (false);
}

void Collection::buildIndexes (bool text)
{
    if (! text)
        shareLeadingKeys();
    std::vector<std::pair<int64_t, BsonView>> all;
    all.reserve (docs.size());
    for (const auto& d : docs)
        all.push_back ({ d.first, viewOf (d.second) });
    std::vector<std::thread> threads;
    for (auto& idxPtr : indexes)
    {
        Index* idx = idxPtr.get();
        if (idx->text != text || (text && idx->postingsKept) || (! text && idx->keysKept))
            continue;
        threads.emplace_back (
            [this, idx, &all]()
            {
            if (! idx->text)
            {
                idx->beginBuild (all.size());
                for (const auto& d : all)
                    idx->insert (d.first, d.second);
                idx->endBuild();
                std::lock_guard<std::mutex> lk (buildMutex);
                idx->built.store (true, std::memory_order_release);
                buildDone.notify_all();
                return;
            }
            // Term extraction is the slow part: it runs on most of the
            // machine's cores.
            idx->buildTextPostings (all, std::clamp<size_t> (machineCores(), 2, 12));
        });
    }
    for (auto& t : threads)
        t.join();
}

bool Collection::singleFieldIndexOn (const std::string& field, const Index* except) const
{
    for (const auto& idx : indexes)
        if (idx.get() != except && ! idx->text && idx->fields.size() == 1 && idx->fields[0].first == field)
            return true;
    return false;
}

void Collection::shareLeadingKeys()
{
    for (auto& idx : indexes)
        if (! idx->text && idx->fields.size() > 1 && idx->keepsOrderKeys() && singleFieldIndexOn (idx->fields[0].first, idx.get()))
            idx->dropOrderKeys();
}

void Collection::addIndex (std::unique_ptr<Index> index)
{
    if (! index->text && index->fields.size() > 1 && singleFieldIndexOn (index->fields[0].first, nullptr))
        index->dropOrderKeys();
    index->beginBuild (docs.size());
    for (const auto& d : docs)
    {
        BsonView v = viewOf (d.second);
        if (index->unique && conflict (*index, v, d.first) >= 0)
            throw CommandError (11000, "E11000 duplicate key error collection: " + ns() + " index: " + index->name + " dup key: " + index->describeKey (v));
        index->insert (d.first, v);
    }
    index->endBuild();
    indexes.push_back (std::move (index));
    shareLeadingKeys();
}

Index* Collection::findIndex (const std::string& indexName) const
{
    for (const auto& idx : indexes)
        if (idx->name == indexName)
            return idx.get();
    return nullptr;
}

Index* Collection::textIndex() const
{
    for (const auto& idx : indexes)
        if (idx->text)
            return idx.get();
    return nullptr;
}

bool Collection::candidatesFor (const std::vector<Matcher::Equality>& eqs, std::vector<int64_t>& out, size_t* sizeOnly,
                                const std::vector<Matcher::Prefix>* prefixConditions) const
{
    // Size every usable index lookup first and gather only the smallest:
    // the values of one equality in a single-field index, or a joined key
    // in a compound one.
    struct Lookup
    {
        const Index* index = nullptr;
        const std::vector<BsonView>* values = nullptr;
        std::string key;
        const std::string* prefix = nullptr; // the strings beginning with it
    };
    Lookup best;
    size_t bestSize = (size_t) -1;
    bool found = false;
    auto consider = [&] (Lookup&& lookup, size_t n)
    {
        if (n < bestSize)
        {
            bestSize = n;
            best = std::move (lookup);
            found = true;
        }
    };
    // Unique indexes first: a lookup in one yields at most one document per
    // value, and once a list of one (or none) is found no other index can
    // do better, so the remaining lookups are skipped.
    std::vector<const Index*> order;
    order.reserve (indexes.size());
    for (const auto& idx : indexes)
        if (idx->unique && ! idx->text && idx->built.load (std::memory_order_acquire))
            order.push_back (idx.get());
    for (const auto& idx : indexes)
        if (! idx->unique && ! idx->text && idx->built.load (std::memory_order_acquire))
            order.push_back (idx.get());
    for (const Index* idx : order)
    {
        if (found && bestSize <= 1)
            break;
        if (idx->fields.size() == 1)
        {
            for (const auto& e : eqs)
            {
                if (e.path != idx->fields[0].first)
                    continue;
                size_t n = 0;
                for (const BsonView& v : e.values)
                    n += idx->countEqual (v);
                consider ({ idx, &e.values, {}, nullptr }, n);
            }
            if (prefixConditions)
                for (const auto& p : *prefixConditions)
                    if (p.path == idx->fields[0].first)
                        consider ({ idx, nullptr, {}, &p.text }, idx->countWithPrefix (p.text));
        }
        else
        {
            std::vector<std::string> parts;
            for (const auto& f : idx->fields)
            {
                const Matcher::Equality* hit = nullptr;
                for (const auto& e : eqs)
                    if (e.path == f.first && e.values.size() == 1)
                        hit = &e;
                if (! hit)
                    break;
                parts.push_back (indexKeyOf (hit->values[0]));
            }
            if (parts.size() == idx->fields.size())
            {
                std::string key = Index::joinKey (parts);
                const size_t n = idx->lookup (key).size();
                consider ({ idx, nullptr, std::move (key), nullptr }, n);
            }
        }
    }
    if (! found)
        return false;
    if (sizeOnly)
    {
        *sizeOnly = bestSize;
        return true;
    }
    out.clear();
    out.reserve (bestSize);
    auto take = [&] (int64_t s) { out.push_back (s); };
    if (best.values)
    {
        for (const BsonView& v : *best.values)
            best.index->eachEqual (v, take);
    }
    else if (best.prefix)
    {
        best.index->eachWithPrefix (*best.prefix, take);
    }
    else
    {
        best.index->lookup (best.key).each (take);
    }
    return true;
}

void Collection::textScores (const std::string& search, TextMatches& out) const
{
    Index* idx = textIndex();
    if (! idx)
        throw CommandError (27, "text index required for $text query");
    TextSearch::Query q = TextSearch::parse (search);
    using Entry = TextMatches::Entry;
    std::vector<Entry> scores;
    std::vector<std::string> required;
    for (const std::string& p : q.phrases)
        for (const std::string& t : TextSearch::stems (p))
            required.push_back (t);
    if (! required.empty())
    {
        // Every term of every phrase must be present: intersect their
        // postings (sorted by sequence), smallest list first.
        std::vector<const std::vector<Index::Posting>*> lists;
        for (const std::string& t : required)
        {
            const auto* list = idx->postingsFor (t);
            if (! list)
                return;
            lists.push_back (list);
        }
        std::sort (lists.begin(), lists.end(), [] (const auto* a, const auto* b) { return a->size() < b->size(); });
        auto contains = [] (const std::vector<Index::Posting>& list, int64_t seq, float* score)
        {
            auto it = std::lower_bound (list.begin(), list.end(), seq, [] (const Index::Posting& a, int64_t s) { return a.seq < s; });
            if (it == list.end() || it->seq != seq)
                return false;
            if (score)
                *score = it->score;
            return true;
        };
        for (const auto& p : *lists[0])
        {
            bool all = true;
            for (size_t k = 1; k < lists.size() && all; ++k)
                all = contains (*lists[k], p.seq, nullptr);
            if (! all)
                continue;
            double total = 0;
            for (const std::string& t : q.terms)
            {
                float sc = 0;
                if (const auto* list = idx->postingsFor (t))
                    if (contains (*list, p.seq, &sc))
                        total += sc;
            }
            scores.push_back ({ int64_t { p.seq }, total });
        }
    }
    else
    {
        // The terms' postings merged in sequence order; a document's score
        // is the sum of its terms' scores, added in the order of the terms.
        std::vector<Entry> merged;
        for (const std::string& t : q.terms)
        {
            const auto* list = idx->postingsFor (t);
            if (! list)
                continue;
            merged.clear();
            merged.reserve (scores.size() + list->size());
            size_t i = 0;
            for (const auto& p : *list)
            {
                for (; i < scores.size() && scores[i].seq < p.seq; ++i)
                    merged.push_back (scores[i]);
                if (i < scores.size() && scores[i].seq == p.seq)
                    merged.push_back ({ p.seq, scores[i++].score + p.score });
                else
                    merged.push_back ({ p.seq, 0.0 + p.score });
            }
            merged.insert (merged.end(), scores.begin() + (long) i, scores.end());
            scores.swap (merged);
        }
    }
    std::vector<int64_t> excluded;
    for (const std::string& t : q.negatedTerms)
        if (const auto* list = idx->postingsFor (t))
            for (const auto& p : *list)
                excluded.push_back (p.seq);
    if (q.negatedTerms.size() > 1)
        std::sort (excluded.begin(), excluded.end());
    size_t ex = 0;
    auto isExcluded = [&] (int64_t seq)
    {
        // Both lists are in sequence order.
        while (ex < excluded.size() && excluded[ex] < seq)
            ++ex;
        return ex < excluded.size() && excluded[ex] == seq;
    };
    out.entries.clear();
    if (q.phrases.empty() && q.negatedPhrases.empty())
    {
        if (excluded.empty())
        {
            out.entries.swap (scores);
            return;
        }
        for (const Entry& e : scores)
            if (! isExcluded (e.seq))
                out.entries.push_back (e);
        return;
    }
    for (const Entry& e : scores)
    {
        if (isExcluded (e.seq))
            continue;
        auto d = docs.find (e.seq);
        if (d == docs.end())
            continue;
        {
            std::vector<std::string> folded;
            for (const std::string& s : idx->textValues (viewOf (d->second)))
                folded.push_back (TextSearch::fold (s));
            auto contains = [&] (const std::string& phrase)
            {
                for (const std::string& f : folded)
                    if (f.find (phrase) != std::string::npos)
                        return true;
                return false;
            };
            bool ok = true;
            for (const std::string& p : q.phrases)
                if (! contains (p))
                {
                    ok = false;
                    break;
                }
            for (const std::string& p : q.negatedPhrases)
                if (ok && contains (p))
                    ok = false;
            if (! ok)
                continue;
        }
        out.entries.push_back (e);
    }
}

bool Collection::candidates (const Matcher& m, const TextMatches* scores, std::vector<int64_t>& cands) const
{
    bool useCands = false;
    if (scores)
    {
        cands.reserve (scores->entries.size());
        for (const auto& e : scores->entries)
            cands.push_back (e.seq);
        useCands = true;
    }
    std::vector<int64_t> eqCands;
    if (candidatesFor (m.equalities(), eqCands, nullptr, &m.prefixes()) && (! useCands || eqCands.size() < cands.size()))
    {
        cands = std::move (eqCands);
        useCands = true;
    }
    else if (! useCands && ! m.orBranches().empty())
    {
        std::vector<int64_t> all;
        for (const auto& branch : m.orBranches())
        {
            std::vector<int64_t> b;
            if (! candidatesFor (branch, b))
                return false;
            all.insert (all.end(), b.begin(), b.end());
        }
        cands = std::move (all);
        useCands = true;
    }
    return useCands;
}

Collection::Selection Collection::select (const Matcher& m) const
{
    Selection sel;
    sel.all = m.isEmpty();
    std::shared_ptr<TextMatches> scores;
    if (m.hasText())
    {
        scores = std::make_shared<TextMatches>();
        textScores (m.textSearch(), *scores);
        sel.textOnly = m.textOnly();
    }
    std::vector<int64_t> cands;
    if (! candidates (m, scores.get(), cands))
    {
        sel.docs = naturalSnapshot();
        return sel;
    }
    if (! std::is_sorted (cands.begin(), cands.end()))
        std::sort (cands.begin(), cands.end());
    cands.erase (std::unique (cands.begin(), cands.end()), cands.end());
    // The documents and their scores, over the scan workers for a long list
    // (the candidates and the scores are both in sequence order).
    auto list = std::make_shared<std::vector<Hit>> (cands.size());
    const size_t parts = scanThreads (cands.size(), kParallelScan);
    std::vector<size_t> missing (parts, 0);
    forEachPart (cands.size(), parts,
                 [&] (size_t t, size_t b, size_t e)
                 {
        const TextMatches::Entry* score = nullptr;
        const TextMatches::Entry* scoresEnd = nullptr;
        if (scores)
        {
            const auto& all = scores->entries;
            auto from = std::lower_bound (all.begin(), all.end(), cands[b], [] (const TextMatches::Entry& x, int64_t s) { return x.seq < s; });
            score = all.data() + (from - all.begin());
            scoresEnd = all.data() + all.size();
        }
        for (size_t i = b; i < e; ++i)
        {
            Hit& h = (*list)[i];
            h.seq = cands[i];
            auto it = docs.find (h.seq);
            if (it == docs.end())
            {
                ++missing[t];
                continue;
            }
            h.doc = it->second;
            h.score = 0.0;
            if (score)
            {
                while (score != scoresEnd && score->seq < h.seq)
                    ++score;
                if (score != scoresEnd && score->seq == h.seq)
                    h.score = score->score;
            }
        }
    });
    size_t gone = 0;
    for (size_t n : missing)
        gone += n;
    if (gone > 0)
        list->erase (std::remove_if (list->begin(), list->end(), [] (const Hit& h) { return ! h.doc; }), list->end());
    sel.docs = std::move (list);
    sel.scores = std::move (scores);
    return sel;
}

std::vector<Collection::Hit> Collection::evaluate (const Selection& sel, const Matcher& cm, size_t stopAfter, const Deadline& deadline)
{
    Matcher& m = const_cast<Matcher&> (cm);
    const std::vector<Hit>& all = *sel.docs;
    std::vector<Hit> hits;
    if (sel.all || sel.textOnly)
    {
        // Every document listed matches.
        size_t n = stopAfter ? std::min (stopAfter, all.size()) : all.size();
        return std::vector<Hit> (all.begin(), all.begin() + (long) n);
    }
    m.setTextScores (sel.scores.get());
    RegexBudget budget;
    // The matches among [b, e), in order; with a limit, up to the last one
    // needed.
    auto scan = [&] (size_t b, size_t e, std::vector<Hit>& out)
    {
        RegexBudget::Scope scope (&budget);
        for (size_t i = b; i < e; ++i)
        {
            if ((i & 255) == 0)
                deadline.check();
            if (m.matches (viewOf (all[i].doc), all[i].seq))
            {
                out.push_back (all[i]);
                if (stopAfter && out.size() >= stopAfter)
                    break;
            }
        }
    };
    try
    {
        // Large scans are spread over threads, the parts joined back in order.
        size_t threads = stopAfter ? 1 : scanThreads (all.size(), kParallelScan);
        if (threads == 1)
        {
            scan (0, all.size(), hits);
        }
        else
        {
            std::vector<std::vector<Hit>> parts (threads);
            forEachPart (all.size(), threads, [&] (size_t t, size_t b, size_t e) { scan (b, e, parts[t]); });
            for (auto& p : parts)
                hits.insert (hits.end(), p.begin(), p.end());
        }
    }
    catch (...)
    {
        m.setTextScores (nullptr);
        throw;
    }
    m.setTextScores (nullptr);
    return hits;
}

std::vector<Collection::Hit> Collection::query (const Matcher& m, size_t stopAfter) const { return evaluate (select (m), m, stopAfter, Deadline()); }

void Collection::noteChange (int64_t seq)
{
    ++version;
    changeLog.push_back (seq);
    // A long log costs more to replay than a fresh sort, and the snapshots
    // would keep many old document versions alive: start over.
    if (changeLog.size() > std::max<size_t> (4096, docs.size() / 8))
        resetChanges();
}

void Collection::resetChanges()
{
    ++version;
    logBase = version;
    changeLog.clear();
    std::lock_guard<std::mutex> lk (orderedMutex);
    ordered.clear();
    prefixes.clear();
}

bool Collection::hasIndexLeading (const std::string& field) const
{
    for (const auto& idx : indexes)
        if (! idx->text && ! idx->fields.empty() && idx->fields[0].first == field)
            return true;
    return false;
}

size_t Collection::candidateEstimate (const Matcher& m) const
{
    if (m.hasText())
        return 0;
    std::vector<int64_t> unused;
    size_t n = 0;
    if (candidatesFor (m.equalities(), unused, &n, &m.prefixes()))
        return n;
    if (! m.orBranches().empty())
    {
        size_t total = 0;
        for (const auto& branch : m.orBranches())
        {
            if (! candidatesFor (branch, unused, &n))
                return docs.size();
            total += n;
        }
        return std::min (total, docs.size());
    }
    return docs.size();
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::sortAll (const SortOrder& order) const
{
    size_t nk = order.size();
    // The documents in natural order: the natural list when it is current
    // (the caller holds orderedMutex), else a walk of the documents.
    std::shared_ptr<const std::vector<Hit>> natural;
    auto cached = ordered.find (kNaturalKey);
    if (nk > 0 && cached != ordered.end() && cached->second.version == version)
        natural = cached->second.hits;
    if (! natural)
    {
        auto all = std::make_shared<std::vector<Hit>>();
        all->reserve (docs.size());
        for (const auto& d : docs)
            all->push_back ({ d.first, d.second, 0.0 });
        if (nk == 0)
            return all; // natural order: the map's own order
        natural = std::move (all);
    }
    return sortedCopy (order, *natural);
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::sortedCopy (const SortOrder& order, const std::vector<Hit>& src, bool inBackground)
{
    size_t nk = order.size();
    size_t n = src.size();
    // Keys, part sorts and merges all run over the scan workers; the order is
    // total (keys, then sequence), so the result is the one a single sort gives.
    size_t parts = scanThreads (n, kParallelScan);
    if (inBackground)
        parts = std::max<size_t> (1, parts / 2);
    std::vector<BsonView> keys (n * nk);
    forEachPart (n, parts,
                 [&] (size_t, size_t b, size_t e)
                 {
        for (size_t i = b; i < e; ++i)
            order.keysOf (viewOf (src[i].doc), keys.data() + i * nk);
    });
    std::vector<uint32_t> idx (n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = (uint32_t) i;
    auto less = [&] (uint32_t a, uint32_t b)
    { return order.compare (keys.data() + a * nk, src[a].seq, src[a].score, keys.data() + b * nk, src[b].seq, src[b].score) < 0; };
    sortInParts (idx, parts, less);
    auto out = std::make_shared<std::vector<Hit>> (n);
    forEachPart (n, parts,
                 [&] (size_t, size_t b, size_t e)
                 {
        for (size_t i = b; i < e; ++i)
            (*out)[i] = src[idx[i]];
    });
    return out;
}

std::vector<Collection::Hit> Collection::firstByScore (const SortOrder& order, const std::vector<Hit>& hits, size_t keep, size_t* allBytes)
{
    const size_t n = hits.size();
    keep = std::min (keep, n);
    if (keep > n / 8)
    {
        // A large part of the order: sorting all of it costs about the same.
        if (allBytes)
        {
            *allBytes = 0;
            for (const Hit& h : hits)
                *allBytes += h.doc->size();
        }
        auto all = sortedCopy (order, hits);
        return std::vector<Hit> (all->begin(), all->begin() + (long) keep);
    }
    const size_t parts = scanThreads (n, kParallelScan);
    // Score descending, then natural order: the order itself when the score
    // is its only key, else what decides which scores are in its start.
    auto before = [&] (uint32_t a, uint32_t b) { return hits[a].score > hits[b].score || (hits[a].score == hits[b].score && a < b); };
    // Each part keeps its best `keep` in a heap whose top is the worst kept.
    std::vector<std::vector<uint32_t>> best (parts);
    std::vector<size_t> bytes (parts, 0);
    forEachPart (n, parts,
                 [&] (size_t t, size_t b, size_t e)
                 {
        std::vector<uint32_t>& heap = best[t];
        heap.reserve (keep);
        size_t sum = 0;
        for (size_t i = b; i < e; ++i)
        {
            if (allBytes)
                sum += hits[i].doc->size();
            if (keep == 0)
                continue;
            if (heap.size() < keep)
            {
                heap.push_back ((uint32_t) i);
                std::push_heap (heap.begin(), heap.end(), before);
            }
            else if (before ((uint32_t) i, heap.front()))
            {
                std::pop_heap (heap.begin(), heap.end(), before);
                heap.back() = (uint32_t) i;
                std::push_heap (heap.begin(), heap.end(), before);
            }
        }
        bytes[t] = sum;
    });
    if (allBytes)
    {
        *allBytes = 0;
        for (size_t b : bytes)
            *allBytes += b;
    }
    std::vector<uint32_t> first;
    for (const auto& heap : best)
        first.insert (first.end(), heap.begin(), heap.end());
    std::sort (first.begin(), first.end(), before);
    first.resize (keep);
    if (order.size() > 1 && keep > 0)
    {
        // Further keys order the documents of equal score: every document
        // scoring at least the last score kept may be among the first.
        const double last = hits[first.back()].score;
        first.clear();
        for (size_t i = 0; i < n; ++i)
            if (hits[i].score >= last)
                first.push_back ((uint32_t) i);
        const size_t nk = order.size();
        std::vector<BsonView> keys (first.size() * nk);
        for (size_t k = 0; k < first.size(); ++k)
            order.keysOf (viewOf (hits[first[k]].doc), keys.data() + k * nk);
        std::vector<uint32_t> pos (first.size());
        for (size_t k = 0; k < pos.size(); ++k)
            pos[k] = (uint32_t) k;
        std::sort (pos.begin(), pos.end(),
                   [&] (uint32_t a, uint32_t b)
                   {
            const Hit& x = hits[first[a]];
            const Hit& y = hits[first[b]];
            return order.compare (keys.data() + a * nk, x.seq, x.score, keys.data() + b * nk, y.seq, y.score) < 0;
        });
        std::vector<uint32_t> sorted (keep);
        for (size_t k = 0; k < keep; ++k)
            sorted[k] = first[pos[k]];
        first.swap (sorted);
    }
    std::vector<Hit> out;
    out.reserve (keep);
    for (uint32_t i : first)
        out.push_back (hits[i]);
    return out;
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::patch (const SortOrder& order, const std::vector<Hit>& old, uint64_t since) const
{
    // The changed sequences (none is below zero), once each, and a mark for
    // each by sequence.
    std::vector<int64_t> changedSeqs (changeLog.begin() + (long) (since - logBase), changeLog.end());
    std::sort (changedSeqs.begin(), changedSeqs.end());
    changedSeqs.erase (std::unique (changedSeqs.begin(), changedSeqs.end()), changedSeqs.end());
    changedSeqs.erase (changedSeqs.begin(), std::lower_bound (changedSeqs.begin(), changedSeqs.end(), 0));
    std::vector<char> marks (changedSeqs.empty() ? 0 : (size_t) changedSeqs.back() + 1, 0);
    for (int64_t seq : changedSeqs)
        marks[(size_t) seq] = 1;
    auto changed = [&marks] (int64_t seq) { return seq >= 0 && (size_t) seq < marks.size() && marks[(size_t) seq] != 0; };
    // The current versions of the changed documents, in order.
    std::vector<Hit> fresh;
    for (int64_t seq : changedSeqs)
    {
        auto it = docs.find (seq);
        if (it != docs.end())
            fresh.push_back ({ seq, it->second, 0.0 });
    }
    size_t nk = order.size();
    std::vector<BsonView> freshKeys (fresh.size() * nk);
    for (size_t i = 0; i < fresh.size(); ++i)
        order.keysOf (viewOf (fresh[i].doc), freshKeys.data() + i * nk);
    std::vector<size_t> idx (fresh.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    std::sort (idx.begin(), idx.end(),
               [&] (size_t a, size_t b) { return order.compare (freshKeys.data() + a * nk, fresh[a].seq, 0, freshKeys.data() + b * nk, fresh[b].seq, 0) < 0; });
    // The old list stays sorted by the keys its entries had: each new
    // version goes before the first old entry that sorts after it (at[j] for
    // the j-th in order), and the changed entries are dropped.
    const size_t n = old.size();
    std::vector<size_t> at (idx.size());
    std::vector<BsonView> probe (nk);
    size_t from = 0;
    for (size_t j = 0; j < idx.size(); ++j)
    {
        const size_t i = idx[j];
        const BsonView* fk = freshKeys.data() + i * nk;
        size_t lo = from, hi = n;
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            order.keysOf (viewOf (old[mid].doc), probe.data());
            if (order.compare (probe.data(), old[mid].seq, 0, fk, fresh[i].seq, 0) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        at[j] = from = lo;
    }
    // The copy, over the scan workers for a long list: each part of the old
    // list is counted, then written where the parts before it end. Each
    // document copied is a reference taken, in memory of its own.
    const size_t parts = scanThreads (n, kParallelScan);
    std::vector<size_t> bounds (parts + 1), freshFrom (parts + 1), sizes (parts, 0);
    for (size_t p = 0; p <= parts; ++p)
    {
        bounds[p] = n * p / parts;
        // The new versions placed in the part; those after the last old
        // entry go to the last part.
        freshFrom[p] = p == parts ? at.size() : (size_t) (std::lower_bound (at.begin(), at.end(), bounds[p]) - at.begin());
    }
    forEachPart (parts, parts,
                 [&] (size_t, size_t pb, size_t pe)
                 {
        for (size_t p = pb; p < pe; ++p)
        {
            size_t kept = 0;
            for (size_t pos = bounds[p]; pos < bounds[p + 1]; ++pos)
                kept += changed (old[pos].seq) ? 0u : 1u;
            sizes[p] = kept + (freshFrom[p + 1] - freshFrom[p]);
        }
    });
    std::vector<size_t> offsets (parts + 1, 0);
    for (size_t p = 0; p < parts; ++p)
        offsets[p + 1] = offsets[p] + sizes[p];
    auto out = std::make_shared<std::vector<Hit>> (offsets[parts]);
    forEachPart (parts, parts,
                 [&] (size_t, size_t pb, size_t pe)
                 {
        for (size_t p = pb; p < pe; ++p)
        {
            size_t w = offsets[p], j = freshFrom[p];
            for (size_t pos = bounds[p]; pos < bounds[p + 1]; ++pos)
            {
                for (; j < freshFrom[p + 1] && at[j] == pos; ++j)
                    (*out)[w++] = fresh[idx[j]];
                if (! changed (old[pos].seq))
                    (*out)[w++] = old[pos];
            }
            for (; j < freshFrom[p + 1]; ++j)
                (*out)[w++] = fresh[idx[j]];
        }
    });
    return out;
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::keptSnapshot (const SortOrder& order, const std::string& cacheKey) const
{
    std::lock_guard<std::mutex> lk (orderedMutex);
    auto it = ordered.find (cacheKey);
    if (it == ordered.end())
        return nullptr;
    if (it->second.version == version)
        return it->second.hits;
    if (it->second.version < logBase)
        return nullptr;
    it->second.hits = patch (order, *it->second.hits, it->second.version);
    it->second.version = version;
    return it->second.hits;
}

void Collection::keepSnapshot (const std::string& cacheKey, uint64_t of, std::shared_ptr<const std::vector<Hit>> hits) const
{
    std::lock_guard<std::mutex> lk (orderedMutex);
    if (of < logBase || of > version)
        return;
    auto it = ordered.find (cacheKey);
    if (it != ordered.end() && it->second.version >= of)
        return;
    if (it == ordered.end() && ordered.size() >= 8)
        ordered.clear();
    OrderedCache& slot = ordered[cacheKey];
    slot.version = of;
    slot.hits = std::move (hits);
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::keptPrefix (const std::string& cacheKey) const
{
    std::lock_guard<std::mutex> lk (orderedMutex);
    auto it = prefixes.find (cacheKey);
    return it != prefixes.end() && it->second.version == version ? it->second.hits : nullptr;
}

void Collection::keepPrefix (const std::string& cacheKey, std::shared_ptr<const std::vector<Hit>> hits) const
{
    std::lock_guard<std::mutex> lk (orderedMutex);
    // Only the current version's are of use: drop the others first.
    for (auto it = prefixes.begin(); it != prefixes.end();)
        it = it->second.version == version ? std::next (it) : prefixes.erase (it);
    if (prefixes.size() >= 8)
        prefixes.clear();
    prefixes[cacheKey] = { version, std::move (hits) };
}

bool Collection::indexedPrefix (const SortOrder& order, size_t atLeast, std::vector<Hit>& out, bool& complete) const
{
    out.clear();
    complete = false;
    const std::string lead = order.leadingField();
    const Index* index = nullptr;
    for (const auto& idx : indexes)
        if (! idx->text && ! idx->fields.empty() && idx->fields[0].first == lead && (! index || idx->fields.size() < index->fields.size()))
            index = idx.get();
    if (! index)
        return false;
    // Right after a start the index may still be in the making: it is done
    // within the time a sort of everything would take.
    {
        std::unique_lock<std::mutex> lk (buildMutex);
        buildDone.wait (lk, [&] { return index->built.load(); });
    }
    if (index->walkable())
        return walkIndex (*index, order, atLeast, out, complete);
    return hashedPrefix (*index, order, atLeast, out, complete);
}

bool Collection::walkIndex (const Index& index, const SortOrder& order, size_t atLeast, std::vector<Hit>& out, bool& complete) const
{
    // The order keys are walked run by run (a run: the documents of one
    // key). Every document has an order key there. A document with one key
    // sorts by it (all its values have that key; missing values and empty
    // arrays sort as the null and MinKey keys they get), so its run is its
    // place. One with several keys (an array) sorts by the first of them the
    // walk meets (the smallest element going up, the largest going down), so
    // it is taken where the walk meets it first; as that rests on how
    // arrays sort, those documents' sort keys are checked against the key
    // of their run, and a mismatch ends the walk.
    const OrderedKeys& keys = index.orderedKeys();
    keys.settle();
    const size_t nk = order.size();
    const bool check = index.multiKey();
    std::vector<char> seen;
    if (check)
        seen.assign ((size_t) std::max<int64_t> (nextSeq, 0), 0);
    std::vector<int64_t> seqs;
    std::vector<std::string_view> runKeys;
    std::vector<size_t> runEnds;
    bool stopped = false;
    keys.eachRun (order.leadingDirection(),
                  [&] (std::string_view key, const std::vector<int64_t>& run)
                  {
        if (seqs.size() >= atLeast)
        {
            stopped = true;
            return false;
        }
        const size_t before = seqs.size();
        for (int64_t s : run)
        {
            if (! seen.empty())
            {
                if (s < 0 || (size_t) s >= seen.size() || seen[(size_t) s])
                    continue;
                seen[(size_t) s] = 1;
            }
            // Sorted on this one key, a run's documents tie and stand in
            // natural order, as the run has them: its first ones start the
            // order by themselves (a field with few values has runs of an
            // eighth of the collection).
            if (nk == 1 && ! check && seqs.size() >= atLeast)
            {
                stopped = true;
                break;
            }
            seqs.push_back (s);
        }
        if (seqs.size() > before)
        {
            runKeys.push_back (key);
            runEnds.push_back (seqs.size());
        }
        return true;
    });
    const size_t n = seqs.size();
    std::vector<uint32_t> runOf (n);
    for (size_t r = 0, i = 0; r < runEnds.size(); ++r)
        for (; i < runEnds[r]; ++i)
            runOf[i] = (uint32_t) r;
    out.assign (n, Hit {});
    std::vector<BsonView> sortKeys (n * nk);
    std::vector<char> bad (8, 0);
    forEachPart (n, scanThreads (n, kParallelScan),
                 [&] (size_t part, size_t b, size_t e)
                 {
        std::string enc;
        for (size_t i = b; i < e; ++i)
        {
            auto it = docs.find (seqs[i]);
            if (it == docs.end())
            {
                bad[part] = 1;
                return;
            }
            out[i] = { seqs[i], it->second, 0.0 };
            if (! check && nk == 1)
                continue;
            order.keysOf (viewOf (it->second), sortKeys.data() + i * nk);
            if (check && (! orderKeyOf (sortKeys[i * nk], enc) || enc != runKeys[runOf[i]]))
            {
                bad[part] = 1;
                return;
            }
        }
    });
    if (std::find (bad.begin(), bad.end(), 1) != bad.end())
    {
        out.clear();
        return false;
    }
    if (nk > 1)
    {
        // Equal first keys: the further sort keys order each run.
        std::vector<uint32_t> idx;
        std::vector<Hit> sorted;
        for (size_t r = 0, b = 0; r < runEnds.size(); b = runEnds[r++])
        {
            const size_t e = runEnds[r];
            if (e - b < 2)
                continue;
            idx.resize (e - b);
            for (size_t i = 0; i < idx.size(); ++i)
                idx[i] = (uint32_t) (b + i);
            std::sort (idx.begin(), idx.end(),
                       [&] (uint32_t x, uint32_t y)
                       { return order.compare (sortKeys.data() + x * nk, out[x].seq, 0, sortKeys.data() + y * nk, out[y].seq, 0) < 0; });
            sorted.clear();
            for (uint32_t i : idx)
                sorted.push_back (out[i]);
            std::copy (sorted.begin(), sorted.end(), out.begin() + (long) b);
        }
    }
    complete = ! stopped;
    return true;
}

bool Collection::hashedPrefix (const Index& index0, const SortOrder& order, size_t atLeast, std::vector<Hit>& out, bool& complete) const
{
    const Index* index = &index0;
    const size_t nk = order.size();
    const int dir = order.leadingDirection();
    // Each key's documents stand in the walk under the sort key of one of
    // them. A document's sort key never comes later in the walk than any
    // key it is indexed under (an array sorts by its smallest element going
    // up, by its largest going down), so a document that belongs to an
    // earlier run than the one its list stands under shows up as a
    // mismatch before that run is due, and the walk gives up.
    std::vector<int64_t> grouped;
    std::vector<size_t> groupEnds;
    index->keyGroups (grouped, groupEnds);
    auto groupBegin = [&] (size_t g) { return g == 0 ? 0 : groupEnds[g - 1]; };
    const size_t n = groupEnds.size();
    std::vector<BsonView> standIn (n);
    // One flag per part of a scan (at most eight).
    std::vector<char> bad (8, 0);
    forEachPart (n, scanThreads (n, kParallelScan),
                 [&] (size_t part, size_t b, size_t e)
                 {
        std::vector<BsonView> k (nk);
        for (size_t i = b; i < e; ++i)
        {
            const int64_t seq = groupEnds[i] > groupBegin (i) ? grouped[groupBegin (i)] : -1;
            auto it = docs.find (seq);
            if (it == docs.end())
            {
                bad[part] = 1;
                continue;
            }
            order.keysOf (viewOf (it->second), k.data());
            standIn[i] = k[0];
        }
    });
    if (std::find (bad.begin(), bad.end(), 1) != bad.end())
        return false;
    std::vector<uint32_t> walk (n);
    for (size_t i = 0; i < n; ++i)
        walk[i] = (uint32_t) i;
    auto before = [&] (uint32_t a, uint32_t b) { return compareViews (standIn[a], standIn[b]) * dir < 0; };
    // Only the first lists are put in order: at least atLeast of them hold
    // at least atLeast documents. The run cut by the boundary may go on
    // past it and is left out, unless that leaves nothing.
    size_t ordered_ = std::min (n, atLeast + 1);
    if (ordered_ < n)
        std::nth_element (walk.begin(), walk.begin() + (long) ordered_ - 1, walk.end(), before);
    std::sort (walk.begin(), walk.begin() + (long) ordered_, before);
    size_t usable = ordered_;
    if (ordered_ < n)
    {
        while (usable > 0 && compareViews (standIn[walk[usable - 1]], standIn[walk[ordered_ - 1]]) == 0)
            --usable;
        if (usable == 0)
        {
            std::sort (walk.begin(), walk.end(), before);
            ordered_ = usable = n;
        }
    }
    std::vector<int64_t> seqs;
    std::vector<BsonView> keys;
    std::vector<Hit> run;
    std::vector<uint32_t> runOrder;
    size_t at = 0;
    while (at < usable && out.size() < atLeast)
    {
        size_t end = at + 1;
        while (end < usable && compareViews (standIn[walk[end]], standIn[walk[at]]) == 0)
            ++end;
        const BsonView runKey = standIn[walk[at]];
        seqs.clear();
        for (size_t i = at; i < end; ++i)
            seqs.insert (seqs.end(), grouped.begin() + (long) groupBegin (walk[i]), grouped.begin() + (long) groupEnds[walk[i]]);
        std::sort (seqs.begin(), seqs.end());
        seqs.erase (std::unique (seqs.begin(), seqs.end()), seqs.end());
        run.assign (seqs.size(), Hit {});
        keys.resize (seqs.size() * nk);
        std::fill (bad.begin(), bad.end(), 0);
        forEachPart (seqs.size(), scanThreads (seqs.size(), kParallelScan),
                     [&] (size_t part, size_t b, size_t e)
                     {
            for (size_t i = b; i < e; ++i)
            {
                auto it = docs.find (seqs[i]);
                if (it == docs.end())
                {
                    bad[part] = 1;
                    return;
                }
                run[i] = { seqs[i], it->second, 0.0 };
                order.keysOf (viewOf (it->second), keys.data() + i * nk);
                if (compareViews (keys[i * nk], runKey) != 0)
                {
                    bad[part] = 1;
                    return;
                }
            }
        });
        if (std::find (bad.begin(), bad.end(), 1) != bad.end())
            return false;
        runOrder.resize (run.size());
        for (size_t i = 0; i < run.size(); ++i)
            runOrder[i] = (uint32_t) i;
        if (nk > 1)
            std::sort (runOrder.begin(), runOrder.end(),
                       [&] (uint32_t a, uint32_t b) { return order.compare (keys.data() + a * nk, run[a].seq, 0, keys.data() + b * nk, run[b].seq, 0) < 0; });
        for (uint32_t i : runOrder)
            out.push_back (run[i]);
        at = end;
    }
    complete = at >= n;
    return true;
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::naturalSnapshot() const
{
    static const uint8_t empty[5] = { 5, 0, 0, 0, 0 };
    return orderedSnapshot (SortOrder (BsonView::document (empty, 5)), kNaturalKey);
}

uint64_t Collection::snapshotsBuilt() const
{
    std::lock_guard<std::mutex> lk (orderedMutex);
    return built;
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::orderedSnapshot (const SortOrder& order, const std::string& cacheKey) const
{
    // The list a patched one replaces, let go once the lock is.
    std::shared_ptr<const std::vector<Hit>> replaced;
    std::shared_ptr<const std::vector<Hit>> hits;
    {
        std::lock_guard<std::mutex> lk (orderedMutex);
        auto it = ordered.find (cacheKey);
        if (it != ordered.end() && it->second.version == version)
            return it->second.hits;
        if (it != ordered.end() && it->second.version >= logBase)
        {
            hits = patch (order, *it->second.hits, it->second.version);
        }
        else
        {
            hits = sortAll (order);
            ++built;
        }
        if (it == ordered.end() && ordered.size() >= 8)
            ordered.clear();
        OrderedCache& slot = ordered[cacheKey];
        slot.version = version;
        replaced = std::move (slot.hits);
        slot.hits = hits;
    }
    release (std::move (replaced));
    return hits;
}

void Collection::release (std::shared_ptr<const std::vector<Hit>> list)
{
    // Each entry gives back a reference held in its document's own memory:
    // a long list that nothing else holds (no cursor reads it any more) is
    // given back over the scan workers.
    if (list && list.use_count() == 1 && list->size() >= kParallelScan)
    {
        auto& entries = const_cast<std::vector<Hit>&> (*list);
        forEachPart (entries.size(), scanThreads (entries.size(), kParallelScan),
                     [&entries] (size_t, size_t b, size_t e)
                     {
            for (size_t i = b; i < e; ++i)
                entries[i].doc.reset();
        });
    }
}

} // namespace mongod
