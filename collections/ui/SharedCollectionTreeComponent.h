/*
 * Sets the contract for derived rows: they implement three hooks, which the base calls on changes
 * to the node and on mouse movement. The base reaches the tree item only through a weak reference,
 * so a hook can run after the item has gone and should test getItem() before using it. Derived
 * rows report user actions through the notify methods instead of changing the item themselves.
 */
#pragma once

#include "collections/ui/CollectionTreeItem.h"
#include "ui/look/CollectionTreeRowView.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/SettableHelpInfoClient.h"

class CollectionTree;

// The common base of the rows of the collection tree (collections and
// section headers): the link to the item, the node's notifications, hover
// tracking, dragging a collection, and the row's listeners.
class SharedCollectionTreeComponent : public CollectionTreeRowView, public juce::ValueTree::Listener, public SettableHelpInfoClient
{
public:
    explicit SharedCollectionTreeComponent (CollectionTreeItem& item);
    ~SharedCollectionTreeComponent() override;

    // The component the collection settings popup is anchored to.
    virtual juce::Component* getPopupAnchor() { return this; }
    virtual void collectionPropertyChanged (const juce::Identifier& property) = 0;
    virtual void collectionChildrenChanged() = 0;
    // Runs after each hover update and each drag event, even when nothing changed, so it should be
    // cheap and repeatable.
    virtual void updateControls() = 0;

    void addListener (CollectionTreeItemListener* listener);
    void notifySearchToggled (bool shouldBeSearched);
    void notifyExpandToggled (bool shouldBeExpanded);
    void notifyTargetRequested (bool shouldBeTargeted);
    void notifyRenameRequested (const juce::String& newName);

    // Null once the tree item has been deleted.
    CollectionTreeItem* getItem() const { return item.get(); }
    CollectionTree* getTree() const { return tree; }
    const juce::ValueTree& getNode() const noexcept { return node; }

    // This and the next three return false when the item is gone, and getDepth returns -1.
    bool isTargeted() const;
    bool isReadOnly() const;
    bool isSearched() const;
    bool isShared() const;
    int getDepth() const;
    bool isAboveCollectionDepth() const; // depth < 2, or the item is gone
    // 0 in progress, 1 synced, 2 failed.
    int getSyncStateGroup() const;
    bool isHovered() const noexcept { return hovered; }

    //==============================================================================
    // CollectionTreeRowView
    int getRoundedCorners (bool wholeSection) const override;
    bool hasTreeItem() const override { return item != nullptr; }
    int getItemDepth() const override { return getDepth(); }
    int getItemHeight() const override;
    bool isItemSelected() const override;
    bool isItemExpanded() const override;
    bool itemHasCollapsedDescendants() const override;
    int getItemTotalVisibleHeight() const override;
    bool isRowMouseOver() const override { return hovered; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

protected:
    // While this returns true, dragging the mouse does not start a collection drag.
    virtual bool isRenaming() const { return false; }
    virtual bool isOwnButton (juce::Component*) const { return false; }
    void updateHover (const juce::MouseEvent&, bool entering);

    juce::WeakReference<CollectionTreeItem> item;
    // Taken from the item once, at construction, so it does not become null when the item goes.
    CollectionTree* tree = nullptr;
    juce::ValueTree node;
    // Not owned; duplicates and null pointers are refused by addListener.
    juce::Array<CollectionTreeItemListener*> listeners;
    // Gets the name at construction; the base does not refresh it, so a derived row has to do so
    // in collectionPropertyChanged.
    ColouredLabel nameLabel;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE (SharedCollectionTreeComponent)
};
