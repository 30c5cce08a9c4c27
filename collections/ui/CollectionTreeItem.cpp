/*
 * Connects nodes of the collection value tree with rows of the tree view, in both directions.
 * Requests from a row either write view state into the node or go out through the owning
 * CollectionTree's callbacks. Changes to the node come back through the value tree listener, which
 * repaints the row or rebuilds the sub-items. Opening an item builds one level of sub-items and
 * then opens those whose node says "expanded", so a saved layout unfolds level by level. Searches
 * for items walk only the sub-items that exist, while the searched flag is written to nodes and so
 * reaches closed branches too.
 */
#include "collections/ui/CollectionTreeItem.h"

#include "cloud/account/ConnectionTracker.h"
#include "collections/ui/CollectionSectionComponent.h"
#include "collections/ui/CollectionTree.h"
#include "collections/ui/CollectionTreeItemComponent.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"

namespace F = CollectionInfoFields;

namespace
{
// A node counts as local only when its "source" equals this text exactly. Local items are exempt
// from the offline rule in searchToggled.
const juce::String localSource { "localDatabaseSource" };

// Works on nodes rather than items, because a closed item has no sub-items to visit. The null undo
// manager keeps these writes out of any undo history.
void writeSearchedRecursively (juce::ValueTree node, bool searched)
{
    node.setProperty (F::searched, searched, nullptr);
    for (auto child : node)
        writeSearchedRecursively (child, searched);
}
} // namespace

CollectionTreeItem::CollectionTreeItem (const juce::ValueTree& n, juce::UndoManager* um, int d, juce::int64 parentId)
    : node (n)
    , undoManager (um)
    , depth (d)
    , parentUniqueId (parentId)
{
    // Listening on the member node also brings in changes from everywhere below it, so the
    // callbacks compare the reported node with this one before they act.
    node.addListener (this);
    uniqueId = (juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0);
}

CollectionTreeItem::~CollectionTreeItem()
{
    node.removeListener (this);
    // Clears the weak references while the object is still whole, so holders see null instead of
    // an item that is partly destroyed.
    masterReference.clear();
}

//==============================================================================
bool CollectionTreeItem::mightContainSubItems() { return node.getNumChildren() > 0; }

// The tree view uses this name to match saved openness with items, so it must be the current
// uniqueId. OpennessRestorer in rebuildSubItems depends on it.
juce::String CollectionTreeItem::getUniqueName() const { return juce::String (uniqueId); }

int CollectionTreeItem::getItemHeight() const
{
    // The root takes no space, a section at depth 1 takes 58 pixels and anything deeper takes 41.
    // getTotalVisibleHeight adds up these same numbers.
    if (depth <= 0)
        return 0;
    return depth == 1 ? 58 : 41;
}

std::unique_ptr<juce::Component> CollectionTreeItem::createItemComponent()
{
    // With no indent from the view, rows of every depth start at the same left edge.
    if (auto* view = getOwnerView())
        view->setIndentSize (0);

    if (isHeading())
        return std::make_unique<CollectionSectionComponent> (*this);
    return std::make_unique<CollectionTreeItemComponent> (*this);
}

void CollectionTreeItem::itemSelectionChanged (bool)
{
    // The change message is delivered later on the message thread, so listeners should read the
    // selection state then rather than expect a call from inside this method.
    selectionBroadcaster.sendChangeMessage();
    repaintRow();
}

juce::var CollectionTreeItem::getDragSourceDescription() { return "CollectionTreeItem"; }

void CollectionTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // Covers openness changed by the view itself, which has not reached the node yet. The setOpen
    // inside setExpanded finds the item already in that state, so this does not recurse.
    if (isNowOpen != isExpanded())
        setExpanded (isNowOpen);

    if (isNowOpen)
    {
        rebuildSubItems();
    }
    else
    {
        // Noted before clearing, since the view needs to be told only if sub-items were really
        // removed.
        const auto had = getNumSubItems() > 0;
        clearSubItems();
        if (had && getOwnerView() != nullptr)
            treeHasChanged();
    }

    opennessBroadcaster.sendChangeMessage();
}

