/*
 * Checks the settings popup of a collection: which actions it offers for a node, and what its
 * callbacks carry when a button is pressed. A node is handed over with setItem, which decides what
 * is shown, and the button handler is then called directly in place of a real click. The last test
 * goes to the panel instead, to show that the right to delete is checked there as well and not
 * just by hiding a button.
 */
#include "CollectionTreeFixtures.h"

#include "collections/ui/CollectionItemCustomizer.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
// Keeps the popup beside the panel whose items it shows. As a member of the derived class it is
// destroyed before the panel, so it does not outlive the items it was given.
struct PopupFixture : PanelFixture
{
    static TreeBuilder make()
    {
        auto b = TreeBuilder::withWatchedFolder();
        auto myc = CollectionInfo (b.find (CollectionIds::myc));
        b.add (myc, "E", "Editor's", 2);
        b.add (myc, "R", "Rain");
        // B gets a higher access than the Editor's E, so that its missing Delete row comes from
        // being a cloud collection and not from a lack of rights.
        b.find ("B").setProperty (F::access, 4, nullptr);
        return b;
    }
    PopupFixture()
        : PanelFixture (make())
    {
        popup.setSize (260, 630);
    }

    // Gives the captions of the visible buttons in the order of this list, not by their place on
    // screen. A new button has to be added here, or the tests will not notice it.
    juce::StringArray rows (const juce::String& id)
    {
        popup.setItem (item (id));
        juce::StringArray shown;
        for (auto* b :
             { &popup.getRenameButton(), &popup.getTargetButton(), &popup.getDuplicateButton(), &popup.getSharingButton(), &popup.getNewCollectionButton(),
               &popup.getShowSourceButton(), &popup.getRescanButton(), &popup.getDeleteButton(), &popup.getIncludeButton(), &popup.getExcludeButton() })
            if (b->isVisible())
                shown.add (b->getButtonText());
        return shown;
    }

    CollectionItemCustomizer popup;
};
} // namespace

// Goes through the kinds of node in turn: an own collection, an Editor's, a cloud collection, a
// watched folder and a folder inside a watched one.
TEST (CollectionSettingsPopup, RowsPerKindOfNode)
{
    PopupFixture f;
    EXPECT_EQ (f.rows ("A"), juce::StringArray ({ "Rename", "Set as Target", "Duplicate", "Sharing & Permissions", "New Collection Here", "Delete",
                                                  "Include in Search", "Exclude from Search" }));
    EXPECT_TRUE (f.popup.getIconViewport().isVisible());
    EXPECT_EQ (f.rows ("E"), juce::StringArray ({ "Set as Target", "Duplicate", "New Collection Here", "Include in Search", "Exclude from Search" }))
        << "an Editor: no Rename, no Sharing, no colour or icon";
    EXPECT_FALSE (f.popup.getColourPicker().isVisible());
    EXPECT_EQ (f.rows ("B"), juce::StringArray ({ "Rename", "Set as Target", "Duplicate", "Sharing & Permissions", "New Collection Here", "Include in Search",
                                                  "Exclude from Search" }))
        << "a cloud collection never offers Delete";
    // The delete button is the same one with another caption here. W1, below the watched folder,
    // does not get it.
    EXPECT_EQ (f.rows ("W"), juce::StringArray ({ "Show Source in Explorer", "Rescan", "Remove from Orvanta", "Include in Search", "Exclude from Search" }));
    EXPECT_EQ (f.popup.getColourTitle().getText(), "SELECT COLOR");
    EXPECT_TRUE (f.popup.getColourPicker().isVisible());
    EXPECT_FALSE (f.popup.getIconViewport().isVisible());
    EXPECT_EQ (f.rows ("W1"), juce::StringArray ({ "Show Source in Explorer", "Rescan", "Include in Search", "Exclude from Search" }));
}

