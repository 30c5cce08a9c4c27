/*
 * Passes events between a row, its tree item and its collection node. User actions go out through
 * the notify methods to the listeners, the item among them, while node changes and hover changes
 * come in and end in the hooks of the derived row. The item is held weakly and may be deleted
 * before the row, so each query has a fallback for that case, whereas the node handle stays
 * usable.
 */
#include "collections/ui/SharedCollectionTreeComponent.h"

#include "collections/ui/CollectionDnDTarget.h"
#include "collections/ui/CollectionTree.h"
#include "core/CollectionInfoFields.h"
#include "ui/look/ColourIds.h"

namespace F = CollectionInfoFields;

SharedCollectionTreeComponent::SharedCollectionTreeComponent (CollectionTreeItem& i)
    : item (&i)
    , tree (i.getCollectionTree())
    , node (i.getNode())
    , nameLabel (i.getNode().getProperty (F::name).toString(), ::ColourIds::textB)
{
    setName (node.getProperty (F::name).toString());
    // Listeners belong to this particular ValueTree object, not to the shared data, so the
    // destructor must remove the row from the same member.
    node.addListener (this);
    addListener (&i);
}

SharedCollectionTreeComponent::~SharedCollectionTreeComponent() { node.removeListener (this); }

void SharedCollectionTreeComponent::addListener (CollectionTreeItemListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void SharedCollectionTreeComponent::notifySearchToggled (bool shouldBeSearched)
{
    // Runs from the newest listener to the oldest, so the item, added in the constructor, is told
    // last. The list holds a raw pointer to it, and a callback may delete it; the check is
    // therefore repeated before each call, and once the item is gone no further listener is
    // called.
    for (int i = listeners.size(); --i >= 0;)
        if (item != nullptr)
            listeners[i]->searchToggled (shouldBeSearched);
}

void SharedCollectionTreeComponent::notifyExpandToggled (bool shouldBeExpanded)
{
    for (int i = listeners.size(); --i >= 0;)
        if (item != nullptr)
            listeners[i]->expandToggled (shouldBeExpanded);
}

void SharedCollectionTreeComponent::notifyTargetRequested (bool shouldBeTargeted)
{
    for (int i = listeners.size(); --i >= 0;)
        if (item != nullptr)
            listeners[i]->targetRequested (shouldBeTargeted);
}

void SharedCollectionTreeComponent::notifyRenameRequested (const juce::String& newName)
{
    for (int i = listeners.size(); --i >= 0;)
        if (item != nullptr)
            listeners[i]->renameRequested (newName);
}

bool SharedCollectionTreeComponent::isTargeted() const { return item != nullptr && item->isTargeted(); }
bool SharedCollectionTreeComponent::isReadOnly() const { return item != nullptr && item->isReadOnly(); }
bool SharedCollectionTreeComponent::isSearched() const { return item != nullptr && item->isSearched(); }
bool SharedCollectionTreeComponent::isShared() const { return item != nullptr && item->isShared(); }
int SharedCollectionTreeComponent::getDepth() const { return item != nullptr ? item->getDepth() : -1; }
bool SharedCollectionTreeComponent::isAboveCollectionDepth() const { return item == nullptr || item->getDepth() < 2; }

int SharedCollectionTreeComponent::getSyncStateGroup() const
{
    if (item == nullptr)
        return 1;
    // A missing property reads as 0 and so falls into group 0, like other values besides 11 and
    // 12. A row without an item reports group 1.
    const auto state = (int) node.getProperty (F::syncState, 0);
    return state == 11 ? 1 : (state == 12 ? 2 : 0);
}

int SharedCollectionTreeComponent::getItemHeight() const { return item != nullptr ? item->getItemHeight() : 0; }
bool SharedCollectionTreeComponent::isItemSelected() const { return item != nullptr && item->isSelected(); }
bool SharedCollectionTreeComponent::isItemExpanded() const { return item != nullptr && item->isExpanded(); }
bool SharedCollectionTreeComponent::itemHasCollapsedDescendants() const { return item != nullptr && item->hasCollapsedDescendants(); }
int SharedCollectionTreeComponent::getItemTotalVisibleHeight() const { return item != nullptr ? item->getTotalVisibleHeight() : 0; }

int SharedCollectionTreeComponent::getRoundedCorners (bool wholeSection) const
{
    if (item == nullptr)
        return 0;

    const auto depth = item->getDepth();
    // A row at depth 3 or more returns 12 if it ends its group or, for wholeSection, if its last
    // visible descendant is also the section's. Shallower rows return 15, which is 12 + 3, but an
    // expanded one with sub-items returns just 3 when wholeSection is false.
    if (depth >= 3)
    {
        if (item->isLastVisibleInGroup())
            return 12;
        if (wholeSection)
            if (auto* section = item->getSectionItem())
                if (item->getLastVisibleDescendant (true) == section->getLastVisibleDescendant (true))
                    return 12;
        return 0;
    }

    if (item->isExpanded() && item->getNumSubItems() > 0 && ! wholeSection)
        return 3;
    return 15;
}

//==============================================================================
void SharedCollectionTreeComponent::updateHover (const juce::MouseEvent& e, bool entering)
{
    // Events can also arrive from a component the row listens to. The entering flag then describes
    // that component, so the row checks itself and its children instead; moving from a button to
    // the bare row keeps the hover.
    if (e.eventComponent == this)
        hovered = entering;
    else
        hovered = isMouseOverOrDragging (true);
    updateControls();
}

void SharedCollectionTreeComponent::mouseEnter (const juce::MouseEvent& e) { updateHover (e, true); }
void SharedCollectionTreeComponent::mouseExit (const juce::MouseEvent& e) { updateHover (e, false); }

void SharedCollectionTreeComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto fromButton = dynamic_cast<juce::Button*> (e.eventComponent) != nullptr;
    if (! fromButton && ! isRenaming() && tree != nullptr && tree->isMainTree && e.mouseWasDraggedSinceMouseDown() && item != nullptr)
    {
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        auto* target = tree->getDropTarget();
        // Drag events keep coming while the mouse moves, so this check stops a second drag from
        // starting. The drop target's answer takes precedence; the container is asked only when
        // there is no target.
        const auto inProgress = target != nullptr ? target->isDragInProgress() : (container != nullptr && container->isDragAndDropActive());
        if (! inProgress && container != nullptr)
            container->startDragging (item->getDragSourceDescription(), this, juce::ScaledImage (tree->createDragImage (*this), 1.0), false, nullptr,
                                      &e.source);
    }
    updateControls();
}

//==============================================================================
void SharedCollectionTreeComponent::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A ValueTree also reports changes in its descendants, so without this comparison a row would
    // react to changes in nested collections.
    if (changed == node)
        collectionPropertyChanged (property);
}

void SharedCollectionTreeComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == node)
        collectionChildrenChanged();
}

void SharedCollectionTreeComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == node)
        collectionChildrenChanged();
}