void CollectionTreeItem::rebuildSubItems()
{
    if (! node.isValid())
        return;
    // A nameless item without a parent item gets no sub-items, and the ones it has are left as
    // they are.
    if (node.getProperty (F::name).toString().isEmpty() && getParentCollectionItem() == nullptr)
        return;

    // The item owns its sub-items once they are added, so these plain pointers last as long as no
    // further rebuild clears them. They are kept for the openness pass below, which must run after
    // the restorer has finished.
    juce::Array<CollectionTreeItem*> added;
    {
        // Saves the openness of the current sub-items and puts it back when this block ends. It
        // has to be created before clearSubItems, and the new items have to be added before the
        // closing brace.
        OpennessRestorer restorer (*this);

        const auto had = getNumSubItems() > 0;
        clearSubItems();
        if (had && getOwnerView() != nullptr)
            treeHasChanged();

        CollectionInfo info (node);
        // The id is refreshed before the loop because each new sub-item receives it as its
        // parentUniqueId.
        uniqueId = info.updateUniqueId (true);

        auto* tree = getCollectionTree();
        const auto mainTree = tree == nullptr || tree->isMainTree;

        for (auto child : node)
        {
            // Outside the main tree, children with access 0 or 1 are left out, and a missing
            // "access" counts as 0. Skipping a child also hides everything below it, even nodes
            // with higher access.
            if (! mainTree && (int) child.getProperty (F::access, 0) <= 1)
                continue;
            auto* item = new CollectionTreeItem (child, undoManager, depth + 1, uniqueId);
            addSubItem (item);
            added.add (item);
        }
    }

    // The restorer puts items it has no saved state for back to the tree's
    // default (closed): the node's "expanded" has the last word.
    for (auto* item : added)
        if (item->isOpen() != item->isExpanded())
            item->setExpanded (item->isExpanded());
}

//==============================================================================
void CollectionTreeItem::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Changes in descendants arrive here too. Their own items handle them, if they exist.
    if (changed != node)
        return;
    // A node that joined a parent gets its "uniqueId" after the parent's
    // rebuild made this item: follow it, or lookups and the saved openness
    // would go by the old position.
    if (property == F::uniqueId)
        uniqueId = (juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0);
    repaintRow();
}

void CollectionTreeItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) { childrenChanged (parent); }
void CollectionTreeItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) { childrenChanged (parent); }
void CollectionTreeItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) { childrenChanged (parent); }

bool CollectionTreeItem::isRootLoading() const { return (bool) node.getRoot().getProperty (F::isLoading, false); }

void CollectionTreeItem::childrenChanged (juce::ValueTree& parent)
{
    // An ancestor's item hears about this change as well. Without this check, adding one
    // grandchild would rebuild every level above it.
    if (parent != node)
        return;

    // While the root is loading, child changes on a nameless node cause neither a rebuild nor an
    // expansion.
    if (node.getProperty (F::name).toString().isEmpty() && isRootLoading())
        return;

    rebuildSubItems();
    if (getOwnerView() != nullptr)
        treeHasChanged();

    // After loading, a child added, removed or moved opens the item even if it was closed. Watched
    // folders keep their openness, and so do all items during loading, which preserves the saved
    // layout.
    if (! isRootLoading() && ! isWatchedFolder())
        setExpanded (true);
}

void CollectionTreeItem::repaintRow()
{
    // The view has a component only for rows it currently shows, so null is normal here and means
    // there is nothing to repaint.
    if (auto* view = getOwnerView())
        if (auto* row = view->getItemComponent (this))
            row->repaint();
}

//==============================================================================
void CollectionTreeItem::searchToggled (bool shouldBeSearched)
{
    // Offline, a collection that is not local can only be switched off: a request for true is
    // turned into false and still written below.
    if (! isLocal() && OfflineMode::isOffline())
        shouldBeSearched = false;

    if (auto* tree = getCollectionTree())
        if (auto* root = tree->getRootItem())
            root->setSelected (false, true);

    setSearched (shouldBeSearched);
}

void CollectionTreeItem::expandToggled (bool shouldBeExpanded) { setExpanded (shouldBeExpanded); }

void CollectionTreeItem::targetRequested (bool)
{
    // The argument is ignored and the current state is toggled: asking again on the targeted item
    // passes null, which leaves no target.
    if (auto* tree = getCollectionTree())
        tree->setTargetItem (isTargeted() ? nullptr : this);
}

void CollectionTreeItem::renameRequested (const juce::String& newName)
{
    if (auto* tree = getCollectionTree())
        tree->onRenameCollection (getId(), newName);
}

