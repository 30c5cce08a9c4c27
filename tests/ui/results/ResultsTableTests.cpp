// The results table: rows and paging, selection and loading, header sorts,
// cell painting, drag-out, the URL column and unusual field values.

#include "ResultsTestSupport.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "platform/desktop/Launcher.h"
#include "ui/results/ResultsColumns.h"
#include "ui/results/ResultsListCell.h"

using namespace orvanta::test;

namespace
{
// Scrolls the list so that the view's top is at `fraction` of the scrollable height.
void scrollTo (ResultsComponent& results, double fraction, bool roundUp)
{
    // d is how far the view can travel: content 4000 px high in a view of 880 leaves 3120, and a
    // fraction of 0.6 gives y 1872. updateContent comes first so that the height includes rows
    // that have just arrived. Rounding down stays below a threshold, rounding up reaches it.
    auto* viewport = results.getTable().getViewport();
    results.getTable().updateContent();
    const auto d = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    const auto y = roundUp ? (int) std::ceil (fraction * d) : (int) std::floor (fraction * d);
    viewport->setViewPosition (0, y);
}

// jmax keeps the image at least 1 x 1 for a component without a size. The image starts out
// transparent, so alpha 0 afterwards means that nothing was painted there.
juce::Image paintComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

juce::DragAndDropTarget::SourceDetails noDetails() { return { juce::var(), nullptr, juce::Point<int>() }; }

// A single faint pixel is enough to fail, so this suits only images that were cleared to
// transparent first.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

VeskSound localSound (const juce::String& uuid, const juce::String& path)
{
    auto s = makeSound (uuid);
    s.setProperty (SoundFields::filePath, path);
    return s;
}

// The path is the word Cloud instead of a file name; the drag-out test checks that it is not
// logged as a missing file.
VeskSound cloudSound (const juce::String& uuid)
{
    VeskSound s;
    s.setProperty (SoundFields::veskUUID, uuid);
    s.setProperty (SoundFields::filename, uuid + ".wav");
    s.setProperty (SoundFields::previewUrl, "https://127.0.0.1:1/preview/" + uuid + ".mp3");
    s.setProperty (SoundFields::filePath, "Cloud");
    return s;
}
} // namespace

// While more results may follow, four placeholder rows stand below the real ones: 50 results give
// 54 rows, 120 give 124. The final answer removes them.
TEST (ResultsTable, PlaceholderRowsFollowTheSourcesAndPagingAsksOncePerBlock)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 50);
    EXPECT_TRUE (rig.source->pending.empty());
    EXPECT_EQ (rig.results->getNumRows(), 54);

    rig.manager.getNextBlock();
    rig.answer ("a", 50, 50);
    rig.manager.getNextBlock();
    rig.answer ("a", 100, 20);
    ASSERT_EQ (rig.manager.getNumResults(), 120);
    EXPECT_EQ (rig.results->getNumRows(), 124);

    // The threshold lies at 0.6 of the scroll range. 0.59 rounded down must ask for nothing, and
    // 0.60 rounded up must ask for exactly one block.
    scrollTo (*rig.results, 0.59, false);
    EXPECT_TRUE (rig.source->pending.empty());
    scrollTo (*rig.results, 0.60, true);
    EXPECT_EQ (rig.source->pending.size(), 1u);
    scrollTo (*rig.results, 0.80, true); // before the block arrives: nothing more
    EXPECT_EQ (rig.source->pending.size(), 1u);

    // An empty last block still counts as an answer: it ends the search, so the placeholders and
    // the spinner go away.
    rig.answer ("a", 120, 0, true);
    EXPECT_EQ (rig.results->getNumRows(), 120);
    EXPECT_FALSE (rig.results->getLoadingSpinner().isVisible());
}

