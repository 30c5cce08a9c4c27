// The file-info panel: the values it shows for one and several sounds, the
// inline edit and what it writes, the artwork and the drops, its layout.

#include "MetadataTestSupport.h"

#include "cloud/api/QfnApiClient.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
// Finds a field's column id by walking the schema. A field that is not listed gives 0, so a
// misspelt field shows up as a missing row and not as a crash here.
int columnOf (const juce::Identifier& field)
{
    for (const auto& info : getSoundFieldSchema())
        if (info.field == field)
            return info.columnId;
    return 0;
}

// Each test gets a fresh panel with a fake owner. The panel is the recording variant: its writes
// list holds the sound id, column and value of each write in order, and that list is what the
// editing tests compare.
class MetaDataComponentTest : public ::testing::Test
{
protected:
    // The width matters to the layout test, which derives the row width and the artwork square
    // from it.
    MetaDataComponentTest() { panel.setSize (320, 900); }

    juce::String rowText (int columnId)
    {
        auto* row = panel.findEntryForColumn (columnId);
        // A missing row gives a text of its own, so it can't be mistaken for a row whose value is
        // empty.
        return row != nullptr ? row->getValueText() : "<no row>";
    }

    // A double-click on a row's value, then typed text and Return.
    void edit (int columnId, const juce::String& text)
    {
        auto* row = panel.findEntryForColumn (columnId);
        // A failed ASSERT leaves only this helper, not the test that called it, so callers still
        // check the writes or the row afterwards.
        ASSERT_NE (row, nullptr);
        panel.beginEditing (row);
        ASSERT_TRUE (panel.getEditor().isVisible());
        panel.getEditor().setText (text, juce::sendNotification);
        // The handler is called directly, so the editor needs neither a window nor the keyboard
        // focus.
        panel.textEditorReturnKeyPressed (panel.getEditor());
    }

    // These numbers have to agree with the schema, since rows are found by column id and recorded
    // writes carry it.
    static constexpr int description = 7;
    static constexpr int category = 5;
    static constexpr int duration = 9;

    // The panel is declared last because it is constructed with the three members above it; it is
    // then also destroyed before them.
    VeskDatabase database;
    FakeMetadataOwner owner;
    LookAndFeelCache lookAndFeels;
    RecordingMetaDataComponent panel { database, owner, lookAndFeels };
};

} // namespace

TEST_F (MetaDataComponentTest, ANewPanelShowsNoFileLoaded)
{
    EXPECT_TRUE (panel.isShowingEmptyLabel());
    EXPECT_FALSE (panel.isShowingSounds());
    // A new panel has no rows at all, unlike one whose shown flag was reset, which keeps its last
    // rows on screen.
    EXPECT_EQ (panel.getNumEntries(), 0);
}

TEST_F (MetaDataComponentTest, DifferingValuesReadMultipleFilesWithTheNumberOfSounds)
{
    struct Case
    {
        const char* what;
        std::vector<VeskSound> sounds;
        int column;
        juce::String expected;
    };
    // The number in the text counts the selected sounds, not the distinct values: Door, Door and
    // Wind give 3. The comparison comes before the formatting, so differing durations never reach
    // the time format. Equal ones do: 61.5 s is 1 minute, 1 second and 500 ms.
    const Case cases[] = {
        { "two descriptions a and b",
          { localSound ("s1", { { SoundFields::description, "a" } }), localSound ("s2", { { SoundFields::description, "b" } }) },
          description,
          "Multiple 2 Files" },
        { "two equal categories",
          { localSound ("s1", { { SoundFields::category, "Door" } }), localSound ("s2", { { SoundFields::category, "Door" } }) },
          category,
          "Door" },
        { "only the third differs",
          { localSound ("s1", { { SoundFields::category, "Door" } }), localSound ("s2", { { SoundFields::category, "Door" } }),
            localSound ("s3", { { SoundFields::category, "Wind" } }) },
          category,
          "Multiple 3 Files" },
        { "an absent value differs from a present one",
          { localSound ("s1", { { SoundFields::category, "Door" } }), localSound ("s2") },
          category,
          "Multiple 2 Files" },
        { "four different durations are not a formatted zero",
          { localSound ("s1", { { SoundFields::durationSeconds, 1.0 } }), localSound ("s2", { { SoundFields::durationSeconds, 2.0 } }),
            localSound ("s3", { { SoundFields::durationSeconds, 3.0 } }), localSound ("s4", { { SoundFields::durationSeconds, 4.0 } }) },
          duration,
          "Multiple 4 Files" },
        { "equal durations of 61.5 s",
          { localSound ("s1", { { SoundFields::durationSeconds, 61.5 } }), localSound ("s2", { { SoundFields::durationSeconds, 61.5 } }) },
          duration,
          "00:01:01.500" },
    };
    for (const auto& c : cases)
    {
        // The same panel takes every case, so each call must fully replace the sounds and rows of
        // the one before.
        panel.setSounds (c.sounds);
        EXPECT_EQ (rowText (c.column), c.expected) << c.what;
    }
}

