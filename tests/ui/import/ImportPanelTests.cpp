/*
 * Follows files through the import panel, from the moment they are handed over to the action the
 * user picks. Files enter by handleFiles or by a drop, the question about them replaces the drop
 * area, and its buttons end in callbacks that the fixture records as text in one list. Comparing
 * that whole list checks the order of the calls and also that no further call was made. A fake
 * supplies the collection tree, the targeted and selected items and the watched folders, and tests
 * fill it in before they ask the panel for a result.
 */
#include "../LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/import/ImportComponent.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
CollectionInfo collection (const juce::String& id, const juce::String& name)
{
    CollectionInfo c;
    c.setId (id);
    c.setName (name);
    return c;
}

// The collections panel and the cache, as the import panel sees them.
struct FakeCollections : ImportCollectionsAccess
{
    // The tree starts with two headings and no collections beneath them. Setters called on what
    // findDescendantById returns have to reach the node in the tree; this constructor and several
    // tests depend on it.
    FakeCollections()
    {
        root = collection ("root", "Root");
        root.addChild (collection ("syc", "Custom Collections"));
        root.addChild (collection ("myc", "My Collections"));
        for (auto* section : { "syc", "myc" })
            root.findDescendantById (section).setIsHeading (true);
    }

    // The section must be one that exists, as the lookup is not checked. The result is fetched
    // from the tree again by id, so it stands for the added node and not for the local child. The
    // default access of 4 counts as writable in the preselection.
    CollectionInfo add (const juce::String& section, const juce::String& id, int access = 4)
    {
        auto child = collection (id, id + " name");
        child.setAccess (access);
        root.findDescendantById (section).addChild (child);
        return root.findDescendantById (id);
    }

    CollectionInfo getCollectionsTree() override { return root; }
    std::optional<Item> getTargetedItem() override { return targeted; }
    std::vector<Item> getSelectedItems() override { return selected; }
    bool isWatchedPath (const juce::File& folder) override { return watched.contains (folder); }
    juce::ChangeBroadcaster* getCollectionCache() override { return &cache; }

    // Tests write these fields directly, and the overrides above hand them out as they are.
    CollectionInfo root;
    std::optional<Item> targeted;
    std::vector<Item> selected;
    juce::Array<juce::File> watched;
    juce::ChangeBroadcaster cache;
};

class ImportPanelTest : public ::testing::Test
{
protected:
    ImportPanelTest()
    {
        panel.setSize (1000, 800);
        // Each callback leaves one line, for example "existing s2 /x/a.wav", so one comparison
        // covers the kind of action, its target and its files.
        panel.onImportToExisting = [this] (const CollectionInfo& c, const juce::StringArray& f)
        { calls.add ("existing " + c.getId() + " " + f.joinIntoString (",")); };
        // The brackets keep an empty name visible, as "new []". The files are left out of this
        // line.
        panel.onImportToNew = [this] (const juce::String& name, const juce::StringArray&) { calls.add ("new [" + name + "]"); };
        panel.onImportAutoDetect = [this] (const juce::StringArray& f) { calls.add ("auto " + f.joinIntoString (",")); };
        panel.onImportToWatchedFolder = [this] (const juce::File& f) { calls.add ("watched " + f.getFileName()); };
        panel.onClose = [this] { calls.add ("close"); };
    }

    // Declared before the panel, which is constructed with it and so must be destroyed first.
    FakeCollections collections;
    ImportComponent panel { collections };
    juce::StringArray calls;
};
} // namespace

TEST_F (ImportPanelTest, UpdateOnlyIsOfferedForOneCsvFileExactly)
{
    struct Case
    {
        juce::StringArray files;
        bool offered;
    };
    // ".csv" in any letter case: a single file with it is imported as CSV.
    for (const auto& c : { Case { { "/data/a.csv" }, true }, Case { { "/data/a.CSV" }, true }, Case { { "/data/a.Csv" }, true },
                           Case { { "/data/a.csv", "/data/b.csv" }, false }, Case { { "/data.csv/a" }, false }, Case { { "/data/a.csvx" }, false },
                           Case { { "/data/csv" }, false } })
    {
        // One panel takes all the cases in turn, so a toggle shown for a CSV file has to be hidden
        // again by the next case that doesn't qualify.
        panel.handleFiles (c.files);
        EXPECT_EQ (panel.getFilesComponent().getUpdateOnlyToggle().isVisible(), c.offered) << c.files.joinIntoString (",");
        EXPECT_TRUE (panel.getFilesComponent().isVisible());
        EXPECT_FALSE (panel.getTargetComponent().isVisible());
    }
}

