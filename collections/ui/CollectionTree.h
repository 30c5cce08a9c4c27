#pragma once

#include "collections/ui/CollectionDnDTarget.h"
#include "collections/ui/CollectionTreeItem.h"
#include "core/CollectionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QfnApiClient;
class SharedCollectionTreeComponent;

// The tree view of collections, built on the collection value tree. It
// shows the sections and their collections, selects (which decides what a
// search covers), follows the keyboard, and takes drops of collections,
// result sounds and files. It changes no collection itself: every change
// goes out through one of the callbacks, which the collections panel binds.
class CollectionTree : public juce::TreeView, public juce::DragAndDropContainer
{
public:
    explicit CollectionTree (QfnApiClient* apiClient);
    ~CollectionTree() override;

    std::function<void (const juce::String&)> onCreateCollection = [] (const juce::String&) {};
    std::function<void (const juce::String&, juce::String)> onRenameCollection = [] (const juce::String&, juce::String) {};
    std::function<void (CollectionInfo)> onSoundsDropped = [] (CollectionInfo) {};
    std::function<void (const juce::String&, const juce::String&, int)> onMoveCollection = [] (const juce::String&, const juce::String&, int) {};
    std::function<void (const juce::String&, bool)> onDeleteCollection = [] (const juce::String&, bool) {};
    std::function<CollectionInfo (const juce::String&, const juce::String&, int, juce::String)> onCopyCollection =
        [] (const juce::String&, const juce::String&, int, juce::String) { return CollectionInfo (juce::ValueTree()); };
    std::function<void (CollectionInfo, const juce::StringArray&)> onFilesDropped = [] (CollectionInfo, const juce::StringArray&) {};
    std::function<void (CollectionTreeItem*)> onContextMenu = [] (CollectionTreeItem*) {};
    std::function<void (SharedCollectionTreeComponent*, const juce::Rectangle<int>&)> onShowSettings = [] (SharedCollectionTreeComponent*,
                                                                                                           const juce::Rectangle<int>&) {};
    std::function<void()> onSearchedChanged = [] {};
    std::function<void()> onLayoutChanged = [] {};
    std::function<void()> onTargetChanged = [] {};
    std::function<void (CollectionTreeItem*)> onItemPressed = [] (CollectionTreeItem*) {};
    std::function<void (CollectionTreeItem*, juce::ModifierKeys)> onItemClicked = [] (CollectionTreeItem*, juce::ModifierKeys) {};

    // False in a destination chooser: only editable collections, no search
    // toggles, no dragging, no click selection.
    bool isMainTree = true;

    //==============================================================================
    void initialise();
    void setRootCollection (CollectionInfo root);
    // The node with this id in the current tree (the root for an empty id or
    // the root's id); an invalid node when there is none.
    juce::ValueTree findCollection (const juce::String& id);

    CollectionTreeItem* getRootCollectionItem() const { return rootCollectionItem.get(); }
    const CollectionInfo& getRootInfo() const { return rootInfo; }
    juce::Array<CollectionTreeItem*> getSelectedItems() const;
    juce::StringArray getSectionNames() const;
    void setEnabledSections (const juce::StringArray& names);
    void clearSearch();
    void searchAll();
    void searchSelectedOnly();
    void setTargetItem (CollectionTreeItem* item);
    void handleItemClick (CollectionTreeItem* item, juce::ModifierKeys mods);
    int countUnsearchedCollections() const;
    juce::Image createDragImage (SharedCollectionTreeComponent& row);
    void fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback);
    CollectionDnDTarget* getDropTarget() const { return dropTarget.get(); }
    juce::UndoManager& getSearchUndoManager() { return searchUndoManager; }
    // The row component showing an item, when the item is on screen.
    SharedCollectionTreeComponent* getRowFor (const juce::TreeViewItem* item) const;
    CollectionTreeItem* getAnchorItem() const;

    //==============================================================================
    // Drag and drop.
    bool isDropAllowed (const juce::DragAndDropTarget::SourceDetails& source, const CollectionDnDTarget::TargetDetails& details);
    void handleDrop (const juce::StringArray& files, const juce::DragAndDropTarget::SourceDetails& source);
    juce::Array<CollectionTreeItem*> getDragItems (CollectionTreeItem* item) const;
    void moveOrCopyCollections (const juce::Array<juce::ValueTree>& nodes, CollectionTreeItem* receiver, int index, bool copy);

    bool keyPressed (const juce::KeyPress&) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDragMove (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&) override;

private:
    void applySearched (juce::ValueTree node, bool parentSearched, bool record);
    void deselectAndSearchEverything (bool searched);
    void selectRow (int row, bool deselectOthers);

    CollectionInfo rootInfo { juce::ValueTree() };
    juce::String shownUserId; // the root's "userId" when it was last set
    std::unique_ptr<CollectionTreeItem> rootCollectionItem;
    std::unique_ptr<CollectionDnDTarget> dropTarget;
    QfnApiClient* apiClient = nullptr;
    juce::UndoManager* itemUndoManager = nullptr;
    juce::UndoManager searchUndoManager;
    juce::int64 anchorUniqueId = 0;
    bool hasAnchor = false;
    bool initialised = false;
    std::vector<std::pair<juce::String, juce::ValueTree>> nodeCache;

    JUCE_DECLARE_NON_COPYABLE (CollectionTree)
};