TEST_F (MetaDataComponentTest, TimesAndTheMakersAddressAreShownAsTextForOneSound)
{
    const juce::int64 added = 1700000000000;
    // One time is given as text and the other as a 64-bit number, and the panel has to read both
    // as milliseconds.
    panel.setSounds ({ localSound ("s1", { { SoundFields::timeAdded, "0" }, { SoundFields::timeModified, added } }) });
    EXPECT_EQ (rowText (columnOf (SoundFields::timeAdded)), "") << "0 ms means never";
    // The expected text comes from the same juce call, which uses the local time zone, so the
    // check holds wherever the test runs.
    EXPECT_EQ (rowText (columnOf (SoundFields::timeModified)), juce::Time (added).toString (true, true, true, false));

    panel.setSounds ({ localSound ("s1", { { SoundFields::publisher, "Quillfen" } }) });
    EXPECT_EQ (rowText (columnOf (SoundFields::url)), MetaDataComponent::makerWebAddress) << "the maker's sounds link to the maker, even without an url";
    // An address of the sound's own is shown unchanged; the maker's address only fills an empty
    // field.
    panel.setSounds ({ localSound ("s1", { { SoundFields::publisher, "quillfen" }, { SoundFields::url, "https://example.org" } }) });
    EXPECT_EQ (rowText (columnOf (SoundFields::url)), "https://example.org");
}

TEST_F (MetaDataComponentTest, ReturnWithTheMultipleFilesTextUnchangedWritesNothing)
{
    panel.setSounds ({ localSound ("s1", { { SoundFields::description, "a" } }), localSound ("s2", { { SoundFields::description, "b" } }),
                       localSound ("s3", { { SoundFields::description, "c" } }) });
    int messages = 0;
    // Counts the panel's change messages into the local variable. The tests read it without
    // pumping the message queue, so a message has to arrive within the call that causes it.
    PanelChangeCounter counter (panel.changeBroadcaster, messages);

    auto* row = panel.findEntryForColumn (description);
    ASSERT_NE (row, nullptr);
    panel.beginEditing (row);
    ASSERT_TRUE (panel.getEditor().isVisible());
    EXPECT_EQ (panel.getEditor().getText(), "Multiple 3 Files");
    // The editor opened with the summary text and still holds it. Return has to treat that as no
    // edit, or "Multiple 3 Files" would overwrite the descriptions a, b and c.
    panel.textEditorReturnKeyPressed (panel.getEditor());

    EXPECT_TRUE (panel.writes.empty());
    EXPECT_EQ (messages, 0);
    EXPECT_FALSE (panel.getEditor().isVisible());
    EXPECT_EQ (panel.getSounds()[0].getProperty (SoundFields::description).toString(), "a");
    EXPECT_EQ (panel.getSounds()[2].getProperty (SoundFields::description).toString(), "c");
    EXPECT_EQ (rowText (description), "Multiple 3 Files");
}

