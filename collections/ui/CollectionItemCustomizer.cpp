/*
 * Shows and lays out the settings of one tree item and turns clicks into callbacks. Setting an
 * item selects its icon and colour, then decides which rows are visible, then stacks those rows
 * and records the height used. Target and icon clicks keep the popup open, while the other buttons
 * dismiss it before acting. The item is a plain pointer that is not owned, so it must be replaced
 * or cleared through setItem before the item is deleted.
 */
#include "collections/ui/CollectionItemCustomizer.h"

#include "collections/ui/CollectionTreeItem.h"
#include "collections/ui/CollectionTreeItemComponent.h"
#include "collections/ui/CollectionsComponent.h"
#include "core/SoundFields.h"
#include "ui/look/IconImage.h"

namespace
{
constexpr int allStates = 6;
}

CollectionItemCustomizer::CollectionItemCustomizer()
{
    for (auto* l : { &colourTitle, &collectionTitle, &watchedFolderTitle, &searchTitle })
        addAndMakeVisible (l);
    addAndMakeVisible (colourPicker);
    colourPicker.onColourChosen = [this] (int, juce::Colour colour)
    {
        // The popup's own tile is recoloured before the change is reported.
        selectColour (colour);
        onColourChanged (item, colour);
    };
    for (auto* b : { &renameButton, &targetButton, &duplicateButton, &newCollectionButton, &sharingButton, &showSourceButton, &deleteButton, &rescanButton,
                     &includeButton, &excludeButton })
    {
        b->setButtonType ("collectionCustomizer");
        b->setJustification (juce::Justification::centredLeft);
        b->addListener (this);
        addAndMakeVisible (b);
    }
    for (auto* s : { &upperSeparatorDark, &middleSeparatorDark, &bottomSeparatorDark })
        s->setBackgroundColour (juce::Colours::black.withAlpha (0.3f));
    for (auto* s : { &upperSeparatorLight, &middleSeparatorLight, &bottomSeparatorLight })
        s->setBackgroundColour (juce::Colours::white.withAlpha (0.06f));
    for (auto* s : { &upperSeparatorDark, &upperSeparatorLight, &middleSeparatorDark, &middleSeparatorLight, &bottomSeparatorDark, &bottomSeparatorLight })
        addAndMakeVisible (s);

    iconViewport.setScrollBarsShown (true, false, true, false);
    // False leaves ownership here: the grid is a member and the viewport must not delete it.
    iconViewport.setViewedComponent (&iconGrid, false);
    addAndMakeVisible (iconViewport);

    // The stack icon first, then every custom icon file, by path ignoring case.
    juce::StringArray paths { defaultIconPath };
    auto files = IconImage::resolveImageFile ("icons/custom-collections").findChildFiles (juce::File::findFiles, false, "*.svg");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    for (const auto& f : files)
        if (f.getFileName() != "Collection_Stack.svg")
            paths.add ("icons/custom-collections/" + f.getFileName());
    for (const auto& path : paths)
    {
        auto* tile = iconButtons.add (new ColouredButton (path));
        tile->setButtonText ({});
        tile->setIcon (path, true);
        tile->getProperties().set ("iconHeight", 24);
        // This path ties a tile to its icon: selectIcon searches by it and buttonClicked reads it
        // back.
        tile->getProperties().set ("filePath", path);
        tile->setContentColourId (0x2000145, allStates);
        // Sharing a group among siblings means switching one tile on switches the others off.
        tile->setRadioGroupId (1);
        tile->setClickingTogglesState (true);
        tile->setCornerRadius (0, 2);
        tile->setCornerRadius (1, 2);
        tile->addListener (this);
        iconGrid.addAndMakeVisible (tile);
    }
    // Without keyboard focus the Escape check in keyStateChanged would not be reached.
    setWantsKeyboardFocus (true);
}

CollectionItemCustomizer::~CollectionItemCustomizer() = default;

bool CollectionItemCustomizer::offersDelete (CollectionTreeItem& i)
{
    if (! i.isLocal() || ! CollectionsComponent::passesDeleteTest (i.getNode(), i.getDepth()))
        return false;
    const auto section = i.getSectionId();
    // Under myc every node that passed the tests above qualifies. Under syc an ordinary node does
    // too, but a watched folder must sit at depth 2, which is also the only way to qualify in
    // another section.
    return section == CollectionIds::myc || (section == CollectionIds::syc && ! i.isWatchedFolder()) || (i.isWatchedFolder() && i.getDepth() == 2);
}

