/*
 * Checks which context menu entries a collection offers, when deleting asks first, how colours and
 * icons are stored, and how the sharing dialog is sized. The fixture builds a tree with different
 * access values and replaces the panel's dialog hook with a recorder, so no window opens and a
 * test answers a question by running the recorded callback. The recorded store calls then show
 * whether anything was written.
 */
#include "CollectionTreeFixtures.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
juce::StringArray entries (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // Only top-level entries are listed, in menu order, so the comparisons below check the order
    // too.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

struct MenuPanel : PanelFixture
{
    // Static because it runs to initialise the base class, before the members of MenuPanel exist.
    // V and P get the same access value of 1; the shared flag is what sets them apart for the
    // delete rules.
    static TreeBuilder make()
    {
        auto b = TreeBuilder::withWatchedFolder();
        auto myc = CollectionInfo (b.find (CollectionIds::myc));
        b.find ("B").setProperty (F::access, 3, nullptr);
        auto v = b.add (myc, "V", "Shared with me as viewer", 1);
        v.setShared (true);
        b.add (myc, "P", "Private viewer", 1);
        return b;
    }

    MenuPanel()
        : PanelFixture (make())
    {
        // The options are copied, so their callbacks can still be run after the hook has returned.
        panel.showDialog = [this] (MessageDialog&, const MessageDialog::Options& o, int w, int h)
        {
            dialogs.push_back (o);
            sizes.push_back ({ w, h });
        };
    }

    // Both lists grow together: entry n of each belongs to the same dialog.
    std::vector<MessageDialog::Options> dialogs;
    std::vector<juce::Point<int>> sizes;
};
} // namespace

TEST (CollectionPanelMenus, ContextMenuEntries)
{
    MenuPanel f;
    const juce::StringArray always { "Search Collection Only", "Search All Collections", "Clear Search" };

    auto admin = always;
    admin.add ("Rename Current");
    EXPECT_EQ (entries (f.panel.buildContextMenu (f.item ("B"))), admin) << "access 3: rename, no delete";

    auto owner = admin;
    owner.add ("Delete Current");
    EXPECT_EQ (entries (f.panel.buildContextMenu (f.item ("A1"))), owner);

    // A watched folder offers neither rename nor delete, but one removal entry of its own.
    auto watched = always;
    watched.add ("Remove From Orvanta");
    EXPECT_EQ (entries (f.panel.buildContextMenu (f.item ("W"))), watched);
    EXPECT_EQ (entries (f.panel.buildContextMenu (f.item ("W1"))), always) << "a sub-folder of a watched folder";
    EXPECT_EQ (entries (f.panel.buildContextMenu (f.item (CollectionIds::myc))), always) << "a section";
}