TEST_F (MetaDataComponentTest, ReturnWritesTheTypedTextIntoEverySoundAndRebuildsTheRows)
{
    panel.setSounds ({ localSound ("s1", { { SoundFields::description, "a" } }), localSound ("s2", { { SoundFields::description, "b" } }),
                       localSound ("s3", { { SoundFields::description, "c" } }) });
    int messages = 0;
    PanelChangeCounter counter (panel.changeBroadcaster, messages);

    edit (description, "Door slam");
    // One write for each sound, in the order of the selection. The size is asserted first because
    // the loop below indexes the list.
    ASSERT_EQ (panel.writes.size(), 3u);
    const char* ids[] = { "s1", "s2", "s3" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (panel.writes[i].soundId, ids[i]);
        EXPECT_EQ (panel.writes[i].columnId, description);
        EXPECT_EQ (panel.writes[i].value, "Door slam");
        // The panel's own records must change along with the write, as the rows are rebuilt from
        // them.
        EXPECT_EQ (panel.getSounds()[i].getProperty (SoundFields::description).toString(), "Door slam");
    }
    // One message covers the whole edit, however many sounds it changed.
    EXPECT_EQ (messages, 1);
    // All three values are now equal, so the row shows the value itself instead of the number of
    // files.
    EXPECT_EQ (rowText (description), "Door slam");
    EXPECT_FALSE (panel.getEditor().isVisible());
}

TEST_F (MetaDataComponentTest, AChannelNamesEditWritesTheIxmlBeforeTheNames)
{
    // Two channels in the order "1,2" match the two names typed below.
    panel.setSounds ({ localSound ("s1", { { SoundFields::channelOrder, "1,2" } }), localSound ("s2", { { SoundFields::channelOrder, "1,2" } }) });
    edit (MetaDataComponent::columnChannelNames, "Left,Right");

    // Two sounds with two writes each. The pairs are interleaved by sound: s1 has indices 0 and 1,
    // s2 has 2 and 3, with the iXML at the even index and the names at the odd one.
    ASSERT_EQ (panel.writes.size(), 4u);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& ixml = panel.writes[2 * i];
        const auto& names = panel.writes[2 * i + 1];
        EXPECT_EQ (ixml.soundId, names.soundId);
        EXPECT_EQ (ixml.columnId, MetaDataComponent::columnIXml);
        EXPECT_TRUE (ixml.value.contains ("BWFXML")) << ixml.value;
        EXPECT_EQ (names.columnId, MetaDataComponent::columnChannelNames);
        EXPECT_EQ (names.value, "Left,Right");
        // A channel names edit also marks the record as dirty, in addition to the two recorded
        // writes.
        EXPECT_EQ (panel.getSounds()[i].getProperty (SoundFields::dirty).toString(), "1");
    }
}

TEST_F (MetaDataComponentTest, EscapeFocusLossOrAClickCloseTheEditorWithoutWriting)
{
    panel.setSounds ({ localSound ("s1", { { SoundFields::description, "a" } }) });
    auto* row = panel.findEntryForColumn (description);
    ASSERT_NE (row, nullptr);

    // The row pointer is fetched once and used in all three rounds, so closing without a write
    // must not rebuild the rows.
    const std::function<void()> closers[] = {
        [&] { panel.textEditorEscapeKeyPressed (panel.getEditor()); },
        [&] { panel.textEditorFocusLost (panel.getEditor()); },
        [&] { row->onClicked (row); },
    };
    for (const auto& close : closers)
    {
        panel.beginEditing (row);
        ASSERT_TRUE (panel.getEditor().isVisible());
        // The text has to differ from the stored "a": unchanged text is not written even on
        // Return, and the check for no writes would then prove nothing.
        panel.getEditor().setText ("changed", juce::sendNotification);
        close();
        EXPECT_FALSE (panel.getEditor().isVisible());
    }
    EXPECT_TRUE (panel.writes.empty());
    EXPECT_EQ (panel.getSounds()[0].getProperty (SoundFields::description).toString(), "a");
}

