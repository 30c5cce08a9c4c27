/*
 * Holds the lookup structures of one index and keeps them in step with the documents. A plain
 * index turns a document into order keys for ordered and key hashes for entries; a text index
 * turns it into scored terms, each with a list of postings sorted by sequence number. Documents
 * come in through insert, through prepare, prefetch and insertPrepared in that order, or, for
 * text, in bulk through buildTextPostings. remove works the keys out again from the document, so
 * it must be given the content that was indexed. Lookups by hash can also return documents that do
 * not hold the key.
 */
#include "Index.h"

#include "CommandError.h"
#include "JsonWriter.h"
#include "Matcher.h"
#include "TextSearch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

namespace mongod
{

// Keeps one sequence inline in first and further ones in rest: up to 32 in a list that is searched
// linearly, more than that in a set. A key with a single document thus needs no allocation. A
// sequence already held is ignored.
void Index::SeqList::add (int64_t seq)
{
    if (first == seq)
        return;
    if (first < 0 && ! rest)
    {
        first = seq;
        return;
    }
    if (! rest)
        rest = std::make_unique<Rest>();
    // While the set is in use the list stays empty, so new sequences go straight to the set. If
    // removals empty the set, the next one starts a list again.
    if (! rest->set.empty())
    {
        rest->set.insert (seq);
        return;
    }
    if (std::find (rest->list.begin(), rest->list.end(), seq) != rest->list.end())
        return;
    rest->list.push_back (seq);
    // The 33rd entry moves the whole list into the set, so together with first the change comes at
    // 34 sequences.
    if (rest->list.size() > 32)
    {
        rest->set.insert (rest->list.begin(), rest->list.end());
        rest->list.clear();
        rest->list.shrink_to_fit();
    }
}

void Index::SeqList::remove (int64_t seq)
{
    if (first == seq)
    {
        // first is refilled from the list or the set, so it is negative only when nothing is left.
        // add relies on this when it takes a negative first without rest for an empty holder.
        first = -1;
        if (rest && ! rest->list.empty())
        {
            first = rest->list.back();
            rest->list.pop_back();
        }
        else if (rest && ! rest->set.empty())
        {
            first = *rest->set.begin();
            rest->set.erase (rest->set.begin());
        }
        if (rest && rest->list.empty() && rest->set.empty())
            rest.reset();
        return;
    }
    if (! rest)
        return;
    if (! rest->set.empty())
    {
        rest->set.erase (seq);
        return;
    }
    auto it = std::find (rest->list.begin(), rest->list.end(), seq);
    // The order of the list has no meaning, so the last entry fills the hole and nothing has to be
    // shifted.
    if (it != rest->list.end())
    {
        *it = rest->list.back();
        rest->list.pop_back();
    }
    if (rest->list.empty() && rest->set.empty())
        rest.reset();
}

namespace
{
// The 32 bits of a key's hash that the table keeps (keys that share them
// share a list: lookups give a superset anyway), and where they start
// probing in a table of 2^bits slots.
uint32_t tagOf (uint64_t hash) { return (uint32_t) (hash >> 32) ^ (uint32_t) hash; }
size_t homeOf (uint32_t tag, size_t mask) { return (size_t) (((uint64_t) tag * 0x9E3779B97F4A7C15ULL) >> 32) & mask; }
} // namespace

// A slot's ref has two readings: below kList it is the key's single sequence, from kList up it is
// a position in lists, offset by kList.
Index::HashedKeys::Docs Index::HashedKeys::docsOf (const Slot& s) const
{
    Docs d;
    if (s.ref >= kList)
        d.list = &lists[s.ref - kList];
    else
        d.single = s.ref;
    return d;
}

// Linear probing from the tag's home slot. The mask works because the table's size is a power of
// two, and the loop ends because add and reserve leave free slots in the table. SIZE_MAX means not
// found.
size_t Index::HashedKeys::slotOf (uint64_t hash) const
{
    if (slots.empty())
        return SIZE_MAX;
    const size_t mask = slots.size() - 1;
    const uint32_t tag = tagOf (hash);
    for (size_t at = homeOf (tag, mask);; at = (at + 1) & mask)
    {
        const Slot& s = slots[at];
        if (s.ref == kFree)
            return SIZE_MAX;
        // A removed slot is stepped over, not taken as the end: a key that was placed after it in
        // the same probe run would otherwise be lost.
        if (s.ref != kGone && s.tag == tag)
            return at;
    }
}

// Fetches the home slot for writing ahead of an add. It is a hint and changes nothing, and a key
// that has probed further on may still miss the cache.
void Index::HashedKeys::prefetch (uint64_t hash) const
{
    if (! slots.empty())
        __builtin_prefetch (&slots[homeOf (tagOf (hash), slots.size() - 1)], 1);
}

Index::HashedKeys::Docs Index::HashedKeys::find (uint64_t hash) const
{
    const size_t at = slotOf (hash);
    return at == SIZE_MAX ? Docs() : docsOf (slots[at]);
}

// Moves the live slots into a fresh table and leaves the removed ones behind. capacity must be a
// power of two with room to spare for the live slots, or the probe loop would not find a free one.
void Index::HashedKeys::rehash (size_t capacity)
{
    std::vector<Slot> old;
    old.swap (slots);
    slots.assign (capacity, Slot { 0, kFree });
    gone = 0;
    const size_t mask = capacity - 1;
    for (const Slot& s : old)
    {
        if (s.ref == kFree || s.ref == kGone)
            continue;
        // The tag alone gives the home slot, so the full hashes are not needed to move the
        // entries. Lists stay where they are, since slots refer to them by position.
        size_t at = homeOf (s.tag, mask);
        while (slots[at].ref != kFree)
            at = (at + 1) & mask;
        slots[at] = s;
    }
}

// Doubles from 16 until the keys fill at most 70 percent: 100 keys need 256 slots, because 128 * 7
// = 896 is below 1000. It never shrinks the table.
void Index::HashedKeys::reserve (size_t keys)
{
    size_t capacity = 16;
    while (capacity * 7 < keys * 10)
        capacity *= 2;
    if (capacity > slots.size())
        rehash (capacity);
}

// Adds the sequence to the slot that holds the hash's tag, or takes a new slot. Adding the same
// pair twice changes nothing, which also covers a document whose keys share a tag.
void Index::HashedKeys::add (uint64_t hash, int64_t seq)
{
    const size_t at = slotOf (hash);
    if (at != SIZE_MAX)
    {
        Slot& s = slots[at];
        if (s.ref < kList)
        {
            if ((int64_t) s.ref == seq)
                return;
            // The tag's second sequence: the one held in the slot moves to a list and the new one
            // joins it. newList may move the lists in memory, but s refers to slots and stays
            // valid.
            const uint32_t list = newList();
            lists[list].add (s.ref);
            s.ref = kList + list;
        }
        lists[s.ref - kList].add (seq);
        return;
    }
    // Removed slots count towards the limit because they lengthen probes as much as used ones.
    // With 16 slots the twelfth triggers the rehash: 11 used grow the table to 32, while 3 used
    // and 8 gone keep it at 16 and just clear the removed ones.
    if ((used + gone + 1) * 10 > slots.size() * 7)
    {
        // Grown to at most half full (or only cleared of removed slots).
        size_t capacity = std::max<size_t> (16, slots.size());
        while ((used + 1) * 2 > capacity)
            capacity *= 2;
        rehash (capacity);
    }
    const size_t mask = slots.size() - 1;
    size_t to = homeOf (tagOf (hash), mask);
    // Taking a removed slot is fine here, since slotOf has already shown that the tag is nowhere
    // further along the run.
    while (slots[to].ref != kFree && slots[to].ref != kGone)
        to = (to + 1) & mask;
    if (slots[to].ref == kGone)
        --gone;
    slots[to].tag = tagOf (hash);
    slots[to].ref = (uint32_t) seq;
    if (seq < 0 || seq >= (int64_t) kList)
    {
        // A sequence the slot cannot hold goes to a list of its own.
        const uint32_t list = newList();
        lists[list].add (seq);
        slots[to].ref = kList + list;
    }
    ++used;
}

// Hands out the position of an empty list, reusing one that remove gave back before growing the
// vector. Growth can move the lists, so references into lists must not be held across this call.
uint32_t Index::HashedKeys::newList()
{
    if (freeLists.empty())
    {
        lists.emplace_back();
        return (uint32_t) lists.size() - 1;
    }
    const uint32_t list = freeLists.back();
    freeLists.pop_back();
    return list;
}

// Takes one sequence off the hash's tag and frees the slot when it was the last. A pair that is
// not there is ignored, so a document whose keys share a tag can be removed once for each of them.
// A list that shrinks to one sequence stays a list.
void Index::HashedKeys::remove (uint64_t hash, int64_t seq)
{
    const size_t at = slotOf (hash);
    if (at == SIZE_MAX)
        return;
    Slot& s = slots[at];
    if (s.ref >= kList)
    {
        SeqList& list = lists[s.ref - kList];
        list.remove (seq);
        if (! list.empty())
            return;
        // Reset before its position goes to freeLists, because newList hands it out again without
        // clearing it.
        list = SeqList();
        freeLists.push_back (s.ref - kList);
    }
    else if ((int64_t) s.ref != seq)
    {
        return;
    }
    // Marked as gone, not free, so that probes running through this slot still reach the keys
    // behind it. add or the next rehash reclaims it.
    s.ref = kGone;
    --used;
    ++gone;
}

// Swaps with empty vectors because a plain clear would keep their memory.
void Index::HashedKeys::clear()
{
    std::vector<Slot>().swap (slots);
    std::vector<SeqList>().swap (lists);
    std::vector<uint32_t>().swap (freeLists);
    used = gone = 0;
}

uint64_t Index::hashOf (const std::string& key)
{
    // FNV-1a: stable and well spread for these short byte strings.
    uint64_t h = 1469598103934665603ULL;
    for (const char c : key)
    {
        h ^= static_cast<unsigned char> (c);
        h *= 1099511628211ULL;
    }
    return h;
}

Value Index::idIndexSpec()
{
    Value spec = Value::emptyDocument();
    Value key = Value::emptyDocument();
    key.append ("_id", Value::fromInt32 (1));
    spec.append ("key", key);
    spec.append ("name", Value::fromString ("_id_"));
    spec.append ("unique", Value::fromBool (true));
    return spec;
}

// Reads and checks an index specification. The result is either a text index, with textFields and
// no fields, or a plain one with fields and fieldPaths; a mix of both is refused with an error.
Index::Index (const Value& spec)
{
    const Value* k = spec.find ("key");
    const Value* n = spec.find ("name");
    if (! k || ! k->isDocument() || k->items.empty())
        throw CommandError (67, "Index spec must contain a non-empty 'key' document");
    key = *k;
    for (size_t i = 0; i < k->items.size(); ++i)
    {
        const Value& dir = k->items[i];
        if (dir.isString() && dir.s == "text")
        {
            text = true;
            textFields.push_back ({ k->keys[i], 1.0 });
        }
        else if (dir.isNumber() && dir.asDouble() != 0)
        {
            // Only the sign of the direction is kept in fields, so 5 is stored as 1; key still
            // holds the value as given.
            fields.push_back ({ k->keys[i], dir.asDouble() > 0 ? 1 : -1 });
        }
        else
        {
            throw CommandError (67, "Values in the index key pattern can only be numbers or the string \"text\": " + k->keys[i]);
        }
        if (k->keys[i].empty())
            throw CommandError (67, "Index keys cannot be empty.");
    }
    if (text && ! fields.empty())
        throw CommandError (67, "compound text indexes with plain fields are not supported");
    if (n && n->isString())
        name = n->s;
    else
    {
        // Builds the default name from fields and directions: {a: 1, b: -1} becomes "a_1_b_-1".
        for (size_t i = 0; i < k->items.size(); ++i)
        {
            if (i)
                name += "_";
            const Value& dir = k->items[i];
            name += k->keys[i] + "_" + (dir.isString() ? dir.s : std::to_string ((long long) dir.asDouble()));
        }
    }
    if (const Value* u = spec.find ("unique"))
        unique = u->truthy();
    if (text)
    {
        if (const Value* w = spec.find ("weights"))
        {
            if (w->isDocument())
            {
                for (size_t i = 0; i < w->items.size(); ++i)
                {
                    bool found = false;
                    // A weight for a field of the key replaces the default of 1.0; a weight for
                    // any other field adds that field to the text index.
                    for (auto& tf : textFields)
                        if (tf.first == w->keys[i])
                        {
                            tf.second = w->items[i].asDouble();
                            found = true;
                        }
                    if (! found)
                        textFields.push_back ({ w->keys[i], w->items[i].asDouble() });
                }
            }
        }
        if (const Value* l = spec.find ("default_language"))
            if (l->isString())
            {
                if (l->s != "english" && l->s != "en" && l->s != "none")
                    throw CommandError (17262, "unsupported language: \"" + l->s + "\" for text index version 3");
                defaultLanguage = l->s;
            }
        if (const Value* lo = spec.find ("language_override"))
            if (lo->isString())
                languageOverride = lo->s;
        // Sorted by field name so that sameKey can compare two text indexes whatever order their
        // specifications used.
        std::sort (textFields.begin(), textFields.end());
    }
    // Split once here, as each insert, removal and comparison needs the parts. A text index leaves
    // fieldPaths empty.
    for (auto& f : fields)
        fieldPaths.push_back (Matcher::splitPath (f.first));
    extraOptions = Value::emptyDocument();
    if (const Value* s = spec.find ("sparse"))
        extraOptions.append ("sparse", *s);
}

// Describes the index as a document for listing. The index named "_id_" leaves out the unique flag
// although it may be set.
Value Index::listing() const
{
    Value v = Value::emptyDocument();
    v.append ("v", Value::fromInt32 (2));
    if (unique && name != "_id_")
        v.append ("unique", Value::fromBool (true));
    if (text)
    {
        // A text index shows this fixed key pattern; its real fields appear under weights instead.
        Value k = Value::emptyDocument();
        k.append ("_fts", Value::fromString ("text"));
        k.append ("_ftsx", Value::fromInt32 (1));
        v.append ("key", k);
    }
    else
    {
        v.append ("key", key);
    }
    v.append ("name", Value::fromString (name));
    for (size_t i = 0; i < extraOptions.items.size(); ++i)
        v.append (extraOptions.keys[i], extraOptions.items[i]);
    if (text)
    {
        Value w = Value::emptyDocument();
        for (const auto& tf : textFields)
        {
            double d = tf.second;
            // Whole weights are shown as integers and others as doubles: 2.0 becomes 2, while 1.5
            // stays 1.5.
            w.append (tf.first, d == (int32_t) d ? Value::fromInt32 ((int32_t) d) : Value::fromDouble (d));
        }
        v.append ("weights", w);
        v.append ("default_language", Value::fromString (defaultLanguage));
        v.append ("language_override", Value::fromString (languageOverride));
        v.append ("textIndexVersion", Value::fromInt32 (3));
    }
    return v;
}

// For text indexes the weights take part in the comparison, since textFields holds them next to
// the names. A text and a plain index never match.
bool Index::sameKey (const Index& other) const
{
    if (text && other.text)
        return textFields == other.textFields;
    return ! text && ! other.text && compareValues (key, other.key) == 0 && key.keys == other.key.keys;
}

bool Index::sameOptions (const Index& other) const { return unique == other.unique && (! text || (defaultLanguage == other.defaultLanguage)); }

// Puts the length before each part so that different part lists cannot join into the same bytes:
// "a", "bc" and "ab", "c" stay apart. A single part is returned bare, so a one-field key equals
// its field's key, as lookups by one value expect.
std::string Index::joinKey (const std::vector<std::string>& parts)
{
    if (parts.size() == 1)
        return parts[0];
    std::string out;
    for (const std::string& p : parts)
    {
        uint32_t n = (uint32_t) p.size();
        out.append ((const char*) &n, 4);
        out += p;
    }
    return out;
}

template <typename T>
static void sortUnique (std::vector<T>& v)
{
    if (v.size() < 2)
        return;
    std::sort (v.begin(), v.end());
    v.erase (std::unique (v.begin(), v.end()), v.end());
}

// The keys of one field's values, sorted and without repeats, into keys
// (cands is scratch space).
static void collectFieldKeys (const BsonView& doc, const std::vector<std::string>& path, std::vector<Matcher::Candidate>& cands, std::vector<std::string>& keys)
{
    cands.clear();
    keys.clear();
    Matcher::collect (doc, path, cands);
    for (const auto& c : cands)
    {
        // A non-empty array that is not marked as expanded adds no key of its own. An empty one
        // gets the key "E", so that it can still be found.
        if (c.value.type == BSON_TYPE_ARRAY && ! c.expanded)
        {
            if (c.value.arrayLength() == 0)
                keys.push_back ("E");
            continue;
        }
        keys.push_back (indexKeyOf (c.value));
    }
    sortUnique (keys);
}

static std::vector<std::string> fieldKeys (const BsonView& doc, const std::vector<std::string>& path)
{
    std::vector<Matcher::Candidate> cands;
    std::vector<std::string> keys;
    collectFieldKeys (doc, path, cands, keys);
    return keys;
}

std::vector<std::string> Index::keysFor (const BsonView& doc) const
{
    if (text)
        return {};
    std::vector<std::string> result;
    std::vector<std::vector<std::string>> perField;
    // A field that yields no keys empties the whole product, so the document then has no compound
    // key at all.
    for (const auto& p : fieldPaths)
        perField.push_back (fieldKeys (doc, p));
    std::vector<std::string> current;
    // Cartesian product of the per-field keys (multikey on any field).
    std::function<void (size_t)> build = [&] (size_t k)
    {
        // Bounds the product for documents with several large arrays. Tested before each key is
        // added, it lets the list reach 10001 entries and no more. Two keys in one field and three
        // in another give six.
        if (result.size() > 10000)
            return;
        if (k == perField.size())
        {
            result.push_back (joinKey (current));
            return;
        }
        for (const std::string& fieldKey : perField[k])
        {
            current.push_back (fieldKey);
            build (k + 1);
            current.pop_back();
        }
    };
    build (0);
    return result;
}

// Keeps each posting list sorted by sequence, with one posting for each document. New documents
// usually have the highest sequence and are appended; otherwise a binary search finds the place,
// and a posting already there just gets the new score.
void Index::insertTermScores (int64_t seq, const std::unordered_map<std::string, double>& scores)
{
    for (const auto& ts : scores)
    {
        auto& list = postings[ts.first];
        Posting p { (uint32_t) seq, (float) ts.second };
        if (list.empty() || list.back().seq < seq)
            list.push_back (p);
        else
        {
            auto it = std::lower_bound (list.begin(), list.end(), seq, [] (const Posting& a, int64_t s) { return a.seq < s; });
            if (it != list.end() && it->seq == seq)
                it->score = p.score;
            else
                list.insert (it, p);
        }
    }
}

namespace
{
// A field's score for a term: its frequency within the field, damped by the
// field's length, times the field's weight.
double fieldTermScore (double weight, int count, double wordsInField) { return weight * (0.5 + 0.5 * count / wordsInField) * (1.0 + 0.1 * (count - 1)); }

// One thread's share of a text index build: the terms of its range of
// documents, each with its postings, and the folded words met so far with
// the term each one stems to (-1: a stop word), so that a word met again
// costs one look-up instead of the stop-word check, the stemmer and a
// look-up of its term. The words kept are bounded: a library's words follow
// a few common ones, and a word not kept is worked out again.
struct TextBuildPart
{
    static constexpr size_t maxKeptWords = 65536;

