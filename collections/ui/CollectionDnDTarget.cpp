/*
 * Turns pointer positions over a tree into a target row, a position in it and a set of flags, and
 * paints the result as an overlay. Each update finds the row, then hooks the modifiers object onto
 * the component the drag came from. That object reads keys and mouse there, changes the same
 * shared details and, when the pointer is above or below the tree, calls update again with a
 * clamped position. Painting reads only what the last update left in the details. Ending the drag
 * unhooks the listeners and reports through onDragEnded.
 */
#include "collections/ui/CollectionDnDTarget.h"

#include "collections/ui/CollectionTree.h"
#include "collections/ui/SharedCollectionTreeComponent.h"
#include "ui/look/CollectionDnDTargetLookAndFeelMethods.h"
#include "ui/look/IconImage.h"

namespace
{
const juce::String resultsDescription { "ResultsComponent" };
const juce::String collectionDescription { "CollectionTreeItem" };

// Searches depth first, testing a component before its children, and stops at the first row the
// predicate takes. The result is null when none does.
SharedCollectionTreeComponent* findRowIn (juce::Component& c, const std::function<bool (SharedCollectionTreeComponent&)>& accept)
{
    if (auto* row = dynamic_cast<SharedCollectionTreeComponent*> (&c))
        if (accept (*row))
            return row;
    for (auto* child : c.getChildren())
        if (auto* found = findRowIn (*child, accept))
            return found;
    return nullptr;
}

juce::MouseCursor makeInvalidCursor()
{
    IconImage icon ("icons/Cursor_Invalid.svg");
    auto drawable = icon.createCopy();
    // The image starts fully transparent, so an icon that fails to load gives an invisible cursor
    // rather than an error.
    juce::Image image (juce::Image::ARGB, 20, 32, true);
    if (drawable != nullptr)
    {
        if (auto* outline = IconImage::findPart (*drawable, "outline"))
            IconImage::recolour (*outline, juce::Colours::black);
        if (auto* fill = IconImage::findPart (*drawable, "fill"))
            IconImage::recolour (*fill, juce::Colours::white);
        juce::Graphics g (image);
        drawable->draw (g, 1.0f);
    }
    return juce::MouseCursor (juce::ScaledImage (image, 1.0), juce::Point<int> (0, 0));
}
} // namespace

//==============================================================================
CollectionDnDTarget::OperationModifiers::OperationModifiers (CollectionDnDTarget& owner)
    : target (owner)
    , invalidCursor (makeInvalidCursor())
{
}

CollectionDnDTarget::OperationModifiers::~OperationModifiers()
{
    // The source component keeps plain pointers to its listeners, so they must be removed before
    // this object goes.
    stopTimer();
    detach();
}

void CollectionDnDTarget::OperationModifiers::attachTo (juce::Component* sourceComponent, bool nested)
{
    // Update calls this on every move, so a repeat for the same component must not register the
    // listeners twice. A null source leaves the present attachment alone.
    if (sourceComponent == nullptr || attached.get() == sourceComponent)
        return;
    detach();
    attached = sourceComponent;
    sourceComponent->addKeyListener (this);
    sourceComponent->addMouseListener (this, nested);
}

void CollectionDnDTarget::OperationModifiers::detach()
{
    // The reference is weak: a source deleted during the drag reads as null and needs no removal.
    if (auto* c = attached.get())
    {
        c->removeKeyListener (this);
        c->removeMouseListener (this);
    }
    attached = nullptr;
}

bool CollectionDnDTarget::OperationModifiers::keyStateChanged (bool, juce::Component*)
{
    auto& d = target.details;
    if (! d.has (active))
        return false;

    const auto mods = getModifiers();
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::escapeKey) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // The drag stays active after Escape. The cancelled flag keeps mouseDrag from showing the
        // overlay again, and endDrag clears it for the next drag.
        d.set (cancelled, true);
        target.setVisible (false);
    }
    else
    {
        updateOperation();
    }
    // False lets the key travel on to other handlers.
    return false;
}

void CollectionDnDTarget::OperationModifiers::updateOperation()
{
    auto& d = target.details;
    const auto mods = getModifiers();
    const auto description = target.source.description.toString();
    // Ctrl always means copy. A drag from the results copies by default and moves only with Shift
    // held; a drag from anywhere else moves unless Ctrl is down.
    d.set (copy, mods.isCtrlDown() || (description == resultsDescription && ! mods.isShiftDown()));
    d.set (hasPosition, d.position != -1);
    updateCursor();
}

