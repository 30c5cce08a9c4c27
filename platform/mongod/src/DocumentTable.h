#pragma once

#include "StoredDocument.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mongod
{

// The documents of a collection by insertion sequence, held in one array
// indexed by the sequence: a sequence is a stable handle that finds its
// document in constant time, and walking the documents in natural order is a
// walk along the array. Sequences are handed out in increasing order, so the
// array is dense; a removed document leaves an empty slot behind.
class DocumentTable
{
public:
    using DocPtr = mongod::DocPtr;
    // One document as an iterator shows it: its sequence (the slot's
    // position, not stored) and its pointer.
    struct Slot
    {
        int64_t first;
        DocPtr& second;
    };

    class iterator
    {
    public:
        iterator (DocPtr* at, DocPtr* end, DocPtr* base)
            : p (at)
            , e (end)
            , b (base)
        {
            skip();
        }
        Slot operator*() const { return { (int64_t) (p - b), *p }; }
        struct Arrow
        {
            Slot slot;
            Slot* operator->() { return &slot; }
        };
        Arrow operator->() const { return { **this }; }
        iterator& operator++()
        {
            ++p;
            skip();
            return *this;
        }
        bool operator== (const iterator& o) const { return p == o.p; }
        bool operator!= (const iterator& o) const { return p != o.p; }

    private:
        friend class DocumentTable;
        void skip()
        {
            while (p != e && ! *p)
                ++p;
        }
        DocPtr* p;
        DocPtr* e;
        DocPtr* b;
    };
    using const_iterator = iterator;

    size_t size() const { return live; }
    bool empty() const { return live == 0; }
    size_t count (int64_t seq) const { return slotOf (seq) ? 1 : 0; }
    iterator begin() const { return iterator (first(), last(), first()); }
    iterator end() const { return iterator (last(), last(), first()); }
    iterator find (int64_t seq) const
    {
        DocPtr* s = slotOf (seq);
        return s ? iterator (s, last(), first()) : end();
    }
    // Puts the document under the sequence, replacing any there.
    void put (int64_t seq, DocPtr doc)
    {
        if (seq < 0 || ! doc)
            return;
        if ((size_t) seq >= slots.size())
            slots.resize ((size_t) seq + 1);
        DocPtr& s = slots[(size_t) seq];
        if (! s)
            ++live;
        s = std::move (doc);
    }
    void erase (iterator it)
    {
        if (it.p == last() || ! *it.p)
            return;
        it.p->reset();
        --live;
    }
    void clear()
    {
        slots.clear();
        slots.shrink_to_fit();
        live = 0;
    }
    void reserve (size_t n) { slots.reserve (n); }

private:
    DocPtr* first() const { return const_cast<DocPtr*> (slots.data()); }
    DocPtr* last() const { return first() + slots.size(); }
    DocPtr* slotOf (int64_t seq) const
    {
        if (seq < 0 || (size_t) seq >= slots.size() || ! slots[(size_t) seq])
            return nullptr;
        return first() + seq;
    }
    std::vector<DocPtr> slots;
    size_t live = 0;
};

} // namespace mongod
