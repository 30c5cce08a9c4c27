#include "Collection.h"

#include "CommandError.h"
#include "Parallel.h"
#include "Regex.h"
#include "TextSearch.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <unordered_set>

namespace mongod
{

namespace
{
constexpr size_t kParallelScan = 20000;
}

Collection::Collection (std::string database, std::string collectionName, int64_t storageId)
    : db (std::move (database))
    , name (std::move (collectionName))
    , id (storageId)
{
}

void Collection::checkUnique (const BsonView& doc, int64_t self, const BsonView* previous) const
{
    for (const auto& idx : indexes)
    {
        if (! idx->unique || idx->text)
            continue;
        std::vector<std::string> keys = idx->keysFor (doc);
        // An update that leaves the document's keys alone cannot collide.
        if (previous && idx->keysFor (*previous) == keys)
            continue;
        if (conflict (*idx, keys, self) >= 0)
            throw CommandError (11000, "E11000 duplicate key error collection: " + ns() + " index: " + idx->name + " dup key: " + idx->describeKey (doc));
    }
}

int64_t Collection::conflict (const Index& index, const std::vector<std::string>& keys, int64_t self) const
{
    for (const std::string& k : keys)
    {
        const Index::SeqList* list = index.lookup (k);
        if (! list)
            continue;
        int64_t other = -1;
        list->each (
            [&] (int64_t s)
            {
            if (s == self || other >= 0)
                return;
            auto it = docs.find (s);
            if (it == docs.end())
                return;
            // Same hash: compare the real keys.
            std::vector<std::string> theirs = index.keysFor (viewOf (it->second));
            if (std::find (theirs.begin(), theirs.end(), k) != theirs.end())
                other = s;
        });
        if (other >= 0)
            return other;
    }
    return -1;
}

int64_t Collection::insert (DocPtr doc)
{
    int64_t seq = nextSeq++;
    insertAt (seq, std::move (doc));
    return seq;
}

void Collection::insertAt (int64_t seq, DocPtr doc)
{
    if (seq >= nextSeq)
        nextSeq = seq + 1;
    BsonView v = viewOf (doc);
    for (auto& idx : indexes)
        idx->insert (seq, v);
    bytes += doc->size();
    docs.put (seq, std::move (doc));
    noteChange (seq);
}

void Collection::replace (int64_t seq, DocPtr doc)
{
    auto it = docs.find (seq);
    if (it == docs.end())
        return;
    BsonView oldView = viewOf (it->second), newView = viewOf (doc);
    for (auto& idx : indexes)
    {
        // Most updates leave most keys alone: touch an index only when the
        // document's keys in it change.
        if (idx->text ? idx->textValues (oldView) == idx->textValues (newView) : idx->keysFor (oldView) == idx->keysFor (newView))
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

void Collection::loadDocument (int64_t seq, DocPtr doc)
{
    if (seq >= nextSeq)
        nextSeq = seq + 1;
    bytes += doc->size();
    docs.put (seq, std::move (doc));
}

void Collection::buildIndexes (bool text)
{
    std::vector<std::pair<int64_t, BsonView>> all;
    all.reserve (docs.size());
    for (const auto& d : docs)
        all.push_back ({ d.first, viewOf (d.second) });
    std::vector<std::thread> threads;
    for (auto& idxPtr : indexes)
    {
        Index* idx = idxPtr.get();
        if (idx->text != text)
            continue;
        threads.emplace_back (
            [idx, &all]()
            {
            if (! idx->text)
            {
                idx->reserve (all.size());
                for (const auto& d : all)
                    idx->insert (d.first, d.second);
                return;
            }
            // Term extraction is the slow part: each worker builds the
            // postings of one contiguous range of documents; ranges are in
            // sequence order, so appending them keeps every list sorted.
            const size_t parts = 6;
            std::vector<std::unordered_map<std::string, std::vector<Index::Posting>>> partial (parts);
            std::vector<std::thread> workers;
            size_t chunk = (all.size() + parts - 1) / parts;
            for (size_t p = 0; p < parts; ++p)
            {
                workers.emplace_back (
                    [&, p]()
                    {
                    size_t b = p * chunk, e = std::min (all.size(), b + chunk);
                    for (size_t i = b; i < e; ++i)
                        for (const auto& ts : idx->termScores (all[i].second))
                            partial[p][ts.first].push_back ({ all[i].first, (float) ts.second });
                });
            }
            for (auto& w : workers)
                w.join();
            for (size_t p = 0; p < parts; ++p)
            {
                idx->appendPostings (partial[p]);
                partial[p].clear();
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

void Collection::addIndex (std::unique_ptr<Index> index)
{
    for (const auto& d : docs)
    {
        BsonView v = viewOf (d.second);
        if (index->unique && conflict (*index, index->keysFor (v), d.first) >= 0)
            throw CommandError (11000, "E11000 duplicate key error collection: " + ns() + " index: " + index->name + " dup key: " + index->describeKey (v));
        index->insert (d.first, v);
    }
    indexes.push_back (std::move (index));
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

bool Collection::candidatesFor (const std::vector<Matcher::Equality>& eqs, std::vector<int64_t>& out, size_t* sizeOnly) const
{
    // Size every usable index lookup first and gather only the smallest.
    std::vector<const Index::SeqList*> best;
    size_t bestSize = (size_t) -1;
    bool found = false;
    auto consider = [&] (std::vector<const Index::SeqList*>&& lists)
    {
        size_t n = 0;
        for (const auto* l : lists)
            n += l ? l->size() : 0;
        if (n < bestSize)
        {
            bestSize = n;
            best = std::move (lists);
            found = true;
        }
    };
    // Unique indexes first: a lookup in one yields at most one document per
    // value, and once a list of one (or none) is found no other index can
    // do better, so the remaining lookups are skipped.
    std::vector<const Index*> order;
    order.reserve (indexes.size());
    for (const auto& idx : indexes)
        if (idx->unique && ! idx->text)
            order.push_back (idx.get());
    for (const auto& idx : indexes)
        if (! idx->unique && ! idx->text)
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
                std::vector<const Index::SeqList*> lists;
                for (const BsonView& v : e.values)
                    lists.push_back (idx->lookup (indexKeyOf (v)));
                consider (std::move (lists));
            }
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
                consider ({ idx->lookup (Index::joinKey (parts)) });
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
    for (const auto* l : best)
        if (l)
            l->each ([&] (int64_t s) { out.push_back (s); });
    return true;
}

void Collection::textScores (const std::string& search, std::unordered_map<int64_t, double>& out) const
{
    Index* idx = textIndex();
    if (! idx)
        throw CommandError (27, "text index required for $text query");
    TextSearch::Query q = TextSearch::parse (search);
    std::unordered_map<int64_t, double> scores;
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
            scores[int64_t { p.seq }] = total;
        }
    }
    else
    {
        for (const std::string& t : q.terms)
            if (const auto* list = idx->postingsFor (t))
                for (const auto& p : *list)
                    scores[int64_t { p.seq }] += p.score;
    }
    std::unordered_set<int64_t> excluded;
    for (const std::string& t : q.negatedTerms)
        if (const auto* list = idx->postingsFor (t))
            for (const auto& p : *list)
                excluded.insert (int64_t { p.seq });
    if (q.phrases.empty() && q.negatedPhrases.empty())
    {
        if (excluded.empty())
        {
            out.swap (scores);
            return;
        }
        for (const auto& kv : scores)
            if (! excluded.count (kv.first))
                out.emplace (kv.first, kv.second);
        return;
    }
    for (const auto& kv : scores)
    {
        if (excluded.count (kv.first))
            continue;
        auto d = docs.find (kv.first);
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
        out.emplace (kv.first, kv.second);
    }
}

bool Collection::candidates (const Matcher& m, const std::unordered_map<int64_t, double>* scores, std::vector<int64_t>& cands) const
{
    bool useCands = false;
    if (scores)
    {
        for (const auto& kv : *scores)
            cands.push_back (kv.first);
        useCands = true;
    }
    std::vector<int64_t> eqCands;
    if (candidatesFor (m.equalities(), eqCands) && (! useCands || eqCands.size() < cands.size()))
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
    std::unique_ptr<std::unordered_map<int64_t, double>> scores;
    if (m.hasText())
    {
        scores = std::make_unique<std::unordered_map<int64_t, double>>();
        textScores (m.textSearch(), *scores);
    }
    std::vector<int64_t> cands;
    if (! candidates (m, scores.get(), cands))
    {
        sel.docs = naturalSnapshot();
        return sel;
    }
    std::sort (cands.begin(), cands.end());
    cands.erase (std::unique (cands.begin(), cands.end()), cands.end());
    auto list = std::make_shared<std::vector<Hit>>();
    list->reserve (cands.size());
    auto scoreOf = [&] (int64_t seq)
    {
        if (! scores)
            return 0.0;
        auto it = scores->find (seq);
        return it == scores->end() ? 0.0 : it->second;
    };
    for (int64_t seq : cands)
    {
        auto it = docs.find (seq);
        if (it != docs.end())
            list->push_back ({ seq, it->second, scoreOf (seq) });
    }
    sel.docs = std::move (list);
    sel.scores = std::move (scores);
    return sel;
}

std::vector<Collection::Hit> Collection::evaluate (const Selection& sel, const Matcher& cm, size_t stopAfter, const Deadline& deadline)
{
    Matcher& m = const_cast<Matcher&> (cm);
    const std::vector<Hit>& all = *sel.docs;
    std::vector<Hit> hits;
    if (sel.all)
    {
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
    if (candidatesFor (m.equalities(), unused, &n))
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
    const std::vector<Hit>& src = *natural;
    size_t n = src.size();
    // Keys, part sorts and merges all run over the scan workers; the order is
    // total (keys, then sequence), so the result is the one a single sort gives.
    size_t parts = scanThreads (n, kParallelScan);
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
    auto less = [&] (uint32_t a, uint32_t b) { return order.compare (keys.data() + a * nk, src[a].seq, 0, keys.data() + b * nk, src[b].seq, 0) < 0; };
    forEachPart (n, parts, [&] (size_t, size_t b, size_t e) { std::sort (idx.begin() + (long) b, idx.begin() + (long) e, less); });
    size_t chunk = (n + parts - 1) / std::max<size_t> (1, parts);
    for (size_t width = std::max<size_t> (1, chunk); width < n; width *= 2)
    {
        size_t pairs = (n + 2 * width - 1) / (2 * width);
        forEachPart (pairs, pairs,
                     [&] (size_t, size_t pb, size_t pe)
                     {
            for (size_t p = pb; p < pe; ++p)
            {
                size_t b = p * 2 * width, m = std::min (n, b + width), e = std::min (n, b + 2 * width);
                if (m < e)
                    std::inplace_merge (idx.begin() + (long) b, idx.begin() + (long) m, idx.begin() + (long) e, less);
            }
        });
    }
    auto out = std::make_shared<std::vector<Hit>> (n);
    forEachPart (n, parts,
                 [&] (size_t, size_t b, size_t e)
                 {
        for (size_t i = b; i < e; ++i)
            (*out)[i] = src[idx[i]];
    });
    return out;
}

std::shared_ptr<const std::vector<Collection::Hit>> Collection::patch (const SortOrder& order, const std::vector<Hit>& old, uint64_t since) const
{
    std::unordered_set<int64_t> changed (changeLog.begin() + (long) (since - logBase), changeLog.end());
    // The current versions of the changed documents, in order.
    std::vector<Hit> fresh;
    for (int64_t seq : changed)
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
    // The old list stays sorted by the keys its entries had; drop the
    // changed entries and insert the new versions where they belong.
    auto out = std::make_shared<std::vector<Hit>>();
    out->reserve (old.size() + fresh.size());
    std::vector<BsonView> probe (nk);
    size_t pos = 0;
    auto copyUntil = [&] (size_t end)
    {
        for (; pos < end; ++pos)
            if (! changed.count (old[pos].seq))
                out->push_back (old[pos]);
    };
    for (size_t i : idx)
    {
        const BsonView* fk = freshKeys.data() + i * nk;
        size_t lo = pos, hi = old.size();
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            order.keysOf (viewOf (old[mid].doc), probe.data());
            if (order.compare (probe.data(), old[mid].seq, 0, fk, fresh[i].seq, 0) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        copyUntil (lo);
        out->push_back (fresh[i]);
    }
    copyUntil (old.size());
    return out;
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
    std::lock_guard<std::mutex> lk (orderedMutex);
    auto it = ordered.find (cacheKey);
    if (it != ordered.end() && it->second.version == version)
        return it->second.hits;
    std::shared_ptr<const std::vector<Hit>> hits;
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
    slot.hits = hits;
    return hits;
}

} // namespace mongod