void CollectionDnDTarget::OperationModifiers::updateCursor()
{
    auto* c = target.source.sourceComponent.get();
    if (c == nullptr)
        return;

    const auto& d = target.details;
    juce::MouseCursor cursor = juce::MouseCursor::ParentCursor;
    // Cancelled is tested first because active is still set after Escape and would otherwise pick
    // a drag cursor.
    if (d.has (cancelled))
        cursor = juce::MouseCursor::ParentCursor;
    else if (d.has (active) && d.has (accepted))
        cursor = d.has (copy) ? juce::MouseCursor::CopyingCursor : juce::MouseCursor::NormalCursor;
    else if (d.has (active))
        cursor = invalidCursor;

    if (c->getMouseCursor() != cursor)
    {
        c->setMouseCursor (cursor);
        if (c->isVisible())
            c->updateMouseCursor();
    }
}

void CollectionDnDTarget::OperationModifiers::mouseDrag (const juce::MouseEvent& e)
{
    // The repeat keeps drag events coming while the mouse rests, so scrolling at an edge goes on
    // without movement.
    juce::Desktop::getInstance().beginDragAutoRepeat (150); // does nothing when already at 150

    auto* tree = target.tree;
    if (tree == nullptr)
        return;

    // Events arrive relative to the drag source, so they are converted to tree coordinates before
    // any comparison.
    const auto rel = e.getEventRelativeTo (tree).getPosition();
    if (rel.x < 0 || rel.x > tree->getWidth())
    {
        target.details.set (accepted, false);
        updateOperation();
        target.setVisible (false);
    }
    else if (rel.y < 0)
    {
        target.source.localPosition.y = 0;
        target.update (target.source);
    }
    else if (rel.y >= tree->getHeight())
    {
        target.source.localPosition.y = tree->getHeight();
        target.update (target.source);
    }
    else if (! target.details.has (cancelled))
    {
        target.setVisible (true);
    }

    if (auto* viewport = tree->getViewport())
        viewport->autoScroll (rel.x, rel.y, 20, 20);
}

void CollectionDnDTarget::OperationModifiers::mouseUp (const juce::MouseEvent& e)
{
    if (auto* tree = target.tree)
    {
        const auto rel = e.getEventRelativeTo (tree).getPosition();
        // A release straight above or below the tree lies outside its bounds, so the drop is
        // passed on by hand. Releases inside are left to the normal drag-and-drop delivery.
        if (rel.x >= 0 && rel.x <= tree->getWidth() && (rel.y < 0 || rel.y >= tree->getHeight()))
            if (auto* dropTarget = dynamic_cast<juce::DragAndDropTarget*> (tree))
                dropTarget->itemDropped (target.source);
    }
    endDrag();
    updateOperation();
}

void CollectionDnDTarget::OperationModifiers::mouseExit (const juce::MouseEvent&)
{
    endDrag();
    updateOperation();
}

// Also runs when update finds no row; a later update over a row attaches again and sets active.
// Active is cleared before the cursor is refreshed, so the source gets its parent's cursor back.
// The callback comes last and sees the row and position of the drag, but with active and cancelled
// already off.
void CollectionDnDTarget::OperationModifiers::endDrag()
{
    juce::Desktop::getInstance().beginDragAutoRepeat (0);
    auto& d = target.details;
    d.set (active, false);
    if (target.source.sourceComponent != nullptr)
        updateCursor();
    detach();
    d.set (cancelled, false);
    updateOperation();
    target.setVisible (false);
    stopTimer();
    target.onDragEnded (target.source, d);
}

void CollectionDnDTarget::OperationModifiers::timerCallback()
{
    // Stopping first makes the timer fire once per hover. The row is read now, not when the timer
    // started, and is opened only if still collapsed.
    stopTimer();
    if (! target.details.has (active))
        return;
    if (auto* row = target.getRow())
        if (auto* item = row->getItem())
            if (! item->isExpanded())
                item->setExpanded (true);
}

//==============================================================================
CollectionDnDTarget::CollectionDnDTarget (juce::TreeView* t)
    : tree (t)
{
    setInterceptsMouseClicks (false, false);
    modifiers = std::make_unique<OperationModifiers> (*this);
}

// Members die in reverse order of declaration, so details and source would go before the modifiers
// object that refers to them. Resetting here ends it while they still exist.
CollectionDnDTarget::~CollectionDnDTarget() { modifiers.reset(); }

SharedCollectionTreeComponent* CollectionDnDTarget::getRow() const { return dynamic_cast<SharedCollectionTreeComponent*> (details.rowComponent.get()); }

void CollectionDnDTarget::stopModifierTracking()
{
    modifiers->stopTimer();
    modifiers->detach();
}

// In a collapsed row 40 high, y 0 to 10 means before, 11 to 29 into and 30 onwards after. An
// expanded row has its children directly below, so its lower band counts as into. The upper band
// is tested first and wins in rows too short for both.
int CollectionDnDTarget::positionInRow (int y, int rowHeight, bool rowExpanded)
{
    if (y <= 10)
        return 0;
    if (y >= rowHeight - 10)
        return rowExpanded ? -1 : 1;
    return -1;
}

