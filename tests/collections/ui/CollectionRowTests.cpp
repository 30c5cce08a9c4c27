/*
 * Checks single rows and section headers of the collection tree: their layout, icons, buttons,
 * renaming and reaction to the mouse. Most tests fetch a row from a panel, change a property of
 * its node and read the controls, since the rows follow their nodes. Others build a component
 * directly on an item, without a panel. Mouse handlers are called with made-up events. Changes to
 * selection or to the set of rows need a settle before the controls are read.
 */
#include "CollectionTreeFixtures.h"

#include "collections/ui/CollectionCount.h"
#include "collections/ui/CollectionSectionComponent.h"
#include "collections/ui/CollectionTreeItemComponent.h"
#include "collections/ui/CustomCollectionIcon.h"
#include "ui/look/CollectionsLookAndFeel.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
// Adds the application's look to the panel and finds rows by id.
struct RowFixture : PanelFixture
{
    RowFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    // The default look is a plain pointer to the member below. The destructor body runs before
    // members are destroyed, so the pointer is reset while the object still exists; otherwise
    // later tests would use a dead one.
    ~RowFixture() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Null if the id has no row at the moment or if its row is a section header. The pointer is
    // good for as long as the row exists, so look it up again after rows were rebuilt.
    CollectionTreeItemComponent* row (const juce::String& id) { return dynamic_cast<CollectionTreeItemComponent*> (panel.getTree().getRowFor (item (id))); }
    CollectionSectionComponent* header (const juce::String& id) { return dynamic_cast<CollectionSectionComponent*> (panel.getTree().getRowFor (item (id))); }

    CollectionsLookAndFeel lf;
};

// Builds an event in which the press and the current position coincide and no drag took place, so
// a handler takes it as a plain click. The component given is also the one the event reports as
// its origin.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks,
                             false);
}
} // namespace

TEST (CollectionRow, LayoutFromTheLeft)
{
    RowFixture f;
    auto* a = f.row ("A");
    auto* a1 = f.row ("A1");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (a1, nullptr);

    // Row band: 1 px inset at the top, the rest (40) for the controls.
    EXPECT_EQ (a->getSearchToggle().getBounds(), juce::Rectangle<int> (3, 1 + (40 - 18) / 2, 18, 18));
    // The sums follow the controls from left to right, each adding the width and gap before it.
    // The arrow starts at 27, the icon at 49 and the name at 77.
    EXPECT_EQ (a->getExpandArrow().getBounds(), juce::Rectangle<int> (3 + 18 + 6, 1 + (40 - 12) / 2, 12, 12));
    EXPECT_EQ (a->getIcon().getBounds(), juce::Rectangle<int> (3 + 18 + 6 + 12 + 10, 1 + (40 - 20) / 2, 20, 20));
    EXPECT_EQ (a->getNameLabel().getX(), 3 + 18 + 6 + 12 + 10 + 20 + 8);

    // One level deeper: everything moves right by 22.
    EXPECT_EQ (a1->getSearchToggle().getX(), a->getSearchToggle().getX());
    // The arrow goes from 27 to 49 and the icon from 49 to 71. The search toggle is the exception
    // and keeps its column at 3, so the toggles line up over all depths.
    EXPECT_EQ (a1->getExpandArrow().getX() - a->getExpandArrow().getX(), 22);
    EXPECT_EQ (a1->getIcon().getX() - a->getIcon().getX(), 22);
}

// Without a description the name is centred in the band: (40 - 18) / 2 = 11, plus the inset of 1,
// gives 12.
TEST (CollectionRow, ADescriptionSplitsTheBand)
{
    RowFixture f;
    auto* a = f.row ("A");
    const auto centred = a->getNameLabel().getBounds();
    EXPECT_EQ (centred.getY(), 1 + (40 - 18) / 2);

    f.builder.find ("A").setProperty (F::description, "Rain\non a\r\nroof", nullptr);
    // Line breaks are dropped and no space takes their place, so the words on both sides run
    // together.
    EXPECT_EQ (a->getDescriptionLabel().getText(), "Rainon aroof");
    // The text has already followed the property; the layout is asked for by hand before the
    // positions are read.
    a->resized();
    // h 40, half 20: description at 1 + 20 + 4, 12 high; the name in the upper band (9, 12 high).
    EXPECT_EQ (a->getDescriptionLabel().getY(), 25);
    EXPECT_EQ (a->getDescriptionLabel().getHeight(), 12);
    // The name may end exactly at 25, where the description begins, but not reach into it.
    EXPECT_LT (a->getNameLabel().getBottom(), a->getDescriptionLabel().getY() + 1);
}