TEST (CollectionPanelMenus, DeletingASelectionAsksOnceWithTheNoteOnItsOwnLine)
{
    MenuPanel f;
    auto& tree = f.panel.getTree();
    tree.handleItemClick (f.item ("A"), {});
    // With A, A1 and A2 selected, the menu opened on A1 acts on all three rows. The count in the
    // question includes A1 and A2 although they lie inside A.
    tree.handleItemClick (f.item ("A1"), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    tree.handleItemClick (f.item ("A2"), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    auto texts = entries (f.panel.buildContextMenu (f.item ("A1")));
    EXPECT_EQ (texts[texts.size() - 1], "Delete Selection");

    f.panel.performContextMenuAction (f.item ("A1"), CollectionsComponent::deleteEntry);
    ASSERT_EQ (f.dialogs.size(), 1u);
    EXPECT_EQ (f.dialogs[0].title, "Delete Collection?");
    EXPECT_EQ (f.dialogs[0].message,
               "Are you sure you want to delete these 3 collections? \n(Note: Deleting a Collection does not delete the source sound files from disk.)");
    EXPECT_EQ (f.sizes[0], juce::Point<int> (400, 183));
    EXPECT_TRUE (f.store.calls.empty()) << "nothing is deleted before the answer";
    // onSecondary is the answer that confirms the delete. Checking A is enough for the tree, since
    // removing a node takes its children along.
    f.dialogs[0].onSecondary();
    EXPECT_FALSE (f.builder.find ("A").isValid());
}

TEST (CollectionPanelMenus, DeleteRequestsByAccessAndWatchedFolders)
{
    MenuPanel f;
    f.panel.requestDeleteCollection ("A1", false);
    ASSERT_EQ (f.dialogs.size(), 1u);
    EXPECT_EQ (f.dialogs[0].message,
               "Are you sure you want to delete the collection: Alpha One? \n(Note: Deleting a Collection does not delete the source sound files "
               "from disk.)");

    // The dialog count is cumulative: V raises it to 2 and P leaves it there.
    f.panel.requestDeleteCollection ("V", false);
    EXPECT_EQ (f.dialogs.size(), 2u) << "a shared collection of a viewer may be deleted after asking";
    f.panel.requestDeleteCollection ("P", false);
    EXPECT_EQ (f.dialogs.size(), 2u) << "a private collection of a viewer cannot";

    f.panel.requestDeleteCollection ("W", true);
    ASSERT_EQ (f.dialogs.size(), 3u);
    EXPECT_EQ (f.dialogs[2].title, "Remove Watched Folder?") << "Shift or not, a watched folder asks";
    EXPECT_EQ (f.dialogs[2].presentation, MessageDialog::Presentation::pseudoModalFixed);
    EXPECT_TRUE (f.store.calls.empty());

    f.panel.requestDeleteCollection ("A2", true);
    EXPECT_EQ (f.dialogs.size(), 3u);
    EXPECT_FALSE (f.builder.find ("A2").isValid()) << "Shift deletes without asking";
}

// Shift skips only the question: it never lets through a delete the user
// may not make (a section, a Viewer's collection, an Admin's).
TEST (CollectionPanelMenus, ShiftNeverSkipsTheAccessCheck)
{
    MenuPanel f;
    for (auto id : { "myc", "syc", "B", "V", "P", "S1" })
        f.panel.requestDeleteCollection (id, true);
    EXPECT_TRUE (f.store.calls.empty());
    // The nodes are checked as well as the store, because a delete takes the node out of the tree
    // before it calls the store.
    for (auto id : { "myc", "syc", "B", "V", "P", "S1" })
        EXPECT_TRUE (f.builder.find (id).isValid()) << id;
}

TEST (CollectionPanelMenus, ColourAndIconStorage)
{
    EXPECT_EQ (CollectionsComponent::colourText (juce::Colour (0xffff0000)), "ffff0000");
    EXPECT_EQ (CollectionsComponent::colourText (juce::Colour (0x00000a0b)), "a0b") << "no leading zeros";
    // Folder and extension are both dropped, and this bare name is what storeIcon writes into the
    // node.
    EXPECT_EQ (CollectionsComponent::iconNameForPath ("icons/custom-collections/Rain.svg"), "Rain");

    MenuPanel f;
    f.panel.storeColour (f.item ("A"), juce::Colour (0xff2196f3));
    EXPECT_EQ (f.builder.find ("A").getProperty (F::iconColor).toString(), "ff2196f3");
    f.panel.storeIcon (f.item ("A"), "icons/custom-collections/Rain.svg");
    EXPECT_EQ (f.builder.find ("A").getProperty (F::icon).toString(), "Rain");
    EXPECT_EQ (f.store.names(), juce::StringArray ({ "save", "save" }));

    // The count stays at the 2 saves made for A, one for the colour and one for the icon.
    f.panel.storeColour (f.item ("V"), juce::Colour (0xffff0000));
    f.panel.storeIcon (f.item ("W"), "icons/custom-collections/Rain.svg");
    EXPECT_EQ (f.store.calls.size(), 2u) << "a Viewer's colour and a watched folder's icon are not stored";
}
} // namespace orvanta::test

namespace orvanta::test
{
TEST (CollectionPanelMenus, SharingDialogTitleAndHeight)
{
    // The height is the content plus 78, held between 388 and 572: 146 + 78 = 224 is raised to
    // 388, 361 + 78 = 439 stays, and 1000 + 78 = 1078 is cut to 572.
    EXPECT_EQ (CollectionsComponent::sharingDialogHeight (146), 388);
    EXPECT_EQ (CollectionsComponent::sharingDialogHeight (44 * 3 + 229), 44 * 3 + 229 + 78);
    EXPECT_EQ (CollectionsComponent::sharingDialogHeight (1000), 572);

    colltree::PanelFixture f;
    std::vector<MessageDialog::Options> shown;
    juce::Point<int> size;
    f.panel.showDialog = [&] (MessageDialog&, const MessageDialog::Options& o, int w, int h)
    {
        shown.push_back (o);
        size = { w, h };
    };
    f.panel.openSharing (f.item ("B"));
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Sharing 'Beta'");
    // Comparing addresses shows that the dialog gets the panel's own page, not a new one.
    EXPECT_EQ (shown[0].content, &f.panel.getSharingPage());
    EXPECT_EQ (size.x, 400);
    // The exact height depends on the page's content, so only the lower limit is checked.
    EXPECT_GE (size.y, 388);
}
} // namespace orvanta::test