//==============================================================================
void CollectionTreeItem::setSearched (bool shouldBeSearched)
{
    if (! node.isValid())
        return;

    // All flags are written before the callback, so its receiver sees the finished state and is
    // called once, however many nodes changed.
    writeSearchedRecursively (node, shouldBeSearched);

    if (auto* tree = getCollectionTree())
        tree->onSearchedChanged();
}

void CollectionTreeItem::setExpanded (bool shouldBeExpanded)
{
    // The node is written first because setOpen may call itemOpennessChanged at once, which
    // compares the new openness with the node.
    node.setProperty (F::expanded, shouldBeExpanded, nullptr);
    setOpen (shouldBeExpanded);
}

void CollectionTreeItem::setTargetedRecursive (CollectionTreeItem* target)
{
    // The comparison also writes false to every other item reached, so one call from the root
    // moves the target. Null clears it.
    node.setProperty (F::targeted, target != nullptr && target == this, nullptr);
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* sub = getSubCollectionItem (i))
            sub->setTargetedRecursive (target);
}

void CollectionTreeItem::requestAddChild()
{
    if (auto* tree = getCollectionTree())
        tree->onCreateCollection (getId());
}

void CollectionTreeItem::startTitleEdit() { sendActionMessage (editTitleMessage); }

//==============================================================================
juce::String CollectionTreeItem::getId() const { return node.getProperty (F::id).toString(); }

juce::Array<CollectionInfo> CollectionTreeItem::getSearchedCollections() const
{
    if (! node.isValid())
        return {};
    return CollectionInfo (node).getSelfAndDescendants();
}

int CollectionTreeItem::getAccess() const { return (int) node.getProperty (F::access, 0); }
bool CollectionTreeItem::isHeading() const { return (bool) node.getProperty (F::isHeading, false); }
bool CollectionTreeItem::isShared() const { return (bool) node.getProperty (F::isShared, false); }
bool CollectionTreeItem::isExpanded() const { return (bool) node.getProperty (F::expanded, false); }
// Unlike the other flags, this one defaults to true: a node without "searched" takes part in
// searches.
bool CollectionTreeItem::isSearched() const { return (bool) node.getProperty (F::searched, true); }
bool CollectionTreeItem::isTargeted() const { return (bool) node.getProperty (F::targeted, false); }
bool CollectionTreeItem::isLocal() const { return node.getProperty (F::source).toString() == localSource; }
juce::String CollectionTreeItem::getWatchedPath() const { return node.getProperty (F::watchedPath).toString(); }
bool CollectionTreeItem::isWatchedFolder() const { return isLocal() && getWatchedPath().isNotEmpty(); }

CollectionTreeItem* CollectionTreeItem::getParentCollectionItem() const { return dynamic_cast<CollectionTreeItem*> (getParentItem()); }

CollectionTreeItem* CollectionTreeItem::getSubCollectionItem (int index) const { return dynamic_cast<CollectionTreeItem*> (getSubItem (index)); }

CollectionTreeItem* CollectionTreeItem::getSectionItem()
{
    if (isRoot())
        return nullptr;
    // Climbs to depth 1. From depth 3 it takes two steps, and a section returns itself.
    auto* item = this;
    while (item != nullptr && item->depth > 1)
        item = item->getParentCollectionItem();
    return item;
}

CollectionTreeItem* CollectionTreeItem::getTopLevelItem()
{
    if (depth < 2)
        return nullptr;
    auto* item = this;
    while (item != nullptr && item->depth > 2)
        item = item->getParentCollectionItem();
    return item;
}

CollectionTreeItem* CollectionTreeItem::getLastVisibleDescendant (bool ignoreOpenness)
{
    // Follows the last sub-item at each level. If A holds B and C, and C is expanded with D
    // inside, the result is D; with C closed it is C. ignoreOpenness cannot reach past sub-items
    // that have not been built.
    auto* item = this;
    while (item->getNumSubItems() > 0)
    {
        auto* last = item->getSubCollectionItem (item->getNumSubItems() - 1);
        if (last == nullptr)
            break;
        item = last;
        if (! (item->mightContainSubItems() && (ignoreOpenness || item->isExpanded())))
            break;
    }
    return item;
}

bool CollectionTreeItem::isLastVisibleInGroup()
{
    auto* top = getTopLevelItem();
    if (top == nullptr)
        return false;
    return top->getLastVisibleDescendant (false) == this;
}

int CollectionTreeItem::getTotalVisibleHeight() const
{
    // An expanded section with two closed collections gives 58 + 41 + 41 = 140.
    auto total = depth > 0 ? getItemHeight() : 0;
    if (isExpanded())
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* sub = getSubCollectionItem (i))
                total += sub->getTotalVisibleHeight();
    return total;
}