// The mask is a sum of corner bits: 3 for the top pair, 12 for the bottom pair, 15 for both. A
// card made of several rows is thus rounded at its first and last row.
TEST (CollectionRow, CornerMasks)
{
    RowFixture f;
    // A is open with sub-items: its top corners; A2 closes the card; A1 has none.
    EXPECT_EQ (f.row ("A")->getRoundedCorners (false), 3);
    // With true the open A is rounded at all four corners, whatever follows below it.
    EXPECT_EQ (f.row ("A")->getRoundedCorners (true), 15);
    EXPECT_EQ (f.row ("A1")->getRoundedCorners (false), 0);
    EXPECT_EQ (f.row ("A2")->getRoundedCorners (false), 12);
    EXPECT_EQ (f.row ("B")->getRoundedCorners (false), 15) << "a closed top-level collection is a card of its own";
}

// An empty name counts as the stack. The stack and folder icons lie directly in the icons folder,
// while a name such as "Rain" is looked for among the custom ones.
TEST (CollectionRow, IconPathRules)
{
    EXPECT_EQ (CollectionTreeItemComponent::iconPathFor ("Collection_Stack"), "icons/Collection_Stack.svg");
    EXPECT_EQ (CollectionTreeItemComponent::iconPathFor (""), "icons/Collection_Stack.svg");
    EXPECT_EQ (CollectionTreeItemComponent::iconPathFor ("Folder_Icon"), "icons/Folder_Icon.svg");
    EXPECT_EQ (CollectionTreeItemComponent::iconPathFor ("Rain"), "icons/custom-collections/Rain.svg");
}

// The first change shows that a known icon is taken over, so the stack shown after the second one
// is a real fallback and not just an icon that was never replaced.
TEST (CollectionRow, IconFallsBackToTheStackWhenTheFileIsMissing)
{
    RowFixture f;
    auto* a = f.row ("A");
    f.builder.find ("A").setProperty (F::icon, "Rain", nullptr);
    EXPECT_EQ (a->getIcon().getIconPath(), "icons/custom-collections/Rain.svg");
    f.builder.find ("A").setProperty (F::icon, "No_Such_Icon", nullptr);
    EXPECT_EQ (a->getIcon().getIconPath(), "icons/Collection_Stack.svg");
}

TEST (CollectionRow, IconChipAndImageAreas)
{
    CustomCollectionIcon chip (true);
    chip.setSize (20, 20);
    chip.setColour (juce::Colour (0x10000001));
    chip.setIcon ("icons/Collection_Stack.svg");
    // 80 % of 20 is 16, which leaves a margin of 2 on each side.
    EXPECT_EQ (chip.getIconArea(), juce::Rectangle<int> (2, 2, 16, 16)) << "SVG icons use 80 %";

    CustomCollectionIcon plain (false);
    plain.setSize (20, 20);
    // The image is 8 pixels wide and the component 20, so the expected area shows that small
    // images are scaled up.
    plain.setImage (juce::Image (juce::Image::ARGB, 8, 8, true), "https://example.invalid/a.png");
    EXPECT_EQ (plain.getIconArea(), juce::Rectangle<int> (0, 0, 20, 20)) << "a downloaded image fills the width";
    EXPECT_EQ (plain.getImageAddress(), "https://example.invalid/a.png");
    plain.setIcon ("icons/Collection_Stack.svg");
    EXPECT_TRUE (plain.getImageAddress().isEmpty()) << "an icon replaces the image";
}

// Puts rows of three access levels under the mouse. The menu button appears on all three, while
// adding and targeting need more than a Viewer's access.
TEST (CollectionRow, HoverShowsButtonsByAccess)
{
    RowFixture f;
    auto* a = f.row ("A");
    auto* b = f.row ("B"); // Editor
    auto* s = f.row ("S1"); // Viewer
    ASSERT_NE (s, nullptr);

    for (auto* r : { a, b, s })
    {
        r->mouseEnter (mouseAt (*r, { 100.0f, 20.0f }));
        EXPECT_TRUE (r->getMoreButton().isVisible());
    }
    EXPECT_TRUE (a->getAddButton()->isVisible());
    EXPECT_TRUE (a->getTargetButton().isVisible());
    EXPECT_TRUE (b->getAddButton()->isVisible());
    EXPECT_FALSE (s->getAddButton()->isVisible()) << "Viewers add nothing";
    EXPECT_FALSE (s->getTargetButton().isVisible());

    // Set before the mouse leaves, because the exit decides which buttons stay.
    f.builder.find ("A").setProperty (F::targeted, true, nullptr);
    a->mouseExit (mouseAt (*a, { 100.0f, 20.0f }));
    EXPECT_FALSE (a->getMoreButton().isVisible());
    EXPECT_TRUE (a->getTargetButton().isVisible()) << "the target stays visible on the targeted collection";
}