// A first block of 30 is followed by another request without any scrolling, whereas the 50 of the
// previous test are enough. After the second 30 the table has 60 rows, asks no more and selects
// row 0.
TEST (ResultsTable, AShortFirstBlockIsToppedUpAtOnce)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 30);
    EXPECT_EQ (rig.source->pending.size(), 1u);
    EXPECT_EQ (rig.results->getTable().getNumSelectedRows(), 0); // the table waits for the top-up
    rig.answer ("a", 30, 30);
    EXPECT_TRUE (rig.source->pending.empty());
    EXPECT_EQ (rig.results->getTable().getSelectedRow(), 0);
}

// Each answer selects and loads row 0; what changes is whether playback is suppressed. It is
// suppressed for the first search, for the second because the option is on, and no longer for the
// third, after the option is switched off.
TEST (ResultsTable, TheFirstSearchLoadsRowZeroWithoutPlayingAndLaterOnesFollowTheOption)
{
    ResultsRig rig;
    ChangeCounter counter;
    rig.results->selectionBroadcaster.addChangeListener (&counter);

    rig.search();
    rig.answer ("first", 0, 50, true);
    EXPECT_EQ (rig.results->getTable().getSelectedRow(), 0);
    EXPECT_EQ (rig.loader.getCurrentSoundUuid(), "first0");
    EXPECT_TRUE (rig.loader.getSuppressAutoplay());
    EXPECT_GE (counter.count, 1);

    // StopPlaybackOnSearch on (the default): later searches load without playing too.
    rig.search();
    // The old selection must be gone as soon as the search starts, before its answer arrives.
    EXPECT_EQ (rig.results->getTable().getNumSelectedRows(), 0);
    rig.answer ("second", 0, 50, true);
    EXPECT_EQ (rig.loader.getCurrentSoundUuid(), "second0");
    EXPECT_TRUE (rig.loader.getSuppressAutoplay());

    Options::setBool (OptionKeys::StopPlaybackOnSearch, false);
    rig.search();
    rig.answer ("third", 0, 50, true);
    EXPECT_EQ (rig.loader.getCurrentSoundUuid(), "third0");
    EXPECT_FALSE (rig.loader.getSuppressAutoplay());

    // A click-selected row is never suppressed.
    rig.results->getTable().selectRow (3);
    EXPECT_EQ (rig.loader.getCurrentSoundUuid(), "third3");
    EXPECT_FALSE (rig.loader.getSuppressAutoplay());
    EXPECT_EQ (rig.results->getLoadedRow(), 3);
    // The counter is declared after the rig and so destroyed before it; it has to be removed while
    // both still exist.
    rig.results->selectionBroadcaster.removeChangeListener (&counter);
}

// Losing the selection must not unload the sound: the loaded row and the loader keep their last
// valid values.
TEST (ResultsTable, DeselectingOrRowsOutsideTheResultsLoadNothing)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 50, true);
    ASSERT_EQ (rig.loader.getCurrentSoundUuid(), "a0");

    rig.results->getTable().deselectAllRows(); // reports row -1
    EXPECT_EQ (rig.loader.getCurrentSoundUuid(), "a0");
    EXPECT_EQ (rig.results->getLoadedRow(), 0);

    // With 50 results the valid rows are 0 to 49, so 50 is the first row past the end.
    for (auto row : { -1, -7, 50, 51, 1000 })
    {
        rig.results->loadSoundAtRow (row, true);
        EXPECT_EQ (rig.loader.getCurrentSoundUuid(), "a0") << row;
        EXPECT_EQ (rig.results->getLoadedRow(), 0) << row;
    }
}

