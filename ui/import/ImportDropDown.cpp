/*
 * Shows the selected collection in a box and opens a tree of collections below it to choose
 * another. setRootCollection() builds a ChooserItem for each node of the given tree and tries to
 * keep the earlier selection by its unique id. A click on an item reaches choose(), while code
 * selects through selectCollectionByUniqueId(); both update the stored collection and the label
 * and call onCollectionSelected. The tree view only points to the root item, so it must be
 * detached before that item is replaced or destroyed.
 */
#include "ui/import/ImportDropDown.h"

#include "ui/look/ColourIds.h"

namespace
{
// One collection of the chooser's tree.
class ChooserItem : public juce::TreeViewItem
{
public:
    ChooserItem (ImportDropDown& owner, const CollectionInfo& info)
        : dropDown (owner)
        , collection (info)
    {
        // Builds the whole subtree at once through recursion. Each parent item owns the sub-items
        // added to it, so deleting the root deletes them all.
        for (const auto& child : collection.tree)
            addSubItem (new ChooserItem (dropDown, CollectionInfo (child)));
    }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    bool canBeSelected() const override { return ! collection.isHeading(); }
    juce::String getUniqueName() const override { return juce::String (collection.getUniqueId()); }
    void paintItem (juce::Graphics& g, int width, int height) override
    {
        g.setColour (juce::Colours::white.withAlpha (collection.isHeading() ? 0.6f : 1.0f));
        g.setFont (14.0f);
        g.drawText (collection.getName(), 4, 0, width - 4, height, juce::Justification::centredLeft);
    }
    void itemClicked (const juce::MouseEvent&) override
    {
        if (canBeSelected())
            dropDown.choose (collection);
    }

    juce::TreeViewItem* findUniqueId (juce::int64 id)
    {
        // The search goes depth first and returns the first match. An id of 0 never matches, so it
        // cannot select an item that has no id.
        if (collection.getUniqueId() == id && id != 0)
            return this;
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* found = static_cast<ChooserItem*> (getSubItem (i))->findUniqueId (id))
                return found;
        return nullptr;
    }

    ChooserItem* firstSelectable()
    {
        // The item without a parent is the root, which the tree does not show, so it is not
        // offered as a default.
        if (canBeSelected() && getParentItem() != nullptr)
            return this;
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* found = static_cast<ChooserItem*> (getSubItem (i))->firstSelectable())
                return found;
        return nullptr;
    }

    ImportDropDown& dropDown;
    CollectionInfo collection;
};
} // namespace

ImportDropDown::Popup::Popup()
{
    tree.setRootItemVisible (false);
    addAndMakeVisible (tree);
}

void ImportDropDown::Popup::paint (juce::Graphics& g)
{
    // Half a pixel inwards puts the one pixel border on whole pixels instead of blurring it across
    // two.
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (findColour (ColourIds::panelBackground));
    g.fillRoundedRectangle (bounds, 4.5f);
    g.setColour (findColour (0x2000150));
    g.drawRoundedRectangle (bounds, 4.5f, 1.0f);
}

void ImportDropDown::Popup::resized()
{
    // Leaves one pixel on each side for the border, so a width of 200 gives 198; below 3 the tree
    // gets no size.
    const int w = getWidth() < 3 ? 0 : getWidth() - 2;
    const int h = getHeight() < 3 ? 0 : getHeight() - 2;
    tree.setBounds (1, 1, w, h);
}

ImportDropDown::ImportDropDown()
    : arrow ("icons/Arrow_Down.svg", ColourIds::hintIcons)
    , label ({}, ColourIds::textA)
{
    label.setFont (juce::Font (20.0f));
    label.setInterceptsMouseClicks (false, false);
    arrow.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (arrow);
    addAndMakeVisible (label);
}

// Detaches the items first, so the order in which the members are destroyed does not matter.
ImportDropDown::~ImportDropDown() { popup.tree.setRootItem (nullptr); }

void ImportDropDown::setRootCollection (const CollectionInfo& root)
{
    // The assignment below deletes the old items, so the tree view has to let go of them first.
    popup.tree.setRootItem (nullptr);
    rootItem = std::make_unique<ChooserItem> (*this, root);
    popup.tree.setRootItem (rootItem.get());
    // The root row is hidden, so the root must be open for its children to appear.
    rootItem->setOpen (true);

    // If the earlier collection is still there, selecting it calls onCollectionSelected again.
    // Otherwise the first selectable item is taken, and only the stored value and the label
    // change, without that call.
    if (! selected.isValid() || ! selectCollectionByUniqueId (selected.getUniqueId()))
        if (auto* first = static_cast<ChooserItem*> (rootItem.get())->firstSelectable())
        {
            selected = first->collection;
            label.setText (selected.getName(), juce::dontSendNotification);
        }
}

bool ImportDropDown::selectCollectionByUniqueId (juce::int64 uniqueId)
{
    auto* item = rootItem != nullptr ? static_cast<ChooserItem*> (rootItem.get())->findUniqueId (uniqueId) : nullptr;
    // An unknown id, a heading or a tree not yet set clears the selection, so the earlier one is
    // lost when this returns false.
    if (item == nullptr || ! item->canBeSelected())
    {
        selected = {};
        label.setText ({}, juce::dontSendNotification);
        return false;
    }
    item->setSelected (true, true);
    popup.tree.scrollToKeepItemVisible (item);
    selected = static_cast<ChooserItem*> (item)->collection;
    label.setText (selected.getName(), juce::dontSendNotification);
    onCollectionSelected (selected);
    return true;
}

void ImportDropDown::choose (const CollectionInfo& collection)
{
    selected = collection;
    label.setText (collection.getName(), juce::dontSendNotification);
    onCollectionSelected (collection);
    popup.presenter.dismiss();
    onCollectionSelected (collection);
}

void ImportDropDown::mouseDown (const juce::MouseEvent&)
{
    auto* window = PseudoModalPresenter::getFirstTopLevelWindow();
    // Converts the box's corner to the window's coordinates, or to screen coordinates if there is
    // no window. With the corner at (100, 200) and a height of 30 the popup opens at (100, 232),
    // as wide as the box.
    const auto origin = window != nullptr ? window->getLocalPoint (this, juce::Point<int>()) : localPointToGlobal (juce::Point<int>());
    popup.presenter.show (&popup, { origin.x, origin.y + getHeight() + 2, getWidth(), 324 }, true);
}

void ImportDropDown::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (findColour (ColourIds::backgroundC));
    g.fillRoundedRectangle (bounds, 4.5f);
    g.setColour (findColour (juce::ComboBox::textColourId));
    g.drawRoundedRectangle (bounds, 4.5f, 1.0f);
}

void ImportDropDown::resized()
{
    const int w = getWidth(), h = getHeight();
    // The limit keeps the label's width from going below 0 in a very narrow box.
    const int x = juce::jmin (w, 22);
    label.setBounds (x, 0, w - x, h);
    // The same margin is used above and to the right of the arrow: a box 200 by 30 gives 10 and
    // puts the arrow at (180, 10).
    const int m = (int) std::floor ((h - 10) / 2.0);
    arrow.setBounds (w - m - 10, m, 10, 10);
}

void ImportDropDown::lookAndFeelChanged()
{
    // The popup is not added as a child of the box, so it would not inherit a new look and feel
    // from it.
    popup.setLookAndFeel (&getLookAndFeel());
    popup.presenter.setLookAndFeel (&getLookAndFeel());
}