// An Editor's rename is never uploaded and the next sync reverts it:
// renaming is Admin work, in the row as in the panel.
TEST (CollectionRow, DoubleClickRenamesOnlyFromAdminUp)
{
    RowFixture f;
    auto* b = f.row ("B"); // Editor
    b->mouseDoubleClick (mouseAt (*b, { 100.0f, 20.0f }));
    EXPECT_FALSE (b->getNameLabel().isBeingEdited());

    // Nothing but the access changes between the two double clicks, so it alone decides whether
    // the editor opens.
    f.builder.find ("B").setProperty (F::access, 3, nullptr);
    b->mouseDoubleClick (mouseAt (*b, { 100.0f, 20.0f }));
    EXPECT_TRUE (b->getNameLabel().isBeingEdited());
    // Closes the editor and discards its text, so no edit is open when the fixture is taken down.
    b->getNameLabel().hideEditor (true);
}

// Cancelling the edit still reports a rename, carrying the old name. A receiver of
// onRenameCollection must therefore cope with a name that has not changed.
TEST (CollectionRow, EscapeStillSendsTheUnchangedName)
{
    RowFixture f;
    juce::StringArray renames;
    f.panel.getTree().onRenameCollection = [&] (const juce::String& id, juce::String name) { renames.add (id + "=" + name); };
    auto* a = f.row ("A");
    a->startRename();
    ASSERT_TRUE (a->getNameLabel().isBeingEdited());
    a->getNameLabel().hideEditor (true);
    // The callback does not have to come from within hideEditor, so the message loop is run for up
    // to two seconds until it does.
    ASSERT_TRUE (pumpUntil ([&] { return ! renames.isEmpty(); }, 2000));
    EXPECT_EQ (renames[0], "A=Alpha");
}

TEST (CollectionRow, WatchedFoldersHaveNoAddButtonAndNeverRename)
{
    TreeBuilder b = TreeBuilder::standard();
    b.find ("A2").setProperty (F::watchedPath, "/tmp/sounds", nullptr);
    // The item is declared before the row that refers to it, so it is destroyed after the row.
    CollectionTreeItem item (b.find ("A2"), nullptr, 3, 0);
    CollectionTreeItemComponent row (item);
    // The add button is handed out as a pointer because a row may lack it; code that uses it on an
    // unknown row has to check for null.
    EXPECT_EQ (row.getAddButton(), nullptr);
    row.startRename();
    EXPECT_FALSE (row.getNameLabel().isBeingEdited());
}

// The count and the arrow depend on having children. Both must appear with the first child and go
// again with the last.
TEST (CollectionRow, ChildCountFollowsTheChildren)
{
    RowFixture f;
    auto* b = f.row ("B");
    EXPECT_FALSE (b->getChildCount().isVisible());
    EXPECT_FALSE (b->getExpandArrow().isVisible());
    auto child = f.builder.add (CollectionInfo (f.builder.find ("B")), "B1", "Beta One");
    f.settle();
    // Looked up again, as the row may have been rebuilt when the panel settled. The removal below
    // is seen by this same row without another settle.
    b = f.row ("B");
    EXPECT_TRUE (b->getChildCount().isVisible());
    EXPECT_EQ (b->getChildCount().getText(), "1");
    f.builder.find ("B").removeChild (child.tree, nullptr);
    EXPECT_FALSE (b->getChildCount().isVisible());
    EXPECT_FALSE (b->getExpandArrow().isVisible());
}

// x = 10 lies in the toggle's column, which runs from 3 to 21. The press and release there must
// change the search state and leave the selection empty.
TEST (CollectionRow, ClickInTheLeftStripTogglesSearchWithoutSelecting)
{
    RowFixture f;
    auto* a = f.row ("A");
    a->mouseDown (mouseAt (*a, { 10.0f, 20.0f }));
    a->mouseUp (mouseAt (*a, { 10.0f, 20.0f }));
    // The default of true makes a missing property fail the check, so an explicit false must have
    // been written. A1 shows that the change reaches the children.
    EXPECT_FALSE ((bool) f.builder.find ("A").getProperty (F::searched, true));
    EXPECT_FALSE ((bool) f.builder.find ("A1").getProperty (F::searched, true));
    EXPECT_EQ (f.panel.getTree().getNumSelectedItems(), 0);
}