// Follows a sort from the table header into the query. The header reports its change later through
// the message loop, so each step waits on the host's search count, for at most 2000 ms.
TEST (ResultsTable, AHeaderClickSortsByTheNormalisedTwinAndASecondClickFlipsIt)
{
    ResultsRig rig;
    // The hook refreshes the tag row from the query when a search starts; the sort tag checked
    // below comes from here.
    rig.host.onStartSearch = [&rig] { rig.results->getFilterTags().updateFromQuery (rig.manager.getQuery()); };
    rig.search();
    rig.answer ("a", 0, 50, true);

    auto& header = rig.results->getTable().getHeader();
    header.setSortColumnId (ResultsColumns::fileName, true);
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.host.searches == 1; }, 2000));
    // The query sorts by the normalised twin, while the tag further down still shows the plain
    // field name.
    EXPECT_EQ (rig.manager.getQuery().sort.field, "filename_normalized");
    EXPECT_TRUE (rig.manager.getQuery().sort.ascending);
    EXPECT_EQ (rig.manager.getNumResults(), 0); // the new search cleared the list
    const auto firstId = rig.manager.getQuery().sort.id;
    EXPECT_EQ (firstId.length(), 32);

    ASSERT_EQ (rig.results->getFilterTags().getNumTags(), 1);
    EXPECT_EQ (rig.results->getFilterTags().getTag (0)->segments[0]->getText(), "filename");
    EXPECT_TRUE (rig.results->getFilterTags().isVisible());

    header.setSortColumnId (ResultsColumns::fileName, false);
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.host.searches == 2; }, 2000));
    EXPECT_FALSE (rig.manager.getQuery().sort.ascending);
    // Flipping the direction makes a new sort with an id of its own, so the id tells two sorts on
    // the same field apart.
    EXPECT_NE (rig.manager.getQuery().sort.id, firstId);

    // A column without a twin sorts by its own field; clearing the sort searches nothing.
    header.setSortColumnId (ResultsColumns::duration, true);
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.host.searches == 3; }, 2000));
    EXPECT_EQ (rig.manager.getQuery().sort.field, "durationSeconds");
    header.setSortColumnId (-1, true);
    // There is no event to wait for when nothing should happen, so a fixed 100 ms gives an
    // unwanted search time to show itself.
    pumpFor (100);
    EXPECT_EQ (rig.host.searches, 3);
}

TEST (ResultsTable, PlaceholderRowsPaintNothingAndSelectedRowsFormOneShape)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 50);
    ASSERT_EQ (rig.results->getNumRows(), 54);

    const auto width = 400, height = 32;
    // With 50 results, rows 50 to 53 are placeholders. They are painted as selected on purpose,
    // because even that must leave them blank.
    for (auto row : { 50, 51, 53 })
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        rig.results->paintRowBackground (g, row, width, height, true);
        for (int column : { 1, 3, 87, 89 })
            rig.results->paintCell (g, row, column, 100, height, true);
        EXPECT_TRUE (isBlank (image)) << row;
        // A placeholder gets no cell component either, so no cell can look for a sound that is not
        // there.
        EXPECT_EQ (rig.results->refreshComponentForCell (row, 3, true, nullptr), nullptr);
    }

    // Rows 1, 2 and 3 selected, painted one under the other.
    rig.results->getTable().deselectAllRows();
    rig.results->getTable().selectRangeOfRows (1, 3);
    juce::Image block (juce::Image::ARGB, width, 3 * height, true);
    for (int i = 0; i < 3; ++i)
    {
        juce::Graphics g (block);
        // Moving the origin lets each row paint in its own coordinates: the second one lands at y
        // 32, directly below the first.
        g.setOrigin (0, i * height);
        rig.results->paintRowBackground (g, i + 1, width, height, true);
    }
    // The background ends 16 px before the right edge: with a width of 400 the last filled column
    // is 383.
    const auto inset = width - 16;
    // The high limit counts the half-transparent pixels of a rounded corner as not filled.
    const auto filled = [&block] (int x, int y) { return block.getPixelAt (x, y).getAlpha() > 200; };
    EXPECT_FALSE (filled (0, 0)); // rounded top of the first row
    EXPECT_FALSE (filled (inset - 1, 0));
    EXPECT_TRUE (filled (0, height - 1)); // square where the rows meet
    EXPECT_TRUE (filled (0, height));
    // This is (383, 63), the bottom right corner of the middle row. It has selected neighbours
    // above and below, so its corners stay square.
    EXPECT_TRUE (filled (inset - 1, 2 * height - 1));
    EXPECT_TRUE (filled (0, 2 * height));
    EXPECT_FALSE (filled (0, 3 * height - 1)); // rounded bottom of the last row
    EXPECT_TRUE (filled (width / 2, height / 2));
    EXPECT_FALSE (filled (inset + 2, height / 2)); // the right inset stays free
}