TEST_F (MetaDataComponentTest, NoEditorOpensForAViewersCollectionOrACloudSound)
{
    CollectionInfo viewerCollection;
    viewerCollection.setId ("shared1");
    // Access 1 can only view, while 2 is enough to edit.
    viewerCollection.setAccess (1);
    CollectionInfo editorCollection;
    editorCollection.setId ("shared2");
    editorCollection.setAccess (2);
    // The owner has to know the collections before the sounds are shown and edited, because the
    // panel looks up the access there and not in the sound.
    owner.collections = { viewerCollection, editorCollection };

    // A sound names its collections as an array of ids under userLib, even when there is just one.
    auto inCollection = [] (const juce::String& uuid, const juce::String& collection)
    {
        auto s = localSound (uuid);
        s.tree.setProperty (SoundFields::userLib, juce::Array<juce::var> { collection }, nullptr);
        return s;
    };

    struct Case
    {
        const char* what;
        VeskSound sound;
        bool opens;
    };
    auto cloud = localSound ("c1", { { SoundFields::previewUrl, "https://example.org/p.mp3" } });
    // localSound gives the record a file path. Taking it away and leaving only the preview address
    // is what makes this a cloud sound.
    cloud.tree.removeProperty (SoundFields::filePath, nullptr);
    const Case cases[] = {
        { "a sound in a viewer's collection", inCollection ("v1", "shared1"), false },
        { "a sound in an editor's collection", inCollection ("e1", "shared2"), true },
        { "a sound in no listed collection", localSound ("o1"), true },
        { "a cloud sound", cloud, false },
    };
    for (const auto& c : cases)
    {
        panel.setSounds ({ c.sound });
        auto* row = panel.findEntryForColumn (description);
        // The row is there in every case, so it is the opening of the editor that is refused and
        // not the display of the value.
        ASSERT_NE (row, nullptr);
        panel.beginEditing (row);
        EXPECT_EQ (panel.getEditor().isVisible(), c.opens) << c.what;
        // Closes the editor where it did open, so that its visibility is not carried over into the
        // next case.
        panel.textEditorEscapeKeyPressed (panel.getEditor());
    }
}

TEST_F (MetaDataComponentTest, TheShownRecordsStayValidWhenTheResultListMoves)
{
    // The result list grows as blocks merge, moving its records; the panel
    // shows and edits what was selected regardless.
    juce::Array<VeskSound> results;
    for (int i = 0; i < 3; ++i)
        results.add (localSound ("s" + juce::String (i), { { SoundFields::description, "old" } }));

    panel.setSounds ({ results[0], results[1] });
    // Adding 497 records makes the array move to larger storage, so a pointer or reference kept
    // into it would be left dangling.
    for (int i = 3; i < 500; ++i)
        results.add (localSound ("s" + juce::String (i)));
    // Now the two selected records themselves are gone from the list and results[0] is s2. The ids
    // checked below prove that the edit goes to the records handed over, not to positions in the
    // list.
    results.removeRange (0, 2);

    EXPECT_EQ (rowText (description), "old");
    edit (description, "new");
    ASSERT_EQ (panel.writes.size(), 2u);
    EXPECT_EQ (panel.writes[0].soundId, "s0");
    EXPECT_EQ (panel.writes[1].soundId, "s1");
    EXPECT_EQ (rowText (description), "new");
}

TEST_F (MetaDataComponentTest, ADropOfThreeImagesHandsOnTheFirstAndNothingIsTakenWhileEmpty)
{
    const juce::StringArray files { "/tmp/one.png", "/tmp/two.png", "/tmp/three.png" };
    // Without sounds there is nothing an image could belong to, so the drag is refused from the
    // start.
    EXPECT_FALSE (panel.isInterestedInFileDrag (files));

    panel.setSounds ({ localSound ("s1") });
    EXPECT_TRUE (panel.isInterestedInFileDrag (files));
    panel.fileDragEnter (files, 10, 10);
    panel.filesDropped (files, 10, 10);
    // The owner receives one path only; the second and third images are dropped without a message
    // to it.
    EXPECT_EQ (owner.imagePaths, juce::StringArray ({ "/tmp/one.png" }));

    // The flag alone turns drops away. The rows are kept, so their presence must not be taken as a
    // sign that sounds are shown.
    panel.resetShownFlag();
    EXPECT_FALSE (panel.isInterestedInFileDrag (files));
    EXPECT_GT (panel.getNumEntries(), 0) << "the last rows stay on screen";
}

