/*
 * Shows the collections as a tree and turns clicks, keys and drops into changes of the searched
 * flags or into callbacks that move, copy or delete collections. Tree items may be replaced during
 * a change, so the code remembers nodes and unique ids across it rather than item pointers. A
 * click or an arrow key runs through handleItemClick to searchSelectedOnly, which rewrites the
 * flags from the selection. A drag updates dropTarget as it moves, and handleDrop later reads the
 * target row from there. Until setRootCollection has run there is no root item and nothing to
 * show.
 */
#include "collections/ui/CollectionTree.h"

#include "cloud/account/ConnectionTracker.h"
#include "cloud/api/QfnApiClient.h"
#include "collections/ui/CollectionTreeItemComponent.h"
#include "collections/ui/SetSearchedAction.h"
#include "collections/ui/SharedCollectionTreeComponent.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"

#include <set>

namespace F = CollectionInfoFields;

namespace
{
const juce::String collectionDescription { "CollectionTreeItem" };
const juce::String resultsDescription { "ResultsComponent" };
const juce::String filesDescription { "ExternalFiles" };

void setSearchedEverywhere (juce::ValueTree node, bool searched)
{
    node.setProperty (F::searched, searched, nullptr);
    for (auto child : node)
        setSearchedEverywhere (child, searched);
}

// Counts below the node, not the node itself. Headings are left out but descended into: a heading
// with two childless collections, one of them unsearched, gives 1.
int countUnsearched (const juce::ValueTree& node)
{
    auto n = 0;
    for (const auto& child : node)
    {
        if (! (bool) child.getProperty (F::searched, true) && ! (bool) child.getProperty (F::isHeading, false))
            ++n;
        n += countUnsearched (child);
    }
    return n;
}

void collectSelectedUniqueIds (juce::TreeViewItem& item, std::set<juce::int64>& ids)
{
    if (item.isSelected())
        if (auto* c = dynamic_cast<CollectionTreeItem*> (&item))
            ids.insert (c->getItemUniqueId());
    for (int i = 0; i < item.getNumSubItems(); ++i)
        collectSelectedUniqueIds (*item.getSubItem (i), ids);
}

bool isAncestorOf (const CollectionTreeItem& ancestor, const CollectionTreeItem& item) { return item.getNode().isAChildOf (ancestor.getNode()); }
} // namespace

CollectionTree::CollectionTree (QfnApiClient* client)
    : apiClient (client)
{
    setIndentSize (0);
    setWantsKeyboardFocus (true);
    dropTarget = std::make_unique<CollectionDnDTarget> (this);
    addChildComponent (*dropTarget);
    dropTarget->isDropAccepted = [this] (const auto& s, const auto& d) { return isDropAllowed (s, d); };
    // An empty body, because fileDragExit and filesDropped call this without checking that it is
    // set.
    dropTarget->onDragEnded = [] (const auto&, const auto&) {};
    initialise();
}

CollectionTree::~CollectionTree()
{
    // TreeView does not own its root item, so it has to let go of it before rootCollectionItem
    // deletes it.
    setRootItem (nullptr);
    nodeCache.clear();
    searchUndoManager.clearUndoHistory();
    dropTarget.reset();
    rootCollectionItem.reset();
}

void CollectionTree::initialise()
{
    setDefaultOpenness (false);
    // With the root row hidden, its children show only while the root is open, hence the expansion
    // below. The constructor runs this before there is a root, and the first setRootCollection
    // runs it again.
    setRootItemVisible (false);
    setMultiSelectEnabled (true);
    if (rootCollectionItem != nullptr)
        rootCollectionItem->setExpanded (true);

    onItemClicked = [this] (CollectionTreeItem* item, juce::ModifierKeys mods)
    {
        grabKeyboardFocus();
        handleItemClick (item, mods);
    };
}

