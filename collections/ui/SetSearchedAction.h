#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One change of a collection's "searched" flag, as the tree's search undo
// history records it.
class SetSearchedAction : public juce::UndoableAction
{
public:
    SetSearchedAction (const juce::ValueTree& node, bool newValue, bool oldValue);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

private:
    juce::ValueTree node;
    bool newValue, oldValue;
};
