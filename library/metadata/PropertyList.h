#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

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

    void set (const juce::Identifier& name, juce::var value) { assign (name, std::move (value)); }

    // set() of a text, made a value where it is kept.
    void setText (const juce::Identifier& name, juce::String text) { assign (name, std::move (text)); }

    void set (juce::Identifier&&, juce::var) = delete;
    void setText (juce::Identifier&&, juce::String) = delete;

    int size() const noexcept { return count + later.size(); }

    // The tree of the type with the properties set, in the order they were
    // first set. The list is left empty.
    //
    // The tree is a copy of a tree of the same type and names whose values
    // are void, which JUCE copies without touching a reference count, and
    // each value is then moved into its place: the new tree's own property
    // list, which no listener can watch yet, reached through the tree's
    // pointer to the value (the list is the tree's and not const, so it may
    // be written through it). The void trees of the last few shapes are kept
    // by each thread: the files of a library give their trees a few shapes.
    //
    // The tree made last of each shape is kept as well. When nothing else
    // holds it any more (its reader has gone, and nobody kept the tree or put
    // it in another) and it still has that shape, it is the next tree of the
    // shape, its values replaced: no tree is allocated, no name copied and
    // none released. A tree nothing holds has no listener.
    juce::ValueTree makeTree (const juce::Identifier& type)
    {
        juce::ValueTree tree;

        if (count == 0)
        {
            tree = juce::ValueTree (type);
        }
        else
        {
            auto& shape = shapeFor (type);

            if (isFreeWithShape (shape.lastMade, shape))
            {
                tree = shape.lastMade;
            }
            else
            {
                tree = shape.voidTree.createCopy();
                shape.lastMade = tree;
            }

            // The tree's names are the list's, in the same order: the value of
            // the i-th lies in the i-th of the tree's contiguous named values,
            // found from the first without searching the names each time.
            auto* named = const_cast<juce::NamedValueSet::NamedValue*> (namedValuesOf (tree, *at (0).name));

            for (int i = 0; i < count; ++i)
            {
                jassert (named[i].name == *at (i).name);
                named[i].value = std::move (at (i).value);
            }
        }

        for (int i = 0; i < later.size(); ++i)
            tree.setProperty (later.getName (i), later.getValueAt (i), nullptr);

        clear();
        return tree;
    }

    static constexpr int capacity = 64;

private:
    struct Entry
    {
        const juce::Identifier* name;
        juce::var value;
    };

    // One bit of a 64-bit mask per name, from the address of its pooled
    // text (equal identifiers share it): a name whose bit is not set yet is
    // not in the list, and is added without a search.
    static juce::uint64 bitOf (const juce::Identifier& name) noexcept
    {
        const auto address = reinterpret_cast<juce::pointer_sized_uint> (name.getCharPointer().getAddress());
        return juce::uint64 (1) << ((address >> 4) & 63);
    }

    template <typename Value>
    void assign (const juce::Identifier& name, Value&& value)
    {
        const auto bit = bitOf (name);

        if ((namesSeen & bit) != 0)
        {
            for (int i = 0; i < count; ++i)
            {
                if (*at (i).name == name)
                {
                    at (i).value = std::forward<Value> (value);
                    return;
                }
            }
        }

        namesSeen |= bit;

        if (count == capacity)
        {
            // Beyond what a metadata reader sets: the rest go in one by one.
            later.set (name, juce::var (std::forward<Value> (value)));
            return;
        }

        new (&at (count)) Entry { &name, juce::var (std::forward<Value> (value)) };
        ++count;
    }

    // Where a named value's value lies within it.
    static std::ptrdiff_t offsetOfValue() noexcept
    {
        static const std::ptrdiff_t offset = []
        {
            juce::NamedValueSet::NamedValue probe;
            return reinterpret_cast<const char*> (&probe.value) - reinterpret_cast<const char*> (&probe);
        }();
        return offset;
    }

    // The tree's contiguous named values, reached through the value of its
    // first one, which must be named `firstName`.
    static const juce::NamedValueSet::NamedValue* namedValuesOf (const juce::ValueTree& tree, const juce::Identifier& firstName) noexcept
    {
        auto* first = tree.getPropertyPointer (firstName);
        return reinterpret_cast<const juce::NamedValueSet::NamedValue*> (reinterpret_cast<const char*> (first) - offsetOfValue());
    }

    // A tree of void properties, its type and names in order, and the tree
    // made last with them.
    struct Shape
    {
        juce::Identifier type;
        std::vector<juce::Identifier> names;
        juce::ValueTree voidTree, lastMade;
    };

    bool hasShape (const Shape& shape, const juce::Identifier& type) noexcept
    {
        if (shape.type != type || shape.names.size() != (size_t) count)
            return false;

        for (int i = 0; i < count; ++i)
            if (shape.names[(size_t) i] != *at (i).name)
                return false;

        return true;
    }

    // Whether the tree is held only by the shape and still has exactly the
    // shape's names, in order, and no children.
    static bool isFreeWithShape (const juce::ValueTree& tree, const Shape& shape) noexcept
    {
        if (! tree.isValid() || tree.getReferenceCount() != 1 || tree.getNumChildren() != 0 || tree.getNumProperties() != (int) shape.names.size())
            return false;

        if (shape.names.empty())
            return true;

        // getPropertyName() hands out a copy of each name (a reference count
        // taken and given back). The names of a tree differ from each other,
        // so once its first is the shape's first, the rest are compared where
        // they lie, after it.
        if (tree.getPropertyName (0) != shape.names[0])
            return false;

        auto* named = namedValuesOf (tree, shape.names[0]);

        for (size_t i = 1; i < shape.names.size(); ++i)
            if (named[i].name != shape.names[i])
                return false;

        return true;
    }

    Shape& shapeFor (const juce::Identifier& type)
    {
        static constexpr int numKept = 4;
        thread_local Shape kept[numKept];
        thread_local int nextToReplace = 0;

        for (auto& shape : kept)
            if (hasShape (shape, type))
                return shape;

        auto& shape = kept[nextToReplace];
        nextToReplace = (nextToReplace + 1) % numKept;
        shape.type = type;
        shape.names.clear();
        shape.voidTree = juce::ValueTree (type);
        shape.lastMade = {};

        for (int i = 0; i < count; ++i)
        {
            shape.names.push_back (*at (i).name);
            shape.voidTree.setProperty (*at (i).name, {}, nullptr);
        }

        return shape;
    }

    Entry& at (int i) noexcept { return reinterpret_cast<Entry*> (storage)[i]; }

    void clear()
    {
        for (int i = 0; i < count; ++i)
            at (i).~Entry();

        count = 0;
        namesSeen = 0;
        later.clear();
    }

    alignas (Entry) unsigned char storage[sizeof (Entry) * capacity];
    int count = 0;
    juce::uint64 namesSeen = 0;
    juce::NamedValueSet later;

    JUCE_DECLARE_NON_COPYABLE (PropertyList)
};
