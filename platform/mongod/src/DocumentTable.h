#pragma once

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
    using DocPtr = std::shared_ptr<const std::string>;
    using Slot = std::pair<int64_t, DocPtr>;

    class iterator
    {
    public:
        iterator (Slot* at, Slot* end)
            : p (at)
            , e (end)
        {
            skip();
        }
        Slot& operator*() const { return *p; }
        Slot* operator->() const { return p; }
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
            while (p != e && ! p->second)
                ++p;
        }
        Slot* p;
        Slot* e;
    };
    using const_iterator = iterator;

    size_t size() const { return live; }
    bool empty() const { return live == 0; }
    size_t count (int64_t seq) const { return slotOf (seq) ? 1 : 0; }
    iterator begin() const { return iterator (first(), last()); }
    iterator end() const { return iterator (last(), last()); }
    iterator find (int64_t seq) const
    {
        Slot* s = slotOf (seq);
        return s ? iterator (s, last()) : end();
    }
    // Puts the document under the sequence, replacing any there.
    void put (int64_t seq, DocPtr doc)
    {
        if (seq < 0 || ! doc)
            return;
        if ((size_t) seq >= slots.size())
        {
            size_t old = slots.size();
            slots.resize ((size_t) seq + 1);
            for (size_t i = old; i < slots.size(); ++i)
                slots[i].first = (int64_t) i;
        }
        Slot& s = slots[(size_t) seq];
        if (! s.second)
            ++live;
        s.second = std::move (doc);
    }
    void erase (iterator it)
    {
        if (it.p == last() || ! it.p->second)
            return;
        it.p->second.reset();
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
    Slot* first() const { return const_cast<Slot*> (slots.data()); }
    Slot* last() const { return first() + slots.size(); }
    Slot* slotOf (int64_t seq) const
    {
        if (seq < 0 || (size_t) seq >= slots.size() || ! slots[(size_t) seq].second)
            return nullptr;
        return first() + seq;
    }
    std::vector<Slot> slots;
    size_t live = 0;
};

} // namespace mongod
