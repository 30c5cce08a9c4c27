/*
 * Keeps one of three preloaded drawables attached as the button's child, so the child draws itself
 * and paintButton stays empty. Button state changes and setRowSelected both lead to updateIcon,
 * which asks chooseIcon and swaps the child only when the answer differs. Other rows' selection is
 * counted at those moments, not watched.
 */
#include "collections/ui/CollectionSearchButton.h"

#include "collections/ui/RowIconCache.h"

namespace
{
std::unique_ptr<juce::Drawable> loadIcon (const juce::String& path) { return RowIconCache::copyOf (path); }

int countSelected (juce::TreeViewItem& item)
{
    auto n = item.isSelected() ? 1 : 0;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        n += countSelected (*item.getSubItem (i));
    return n;
}
} // namespace

CollectionSearchButton::CollectionSearchButton (CollectionTreeItem& i)
    : disabledIcon (loadIcon ("icons/Collection_Search_Disabled_Icon.svg"))
    , searchIcon (loadIcon ("icons/Collection_Search_Icon.svg"))
    , selectedIcon (loadIcon ("icons/Collection_Selected_Icon.svg"))
    , item (&i)
{
    updateIcon();
}

CollectionSearchButton::~CollectionSearchButton()
{
    // currentIcon borrows from one of the three unique_ptrs, so it is detached while its owner
    // still lives.
    if (currentIcon != nullptr)
        removeChildComponent (currentIcon);
}

void CollectionSearchButton::setRowSelected (bool isSelected)
{
    rowSelected = isSelected;
    updateIcon();
}

int CollectionSearchButton::getShownIcon() const
{
    if (currentIcon == disabledIcon.get())
        return 0;
    return currentIcon == selectedIcon.get() ? 2 : 1;
}

void CollectionSearchButton::buttonStateChanged() { updateIcon(); }

juce::Drawable* CollectionSearchButton::chooseIcon() const
{
    if (! getToggleState())
        return disabledIcon.get();
    // The item is held weakly; once it is gone the row counts as not selected.
    if (! rowSelected || item == nullptr)
        return searchIcon.get();

    auto* view = item->getOwnerView();
    auto* root = view != nullptr ? view->getRootItem() : nullptr;
    if (root == nullptr)
        return selectedIcon.get();
    // The count includes this row: 1 means it is the sole selection, while with 2 a selected row
    // gets the plain search icon.
    return countSelected (*root) > 1 ? searchIcon.get() : selectedIcon.get();
}

void CollectionSearchButton::updateIcon()
{
    auto* chosen = chooseIcon();
    if (chosen == currentIcon)
        return;
    if (currentIcon != nullptr)
        removeChildComponent (currentIcon);
    currentIcon = chosen;
    addAndMakeVisible (currentIcon);
    currentIcon->setInterceptsMouseClicks (false, false);
    resized();
}

void CollectionSearchButton::resized()
{
    if (currentIcon != nullptr)
        currentIcon->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