void CollectionItemCustomizer::setItem (CollectionTreeItem* newItem)
{
    item = newItem;
    if (item != nullptr)
    {
        // The icon goes first, because selectColour paints whichever tile selectIcon has made
        // current.
        selectIcon (CollectionTreeItemComponent::iconPathFor (item->getNode().getProperty ("icon").toString()));
        // The text is read as hex ARGB: ffcc3300 gives alpha ff, red cc, green 33 and blue 00. The
        // cast keeps the low eight digits.
        selectColour (juce::Colour ((juce::uint32) item->getCollectionInfo().getIconColor().getHexValue64()));
    }
    else
    {
        selectIcon (defaultIconPath);
        selectColour (juce::Colour ((juce::uint32) 0));
    }
    updateControls();
}

void CollectionItemCustomizer::selectIcon (const juce::String& iconPath)
{
    if (iconPath == selectedIconPath)
        return;
    selectedIconPath = iconPath;
    // A path that matches no tile leaves index 0, so later colour changes paint the first tile.
    selectedIconIndex = 0;
    for (int i = 0; i < iconButtons.size(); ++i)
    {
        auto* tile = iconButtons[i];
        if (! tile->getProperties()["filePath"].toString().equalsIgnoreCase (iconPath))
        {
            tile->clearBackgroundColours();
            continue;
        }
        selectedIconIndex = i;
        tile->setBackgroundColour (colourPicker.getSelectedColour(), allStates);
        // A notification here would arrive in buttonClicked as if the user had clicked the tile.
        tile->setToggleState (true, juce::dontSendNotification);
    }
}

void CollectionItemCustomizer::selectColour (juce::Colour colour)
{
    selectedColour = colour.getARGB();
    const auto index = colourPicker.getColours().indexOf (colour);
    // A colour outside the palette leaves the picker's selection as it was, but still reaches the
    // tile.
    if (index >= 0)
        colourPicker.setSelectedIndex (index);
    // Indexing an OwnedArray out of range gives null, which covers an empty grid.
    if (auto* tile = iconButtons[selectedIconIndex])
        tile->setBackgroundColour (colour, allStates);
}

// Access 3 or more shows colour, icon, rename and sharing; access 2 shows only target, duplicate
// and new collection. Watched folders and headings get neither group, and with no item both are
// hidden. The search rows are not touched here.
void CollectionItemCustomizer::updateControls()
{
    const auto access = item != nullptr ? item->getAccess() : 0;
    const auto watched = item != nullptr && item->isWatchedFolder();
    const auto heading = item != nullptr && item->isHeading();

    const auto colourAndIcon = access >= 3 && ! watched && ! heading;
    for (juce::Component* c : { (juce::Component*) &colourTitle, (juce::Component*) &upperSeparatorDark, (juce::Component*) &upperSeparatorLight,
                                (juce::Component*) &iconViewport, (juce::Component*) &colourPicker })
        c->setVisible (colourAndIcon);
    // This must follow the loop above, which has just hidden both: a watched folder can be given a
    // colour but no icon.
    if (watched)
    {
        colourTitle.setVisible (true);
        colourPicker.setVisible (true);
    }
    colourTitle.setText (watched ? "SELECT COLOR" : "SELECT COLOR AND ICON", juce::dontSendNotification);

    const auto editor = access >= 2 && ! watched && ! heading;
    for (juce::Component* c : { (juce::Component*) &collectionTitle, (juce::Component*) &targetButton, (juce::Component*) &duplicateButton,
                                (juce::Component*) &newCollectionButton, (juce::Component*) &middleSeparatorDark, (juce::Component*) &middleSeparatorLight })
        c->setVisible (editor);
    renameButton.setVisible (colourAndIcon);
    sharingButton.setVisible (colourAndIcon);

    watchedFolderTitle.setVisible (watched);
    showSourceButton.setVisible (watched);
    rescanButton.setVisible (watched);

    deleteButton.setVisible (item != nullptr && offersDelete (*item));
    deleteButton.setButtonText (watched ? "Remove from Orvanta" : "Delete");
    // Changing a child's visibility does not lay out the parent, so rows would leave holes or
    // overlap without this.
    resized();
}