TEST_F (ImportPanelTest, WatchedFolderNeedsOneUnwatchedFolder)
{
    const auto parent = makeTempFolder ("watch");
    const auto a = parent.getChildFile ("a"), b = parent.getChildFile ("b");
    // The folders have to exist on disk: the last case names a folder that is never created, and
    // it must be refused.
    a.createDirectory();
    b.createDirectory();
    collections.watched.add (b);
    struct Case
    {
        juce::StringArray files;
        bool enabled;
    };
    for (const auto& c : { Case { { a.getFullPathName() }, true }, Case { { b.getFullPathName() }, false },
                           Case { { a.getFullPathName(), b.getFullPathName() }, false }, Case { { parent.getChildFile ("none").getFullPathName() }, false } })
    {
        panel.handleFiles (c.files);
        auto& toggle = panel.getFilesComponent().getWatchedToggle();
        EXPECT_EQ (toggle.isEnabled(), c.enabled) << c.files.joinIntoString (",");
        // The tooltip gives the reason for a disabled toggle, so it has to be cleared when the
        // toggle is enabled again.
        EXPECT_EQ (toggle.getTooltip(), c.enabled ? juce::String() : ImportFilesComponent::watchedFolderTooltip);
    }
}

TEST_F (ImportPanelTest, PreselectionTakesTheFirstRuleThatGivesACollection)
{
    // The tree holds one child to pass over and one to take for each of the two tree rules: w1 has
    // a watched path and s2 has none, m1 has access 1 and m2 has access 2. The stronger rules are
    // then added one by one, each overriding the result before it.
    const auto watchedChild = collections.add ("syc", "w1");
    collections.root.findDescendantById ("w1").setWatchedPath ("/w");
    const auto plainSyc = collections.add ("syc", "s2");
    const auto readOnly = collections.add ("myc", "m1", 1);
    const auto writable = collections.add ("myc", "m2", 2);

    using Item = ImportCollectionsAccess::Item;
    EXPECT_EQ (panel.findPreselection(), collections.root.findDescendantById ("s2").getUniqueId()) << "rule 3: the first syc child without a watched path";

    // With a watched path on s2 as well, no syc child is left to take, and the search moves on to
    // the myc section.
    collections.root.findDescendantById ("s2").setWatchedPath ("/elsewhere");
    EXPECT_EQ (panel.findPreselection(), collections.root.findDescendantById ("m2").getUniqueId()) << "rule 4: the first writable myc child";

    // Items 11 and 12 qualify. Each of the other four differs from them in one value besides the
    // id: 13 in the first flag, 14 in the access, 15 in the number after it, 16 in the last flag.
    // The answer is 12 although four items follow it.
    collections.selected = { Item { 11, false, 4, 1, false }, Item { 12, false, 4, 1, false }, Item { 13, true, 4, 1, false },
                             Item { 14, false, 1, 1, false }, Item { 15, false, 4, 0, false }, Item { 16, false, 4, 1, true } };
    EXPECT_EQ (panel.findPreselection(), 12) << "rule 2: the last selected item that qualifies";

    collections.targeted = Item { 21, false, 4, 1, true };
    EXPECT_EQ (panel.findPreselection(), 12) << "a targeted watched folder is passed over";
    collections.targeted = Item { 22, false, 4, 1, false };
    EXPECT_EQ (panel.findPreselection(), 22) << "rule 1: the targeted collection";
    juce::ignoreUnused (watchedChild, plainSyc, readOnly, writable);
}

TEST_F (ImportPanelTest, TheChooserOpensOnThePreselectedCollectionWhileNewStaysOn)
{
    collections.add ("syc", "s1");
    const auto chosen = collections.add ("syc", "s2");
    using Item = ImportCollectionsAccess::Item;
    // Items refer to a collection by its unique id, not by the text id "s2", so the number is read
    // from the node in the tree.
    collections.targeted = Item { collections.root.findDescendantById ("s2").getUniqueId(), false, 4, 1, false };

    panel.handleFiles ({ "/x/a.wav" });
    auto& question = panel.getFilesComponent();
    EXPECT_TRUE (question.getExistingToggle().isVisible());
    EXPECT_EQ (question.getChooser().getSelectedCollection().getId(), "s2");
    EXPECT_TRUE (question.getNewToggle().getToggleState()) << "the user switches to the existing collection to use it";

    // The synchronous notification runs the toggle's listeners within the call, so the choice has
    // been made before Import is clicked.
    question.getExistingToggle().setToggleState (true, juce::sendNotificationSync);
    question.buttonClicked (&question.getImportButton());
    EXPECT_EQ (calls, juce::StringArray { "existing s2 /x/a.wav" });
    juce::ignoreUnused (chosen);
}