void CollectionTree::setRootCollection (CollectionInfo root)
{
    itemUndoManager = root.undoManager;

    // The cache may refill the same root node for another user: compare
    // with the user the tree was built for, not with the shared node.
    const auto userChanged = shownUserId.isNotEmpty() && shownUserId != root.getUserId();
    shownUserId = root.getUserId();
    // A root item on another node (the cache was cleared and refilled) is
    // as stale as one of another user.
    const auto otherNode = rootCollectionItem != nullptr && rootCollectionItem->getNode() != root.tree;

    auto keepEverything = false;
    if (rootCollectionItem != nullptr && ! userChanged && ! otherNode)
    {
        // Same user and same node: items, selection and openness are left alone. If rootInfo has
        // no id yet, it is read again below from the same node.
        keepEverything = rootInfo.getId().isNotEmpty();
    }
    else
    {
        if (rootCollectionItem != nullptr)
            setRootItem (nullptr);
        auto fresh = std::make_unique<CollectionTreeItem> (root.tree, itemUndoManager, 0, 0);
        // The old item is deleted only after the member points to the new one, so the member does
        // not refer to a dying root. The cached nodes and the anchor belong to the old tree and go
        // with it.
        std::swap (rootCollectionItem, fresh);
        fresh.reset();
        nodeCache.clear();
        hasAnchor = false;
    }

    if (! keepEverything)
    {
        rootInfo = CollectionInfo (rootCollectionItem->getNode());
        if (getRootItem() != rootCollectionItem.get())
        {
            setRootItem (rootCollectionItem.get());
            rootCollectionItem->setExpanded (true);
        }
    }

    if (! initialised)
    {
        initialise();
        initialised = true;
    }
}

juce::ValueTree CollectionTree::findCollection (const juce::String& id)
{
    if (rootCollectionItem == nullptr)
        return {};

    const auto& rootNode = rootCollectionItem->getNode();
    if (id.isEmpty() || id == CollectionIds::mongoRootCollection)
        return rootNode;

    // The newest entries are tried first. There is at most one entry per id, since a new one is
    // added only when none was found or the stale one was erased.
    for (auto it = nodeCache.rbegin(); it != nodeCache.rend(); ++it)
    {
        if (it->first != id)
            continue;
        const auto& node = it->second;
        // Only a node that is still in this tree, under this id, is an answer.
        if (node.isValid() && node.isAChildOf (rootNode) && node.getProperty (F::id).toString() == id)
            return node;
        // A reverse iterator refers to the element before its base, so the base of the next one is
        // the position of this entry. After the erase, the search below runs and caches the
        // current node.
        nodeCache.erase (std::next (it).base());
        break;
    }

    // The record of a miss is a fresh node without id, not an invalid one.
    const auto info = CollectionInfo (rootNode).findDescendantById (id);
    const auto found = info.isValid() ? info.tree : juce::ValueTree();
    if (found.isValid())
        nodeCache.emplace_back (id, found);
    return found;
}

juce::Array<CollectionTreeItem*> CollectionTree::getSelectedItems() const
{
    juce::Array<CollectionTreeItem*> result;
    for (int i = 0; i < getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<CollectionTreeItem*> (getSelectedItem (i)))
            if (! item->isRoot())
                result.add (item);
    return result;
}

juce::StringArray CollectionTree::getSectionNames() const
{
    juce::StringArray names;
    if (rootCollectionItem == nullptr)
        return names;
    const auto& rootNode = rootCollectionItem->getNode();
    for (const auto& id : CollectionInfo (rootNode).getChildIds())
    {
        const auto section = rootNode.getChildWithProperty (F::id, id);
        if (section.isValid())
            names.add (section.getProperty (F::name).toString());
    }
    return names;
}

void CollectionTree::setEnabledSections (const juce::StringArray& names)
{
    // The second argument makes TreeView deselect the other items too. With nothing selected,
    // searchSelectedOnly then leaves the flags alone and empties the undo history.
    if (auto* root = getRootItem())
        root->setSelected (false, true);
    searchSelectedOnly();

    if (rootCollectionItem != nullptr)
    {
        const auto& rootNode = rootCollectionItem->getNode();
        // Whole sections are switched by name, so sections sharing a name switch together; the
        // root's own flag is not touched.
        for (const auto& section : rootNode)
            setSearchedEverywhere (section, names.contains (section.getProperty (F::name).toString()));
    }
    onSearchedChanged();
}

void CollectionTree::clearSearch() { deselectAndSearchEverything (false); }
void CollectionTree::searchAll() { deselectAndSearchEverything (true); }

void CollectionTree::deselectAndSearchEverything (bool searched)
{
    if (auto* root = getRootItem())
        root->setSelected (false, true);
    searchSelectedOnly();
    if (rootCollectionItem != nullptr)
        rootCollectionItem->setSearched (searched);
}