// Three icons for three states: 0 excluded from search, 1 included, 2 included and the sole
// selection. Exclusion is checked last, with A still selected, to show that it takes precedence.
TEST (CollectionRow, SearchToggleIcons)
{
    RowFixture f;
    auto* a = f.row ("A");
    auto* b = f.row ("B");
    EXPECT_EQ (a->getSearchToggle().getShownIcon(), 1);
    f.item ("A")->setSelected (true, true);
    f.settle();
    EXPECT_EQ (a->getSearchToggle().getShownIcon(), 2) << "the only selected collection";
    // The false keeps A selected, so two collections are selected and neither is the sole one any
    // more.
    f.item ("B")->setSelected (true, false);
    f.settle();
    EXPECT_EQ (b->getSearchToggle().getShownIcon(), 1) << "selected while another is too";
    f.builder.find ("A").setProperty (F::searched, false, nullptr);
    EXPECT_EQ (a->getSearchToggle().getShownIcon(), 0) << "excluded, whatever the selection";
}

TEST (CollectionCount, ShowsTheNumberAndItsWidth)
{
    CollectionCount count;
    count.setSize (40, 20);
    count.setCount (12);
    EXPECT_EQ (count.getText(), "12");
    // Rounded up, so a fractional text width does not cut off the last digit.
    const auto width = (int) std::ceil (count.getLabel().getFont().getStringWidthFloat ("12"));
    EXPECT_EQ (count.getTextWidth(), width);
    // The 13 in front of the text is the 10 wide icon and a gap of 3, which is also where the
    // label starts.
    EXPECT_EQ (count.getPreferredWidth(), width + 13);
    EXPECT_EQ (count.getIcon().getBounds(), juce::Rectangle<int> (0, 5, 10, 10));
    EXPECT_EQ (count.getLabel().getX(), 13);
}

// Builds a header without a panel and takes it from an empty section through a first child,
// exclusion from search, hovering and reduced access.
TEST (CollectionSection, HeaderFollowsChildrenSearchAndHover)
{
    TreeBuilder b (TreeBuilder::standard());
    b.section ("empty", "Empty Section");
    CollectionTreeItem item (b.find ("empty"), nullptr, 1, 0);
    CollectionSectionComponent header (item);
    // No parent lays the header out here, so it needs a size before positions can be checked.
    header.setSize (380, 58);
    EXPECT_FALSE (header.getExpandButton().isVisible());
    EXPECT_FALSE (header.getCountBadge().isVisible());
    b.add (CollectionInfo (b.find ("empty")), "E1", "First");
    EXPECT_TRUE (header.getCountBadge().isVisible());
    EXPECT_EQ (header.getCountBadge().getText(), "1");

    b.find ("empty").setProperty (F::searched, false, nullptr);
    EXPECT_TRUE (header.getUnsearchedIcon().isVisible());
    EXPECT_EQ (header.getDescriptionLabel().getBounds().getY(), 31);
    EXPECT_EQ (header.getDescriptionLabel().getHeight(), 17);

    header.mouseEnter (mouseAt (header, { 50.0f, 20.0f }));
    EXPECT_TRUE (header.getHoverOverlay().isVisible());
    EXPECT_TRUE (header.getAddButton().isVisible());
    b.find ("empty").setProperty (F::access, 1, nullptr);
    // After the access change the controls are refreshed by hand while the mouse still counts as
    // inside. The overlay stays, but without its add button.
    header.updateControls();
    EXPECT_FALSE (header.getAddButton().isVisible());
    EXPECT_EQ (header.getHoverOverlay().getWidth(), 98);
}

TEST (CollectionSection, ButtonClicksDoNotReachTheClickCallback)
{
    RowFixture f;
    auto* h = f.header (CollectionIds::myc);
    ASSERT_NE (h, nullptr);
    int clicks = 0;
    f.panel.getTree().onItemClicked = [&] (CollectionTreeItem*, juce::ModifierKeys) { ++clicks; };
    // The header's handler receives an event whose component is the expand button. It has to tell
    // this from a click on itself, or opening a section would also count as clicking it.
    h->mouseUp (mouseAt (h->getExpandButton(), { 2.0f, 2.0f }));
    EXPECT_EQ (clicks, 0);
    // The same handler with the header as the event's component must report the click, which shows
    // that the callback was connected all along.
    h->mouseUp (mouseAt (*h, { 50.0f, 20.0f }));
    EXPECT_EQ (clicks, 1);
}
} // namespace orvanta::test