SharedCollectionTreeComponent* CollectionDnDTarget::findRowAt (juce::Point<int> screenPoint) const
{
    if (tree == nullptr)
        return nullptr;
    return findRowIn (*tree, [&] (SharedCollectionTreeComponent& row) { return row.isVisible() && row.getScreenBounds().contains (screenPoint); });
}

// Gives null for a null item, such as the parent of the root, and for an item with no row
// component in the tree.
SharedCollectionTreeComponent* CollectionDnDTarget::findRowForItem (juce::TreeViewItem* item) const
{
    if (tree == nullptr || item == nullptr)
        return nullptr;
    return findRowIn (*tree, [item] (SharedCollectionTreeComponent& row) { return row.getItem() == item; });
}

int CollectionDnDTarget::getRootItemTotalVisibleHeight() const
{
    if (tree != nullptr)
        if (auto* root = dynamic_cast<CollectionTreeItem*> (tree->getRootItem()))
            return root->getTotalVisibleHeight();
    return 0;
}

int CollectionDnDTarget::getTreeHeight() const { return tree != nullptr ? tree->getHeight() : 0; }

void CollectionDnDTarget::update (juce::DragAndDropTarget::SourceDetails& s)
{
    // mouseDrag passes source itself, so s and source can be the same object here.
    source = s;
    if (tree == nullptr)
        return;

    const auto screenPoint = tree->localPointToGlobal (s.localPosition);
    auto* row = findRowAt (screenPoint);
    details.rowComponent = row;
    details.beyondEnd = false;
    details.beforeStart = false;

    if (row != nullptr)
    {
        const auto y = row->getLocalPoint (nullptr, screenPoint).y;
        details.position = positionInRow (y, row->getItemHeight(), row->isItemExpanded());
    }
    else
    {
        // The smaller height decides: with 120 pixels of rows in a tree 300 high, a point off the
        // rows counts as past the end from y 120 on.
        details.beyondEnd = s.localPosition.y >= juce::jmin (getRootItemTotalVisibleHeight(), tree->getHeight());
        if (details.beyondEnd)
        {
            auto* root = tree->getRootItem();
            // This is the root's last direct child, not the last visible row, so a drop past the
            // end lands at the top level.
            auto* last = root != nullptr && root->getNumSubItems() > 0 ? root->getSubItem (root->getNumSubItems() - 1) : nullptr;
            row = findRowForItem (last);
            details.rowComponent = row;
            details.position = 1;
        }
        else
        {
            // If this is false too, no row is targeted and position keeps its earlier value.
            details.beforeStart = s.localPosition.y <= 0;
            if (details.beforeStart)
            {
                row = findRowForItem (tree->getItemOnRow (0));
                details.rowComponent = row;
                details.position = 0;
            }
        }
    }

    setVisible (row != nullptr);

    // For drags that did not start on a tree item, events from the source's child components are
    // followed as well.
    if (auto* sourceComponent = s.sourceComponent.get(); sourceComponent != nullptr && ! details.has (cancelled))
        modifiers->attachTo (sourceComponent, s.description.toString() != collectionDescription);

    if (row != nullptr)
    {
        // Resting in the middle of a row starts the delay for opening it. Further moves there do
        // not restart it, while reaching a before or after band stops it.
        if (details.position != -1)
            modifiers->stopTimer();
        else if (! modifiers->isTimerRunning())
            modifiers->startTimer (1500);
        details.set (active, true);
    }
    else
    {
        modifiers->endDrag();
    }

    modifiers->updateOperation();
    details.set (hasPosition, details.position != -1);
    // Row, position and the copy flag must be settled before this, because the callback receives
    // them in details. It is not asked when there is no row.
    details.set (accepted, row != nullptr && isDropAccepted (source, details));

    if (row != nullptr)
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
        // Unchanged bounds trigger no resize, so the new state needs its own repaint.
        repaint();
    }
}

void CollectionDnDTarget::paint (juce::Graphics& g)
{
    auto* row = getRow();
    // The row is held weakly and may have been deleted since the last update.
    if (row == nullptr)
    {
        setVisible (false);
        return;
    }

    parentRowComponent = nullptr;
    auto* item = row->getItem();
    // Looked up afresh at each paint, since row components can come and go; it stays null when the
    // parent has no row.
    if (item != nullptr)
        parentRowComponent = findRowForItem (item->getParentItem());

    CollectionDropState state;
    state.rowUnderPointer = row;
    state.targetRowIndex = details.position;
    state.useHighlightColour = details.has (accepted);
    state.dropAfterLast = details.beyondEnd;
    state.dropBeforeFirst = details.beforeStart;

    if (auto* methods = dynamic_cast<CollectionDnDTargetLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawDropTargetOverlay (g, *this, dynamic_cast<CollectionTreeRowView*> (parentRowComponent), state, row->getItemHeight(), row->getDepth());
}
