#pragma once

#include "ui/look/ColourPicker.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/RectangleContainer.h"

#include <functional>

class CollectionTreeItem;

// The settings popup of one collection, watched folder or heading: colour
// and icon, the collection settings, the watched-folder settings and the
// search settings. Which rows show depends on the kind of node and the
// user's access. Everything but the title edit, revealing a watched folder
// and its own icon and colour selection goes out through the callbacks.
class CollectionItemCustomizer : public juce::Component, public juce::Button::Listener
{
public:
    CollectionItemCustomizer();
    ~CollectionItemCustomizer() override;

    std::function<void (const juce::String&, const juce::String&, int, const juce::String&)> onDuplicate = [] (auto&, auto&, int, auto&) {};
    std::function<void (const juce::String&, int, const juce::String&)> onNewCollection = [] (auto&, int, auto&) {};
    std::function<void (const juce::String&, bool)> onDelete = [] (auto&, bool) {};
    std::function<void (CollectionTreeItem*, bool)> onToggleTarget = [] (CollectionTreeItem*, bool) {};
    std::function<void (CollectionTreeItem*, const juce::String&)> onIconChanged = [] (CollectionTreeItem*, auto&) {};
    std::function<void (CollectionTreeItem*, juce::Colour)> onColourChanged = [] (CollectionTreeItem*, juce::Colour) {};
    std::function<void (CollectionTreeItem*)> onOpenSharing = [] (CollectionTreeItem*) {};
    std::function<void()> onIncludeInSearch = [] {};
    std::function<void()> onExcludeFromSearch = [] {};
    std::function<void (CollectionTreeItem*)> onRescan = [] (CollectionTreeItem*) {};
    std::function<void (CollectionTreeItem*)> onDismiss = [] (CollectionTreeItem*) {};
    // Reveals a folder in the file browser.
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& f) { f.revealToUser(); };
    // Whether Shift is held at a click.
    std::function<bool()> isShiftDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown(); };

    void setItem (CollectionTreeItem* item);
    CollectionTreeItem* getItem() const noexcept { return item; }
    int getContentHeight() const noexcept { return contentHeight; }
    void selectIcon (const juce::String& iconPath);
    void selectColour (juce::Colour colour);
    const juce::String& getSelectedIconPath() const noexcept { return selectedIconPath; }

    // Whether the popup offers Delete for a node: only a node the user may
    // delete (access Owner, not a heading, not a watched sub-folder), and of
    // those only local ones in My Collections or System Collections.
    static bool offersDelete (CollectionTreeItem& item);

    ColouredButton& getRenameButton() { return renameButton; }
    ColouredButton& getTargetButton() { return targetButton; }
    ColouredButton& getDuplicateButton() { return duplicateButton; }
    ColouredButton& getNewCollectionButton() { return newCollectionButton; }
    ColouredButton& getSharingButton() { return sharingButton; }
    ColouredButton& getShowSourceButton() { return showSourceButton; }
    ColouredButton& getRescanButton() { return rescanButton; }
    ColouredButton& getDeleteButton() { return deleteButton; }
    ColouredButton& getIncludeButton() { return includeButton; }
    ColouredButton& getExcludeButton() { return excludeButton; }
    juce::Label& getColourTitle() { return colourTitle; }
    juce::Label& getWatchedFolderTitle() { return watchedFolderTitle; }
    juce::Component& getIconViewport() { return iconViewport; }
    ColourPicker& getColourPicker() { return colourPicker; }
    const juce::OwnedArray<ColouredButton>& getIconButtons() const { return iconButtons; }

    void buttonClicked (juce::Button*) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void updateControls();

    ColourPicker colourPicker;
    ColouredLabel colourTitle { "SELECT COLOR AND ICON", 0x2000006 };
    RectangleContainer upperSeparatorDark, upperSeparatorLight;
    ColouredLabel collectionTitle { "COLLECTION SETTINGS", 0x2000006 };
    ColouredLabel watchedFolderTitle { "WATCHED FOLDER SETTINGS", 0x2000006 };
    ColouredButton renameButton { "Rename" }, targetButton { "Set as Target" }, duplicateButton { "Duplicate" }, newCollectionButton { "New Collection Here" };
    ColouredButton sharingButton { "Sharing & Permissions" };
    RectangleContainer middleSeparatorDark, middleSeparatorLight;
    ColouredButton showSourceButton { "Show Source in Explorer" }, deleteButton { "Delete" }, rescanButton { "Rescan" };
    ColouredLabel searchTitle { "SEARCH SETTINGS", 0x2000006 };
    RectangleContainer bottomSeparatorDark, bottomSeparatorLight;
    ColouredButton includeButton { "Include in Search" }, excludeButton { "Exclude from Search" };
    juce::Viewport iconViewport;
    juce::Component iconGrid;
    juce::OwnedArray<ColouredButton> iconButtons;
    juce::String selectedIconPath;
    const juce::String defaultIconPath { "icons/Collection_Stack.svg" };
    juce::uint32 selectedColour = 0;
    int selectedIconIndex = 0;
    int contentHeight = 0;
    CollectionTreeItem* item = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CollectionItemCustomizer)
};