TEST_F (ImportPanelTest, WithoutCollectionsOnlyANewCollectionIsOffered)
{
    panel.handleFiles ({ "/x/a.wav" });
    auto& question = panel.getFilesComponent();
    // setVisible acts only on a change, so the question is hidden first. Showing it again must
    // give the same offer, and the two headings must not count as collections.
    question.setVisible (false);
    question.setVisible (true);
    EXPECT_FALSE (question.getExistingToggle().isVisible());
    EXPECT_TRUE (question.getNewToggle().getToggleState());
}

TEST_F (ImportPanelTest, NewCollectionNamesFromImportAndFromReturn)
{
    panel.handleFiles ({ "/x/a.wav" });
    auto& question = panel.getFilesComponent();
    // Nothing has been typed for the first two calls. Import then passes the default name, whereas
    // Return passes an empty one, so the receiver of onImportToNew has to cope with an empty name.
    question.buttonClicked (&question.getImportButton());
    question.textEditorReturnKeyPressed (question.getNameEditor());
    question.getNameEditor().setText ("Doors");
    question.buttonClicked (&question.getImportButton());
    EXPECT_EQ (calls, (juce::StringArray { "new [My Sound Effects]", "new []", "new [Doors]" }));
}

TEST_F (ImportPanelTest, OtherChoicesAndClosing)
{
    panel.handleFiles ({ "/x/list.csv" });
    auto& question = panel.getFilesComponent();
    question.getUpdateOnlyToggle().setToggleState (true, juce::sendNotificationSync);
    question.buttonClicked (&question.getImportButton());
    question.buttonClicked (&question.getCancelButton());
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "Escape is consumed";
    panel.buttonClicked (&panel.getCloseButton());

    // A heading is no target: only the log line.
    auto heading = collections.root.findDescendantById ("syc");
    panel.importToExistingCallback (heading);
    // The import gives the "auto" line; Cancel, Escape and the close button give one "close" each,
    // and the heading adds nothing.
    EXPECT_EQ (calls, (juce::StringArray { "auto /x/list.csv", "close", "close", "close" }));
}

TEST_F (ImportPanelTest, BecomingVisibleReturnsToTheDropArea)
{
    panel.handleFiles ({ "/x/a.wav" });
    // Hiding comes first because setVisible (true) on a visible component does nothing, and the
    // reset hangs on the change.
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_TRUE (panel.getFiles().isEmpty());
    EXPECT_TRUE (panel.getTargetComponent().isVisible());
    EXPECT_FALSE (panel.getFilesComponent().isVisible());

    auto& target = panel.getTargetComponent();
    target.setSize (1000, 800);
    // Icon and button are centred as one block, 412 + 28 = 440 high. This gives a = 341 (341.5
    // cut) and b = 180; the 100 wide button sits (317 - 100) / 2 = 108 into the icon's width.
    const int a = (1000 - 317) / 2, b = (800 - 440) / 2;
    EXPECT_EQ (target.getDragTarget().getBounds(), juce::Rectangle<int> (a, b, 317, 317));
    EXPECT_EQ (target.getBrowseButton().getBounds(), juce::Rectangle<int> (a + 108, b + 412, 100, 28));
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (1000 - 40, 20, 20, 20));
}

TEST_F (ImportPanelTest, DroppedFilesReachTheQuestionAndTheIconFollowsTheDrag)
{
    auto& target = panel.getTargetComponent();
    target.fileDragEnter ({ "/x/a.wav" }, 5, 5);
    EXPECT_TRUE (target.getDragTarget().isHighlighted());
    target.fileDragExit ({ "/x/a.wav" });
    EXPECT_FALSE (target.getDragTarget().isHighlighted());
    // The drop comes without a new enter, so the last highlight check shows that a drop leaves the
    // icon unlit.
    target.filesDropped ({ "/x/a.wav", "/x/b.wav" }, 5, 5);
    EXPECT_EQ (panel.getFiles(), (juce::StringArray { "/x/a.wav", "/x/b.wav" }));
    EXPECT_FALSE (target.getDragTarget().isHighlighted());
    EXPECT_TRUE (target.isInterestedInFileDrag ({ "/anything" }));
}
} // namespace orvanta::test