    std::unordered_map<std::string, int32_t> wordTerms;
    std::unordered_map<std::string, uint32_t> termIds;
    std::vector<std::string> terms;
    std::vector<std::vector<Index::Posting>> lists;
    std::vector<std::vector<Index::Posting>*> targets;

    // One document's work: each term's count in the field at hand, its
    // score so far, the terms counted and the terms scored.
    std::vector<int> counts;
    std::vector<double> scores;
    std::vector<char> isScored;
    std::vector<uint32_t> fieldTerms, counted, scored;

    // Gives the number of the word's term, or -1 for a stop word. A new term extends all the
    // vectors indexed by that number together, so they must stay the same length.
    int32_t termOf (const std::string& word)
    {
        if (auto it = wordTerms.find (word); it != wordTerms.end())
            return it->second;
        int32_t id = -1;
        if (! TextSearch::isStopWord (word))
        {
            // The next free number is offered with the stem; when the stem is already known,
            // emplace leaves the old number in place.
            auto [it, added] = termIds.emplace (TextSearch::stem (word), (uint32_t) terms.size());
            if (added)
            {
                terms.push_back (it->first);
                lists.emplace_back();
                counts.push_back (0);
                scores.push_back (0.0);
                isScored.push_back (0);
            }
            id = (int32_t) it->second;
        }
        if (wordTerms.size() < maxKeptWords)
            wordTerms.emplace (word, id);
        return id;
    }
};
} // namespace

// Indexes many documents at once. Lists are only appended to, so docs must be in ascending
// sequence order and come after everything that postings already holds. Each thread collects its
// own terms and lists, which are merged into postings at the end.
void Index::buildTextPostings (const std::vector<std::pair<int64_t, BsonView>>& docs, size_t parts)
{
    parts = std::max<size_t> (1, std::min (parts, docs.size()));
    std::vector<std::vector<std::string>> paths;
    for (const auto& tf : textFields)
        paths.push_back (Matcher::splitPath (tf.first));

    // Each thread takes one contiguous range of the documents; the ranges
    // are in sequence order, so appending them in turn keeps every list
    // sorted.
    std::vector<TextBuildPart> shares (parts);
    // Rounded up, so later parts can be short or empty: 5 documents in 4 parts give a chunk of 2
    // and the ranges 0-2, 2-4 and 4-5, while the fourth starts at 6 and does nothing.
    const size_t chunk = (docs.size() + parts - 1) / parts;
    // A thread writes to its own element of shares and only reads what is common, and postings is
    // not touched until all have been joined, so no lock is needed.
    auto work = [&] (size_t p)
    {
        auto& share = shares[p];
        std::vector<Matcher::Candidate> cands;
        const size_t b = p * chunk, e = std::min (docs.size(), b + chunk);
        for (size_t i = b; i < e; ++i)
        {
            // The scores termScores gives, summed over the fields in the
            // same order.
            for (size_t f = 0; f < textFields.size(); ++f)
            {
                cands.clear();
                Matcher::collect (docs[i].second, paths[f], cands);
                for (const auto& c : cands)
                {
                    if (c.value.type != BSON_TYPE_UTF8)
                        continue;
                    share.fieldTerms.clear();
                    for (const std::string& w : TextSearch::words (TextSearch::fold (c.value.str())))
                        if (const int32_t id = share.termOf (w); id >= 0)
                            share.fieldTerms.push_back ((uint32_t) id);
                    if (share.fieldTerms.empty())
                        continue;
                    // Counts the words left after the stop words are dropped, repeats included.
                    const double n = (double) share.fieldTerms.size();
                    for (uint32_t id : share.fieldTerms)
                        if (share.counts[id]++ == 0)
                            share.counted.push_back (id);
                    for (uint32_t id : share.counted)
                    {
                        const int count = share.counts[id];
                        // Counts are reset term by term as they are used, so the cost follows the
                        // words of this value and not the whole vocabulary seen so far.
                        share.counts[id] = 0;
                        if (! share.isScored[id])
                        {
                            share.isScored[id] = 1;
                            share.scores[id] = 0.0;
                            share.scored.push_back (id);
                        }
                        // A term that appears twice among four kept words of a field with weight 2
                        // scores 2 * (0.5 + 0.5 * 2 / 4) * 1.1 = 1.65. Several values and fields
                        // add up.
                        share.scores[id] += fieldTermScore (textFields[f].second, count, n);
                    }
                    share.counted.clear();
                }
            }
            for (uint32_t id : share.scored)
            {
                share.lists[id].push_back ({ (uint32_t) docs[i].first, (float) share.scores[id] });
                share.isScored[id] = 0;
            }
            share.scored.clear();
        }
        // The merge needs just terms and lists, so the two maps are emptied as soon as the range
        // is done.
        share.wordTerms.clear();
        share.termIds.clear();
    };
    // The calling thread takes the first part, and any part no thread can
    // be started for.
    std::vector<std::thread> workers;
    for (size_t p = 1; p < parts; ++p)
    {
        try
        {
            workers.emplace_back (work, p);
        }
        catch (const std::system_error&)
        {
            work (p);
        }
    }
    work (0);
    for (auto& w : workers)
        w.join();

    // Each list grows once to its final size, then takes the parts in turn.
    std::unordered_map<std::vector<Posting>*, size_t> added;
    for (auto& share : shares)
    {
        share.targets.resize (share.terms.size());
        for (size_t id = 0; id < share.terms.size(); ++id)
        {
            auto* list = &postings[share.terms[id]];
            // Remembers where each list lives to save a second look-up by term. This needs
            // postings to keep its lists at the same address while further terms are added.
            share.targets[id] = list;
            // A term can occur in several parts, so its sizes are summed by list before anything
            // is reserved.
            added[list] += share.lists[id].size();
        }
    }
    for (auto& [list, more] : added)
        list->reserve (list->size() + more);
    for (auto& share : shares)
    {
        for (size_t id = 0; id < share.terms.size(); ++id)
        {
            auto& from = share.lists[id];
            share.targets[id]->insert (share.targets[id]->end(), from.begin(), from.end());
            // Frees the part's copy at once, so that the merge does not hold all postings twice.
            std::vector<Posting>().swap (from);
        }
    }
}

// The order keys of one field's values (as collectFieldKeys takes them),
// sorted and without repeats; false when a value has none, or none is left.
// With uncovered, the hashes of the index keys of the values without one go
// there (sorted, no repeats).
static bool collectOrderKeys (const std::vector<Matcher::Candidate>& cands, std::vector<std::string>& out, std::vector<uint64_t>* uncovered = nullptr)
{
    out.clear();
    bool ok = true;
    thread_local std::string k;
    for (const auto& c : cands)
    {
        if (c.value.type == BSON_TYPE_ARRAY && ! c.expanded)
        {
            if (c.value.arrayLength() == 0)
                out.push_back (emptyArrayOrderKey());
            continue;
        }
        // A value without an order key makes the result false but does not stop the loop, since
        // the remaining values still need their keys.
        if (orderKeyOf (c.value, k))
            out.push_back (k);
        else
        {
            ok = false;
            if (uncovered)
                uncovered->push_back (Index::hashOf (indexKeyOf (c.value)));
        }
    }
    sortUnique (out);
    if (uncovered)
        sortUnique (*uncovered);
    return ok && ! out.empty();
}

// Works out what a plain index stores for a document, and returns whether the order keys cover it
// fully. insert and remove both go through here, so whatever one adds the other can find again.
// Not for text indexes, whose fieldPaths is empty.
bool Index::plainKeys (const BsonView& doc, std::vector<uint64_t>& hashes, std::vector<std::string>& orderKeys) const
{
    thread_local std::vector<Matcher::Candidate> cands;
    // Needed because collectOrderKeys adds to this list without clearing it.
    hashes.clear();
    cands.clear();
    Matcher::collect (doc, fieldPaths[0], cands);
    // On a single field the values with an order key are found through the
    // order keys; only the others go to the hash map.
    if (fieldPaths.size() == 1)
        return collectOrderKeys (cands, orderKeys, &hashes);
    // With several fields all the joined keys go to the hash map, and the order keys describe the
    // first field alone.
    for (const std::string& k : keysFor (doc))
        hashes.push_back (hashOf (k));
    // Returning true keeps a document from being counted as blocked when no order is kept.
    if (! orderKept)
    {
        orderKeys.clear();
        return true;
    }
    return collectOrderKeys (cands, orderKeys);
}

// True when the top-level field holds the same bytes in both documents (or
// is missing from both): then every key taken from it is the same.
static bool sameTopLevelBytes (const BsonView& a, const BsonView& b, const std::string& field)
{
    bson_iter_t ia, ib;
    const bool ina = a.initIter (&ia) && bson_iter_find_w_len (&ia, field.data(), (int) field.size());
    const bool inb = b.initIter (&ib) && bson_iter_find_w_len (&ib, field.data(), (int) field.size());
    if (! ina || ! inb)
        return ina == inb;
    const uint32_t la = ia.next_off - ia.d1, lb = ib.next_off - ib.d1;
    // The type must match too, because equal bytes can mean different values: a 64-bit integer and
    // a date both take eight bytes.
    return bson_iter_type (&ia) == bson_iter_type (&ib) && la == lb && std::memcmp (ia.raw + ia.d1, ib.raw + ib.d1, la) == 0;
}

// Dotted paths skip the byte comparison and are settled by comparing the text values, in order.
bool Index::sameText (const BsonView& a, const BsonView& b) const
{
    bool same = true;
    for (const auto& tf : textFields)
        same = same && tf.first.find ('.') == std::string::npos && sameTopLevelBytes (a, b, tf.first);
    return same || textValues (a) == textValues (b);
}

// True when replacing a by b needs no change to a plain index. A text index has no fieldPaths and
// gets true here; sameText is the test for it.
bool Index::sameKeys (const BsonView& a, const BsonView& b) const
{
    // Most updates leave the indexed fields' bytes alone.
    bool same = true;
    for (const auto& path : fieldPaths)
        same = same && path.size() == 1 && sameTopLevelBytes (a, b, path[0]);
    if (same)
        return true;
    if (keysFor (a) != keysFor (b))
        return false;
    // The order keys tell apart some values that share a key (timestamps),
    // and a compound key list can be empty whatever the first field holds.
    std::vector<Matcher::Candidate> ca, cb;
    Matcher::collect (a, fieldPaths[0], ca);
    Matcher::collect (b, fieldPaths[0], cb);
    std::vector<std::string> ka, kb;
    const bool oka = collectOrderKeys (ca, ka), okb = collectOrderKeys (cb, kb);
    return oka == okb && ka == kb;
}

// Adds one document. For a plain index it also keeps two counters, which remove has to lower by
// the same rules: documents whose order keys are incomplete or absent, and documents with more
// than one order key.
void Index::insert (int64_t seq, const BsonView& doc)
{
    if (text)
    {
        insertTermScores (seq, termScores (doc));
        return;
    }
    thread_local std::vector<uint64_t> hashes;
    thread_local std::vector<std::string> orderKeys;
    const bool ok = plainKeys (doc, hashes, orderKeys);
    for (uint64_t h : hashes)
        entries.add (h, seq);
    for (const std::string& k : orderKeys)
        ordered.add (k, seq);
    blockedDocs += ok ? 0 : 1;
    multiKeyDocs += orderKeys.size() > 1 ? 1u : 0u;
}

// Does the costly part of an insert ahead of time, without changing the index. For text it stores
// pointers into postings, so nothing may drop those lists before insertPrepared runs; dropPosting
// and clear do.
void Index::prepare (const BsonView& doc, Prepared& out)
{
    if (! text)
    {
        out.ordered = plainKeys (doc, out.hashes, out.orderKeys);
        return;
    }
    out.terms.clear();
    out.lists.clear();
    for (const auto& ts : termScores (doc))
    {
        auto it = postings.find (ts.first);
        out.terms.emplace_back (ts.first, (float) ts.second);
        out.lists.push_back (it == postings.end() ? nullptr : &it->second);
    }
}

// Meant to run between prepare and insertPrepared, to have the memory on its way. For a posting
// list it asks for the end, where a new highest sequence is appended.
void Index::prefetch (const Prepared& p) const
{
    for (uint64_t h : p.hashes)
        entries.prefetch (h);
    for (const std::vector<Posting>* list : p.lists)
        if (list)
            __builtin_prefetch (list->data() + list->size(), 1);
}

// Has the same effect as insert, but from the keys or scores that prepare left. p must have been
// prepared by this index.
void Index::insertPrepared (int64_t seq, const Prepared& p)
{
    if (! text)
    {
        for (uint64_t h : p.hashes)
            entries.add (h, seq);
        for (const std::string& k : p.orderKeys)
            ordered.add (k, seq);
        blockedDocs += p.ordered ? 0 : 1;
        multiKeyDocs += p.orderKeys.size() > 1 ? 1u : 0u;
        return;
    }
    for (size_t i = 0; i < p.terms.size(); ++i)
    {
        // A term that an earlier document of the batch brought in.
        auto& list = p.lists[i] ? *p.lists[i] : postings[p.terms[i].first];
        const Posting posting { (uint32_t) seq, p.terms[i].second };
        if (list.empty() || list.back().seq < seq)
        {
            list.push_back (posting);
            continue;
        }
        auto it = std::lower_bound (list.begin(), list.end(), seq, [] (const Posting& a, int64_t s) { return a.seq < s; });
        if (it != list.end() && it->seq == seq)
            it->score = posting.score;
        else
            list.insert (it, posting);
    }
}

// Undoes insert for the same sequence and content. If doc differs from what was indexed, old
// entries stay behind and the counters drift.
void Index::remove (int64_t seq, const BsonView& doc)
{
    if (text)
    {
        for (const auto& ts : termScores (doc))
            dropPosting (ts.first, seq);
        return;
    }
    thread_local std::vector<uint64_t> hashes;
    thread_local std::vector<std::string> orderKeys;
    const bool ok = plainKeys (doc, hashes, orderKeys);
    for (uint64_t h : hashes)
    {
        entries.remove (h, seq);
    }
    for (const std::string& k : orderKeys)
        ordered.remove (k, seq);
    blockedDocs -= ok ? 0 : 1;
    multiKeyDocs -= orderKeys.size() > 1 ? 1u : 0u;
}

void Index::replaceText (int64_t seq, const BsonView& oldDoc, const BsonView& newDoc)
{
    // A term the document keeps changes its score in place: common terms have
    // postings as long as the collection, which an erase and an insert would
    // move whole.
    const auto before = termScores (oldDoc);
    const auto after = termScores (newDoc);
    // Drops the terms that are gone first; insertTermScores then overwrites the scores of those
    // that stay and adds the new ones.
    for (const auto& ts : before)
        if (after.count (ts.first) == 0)
            dropPosting (ts.first, seq);
    insertTermScores (seq, after);
}

// Removes one document from a term's list, and the term itself once its list is empty, so that
// postingsFor gives null for it. An unknown term or sequence is ignored.
void Index::dropPosting (const std::string& term, int64_t seq)
{
    auto pit = postings.find (term);
    if (pit == postings.end())
        return;
    auto& list = pit->second;
    auto it = std::lower_bound (list.begin(), list.end(), seq, [] (const Posting& a, int64_t s) { return a.seq < s; });
    if (it != list.end() && it->seq == seq)
        list.erase (it);
    if (list.empty())
        postings.erase (pit);
}

void Index::clear()
{
    entries.clear();
    postings.clear();
    ordered.clear();
    blockedDocs = 0;
    multiKeyDocs = 0;
}

Index::HashedKeys::Docs Index::lookup (const std::string& k) const { return entries.find (hashOf (k)); }

// Adds up both structures, because a single-field index keeps a value in ordered or in entries
// depending on whether it has an order key. The part from entries can be too high when keys share
// a tag.
size_t Index::countEqual (const BsonView& v) const
{
    size_t n = 0;
    std::string k;
    if (equalityOrderKey (v, k))
        n += ordered.countOf (k);
    // With an empty hash map, building the index key would be wasted work.
    if (! entries.empty())
        n += lookup (indexKeyOf (v)).size();
    return n;
}

// Lists the sequences key by key: seqs holds all groups one after another, and ends holds the
// position after each. The groups 4, 9 and 7 give seqs 4, 9, 7 and ends 2, 3.
void Index::keyGroups (std::vector<int64_t>& seqs, std::vector<size_t>& ends) const
{
    seqs.clear();
    ends.clear();
    // With several fields, ordered knows the first one alone, which would make the groups too
    // wide; entries holds the whole keys.
    if (fieldPaths.size() == 1)
    {
        ordered.settle();
        ordered.eachRun (1,
                         [&] (std::string_view, const std::vector<int64_t>& run)
                         {
            seqs.insert (seqs.end(), run.begin(), run.end());
            ends.push_back (seqs.size());
            return true;
        });
        ordered.eachOverflow (
            [&] (int64_t seq)
            {
            seqs.push_back (seq);
            ends.push_back (seqs.size());
        });
    }
    // Keys that share a tag come out as one group, so a group from here can mix different keys.
    entries.eachKey (
        [&] (const HashedKeys::Docs& docs)
        {
        docs.each ([&] (int64_t seq) { seqs.push_back (seq); });
        ends.push_back (seqs.size());
    });
}

// Formats the document's key for people to read. Of several values in a field just the first is
// shown.
std::string Index::describeKey (const BsonView& doc) const
{
    std::string out = "{ ";
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i)
            out += ", ";
        std::vector<Matcher::Candidate> cands;
        Matcher::collect (doc, fieldPaths[i], cands);
        out += fields[i].first + ": " + JsonWriter::value (cands.empty() ? BsonView() : cands[0].value);
    }
    return out + " }";
}

