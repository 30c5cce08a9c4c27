/*
 * Parses a sort document into an ordered list of keys, extracts a document's values for them and
 * compares two such sets. A caller runs keysOf once per document into an array of size() views,
 * then passes two arrays to compare together with each document's sequence number and text score,
 * because $natural and score keys are not read from the document.
 */
#include "SortOrder.h"

#include "CommandError.h"
#include "Matcher.h"

namespace mongod
{

SortOrder::SortOrder (const BsonView& sort)
{
    bson_iter_t it;
    if (! sort.initIter (&it))
        return;
    while (bson_iter_next (&it))
    {
        Key k;
        k.name = bson_iter_key (&it);
        BsonView v = BsonView::fromIter (&it);
        k.natural = k.name == "$natural";
        // A document value is accepted only with $meta set to "textScore". Its dir of -1 puts the
        // highest score first.
        if (v.type == BSON_TYPE_DOCUMENT)
        {
            bson_iter_t mi;
            std::string m;
            if (v.initIter (&mi) && bson_iter_find (&mi, "$meta") && BSON_ITER_HOLDS_UTF8 (&mi))
                m = bson_iter_utf8 (&mi, nullptr);
            if (m != "textScore")
                throw CommandError (2, "Illegal key in $meta projection: " + k.name);
            k.meta = true;
            k.dir = -1;
        }
        else if (v.isNumber() && (v.asDouble() == 1 || v.asDouble() == -1))
        {
            k.dir = v.asDouble() > 0 ? 1 : -1;
        }
        else
        {
            throw CommandError (2, "bad sort spec");
        }
        k.path = Matcher::splitPath (k.name);
        keys.push_back (std::move (k));
    }
}

bool SortOrder::usesTextScore() const
{
    for (const auto& k : keys)
        if (k.meta)
            return true;
    return false;
}

std::string SortOrder::leadingField() const
{
    if (keys.empty() || keys[0].meta || keys[0].natural)
        return std::string();
    return keys[0].name;
}

void SortOrder::keysOf (const BsonView& doc, BsonView* out) const
{
    // One buffer per thread, so its capacity is reused from document to document.
    thread_local std::vector<Matcher::Candidate> cands;
    for (size_t k = 0; k < keys.size(); ++k)
    {
        out[k] = BsonView();
        if (keys[k].meta || keys[k].natural)
            continue;
        cands.clear();
        Matcher::collect (doc, keys[k].path, cands);
        BsonView best;
        bool have = false;
        bool emptyArray = false;
        // Ascending takes an array's smallest element, descending its largest.
        for (const auto& c : cands)
        {
            if (c.value.missing())
                continue;
            // An array that was not expanded does not compete as a value; only whether it was
            // empty is remembered.
            if (c.value.type == BSON_TYPE_ARRAY && ! c.expanded)
            {
                emptyArray = emptyArray || c.value.arrayLength() == 0;
                continue;
            }
            // Multiplying by dir makes one test serve both directions: for elements 3 and 7, dir 1
            // keeps 3, while dir -1 makes the product negative for 7 against 3, so 7 replaces it.
            if (! have || compareViews (c.value, best) * keys[k].dir < 0)
            {
                best = c.value;
                have = true;
            }
        }
        // An empty array sorts before null; missing sorts as null.
        if (! have)
            best.type = emptyArray ? BSON_TYPE_MINKEY : BSON_TYPE_NULL;
        out[k] = best;
    }
}

int SortOrder::compare (const BsonView* ka, int64_t seqA, double scoreA, const BsonView* kb, int64_t seqB, double scoreB) const
{
    for (size_t k = 0; k < keys.size(); ++k)
    {
        int c;
        if (keys[k].meta)
            c = scoreA < scoreB ? -1 : (scoreA > scoreB ? 1 : 0);
        else if (keys[k].natural)
            c = seqA < seqB ? -1 : (seqA > seqB ? 1 : 0);
        else
            c = compareViews (ka[k], kb[k]);
        if (c != 0)
            return c * keys[k].dir;
    }
    // Ties go to the lower sequence number whatever the key directions, so two equal documents
    // stay in insertion order even under a descending sort.
    return seqA < seqB ? -1 : (seqA > seqB ? 1 : 0);
}

} // namespace mongod