bool CollectionTreeItem::hasCollapsedDescendants() const
{
    // Asks the node for its children, because a closed item has dropped its sub-items.
    if (isSearched() || isExpanded() || node.getNumChildren() == 0)
        return false;
    return ! getSearchedCollections().isEmpty();
}

CollectionTreeItem* CollectionTreeItem::findItem (const Predicate& predicate)
{
    if (predicate (this))
        return this;
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* sub = getSubCollectionItem (i))
            if (auto* found = sub->findItem (predicate))
                return found;
    return nullptr;
}

juce::Array<CollectionTreeItem*> CollectionTreeItem::findItems (const Predicate& predicate)
{
    juce::Array<CollectionTreeItem*> result;
    // The root is never part of the result, whereas findItem does offer it to the predicate.
    if (depth > 0 && predicate (this))
        result.add (this);
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* sub = getSubCollectionItem (i))
            result.addArray (sub->findItems (predicate));
    return result;
}

CollectionTreeItem* CollectionTreeItem::findItemById (const juce::String& idToFind)
{
    return findItem ([&] (CollectionTreeItem* i) { return i->getId() == idToFind; });
}

CollectionTreeItem* CollectionTreeItem::findItemByUniqueId (juce::int64 uniqueIdToFind)
{
    // Starts from the tree's root whichever item is asked. An item outside a CollectionTree
    // searches only itself and its own sub-items.
    auto* start = this;
    if (auto* tree = getCollectionTree())
        if (auto* root = dynamic_cast<CollectionTreeItem*> (tree->getRootItem()))
            start = root;
    return start->findItem ([&] (CollectionTreeItem* i) { return i->uniqueId == uniqueIdToFind; });
}

//==============================================================================
bool CollectionTreeItem::isReadOnly() const { return getAccess() < 2; }
// Headings are excluded here but not in isReadOnly, so the two are not opposites: a heading with
// access 3 fails both.
bool CollectionTreeItem::hasEditAccess() const { return getAccess() >= 2 && ! isHeading(); }
bool CollectionTreeItem::hasEditAccessOutsideWatchedFolders() const { return ! isWatchedFolder() && hasEditAccess(); }
bool CollectionTreeItem::hasAdminAccess() const { return getAccess() >= 3 && ! isHeading(); }
bool CollectionTreeItem::canRename() const { return ! isWatchedFolder() && hasAdminAccess(); }
bool CollectionTreeItem::isWatchedOrHasAdminAccess() const { return isWatchedFolder() || hasAdminAccess(); }

// A watched folder can be deleted only at depth 2, directly under its section. One at depth 3 is
// refused even with access 4.
bool CollectionTreeItem::canDelete() const { return (! isWatchedFolder() || depth == 2) && getAccess() == 4 && ! isHeading(); }

bool CollectionTreeItem::canPerform (int operation) const
{
    if (isHeading())
        return false;

    // The levels build on each other: 1 views, 2 edits, 3 renames, manages and shares, 4 deletes
    // and transfers. Unknown operations are refused.
    const auto a = getAccess();
    switch (operation)
    {
        case operationView:
            return a >= 1;
        case operationEdit:
            return a >= 2;
        case operationRename:
            return a >= 3 && ! isWatchedFolder();
        case operationManage:
        case operationShare:
            return a >= 3;
        case operationDelete:
        case operationTransfer:
            return a == 4;
        default:
            return false;
    }
}

juce::String CollectionTreeItem::getSectionId()
{
    // The root has no section and gets an empty id.
    if (auto* section = getSectionItem())
        return section->getId();
    return {};
}

bool CollectionTreeItem::isLocalInSystemSection() { return getSectionId() == CollectionIds::syc && isLocal(); }
bool CollectionTreeItem::isLocalInMySection() { return getSectionId() == CollectionIds::myc && isLocal(); }
bool CollectionTreeItem::isNonLocalInMySection() { return getSectionId() == CollectionIds::myc && ! isLocal(); }
bool CollectionTreeItem::isStoreCollection() { return getSectionId() == CollectionIds::stc && ! isLocal(); }
bool CollectionTreeItem::isLocalOrHeading() const { return isLocal() || isHeading(); }

CollectionTree* CollectionTreeItem::getCollectionTree() const { return dynamic_cast<CollectionTree*> (getOwnerView()); }