TEST (ResultsTable, RatingsAndPopularityBars)
{
    ResultsRig rig;
    juce::Array<VeskSound> sounds;
    // Each pair is a rating and a popularity for rows 0 to 2. The 7 exceeds the five stars, and
    // the popularity is stored as text, so the cell has to read a number from a string.
    for (auto [rating, popularity] : std::vector<std::pair<int, int>> { { 7, 10 }, { 0, 5 }, { 3, 0 } })
    {
        auto s = makeSound ("r" + juce::String (sounds.size()));
        s.setProperty (SoundFields::ratingLocal, rating);
        s.setProperty (SoundFields::popularityLocal, juce::String (popularity));
        sounds.add (s);
    }
    rig.search();
    rig.answerWith (sounds, true);

    // Builds a cell without the table and probes one pixel in the middle of a star. Stars are 16
    // px wide and 20 px apart, so star 2 is probed at x 8 + 40 + 8 = 56 and y 7 + 1 + 8 = 16.
    const auto starFilledAt = [&rig] (int row, int star)
    {
        std::unique_ptr<juce::Component> cell (rig.results->refreshComponentForCell (row, ResultsColumns::rating, false, nullptr));
        cell->setSize (120, 32);
        const auto image = paintComponent (*cell);
        // The middle of star i: filled stars are solid there, outlines are not.
        return image.getPixelAt (8 + 20 * star + 8, (30 - 16) / 2 + 1 + 8).getAlpha() > 128;
    };
    for (int i = 0; i < 5; ++i)
    {
        // A rating of 7 fills all five stars and goes no further; the 3 in row 2 fills stars 0, 1
        // and 2.
        EXPECT_TRUE (starFilledAt (0, i)) << "rated 7, star " << i;
        EXPECT_FALSE (starFilledAt (1, i)) << "rated 0, star " << i;
        EXPECT_EQ (starFilledAt (2, i), i < 3) << "rated 3, star " << i;
    }

    const auto barImage = [&rig] (int row, juce::int64 maxPopularity)
    {
        std::unique_ptr<juce::Component> cell (rig.results->refreshComponentForCell (row, ResultsColumns::popularity, false, nullptr));
        // The bar's scale is read from this property of the cell, so setting it by hand fixes the
        // share that each bar should fill.
        cell->getProperties().set ("maxPopularity", maxPopularity);
        cell->setSize (100, 30);
        return paintComponent (*cell);
    };
    // Height 30: inset 9, bar 82 x 12; popularity 5 of 10 fills 41 px.
    const auto half = barImage (1, 10);
    // The fill runs from x 9 for 41 px, so 29 lies inside it and 69 beyond it, where only the
    // outline may be drawn.
    EXPECT_GT (half.getPixelAt (9 + 20, 15).getAlpha(), 128);
    EXPECT_EQ (half.getPixelAt (9 + 60, 15).getAlpha(), 0);
    EXPECT_GT (half.getPixelAt (9 + 81, 9).getAlpha(), 0); // outline
    // 10 of 10 fills the whole 82 px, so x 84 is covered too.
    EXPECT_GT (barImage (0, 10).getPixelAt (9 + 75, 15).getAlpha(), 128);
    EXPECT_TRUE (isBlank (barImage (2, 10))); // popularity 0: no outline either
    // A maximum of 0 gives no scale to divide by, so the cell stays blank even though the sound
    // has popularity 5.
    EXPECT_TRUE (isBlank (barImage (1, 0))); // nothing popular yet
}