TEST_F (MetaDataComponentTest, TheArtworkIconStandsInForMissingOrSharedArtwork)
{
    auto folder = makeTempFolder ("artwork");
    auto picture = folder.getChildFile ("cover.png");
    {
        // A real PNG is needed, since the panel has to decode it. The enclosing block ends the
        // stream's life, which completes the file before the panel reads it.
        juce::Image image (juce::Image::RGB, 40, 20, true);
        juce::PNGImageFormat png;
        auto out = picture.createOutputStream();
        // The stream is tested first, so a file that can't be opened fails the assertion instead
        // of being dereferenced.
        ASSERT_TRUE (out != nullptr && png.writeImageToStream (image, *out));
    }

    panel.setSounds ({ localSound ("s1") });
    EXPECT_TRUE (panel.isShowingNoArtworkIcon()) << "one local sound, no image path";

    panel.setImagePath (picture.getFullPathName());
    EXPECT_TRUE (panel.isShowingArtwork());
    EXPECT_FALSE (panel.isShowingNoArtworkIcon());

    // The image path is still set; it is the number of sounds that hides the picture.
    panel.setSounds ({ localSound ("s1"), localSound ("s2") });
    EXPECT_TRUE (panel.isShowingNoArtworkIcon()) << "several sounds never show one picture";

    panel.setSounds ({ localSound ("s1") });
    // The picture comes back without another call to setImagePath, so the path outlives a change
    // of sounds. This also sets up the next step, which needs a picture on screen that could
    // wrongly stay.
    ASSERT_TRUE (panel.isShowingArtwork());
    auto cloud = localSound ("c1", { { SoundFields::previewUrl, "https://example.org/c1.mp3" } });
    cloud.tree.removeProperty (SoundFields::filePath, nullptr);
    panel.setSounds ({ cloud });
    EXPECT_TRUE (panel.isShowingNoArtworkIcon()) << "a cloud sound without artwork does not keep the earlier picture";
    EXPECT_FALSE (panel.isShowingArtwork());

    panel.setImagePath (folder.getChildFile ("missing.png").getFullPathName());
    panel.setSounds ({ localSound ("s1") });
    EXPECT_TRUE (panel.isShowingNoArtworkIcon()) << "an unreadable file";

    // An empty panel shows its label alone, so the artwork icon has to go as well.
    panel.clearSounds();
    EXPECT_TRUE (panel.isShowingEmptyLabel());
    EXPECT_FALSE (panel.isShowingNoArtworkIcon());
}

TEST_F (MetaDataComponentTest, RowsStackBelowTheArtworkSquareWithEqualGaps)
{
    // The long text makes one row wrap, so the stacking is checked with rows of different heights
    // and not just with a fixed step.
    panel.setSounds ({ localSound ("s1", { { SoundFields::description, "A long description that wraps over more than one line of the row" } }) });
    ASSERT_GT (panel.getNumEntries(), 2);

    // 320 - 46 = 274: a margin of 18 on the left, which leaves 28 on the right.
    const int rowWidth = panel.getWidth() - 46;
    auto* first = panel.getEntry (0);
    EXPECT_EQ (first->getX(), 18);
    // The artwork is as high as a row is wide, so the first row starts at 4 + 274 + 18 = 296.
    EXPECT_EQ (first->getY(), 4 + rowWidth + 18) << "below the artwork square and its gap";
    for (int i = 0; i < panel.getNumEntries(); ++i)
    {
        auto* row = panel.getEntry (i);
        EXPECT_EQ (row->getWidth(), rowWidth);
        // The height is worked out from the width, so the width has to be settled before the rows
        // can be stacked.
        EXPECT_EQ (row->getHeight(), row->getPreferredHeight (rowWidth));
        if (i > 0)
        {
            EXPECT_EQ (row->getY(), panel.getEntry (i - 1)->getBottom() + 16);
        }
    }

    auto* row = panel.findEntryForColumn (description);
    panel.beginEditing (row);
    // The top 16 pixels of a row hold the name, and the editor leaves them free.
    EXPECT_EQ (panel.getEditor().getBounds(), row->getBounds().withTrimmedTop (16)) << "the editor covers the value, not the name";
}