void CollectionItemCustomizer::buttonClicked (juce::Button* b)
{
    if (item == nullptr)
        return;

    if (b == &targetButton)
    {
        onToggleTarget (item, ! item->isTargeted());
        return;
    }
    if (iconButtons.contains (static_cast<ColouredButton*> (b)))
    {
        // Selecting first matters, since the callback is given the stored path.
        selectIcon (b->getProperties()["filePath"].toString());
        onIconChanged (item, selectedIconPath);
        return;
    }

    // The dismiss handler may clear or replace the member, for instance through setItem, so the
    // rest works on this copy.
    auto* i = item;
    onDismiss (i);
    if (b == &deleteButton)
        onDelete (i->getId(), isShiftDown());
    else if (b == &showSourceButton)
        revealFolder (juce::File (i->getWatchedPath()));
    else if (b == &rescanButton)
        onRescan (i);
    else if (b == &renameButton)
        i->startTitleEdit();
    else if (b == &duplicateButton)
    {
        auto* parent = i->getParentCollectionItem();
        // The copy is asked for at the original's own index. Without a parent, an empty id and
        // index 0 are passed.
        onDuplicate (i->getId(), parent != nullptr ? parent->getId() : juce::String(), parent != nullptr ? i->getIndexInParent() : 0, {});
    }
    else if (b == &sharingButton)
        onOpenSharing (i);
    else if (b == &newCollectionButton)
        onNewCollection (i->getId(), 0, i->getCollectionInfo().getName() + " Collection");
    else if (b == &includeButton)
        onIncludeInSearch();
    else if (b == &excludeButton)
        onExcludeFromSearch();
}

bool CollectionItemCustomizer::keyStateChanged (bool isKeyDown)
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::escapeKey) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
        onDismiss (item);
    // Presses are reported as used and go no further, while releases pass on.
    return isKeyDown;
}

void CollectionItemCustomizer::focusOfChildComponentChanged (FocusChangeType cause)
{
    // Only focus moved by a click dismisses; moves by Tab or by code do not.
    if (cause == focusChangedByMouseClick)
        onDismiss (item);
}

void CollectionItemCustomizer::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (0x2000046));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (findColour (0x2000143));
    // Insetting by half the 1.5 stroke keeps the outline inside the bounds.
    g.drawRoundedRectangle (area.reduced (0.75f), 6.0f, 1.5f);
}

void CollectionItemCustomizer::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto L = juce::jmin (W, 20);
    const auto rowW = juce::jmax (0, W - L);
    auto y = 0;
    const auto left = [&] { return juce::jmax (0, H - y); };
    // Stacks one row at y and moves y on; hidden rows take no space. Rows are cut to the height
    // left: at height 100, rows of 40 get 40, 40, 20 and then 0.
    const auto place = [&] (juce::Component& c, int h, bool fullWidth = false)
    {
        if (! c.isVisible())
            return;
        const auto got = juce::jmin (h, left());
        c.setBounds (fullWidth ? 0 : L, y, fullWidth ? W : rowW, got);
        y += got;
    };
    const auto gap = [&] (int h) { y += juce::jmin (h, left()); };

    place (colourTitle, 40);
    if (colourPicker.isVisible())
    {
        int pw = rowW, ph = 50;
        colourPicker.getIdealSize (pw, ph);
        place (colourPicker, ph);
        // Pulls the next row up by 5 pixels, closer to the picker.
        y = juce::jmax (0, y - 5);
    }
    if (iconViewport.isVisible())
    {
        gap (24);
        const auto got = juce::jmin (110, left());
        iconViewport.setBounds (L, y, juce::jmax (0, rowW - 4), got);
        y += got;
        gap (8);
        // Nine columns of 25 pixels make 225, and the row count rounds up: 20 icons give 28 / 9 =
        // 3 rows, 75 pixels high. Icon 10 then sits at 25, 25.
        iconGrid.setSize (225, (iconButtons.size() + 8) / 9 * 25);
        for (int i = 0; i < iconButtons.size(); ++i)
            iconButtons[i]->setBounds ((i % 9) * 25, (i / 9) * 25, 20, 20);
    }
    place (upperSeparatorDark, 1, true);
    place (upperSeparatorLight, 1, true);
    place (collectionTitle, 40);
    for (auto* b : { &renameButton, &targetButton, &duplicateButton, &sharingButton, &newCollectionButton })
        place (*b, 40);
    if (middleSeparatorDark.isVisible())
    {
        gap (5);
        place (middleSeparatorDark, 1, true);
        place (middleSeparatorLight, 1, true);
        gap (5);
    }
    place (watchedFolderTitle, 40);
    for (auto* b : { &showSourceButton, &rescanButton, &deleteButton })
        place (*b, 40);
    place (bottomSeparatorDark, 1, true);
    place (bottomSeparatorLight, 1, true);
    place (searchTitle, 40);
    place (includeButton, 40);
    place (excludeButton, 40);
    // Everything above is clamped to the current height, so this can't exceed it. To learn the
    // full height, the popup must first be laid out in bounds that are tall enough.
    contentHeight = y + juce::jmin (left(), 5);
}