TEST (ResultsTable, CellsAreBlankWhileNobodyIsSignedIn)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 50, true);
    std::unique_ptr<juce::Component> cell (rig.results->refreshComponentForCell (1, ResultsColumns::fileName, false, nullptr));
    cell->setSize (300, 32);
    EXPECT_FALSE (isBlank (paintComponent (*cell)));

    // The cell already exists when the account is replaced, so the sign-in check has to happen at
    // each paint and not just when a cell is made.
    rig.database->setAccount (std::make_shared<SettableDatabaseAccount>());
    EXPECT_TRUE (isBlank (paintComponent (*cell)));
}

TEST (ResultsTable, CellTextsByColumn)
{
    auto s = makeSound ("t1", "Door Slam.wav");
    // 3661.5 s is 3600 + 60 + 1.5, which gives 01:01:01.500.
    s.setProperty (SoundFields::durationSeconds, 3661.5);
    // Both times are 0 but read differently: timeModified shows nothing, while timeAdded shows the
    // time that 0 stands for.
    s.setProperty (SoundFields::timeModified, 0);
    s.setProperty (SoundFields::timeAdded, 0);
    s.setProperty (SoundFields::publisher, "Quillfen");
    s.setProperty (SoundFields::url, "https://example.com/own");
    juce::Array<juce::var> keywords { "door", "slam" };
    s.setProperty (SoundFields::keywords, keywords);

    EXPECT_EQ (ResultsListCell::getCellText (s, ResultsColumns::duration), "01:01:01.500");
    EXPECT_EQ (ResultsListCell::getCellText (s, ResultsColumns::timeModified), "");
    // The expected text is built with the same JUCE call, so the check holds in any time zone.
    EXPECT_EQ (ResultsListCell::getCellText (s, ResultsColumns::timeAdded), juce::Time (0).toString (true, true, true, false));
    // The publisher decides this text, not the sound's own url. After the publisher changes below,
    // the cell is empty although the url is still set.
    EXPECT_EQ (ResultsListCell::getCellText (s, ResultsColumns::url), ResultsColumns::makerWebAddress);
    EXPECT_EQ (ResultsListCell::getCellText (s, ResultsColumns::fileName), "Door Slam.wav");
    s.setProperty (SoundFields::publisher, "Someone");
    EXPECT_EQ (ResultsListCell::getCellText (s, ResultsColumns::url), "");
}

TEST (ResultsTable, DraggingOutACloudSoundAndAMissingFileDropsNothing)
{
    // The test reads its results from the log, so the level is set to debug before anything is
    // dragged.
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
    ResultsRig rig;
    const auto existing = testHome().getChildFile ("exists.wav");
    existing.replaceWithText ("RIFF");
    const auto missing = testHome().getChildFile ("gone/missing.wav").getFullPathName();

    rig.search();
    rig.answerWith ({ cloudSound ("c1"), localSound ("m1", missing), localSound ("e1", existing.getFullPathName()) }, true);

    rig.results->getTable().selectRangeOfRows (0, 1);
    // Remembers where the log ends now, so that logSince returns only what this drag writes.
    const auto before = logLength();
    // The list starts with an entry and must still hold it afterwards: a refused drag leaves the
    // caller's list alone.
    juce::StringArray files { "left over" };
    bool canMove = true;
    EXPECT_FALSE (rig.results->shouldDropFilesWhenDraggedExternally (noDetails(), files, canMove));
    const auto log = logSince (before);
    EXPECT_TRUE (log.contains (missing + " does not exist; not dragging.")) << log;
    EXPECT_TRUE (log.contains ("ERROR dragging files: no files to drag")) << log;
    // The cloud sound is passed over without a message of its own; only the missing local file is
    // named.
    EXPECT_FALSE (log.contains ("Cloud")) << log;
    EXPECT_EQ (files, juce::StringArray ("left over"));

    // Adds the existing file to the selection. The other two rows are dropped from the list, and
    // one usable file is enough for the drag to go ahead.
    rig.results->getTable().selectRangeOfRows (0, 2);
    files.clear();
    EXPECT_TRUE (rig.results->shouldDropFilesWhenDraggedExternally (noDetails(), files, canMove));
    EXPECT_EQ (files, juce::StringArray (existing.getFullPathName()));
    // canMove was true on entry. It must come back false, so that the receiving program copies the
    // user's file instead of moving it.
    EXPECT_FALSE (canMove);
    EXPECT_EQ (rig.results->getDragSourceDescription ({}), juce::var ("ResultsComponent"));
}