// Delete is offered only for what may be deleted: never for the section
// headings, nor for collections the user does not own.
TEST (CollectionSettingsPopup, DeleteOnlyWhereTheNodeMayBeDeleted)
{
    // contains() compares whole captions, so "Remove from Orvanta" would not count as "Delete" in
    // these checks.
    PopupFixture f;
    EXPECT_FALSE (f.rows (CollectionIds::myc).contains ("Delete")) << "the My Collections heading";
    EXPECT_FALSE (f.rows (CollectionIds::syc).contains ("Delete")) << "the System Collections heading";
    EXPECT_FALSE (f.rows ("E").contains ("Delete")) << "an Editor's local collection in My Collections";
    EXPECT_TRUE (f.rows ("sys-1").contains ("Delete"));
}

// Each callback writes its arguments into one list, which checks the values and the order of the
// calls together.
TEST (CollectionSettingsPopup, CallbacksCarryTheRowsData)
{
    PopupFixture f;
    juce::StringArray calls;
    f.popup.onNewCollection = [&] (const juce::String& parent, int index, const juce::String& name)
    { calls.add (parent + "|" + juce::String (index) + "|" + name); };
    f.popup.onDuplicate = [&] (const juce::String& id, const juce::String& parent, int index, const juce::String& name)
    { calls.add (id + "|" + parent + "|" + juce::String (index) + "|" + name); };
    f.popup.onDelete = [&] (const juce::String& id, bool shift) { calls.add (id + (shift ? "|shift" : "")); };
    int dismissed = 0;
    f.popup.onDismiss = [&] (CollectionTreeItem*) { ++dismissed; };
    // Replaces the keyboard query, so the result does not depend on the keys held while the tests
    // run.
    f.popup.isShiftDown = [] { return true; };

    f.popup.setItem (f.item ("R"));
    f.popup.buttonClicked (&f.popup.getNewCollectionButton());
    f.popup.buttonClicked (&f.popup.getDuplicateButton());
    f.popup.buttonClicked (&f.popup.getDeleteButton());
    // The new collection goes to index 0 inside R and takes its suggested name from R's. The
    // duplicate goes into R's parent "myc" at index 4 with an empty name, and the delete carries
    // the shift state.
    EXPECT_EQ (calls, juce::StringArray ({ "R|0|Rain Collection", "R|myc|4|", "R|shift" }));
    EXPECT_EQ (dismissed, 3);

    bool target = false;
    f.popup.onToggleTarget = [&] (CollectionTreeItem*, bool t) { target = t; };
    f.popup.buttonClicked (&f.popup.getTargetButton());
    EXPECT_TRUE (target);
    // Still 3 from the buttons before: toggling the target leaves the popup open.
    EXPECT_EQ (dismissed, 3) << "Set as Target does not dismiss";
}

TEST (CollectionSettingsPopup, IconTilesReportTheirPath)
{
    PopupFixture f;
    juce::StringArray icons;
    f.popup.onIconChanged = [&] (CollectionTreeItem*, const juce::String& path) { icons.add (path); };
    f.popup.setItem (f.item ("A"));
    // The tile is found by its file path and not by position, so the set of icons may change
    // without breaking the test.
    ColouredButton* rain = nullptr;
    for (auto* tile : f.popup.getIconButtons())
        if (tile->getProperties()["filePath"].toString() == "icons/custom-collections/Rain.svg")
            rain = tile;
    // Without this stop a missing tile would be passed to buttonClicked as a null pointer.
    ASSERT_NE (rain, nullptr);
    EXPECT_EQ (f.popup.getIconButtons()[0]->getProperties()["filePath"].toString(), "icons/Collection_Stack.svg");
    f.popup.buttonClicked (rain);
    EXPECT_EQ (icons, juce::StringArray ({ "icons/custom-collections/Rain.svg" }));
    EXPECT_TRUE (rain->getToggleState());
}

// Calls the panel past the popup, with shift given both times. E stays because the user may not
// delete it, and R goes, so shift does not stand in for the right.
TEST (CollectionSettingsPopup, ShiftDeleteFromThePopupStillNeedsTheRight)
{
    PopupFixture f;
    f.panel.requestDeleteCollection ("E", true);
    EXPECT_TRUE (f.builder.find ("E").isValid());
    f.panel.requestDeleteCollection ("R", true);
    EXPECT_FALSE (f.builder.find ("R").isValid());
}
} // namespace orvanta::test
