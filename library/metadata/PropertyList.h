#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <new>
#include <utility>

namespace propertyListMaking
{
// A property still to be made: its name kept by its address.
struct Entry
{
    const juce::Identifier* name;
    juce::var value;
};

using NamedValue = juce::NamedValueSet::NamedValue;
using Maker = juce::ValueTree (*) (const juce::Identifier&, Entry*);

// The tree is made with its properties void, which JUCE's constructor
// copies without touching a reference count, and each value is then moved
// into its place: the tree's own property list, which no listener can watch
// yet, reached through the tree's pointer to the value (the list is the
// tree's and not const, so it may be written through it).
template <size_t... index>
juce::ValueTree makeWith (const juce::Identifier& type, [[maybe_unused]] Entry* entries, std::index_sequence<index...>)
{
    if constexpr (sizeof...(index) == 0)
    {
        return juce::ValueTree (type);
    }
    else
    {
        const std::initializer_list<NamedValue> voidProperties { NamedValue (*entries[index].name, juce::var())... };
        juce::ValueTree tree (type, voidProperties);

        for (size_t i = 0; i < sizeof...(index); ++i)
            *const_cast<juce::var*> (tree.getPropertyPointer (*entries[i].name)) = std::move (entries[i].value);

        return tree;
    }
}

template <size_t numValues>
juce::ValueTree makeWithCount (const juce::Identifier& type, Entry* entries)
{
    return makeWith (type, entries, std::make_index_sequence<numValues>());
}

// makers[n] makes a tree of the first n entries.
template <size_t... numValues>
constexpr std::array<Maker, sizeof...(numValues)> makersFor (std::index_sequence<numValues...>)
{
    return { { &makeWithCount<numValues>... } };
}
} // namespace propertyListMaking

// The properties of a tree still to be made, set as
// juce::ValueTree::setProperty sets them (a property set again keeps its
// place and takes the new value), and then the tree made with them all at
// once: its property list allocated once at its size, without the search of
// the tree's properties and the change message that every setProperty()
// costs. The metadata readers make their trees this way.
//
// A name is kept by its address until the tree is made: the names are the
// long-lived identifiers of the fields (a temporary one is refused).
class PropertyList
{
public:
    PropertyList() = default;

    ~PropertyList()
    {
        for (int i = 0; i < count; ++i)
            at (i).~Entry();
    }

    void set (const juce::Identifier& name, juce::var value)
    {
        for (int i = 0; i < count; ++i)
        {
            if (*at (i).name == name)
            {
                at (i).value = std::move (value);
                return;
            }
        }

        if (count == capacity)
        {
            // Beyond what a metadata reader sets: the rest go in one by one.
            later.set (name, std::move (value));
            return;
        }

        new (&at (count)) Entry { &name, std::move (value) };
        ++count;
    }

    void set (juce::Identifier&&, juce::var) = delete;

    int size() const noexcept { return count + later.size(); }

    // The tree of the type with the properties set, in the order they were
    // first set. The list is left empty.
    juce::ValueTree makeTree (const juce::Identifier& type)
    {
        static constexpr auto makers = propertyListMaking::makersFor (std::make_index_sequence<capacity + 1>());
        auto tree = makers[(size_t) count](type, &at (0));

        for (int i = 0; i < later.size(); ++i)
            tree.setProperty (later.getName (i), later.getValueAt (i), nullptr);

        clear();
        return tree;
    }

    static constexpr int capacity = 64;

private:
    using Entry = propertyListMaking::Entry;

    Entry& at (int i) noexcept { return reinterpret_cast<Entry*> (storage)[i]; }

    void clear()
    {
        for (int i = 0; i < count; ++i)
            at (i).~Entry();

        count = 0;
        later.clear();
    }

    alignas (Entry) unsigned char storage[sizeof (Entry) * capacity];
    int count = 0;
    juce::NamedValueSet later;

    JUCE_DECLARE_NON_COPYABLE (PropertyList)
};