void CollectionTree::applySearched (juce::ValueTree node, bool parentSearched, bool record)
{
    std::set<juce::int64> selected;
    if (rootCollectionItem != nullptr)
        collectSelectedUniqueIds (*rootCollectionItem, selected);

    std::function<void (juce::ValueTree, bool)> apply = [&] (juce::ValueTree n, bool parent)
    {
        // A node is searched when it or a node above it is selected. With only A selected out of A
        // and B in one section, the section and B become false, A and everything below it true. A
        // parentSearched of true would turn on the whole subtree.
        const auto value = parent || selected.count ((juce::int64) n.getProperty (F::uniqueId, (juce::int64) 0)) > 0;
        const auto old = (bool) n.getProperty (F::searched, true);
        if (record)
            searchUndoManager.perform (new SetSearchedAction (n, value, old));
        else
            n.setProperty (F::searched, value, nullptr);
        for (auto child : n)
            apply (child, value);
    };
    apply (node, parentSearched);
}

void CollectionTree::searchSelectedOnly()
{
    const auto n = getSelectedItems().size();
    if (n == 0)
    {
        // With nothing selected the flags stay as they are; clearing the history lets the next
        // single selection start a new record.
        searchUndoManager.clearUndoHistory();
    }
    else if (n == 1 && searchUndoManager.getNumActionsInCurrentTransaction() == 0)
    {
        // Only the first selection is recorded. Later ones find actions in the transaction and
        // write directly, so it still holds the flags from before the first: select A, then add B,
        // and the record dates from before A.
        searchUndoManager.beginNewTransaction();
        applySearched (rootInfo.tree, false, true);
    }
    else
    {
        applySearched (rootInfo.tree, false, false);
    }
    onSearchedChanged();
    onLayoutChanged();
}

void CollectionTree::setTargetItem (CollectionTreeItem* item)
{
    if (rootCollectionItem != nullptr)
        rootCollectionItem->setTargetedRecursive (item);
    onTargetChanged();
}

void CollectionTree::handleItemClick (CollectionTreeItem* item, juce::ModifierKeys mods)
{
    if (item == nullptr)
        return;
    // Offline, only local items and headings react, and the anchor stays where it was.
    if (OfflineMode::isOffline() && ! item->isLocalOrHeading())
        return;

    // The anchor for the keyboard moves even when a Ctrl click deselects the item. It is kept as
    // an id, because a pointer could outlive its item.
    anchorUniqueId = item->getItemUniqueId();
    hasAnchor = true;

    const auto selected = getSelectedItems();
    if (mods.isShiftDown() && ! selected.isEmpty())
    {
        const auto first = selected.getFirst()->getRowNumberInTree();
        const auto last = selected.getLast()->getRowNumberInTree();
        const auto lo = juce::jmin (first, last), hi = juce::jmax (first, last);
        const auto r = item->getRowNumberInTree();
        // The range joins the clicked row to the selection without clearing anything. With rows 3
        // to 5 selected, a click on 8 covers 5 to 8, a click on 1 covers 1 to 3, and a click on 4
        // covers 3 to 4.
        const auto from = r < hi ? juce::jmin (lo, r) : hi;
        const auto to = r < hi ? juce::jmax (lo, r) : r;
        for (int row = from; row <= to; ++row)
        {
            if (auto* rowItem = getItemOnRow (row))
                if (rowItem->canBeSelected() && ! rowItem->isSelected())
                    rowItem->setSelected (true, false);
            searchSelectedOnly();
        }
        return;
    }

    if (mods.isCtrlDown())
        item->setSelected (! item->isSelected(), false);
    else
        item->setSelected (true, true);
    searchSelectedOnly();
}

int CollectionTree::countUnsearchedCollections() const { return rootCollectionItem != nullptr ? countUnsearched (rootCollectionItem->getNode()) : 0; }

CollectionTreeItem* CollectionTree::getAnchorItem() const
{
    if (! hasAnchor || rootCollectionItem == nullptr)
        return nullptr;
    // Looked up anew by id, as the item may have been replaced since the click.
    return rootCollectionItem->findItemByUniqueId (anchorUniqueId);
}

SharedCollectionTreeComponent* CollectionTree::getRowFor (const juce::TreeViewItem* item) const
{
    if (item == nullptr)
        return nullptr;
    if (auto* wrapper = getItemComponent (item))
        for (auto* child : wrapper->getChildren())
            if (auto* row = dynamic_cast<SharedCollectionTreeComponent*> (child))
                return row;
    return nullptr;
}

