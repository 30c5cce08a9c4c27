/*
 * Turns JSON objects into value trees, and trees back into a much smaller JSON form. Reading
 * recurses through nested objects and lists, and the type handed down decides which arrays become
 * child nodes. Writing keeps just the ids and the nesting, so a tree read from JSON does not come
 * back whole.
 */
#include "core/ValueTreeJson.h"

#include "core/CollectionInfoFields.h"

juce::ValueTree valueTreeFromJson (const juce::var& json, const juce::Identifier& type)
{
    juce::ValueTree node (type);

    auto* object = json.getDynamicObject();
    // Anything but an object, such as a text inside a list, still yields an empty node, so the
    // list and the children made from it have the same length.
    if (object == nullptr)
        return node;

    for (const auto& property : object->getProperties())
    {
        const auto& key = property.name;
        const auto& value = property.value;

        if (key == type)
        {
            // Anything but a list of children under the type's own key is
            // not a hierarchy and is ignored.
            if (const auto* items = value.getArray())
                for (const auto& item : *items)
                    node.appendChild (valueTreeFromJson (item, type), nullptr);
        }
        else if (const auto* items = value.getArray())
        {
            node.setProperty (key, juce::var (*items), nullptr);
        }
        else if (value.getDynamicObject() != nullptr && type != CollectionInfoFields::collections)
        {
            node.appendChild (valueTreeFromJson (value, key), nullptr);
        }
        else
        {
            node.setProperty (key, value, nullptr);
        }
    }

    return node;
}

juce::var jsonFromValueTree (const juce::ValueTree& node, const juce::Identifier& childrenKey)
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference at once, so the object is freed with the last var that
    // holds it.
    juce::var result (object);
    object->setProperty (CollectionInfoFields::id, node.getProperty (CollectionInfoFields::id).toString());

    if (node.getNumChildren() > 0)
    {
        juce::Array<juce::var> children;
        for (const auto& child : node)
            children.add (jsonFromValueTree (child, CollectionInfoFields::nodes));
        object->setProperty (childrenKey, children);
    }

    return result;
}

juce::StringArray getStringArrayProperty (const juce::ValueTree& tree, const juce::Identifier& property)
{
    juce::StringArray texts;
    const auto value = tree.getProperty (property);
    if (const auto* items = value.getArray())
        for (const auto& item : *items)
            texts.add (item.toString());
    return texts;
}