std::vector<std::string> Index::textValues (const BsonView& doc) const
{
    std::vector<std::string> out;
    for (const auto& tf : textFields)
    {
        std::vector<Matcher::Candidate> cands;
        Matcher::collect (doc, Matcher::splitPath (tf.first), cands);
        for (const auto& c : cands)
            if (c.value.type == BSON_TYPE_UTF8)
                out.push_back (c.value.str());
    }
    return out;
}

// Scores every term of the document, summed over the text fields and their string values. insert,
// remove and replaceText all rely on it, so its terms must agree with those that buildTextPostings
// produces, or removals would miss postings.
std::unordered_map<std::string, double> Index::termScores (const BsonView& doc) const
{
    std::unordered_map<std::string, double> scores;
    for (const auto& tf : textFields)
    {
        std::vector<Matcher::Candidate> cands;
        Matcher::collect (doc, Matcher::splitPath (tf.first), cands);
        for (const auto& c : cands)
        {
            if (c.value.type != BSON_TYPE_UTF8)
                continue;
            std::vector<std::string> stems = TextSearch::stems (c.value.str());
            if (stems.empty())
                continue;
            std::unordered_map<std::string, int> counts;
            for (const std::string& s : stems)
                counts[s]++;
            double n = (double) stems.size();
            for (const auto& kv : counts)
                scores[kv.first] += fieldTermScore (tf.second, kv.second, n);
        }
    }
    return scores;
}

// Null when no document holds the term. The pointer leads into the index itself, so it must not be
// kept across changes to it.
const std::vector<Index::Posting>* Index::postingsFor (const std::string& term) const
{
    auto it = postings.find (term);
    return it == postings.end() ? nullptr : &it->second;
}

} // namespace mongod