bool CollectionTree::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    auto* anchor = getAnchorItem();

    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        getViewport()->getVerticalScrollBar().moveScrollbarInPages (code == juce::KeyPress::pageUpKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::homeKey)
    {
        getViewport()->setViewPosition (0, 0);
        return true;
    }
    if (code == juce::KeyPress::endKey)
    {
        // The viewport limits the position to what can be scrolled, so the total height serves as
        // the end.
        getViewport()->setViewPosition (0, juce::jmax (0, getViewport()->getViewedComponent()->getHeight()));
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (anchor != nullptr)
            anchor->setExpanded (code == juce::KeyPress::rightKey);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto rows = getNumRowsInTree();
        if (rows > 0)
        {
            int row;
            // Without an anchor, Up starts at the last row and Down at the first. Otherwise the
            // row is clamped: with 10 rows, Down on row 9 stays at 9.
            if (anchor == nullptr)
                row = code == juce::KeyPress::upKey ? rows - 1 : 0;
            else
                row = juce::jlimit (0, rows - 1, anchor->getRowNumberInTree() + (code == juce::KeyPress::upKey ? -1 : 1));

            if (auto* next = dynamic_cast<CollectionTreeItem*> (getItemOnRow (row)))
            {
                // The modifiers go along, so Shift with an arrow extends the selection as a Shift
                // click does.
                handleItemClick (next, mods);
                if (anchor != nullptr)
                    scrollToKeepItemVisible (anchor);
            }
        }
        return true;
    }
    if (code == juce::KeyPress::deleteKey)
    {
        if (anchor != nullptr)
            onDeleteCollection (anchor->getId(), false);
        return true;
    }
    if (mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier))
    {
        if (code == 'A' || code == 'a')
        {
            searchAll();
            return true;
        }
        if (code == 'D' || code == 'd')
        {
            clearSearch();
            return true;
        }
    }
    return false;
}

//==============================================================================
juce::Image CollectionTree::createDragImage (SharedCollectionTreeComponent& row)
{
    // This has to come before the snapshot, which shows the row as it is at that moment.
    if (auto* collectionRow = dynamic_cast<CollectionTreeItemComponent*> (&row))
        collectionRow->hideControls();

    const auto n = juce::jmax (1, getDragItems (row.getItem()).size());
    const auto snapshot = row.createComponentSnapshot (row.getLocalBounds());
    // One copy of the row per dragged item, each 10 px right and 20 px down from the last. Three
    // rows of 200 by 30 give an image of 230 by 150.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, row.getWidth() + 10 * n), juce::jmax (1, n * (row.getHeight() + 20)), true);
    {
        juce::Graphics g (image);
        for (int i = 0; i < n; ++i)
            g.drawImageAt (snapshot, 10 * i, 20 * i);
    }
    image.multiplyAllAlphas (0.6f);
    return image;
}

void CollectionTree::fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback)
{
    // The request is sent from a later message, when the tree may be gone; then, or without a
    // client, the callback is not called.
    juce::Component::SafePointer<CollectionTree> safe (this);
    juce::MessageManager::callAsync (
        [safe, url, callback]
        {
        if (safe == nullptr || safe->apiClient == nullptr)
            return;
        safe->apiClient->fetchImage (url, [callback] (juce::Image image, juce::String, auto) { callback (image); });
    });
}

//==============================================================================
juce::Array<CollectionTreeItem*> CollectionTree::getDragItems (CollectionTreeItem* item) const
{
    if (item == nullptr)
        return {};
    // Dragging a row outside the selection takes that row alone and ignores the selection.
    if (! item->isSelected() || ! isMultiSelectEnabled())
        return { item };
    return getSelectedItems();
}

