/*
 * Declares the item that sits between the collection nodes, the tree view and the row components.
 * The view drives it through the TreeViewItem overrides, the data through the ValueTree listener
 * callbacks, and the rows through the CollectionTreeItemListener requests. Rows follow it through
 * the two change broadcasters and the action message for title editing. Since a rebuild deletes
 * and recreates sub-items, a pointer to an item should not be kept across changes to the tree; its
 * id or a weak reference can be.
 */
#pragma once

#include "collections/ui/CollectionTreeItemListener.h"
#include "core/CollectionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CollectionTree;

// One node of the collection tree view, bound to one node of the collection
// value tree. The item keeps no copy of the collection: it reads the node
// when asked and keeps its view state ("expanded", "searched", "targeted")
// in the node, so the state survives the item. Sub-items are made when the
// item opens and thrown away when it closes.
class CollectionTreeItem : public juce::TreeViewItem, public juce::ValueTree::Listener, public CollectionTreeItemListener, public juce::ActionBroadcaster
{
public:
    // The operation kinds of canPerform.
    enum Operation : int
    {
        // These values name operations and are not access levels: operationShare is 4 but needs
        // access 3, and operationDelete is 5 but needs access 4.
        operationView = 0,
        operationEdit = 1,
        operationRename = 2,
        operationManage = 3,
        operationShare = 4,
        operationDelete = 5,
        operationTransfer = 6
    };

    // The message that makes the item's row open its name editor.
    static inline const juce::String editTitleMessage { "edit title text" };

    // Depth is 0 for the root, 1 for sections and 2 or more for collections, and heights, section
    // lookup and delete rules rely on that. The undo manager must outlive the item.
    CollectionTreeItem (const juce::ValueTree& node, juce::UndoManager* undoManager, int depth, juce::int64 parentUniqueId);
    ~CollectionTreeItem() override;

    //==============================================================================
    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int, int) override {}
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;

    //==============================================================================
    void searchToggled (bool shouldBeSearched) override;
    void expandToggled (bool shouldBeExpanded) override;
    void targetRequested (bool shouldBeTargeted) override;
    // Only forwards the new name to the tree's callback. The node's name is not changed here.
    void renameRequested (const juce::String& newName) override;

    //==============================================================================
    void setSearched (bool shouldBeSearched);
    void setExpanded (bool shouldBeExpanded);
    // Meant to start at the root item, since it reaches only the item it is called on and the
    // sub-items below.
    void setTargetedRecursive (CollectionTreeItem* target);
    void requestAddChild();
    void startTitleEdit();
    // Deletes the current sub-items, so pointers to them are invalid after the call.
    void rebuildSubItems();

    juce::String getId() const;
    CollectionInfo getCollectionInfo() const { return CollectionInfo (node); }
    const juce::ValueTree& getNode() const noexcept { return node; }
    // Empty for an invalid node. The flag from isSearched is not checked by this method.
    juce::Array<CollectionInfo> getSearchedCollections() const;
    int getAccess() const;
    bool isHeading() const;
    bool isShared() const;
    bool isExpanded() const;
    bool isSearched() const;
    bool isTargeted() const;
    bool isLocal() const;
    juce::String getWatchedPath() const;
    bool isWatchedFolder() const;
    int getDepth() const noexcept { return depth; }
    bool isRoot() const noexcept { return depth < 1; }
    juce::int64 getItemUniqueId() const noexcept { return uniqueId; }
    // Fixed at construction, while the item's own id follows the node.
    juce::int64 getParentUniqueId() const noexcept { return parentUniqueId; }

    CollectionTreeItem* getParentCollectionItem() const;
    // Null when the index is out of range.
    CollectionTreeItem* getSubCollectionItem (int index) const;
    CollectionTreeItem* getSectionItem();
    CollectionTreeItem* getTopLevelItem();
    CollectionTreeItem* getLastVisibleDescendant (bool ignoreOpenness);
    bool isLastVisibleInGroup();
    int getTotalVisibleHeight() const;
    bool hasCollapsedDescendants() const;

    using Predicate = std::function<bool (CollectionTreeItem*)>;
    // Tests this item first, then its sub-items depth first, so a parent wins over its
    // descendants.
    CollectionTreeItem* findItem (const Predicate& predicate);
    juce::Array<CollectionTreeItem*> findItems (const Predicate& predicate);
    CollectionTreeItem* findItemById (const juce::String& idToFind);
    CollectionTreeItem* findItemByUniqueId (juce::int64 uniqueIdToFind);

    //==============================================================================
    // Access rules (the menus, popups and rows apply them).
    bool isReadOnly() const;
    bool hasEditAccess() const;
    bool hasEditAccessOutsideWatchedFolders() const;
    bool hasAdminAccess() const;
    bool canRename() const;
    bool isWatchedOrHasAdminAccess() const;
    bool canDelete() const;
    // Refuses everything for headings. The depth rule for watched folders is applied by canDelete
    // and not here.
    bool canPerform (int operation) const;

    // Section rules, by the id of the item's section ("syc", "myc", "stc").
    juce::String getSectionId();
    bool isLocalInSystemSection();
    bool isLocalInMySection();
    bool isNonLocalInMySection();
    bool isStoreCollection();
    bool isLocalOrHeading() const;

    // Null while the item is not in a view, or when the view is of another type, so callers check
    // it.
    CollectionTree* getCollectionTree() const;

    // Both deliver their messages asynchronously.
    juce::ChangeBroadcaster opennessBroadcaster, selectionBroadcaster;

private:
    void childrenChanged (juce::ValueTree& parent);
    bool isRootLoading() const;
    void repaintRow();

    // A reference to shared data, not a copy: writes through it are seen by every holder of the
    // same node.
    juce::ValueTree node;
    // Not owned, and only passed on to sub-items. The item's own writes of view state bypass it.
    juce::UndoManager* undoManager = nullptr;
    int depth = 0;
    juce::int64 uniqueId = 0, parentUniqueId = 0;

    // Lets code that runs later notice that a rebuild has deleted the item.
    JUCE_DECLARE_WEAK_REFERENCEABLE (CollectionTreeItem)
    JUCE_DECLARE_NON_COPYABLE (CollectionTreeItem)
};