TEST (ResultsTable, ADoubleClickOnTheUrlOpensOnlyWebAddresses)
{
    ResultsRig rig;
    juce::StringArray opened;
    // Replaces the launcher's runner with one that notes the arguments and reports success, so no
    // browser opens during the test.
    desktop::Launcher::getInstance().setRunner (
        [&opened] (const juce::StringArray& args)
        {
        opened.add (args.joinIntoString (" "));
        return true;
    });

    struct Case
    {
        const char* url;
        const char* publisher;
        bool opens;
    };
    // Only http and https addresses open. An empty url falls back to the maker's address, but just
    // for one publisher. The javascript row has that same publisher and still opens nothing, so
    // the fallback applies to an empty url and not to a refused one.
    const Case cases[] = {
        { "https://example.com/a", "", true },
        { "http://example.com/b", "", true },
        { "file:///etc/passwd", "", false },
        { "/usr/bin/xterm", "", false },
        { "javascript:alert(1)", "Quillfen", false },
        { "; rm -rf ~", "", false },
        { "", "Quillfen", true },
        { "", "Someone", false },
    };
    juce::Array<VeskSound> sounds;
    for (const auto& c : cases)
    {
        auto s = makeSound ("u" + juce::String (sounds.size()));
        s.setProperty (SoundFields::url, c.url);
        s.setProperty (SoundFields::publisher, c.publisher);
        sounds.add (s);
    }
    rig.search();
    rig.answerWith (sounds, true);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A double click built by hand: click count 2 and no dragging.
    const juce::MouseEvent e (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, rig.results.get(), rig.results.get(), juce::Time(), {}, juce::Time(), 2, false);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        opened.clear();
        // Both columns are clicked before anything is counted, so a count of 1 means that the url
        // cell alone opened something.
        rig.results->cellDoubleClicked (i, ResultsColumns::url, e);
        rig.results->cellDoubleClicked (i, ResultsColumns::fileName, e); // other columns never open anything
        EXPECT_EQ (opened.size(), cases[i].opens ? 1 : 0) << cases[i].url;
        if (cases[i].opens)
        {
            // The noted entry is the whole command line, so only its end can be compared with the
            // address.
            EXPECT_TRUE (opened[0].endsWith (juce::String (cases[i].url).isEmpty() ? ResultsColumns::makerWebAddress : cases[i].url)) << opened[0];
        }
    }
    opened.clear();
    // The row equals the number of sounds, one past the last valid row.
    rig.results->cellDoubleClicked ((int) std::size (cases), ResultsColumns::url, e); // beyond the results
    EXPECT_TRUE (opened.isEmpty());
    // The launcher is shared and the runner refers to the local list, so it has to be removed
    // before the test returns.
    desktop::Launcher::getInstance().setRunner (nullptr);
}