// T is the item of the row under the drag, P its parent, U each dragged item and S the item the
// drag began on. One refused item refuses the whole drop, and handleDrop asks again here before it
// acts.
bool CollectionTree::isDropAllowed (const juce::DragAndDropTarget::SourceDetails& source, const CollectionDnDTarget::TargetDetails& details)
{
    auto* targetRow = dynamic_cast<SharedCollectionTreeComponent*> (details.rowComponent.get());
    auto* T = targetRow != nullptr ? targetRow->getItem() : nullptr;
    if (T == nullptr)
        return false;

    auto* sourceRow = dynamic_cast<SharedCollectionTreeComponent*> (source.sourceComponent.get());
    auto* S = sourceRow != nullptr ? sourceRow->getItem() : nullptr;
    const auto copy = details.has (CollectionDnDTarget::copy);
    const auto between = details.has (CollectionDnDTarget::hasPosition);
    auto* P = T->getParentCollectionItem();
    const auto description = source.description.toString();

    if (description == collectionDescription)
    {
        const auto dragged = getDragItems (S);
        if (dragged.isEmpty())
            return false;

        // For a drop beside T, where P becomes the new parent, so P's access counts and not T's.
        // The null test on P has to stay ahead of the tests that use it.
        const auto betweenRowsRules = [&] (CollectionTreeItem* U)
        {
            if (! U->isWatchedFolder() && T->isWatchedFolder() && U->getParentItem() != T->getParentItem())
                return false;
            if (P == nullptr || P->getAccess() < 2)
                return false;
            // Headings go directly under the root, and nothing else does.
            if (! U->isHeading() && P->isRoot())
                return false;
            if (U->isHeading() && ! P->isRoot())
                return false;
            // An item with access below 2 passes only if the drag began at the same depth as T.
            if (U->getAccess() < 2 && (S == nullptr || S->getDepth() != T->getDepth()))
                return false;
            if (U->getSectionId() == CollectionIds::myc && ! U->isLocal() && ! U->isHeading() && T->getSectionItem() != U->getSectionItem())
                return false;
            if (U->getSectionId() == CollectionIds::stc && ! U->isLocal() && ! U->isHeading())
                return false;
            if (T == U && ! copy)
                return false;
            if (copy && U->getAccess() <= 1)
                return false;
            if (isAncestorOf (*U, *T))
                return false;
            if (U->getSectionId() != T->getSectionId() && U->getParentItem() != T->getParentItem())
                return false;
            return true;
        };

        const auto onRowRules = [&] (CollectionTreeItem* U)
        {
            if (T->isWatchedFolder() || T == U || U->isHeading() || T->getAccess() < 2 || U->getAccess() < 2 || isAncestorOf (*U, *T))
                return false;
            // U already lies somewhere below T, so only a copy onto T is accepted.
            if (isAncestorOf (*T, *U))
                return copy;
            return true;
        };

        for (auto* U : dragged)
        {
            bool pass;
            // A watched folder passes only between rows: at depth 2 in syc beside a row outside
            // myc, elsewhere only among its own siblings. betweenRowsRules applies on top.
            if (U->isWatchedFolder())
            {
                if (U->getDepth() == 2 && U->getSectionId() == CollectionIds::syc)
                    pass = between && T->getSectionId() != CollectionIds::myc && betweenRowsRules (U);
                else
                    pass = between && T->getParentItem() == U->getParentItem() && betweenRowsRules (U);
            }
            else if (between)
            {
                pass = betweenRowsRules (U);
            }
            else
            {
                pass = onRowRules (U);
            }
            if (! pass)
                return false;
        }
        return true;
    }

    // Sounds and files go onto a row, not between rows, and need a local collection with an access
    // of at least 2.
    if (description == resultsDescription || description == filesDescription)
        return ! between && ! T->isWatchedFolder() && T->getAccess() >= 2 && (T->isLocalInMySection() || T->isLocalInSystemSection());

    return false;
}