TEST_F (MetaDataComponentTest, InternalFieldsShowOnlyWithShowAllAtHalfOpacity)
{
    panel.setSounds ({ localSound ("s1") });
    EXPECT_EQ (panel.findEntryForColumn (columnOf (SoundFields::veskUUID)), nullptr);
    const int normalRows = panel.getNumEntries();
    // Without the owner's flag there is one row for each field meant for users, and no more.
    EXPECT_EQ (normalRows, getUserVisibleFields().size());

    owner.showAll = true;
    // The flag is a plain field of the fake and tells no one when it changes, so the rows are
    // rebuilt by hand.
    panel.rebuildEntries();
    EXPECT_EQ (panel.getNumEntries(), getSoundFieldSchema().size());
    auto* internal = panel.findEntryForColumn (columnOf (SoundFields::veskUUID));
    ASSERT_NE (internal, nullptr);
    // A component keeps its alpha as a byte, so 0.5 comes back slightly off and needs a tolerance.
    EXPECT_NEAR (internal->getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (panel.findEntryForColumn (description)->getAlpha(), 1.0f, 0.01f);
}

TEST_F (MetaDataComponentTest, CloudArtworkComesFromTheClientAndIsScaledToAtMost200Pixels)
{
    QfnApiClient client ("https://127.0.0.1:1"); // nothing answers there
    // The owner only holds a pointer to this local client, and the fixture outlives it. The
    // pointer is therefore cleared at the end of the test, before the client is destroyed.
    owner.apiClient = &client;
    {
        juce::Image image (juce::Image::RGB, 400, 100, true);
        // Puts the picture where the client will look for it: the key is the last part of the
        // artwork address used below. The call only supplies the file, so its folder and content
        // are written here.
        auto file = client.getImageCache().addToCache ("cover.png", "cover.png");
        file.getParentDirectory().createDirectory();
        juce::PNGImageFormat png;
        auto out = file.createOutputStream();
        ASSERT_TRUE (out != nullptr && png.writeImageToStream (image, *out));
    }

    auto cloudSound = [] (const juce::String& uuid, const juce::String& artworkUrl)
    {
        auto s = localSound (uuid, { { SoundFields::previewUrl, "https://example.org/" + uuid + ".mp3" }, { SoundFields::artworkUrl, artworkUrl } });
        s.tree.removeProperty (SoundFields::filePath, nullptr);
        return s;
    };

    panel.setSounds ({ cloudSound ("c1", "https://127.0.0.1:1/art/cover.png") });
    ASSERT_TRUE (panel.isShowingArtwork()) << "a cached picture arrives at once";
    // The 400 by 100 picture is scaled by 200 / 400 = 0.5, which gives 200 by 50.
    EXPECT_EQ (panel.getShownArtwork().getWidth(), 200);
    EXPECT_EQ (panel.getShownArtwork().getHeight(), 50) << "the aspect ratio is kept";

    // A picture still to be fetched: the one shown stays until the reply.
    panel.setSounds ({ cloudSound ("c2", "https://127.0.0.1:1/art/other.png") });
    EXPECT_TRUE (panel.isShowingArtwork());
    // Just one job: the cached picture needed no request, so this one belongs to the second sound.
    EXPECT_EQ (client.getRequestPool().getNumOwnedJobs(), 1);

    // Clearing cancels it; a failed reply would change nothing anyway.
    panel.clearSounds();
    // Cancelling doesn't remove the job at once. The test waits until the pool is empty, so no
    // request is left running when the client goes.
    EXPECT_TRUE (pumpUntil ([&] { return client.getRequestPool().getNumOwnedJobs() == 0; }, 10000));
    owner.apiClient = nullptr;
}

TEST (MetaDataComponentLifetime, AnArtworkReplyAfterThePanelHasGoneReachesNothing)
{
    VeskDatabase database;
    FakeMetadataOwner owner;
    LookAndFeelCache lookAndFeels;
    // Declared outside the inner block so that the client and its request outlive the panel.
    QfnApiClient client ("https://127.0.0.1:1");
    owner.apiClient = &client;
    {
        MetaDataComponent panel (database, owner, lookAndFeels);
        auto s = localSound ("c1", { { SoundFields::previewUrl, "https://example.org/c1.mp3" }, { SoundFields::artworkUrl, "https://127.0.0.1:1/a.png" } });
        s.tree.removeProperty (SoundFields::filePath, nullptr);
        panel.setSounds ({ s });
        // The fetch has to be under way when the block ends, otherwise no reply could come after
        // the panel and the test would prove nothing.
        ASSERT_EQ (client.getRequestPool().getNumOwnedJobs(), 1);
    }
    // The failed fetch answers after the panel was destroyed.
    EXPECT_TRUE (pumpUntil ([&] { return client.getRequestPool().getNumOwnedJobs() == 0; }, 20000));
    // A reply may still be waiting in the message queue after its job has gone. Pumping delivers
    // it now, when it must not touch the destroyed panel.
    EXPECT_TRUE (pumpPostedMessages());
}
