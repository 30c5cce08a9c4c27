#pragma once

#include <juce_core/juce_core.h>

// The user's trash in the freedesktop.org trash layout:
// $XDG_DATA_HOME/Trash/files holds the trashed items and Trash/info one
// ".trashinfo" file per item with its original path and deletion time. The
// folders are created when missing.
class Trash
{
public:
    // The trash folder of the home trash ($XDG_DATA_HOME/Trash, or
    // ~/.local/share/Trash when XDG_DATA_HOME is unset or not absolute).
    static juce::File getHomeTrashFolder();

    // Moves a file or folder into the home trash. Fails (and changes
    // nothing) when the item is on another file system than the trash, or
    // the trash cannot be written. A missing item counts as moved.
    static bool moveToTrash (const juce::File& item);

    // The text of an item's ".trashinfo" file.
    static juce::String makeTrashInfo (const juce::File& item, const juce::Time& deletionTime);
};
