/*
 * Writes the flag with a null undo manager, so neither perform nor undo records a further action;
 * the caller supplies the old value.
 */
#include "collections/ui/SetSearchedAction.h"

#include "core/CollectionInfoFields.h"

SetSearchedAction::SetSearchedAction (const juce::ValueTree& n, bool nv, bool ov)
    : node (n)
    , newValue (nv)
    , oldValue (ov)
{
}

bool SetSearchedAction::perform()
{
    node.setProperty (CollectionInfoFields::searched, newValue, nullptr);
    return true;
}

bool SetSearchedAction::undo()
{
    node.setProperty (CollectionInfoFields::searched, oldValue, nullptr);
    return true;
}