void CollectionTree::handleDrop (const juce::StringArray& files, const juce::DragAndDropTarget::SourceDetails& source)
{
    static const juce::String prefix { "CollectionTree::handleDrop:" };
    const auto refuse = [] { VeskLogger::getInstance().logWarning (prefix, "Invalid drag Operation!"); };

    auto* sourceRow = dynamic_cast<SharedCollectionTreeComponent*> (source.sourceComponent.get());
    const auto description = source.description.toString();
    if (sourceRow == nullptr && description != resultsDescription && description != filesDescription)
        return refuse();

    // The source does not name the target row; it comes from the last update of dropTarget, so
    // that update must precede the drop.
    const auto details = dropTarget->getDetails();
    auto* targetRow = dynamic_cast<SharedCollectionTreeComponent*> (details.rowComponent.get());
    if (targetRow == nullptr || targetRow->getItem() == nullptr || ! isDropAllowed (source, details))
        return refuse();

    auto* target = targetRow->getItem();
    if (sourceRow == nullptr)
    {
        const auto collection = target->getCollectionInfo();
        if (description == resultsDescription)
            onSoundsDropped (collection);
        else
            onFilesDropped (collection, files);
        return;
    }

    const auto copy = details.has (CollectionDnDTarget::copy);
    auto* receiver = target;
    auto index = target->getNumSubItems();
    // Without a position the drop appends to the target. Otherwise it goes beside it: a target at
    // index 3 with position 1 gives index 4 in its parent.
    if (details.position != -1)
    {
        receiver = target->getParentCollectionItem();
        index = target->getIndexInParent() + details.position;
    }
    if (receiver == nullptr)
        return refuse();

    auto* sourceItem = sourceRow->getItem();
    // Read before the move, since the items may be gone afterwards; the nodes are collected for
    // the same reason.
    const auto wasSelected = sourceItem != nullptr && sourceItem->isSelected();
    juce::Array<juce::ValueTree> nodes;
    for (auto* item : getDragItems (sourceItem))
        nodes.add (item->getNode());

    moveOrCopyCollections (nodes, receiver, index, copy);

    // Selects the nodes' items again, found by unique id because they may be new ones.
    if (wasSelected && rootCollectionItem != nullptr)
        for (const auto& node : nodes)
            if (auto* item = rootCollectionItem->findItemByUniqueId ((juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0)))
                if (item->canBeSelected() && ! item->isSelected())
                    item->setSelected (true, false);
}

void CollectionTree::moveOrCopyCollections (const juce::Array<juce::ValueTree>& nodes, CollectionTreeItem* receiver, int index, bool copy)
{
    if (receiver == nullptr)
        return;
    // The node and its id are taken once here, so the loop does not need receiver after a callback
    // has changed the tree.
    const auto receivingNode = receiver->getNode();
    const auto receivingId = receivingNode.getProperty (F::id).toString();

    // Saved first, as moving a node can replace its item and lose its openness.
    std::unique_ptr<juce::XmlElement> openness;
    if (rootCollectionItem != nullptr)
        openness = rootCollectionItem->getOpennessState();

    for (const auto& node : nodes)
    {
        const auto parent = node.getParent();
        if (! parent.isValid() || node == receivingNode || receivingNode.isAChildOf (node))
            continue;

        // Taking out a node ahead of index shifts the later siblings down by one. Moving A in A,
        // B, C, D to index 3 passes 2 and gives B, C, A, D; index stays at 3, so B, moved next,
        // lands after A. A moved node from elsewhere adds a sibling, so index goes up by one.
        const auto adjust = (parent == receivingNode && parent.indexOf (node) < index) ? 1 : 0;
        const auto id = node.getProperty (F::id).toString();
        if (copy)
            onCopyCollection (id, receivingId, index - adjust, node.getProperty (F::name).toString());
        else
            onMoveCollection (id, receivingId, index - adjust);
        if (adjust != 1)
            ++index;
    }

    if (openness != nullptr && rootCollectionItem != nullptr)
        rootCollectionItem->restoreOpennessState (*openness);
}

//==============================================================================
bool CollectionTree::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& source)
{
    const auto d = source.description.toString();
    return d == collectionDescription || d == resultsDescription || d == filesDescription;
}

void CollectionTree::itemDragMove (const juce::DragAndDropTarget::SourceDetails& source)
{
    auto copyOfSource = source;
    dropTarget->update (copyOfSource);
}

void CollectionTree::itemDropped (const juce::DragAndDropTarget::SourceDetails& source) { handleDrop ({}, source); }

void CollectionTree::fileDragMove (const juce::StringArray&, int x, int y)
{
    // Files from outside have no source component; the description alone tells isDropAllowed what
    // they are.
    juce::DragAndDropTarget::SourceDetails source (filesDescription, nullptr, { x, y });
    dropTarget->update (source);
}

void CollectionTree::fileDragExit (const juce::StringArray&)
{
    dropTarget->setVisible (false);
    dropTarget->onDragEnded (dropTarget->getSource(), dropTarget->getDetails());
}

void CollectionTree::filesDropped (const juce::StringArray& files, int x, int y)
{
    const juce::DragAndDropTarget::SourceDetails source (filesDescription, nullptr, { x, y });
    // The drop is handled first, using the target details left by the last fileDragMove; only then
    // is the marker hidden.
    handleDrop (files, source);
    dropTarget->setVisible (false);
    dropTarget->onDragEnded (source, dropTarget->getDetails());
}
