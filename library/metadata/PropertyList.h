#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <new>
#include <utility>

namespace propertyListMaking
{
using NamedValue = juce::NamedValueSet::NamedValue;
using Maker = juce::ValueTree (*) (const juce::Identifier&, NamedValue*);

template <size_t... index>
juce::ValueTree makeWith (const juce::Identifier& type, [[maybe_unused]] NamedValue* values, std::index_sequence<index...>)
{
    if constexpr (sizeof...(index) == 0)
        return juce::ValueTree (type);
    else
        return juce::ValueTree (type, { std::move (values[index])... });
}

template <size_t numValues>
juce::ValueTree makeWithCount (const juce::Identifier& type, NamedValue* values)
{
    return makeWith (type, values, std::make_index_sequence<numValues>());
}

// makers[n] makes a tree of the first n values.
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
class PropertyList
{
public:
    using NamedValue = juce::NamedValueSet::NamedValue;

    PropertyList() = default;

    ~PropertyList()
    {
        for (int i = 0; i < count; ++i)
            at (i).~NamedValue();
    }

    void set (const juce::Identifier& name, juce::var value)
    {
        for (int i = 0; i < count; ++i)
        {
            if (at (i).name == name)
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

        new (&at (count)) NamedValue (name, std::move (value));
        ++count;
    }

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
    NamedValue& at (int i) noexcept { return reinterpret_cast<NamedValue*> (storage)[i]; }

    void clear()
    {
        for (int i = 0; i < count; ++i)
            at (i).~NamedValue();

        count = 0;
        later.clear();
    }

    alignas (NamedValue) unsigned char storage[sizeof (NamedValue) * capacity];
    int count = 0;
    juce::NamedValueSet later;

    JUCE_DECLARE_NON_COPYABLE (PropertyList)
};