// Puts awkward strings into text and number fields alike, then paints, reads and sorts them. Most
// of the proof is that these calls return at all.
TEST (ResultsTable, UnusualFieldValuesPaintAndSortWithoutHarm)
{
    ResultsRig rig;
    // The closing 0 is required: fromUTF8 is given no length and reads up to the terminator.
    const char invalidUtf8[] = { 'a', (char) 0xff, (char) 0xc3, '(', (char) 0xe2, (char) 0x82, 'z', 0 };
    const juce::String values[] = { {},
                                    juce::String::repeatedString ("x", 10000),
                                    juce::String::fromUTF8 (invalidUtf8),
                                    juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xe2\x80\x8f\xe2\x80\xae") };
    juce::Array<VeskSound> sounds;
    for (const auto& v : values)
    {
        auto s = makeSound ("odd" + juce::String (sounds.size()));
        // Keywords are a list in the cell text test but a plain string here, so both forms have to
        // be readable.
        for (auto field : { SoundFields::filename, SoundFields::description, SoundFields::category, SoundFields::keywords })
            s.setProperty (field, v);
        // Duration, rating, popularity and time normally hold numbers. Text in them must be
        // converted or ignored, not trusted to be numeric.
        s.setProperty (SoundFields::durationSeconds, v);
        s.setProperty (SoundFields::ratingLocal, v);
        s.setProperty (SoundFields::popularityLocal, v);
        s.setProperty (SoundFields::timeAdded, v);
        sounds.add (s);
    }
    rig.search (
        []
        {
        SearchQuery q;
        q.groups.push_back (SearchTerm (juce::String::repeatedString ("x", 300), SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS));
        return q;
    }());
    rig.answerWith (sounds, true);
    rig.results->getTable().selectRangeOfRows (0, 3);
    // Brings the rows up to date before painting, so that the cells of the new sounds are part of
    // the picture.
    rig.results->getTable().updateContent();
    const auto image = paintComponent (*rig.results);
    EXPECT_EQ (image.getWidth(), 1600);

    for (int row = 0; row < 4; ++row)
        for (int column : { 3, 5, 7, 9, 65, 66, 67 })
            EXPECT_NO_FATAL_FAILURE (ResultsListCell::getCellText (sounds.getReference (row), column));

    rig.results->getTable().getHeader().setSortColumnId (ResultsColumns::fileName, true);
    EXPECT_TRUE (pumpUntil ([&rig] { return rig.host.searches == 1; }, 2000));
}

// Goes from nothing searched, through a search under way, to an empty final answer, and then
// checks the layout with and without the tag row.
TEST (ResultsTable, LayoutAndTheEmptyState)
{
    ResultsRig rig;
    rig.results->updateNoResultsState();
    EXPECT_TRUE (rig.results->getNoResults().isVisible()); // nothing searched
    EXPECT_TRUE (rig.results->getDropLabel().isVisible());
    EXPECT_EQ (rig.results->getDropLabel().getText(), "Drop files to create a new database and scan.");

    rig.search();
    EXPECT_FALSE (rig.results->getNoResults().isVisible()); // results on the way
    EXPECT_TRUE (rig.results->getLoadingSpinner().isVisible());
    // No sounds in a final answer is what brings the overlay back; while the search was running
    // the spinner stood in its place.
    rig.answer ("a", 0, 0, true);
    EXPECT_TRUE (rig.results->getNoResults().isVisible());
    EXPECT_FALSE (rig.results->getLoadingSpinner().isVisible());

    rig.results->getFilterTags().updateFromQuery ({}); // an empty row hides itself
    EXPECT_FALSE (rig.results->getFilterTags().isVisible());
    // Without tags the table starts at 18 and is 880 px high, so it ends at 898 of the 900 px.
    EXPECT_EQ (rig.results->getTable().getBounds(), juce::Rectangle<int> (0, 18, 1600, 900 - 16 - 4));
    // x is (1600 - 48) / 2 = 776. y comes to 794, which centres the 48 px spinner in the lowest
    // 160 px of the table, with 56 px above and below it.
    EXPECT_EQ (rig.results->getLoadingSpinner().getBounds(), juce::Rectangle<int> (776, 18 + 880 - 160 + 56, 48, 48));

    SearchQuery q;
    q.groups.push_back (SearchTerm ("rain", SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS));
    rig.results->getFilterTags().updateFromQuery (q);
    EXPECT_TRUE (rig.results->getFilterTags().isVisible());
    EXPECT_EQ (rig.results->getFilterTags().getBounds(), juce::Rectangle<int> (0, 16, 1600, 36));
    // The tag row takes y 16 to 52, and a gap of 2 px puts the table at 54 instead of 18.
    EXPECT_EQ (rig.results->getTable().getY(), 16 + 36 + 2);
}
