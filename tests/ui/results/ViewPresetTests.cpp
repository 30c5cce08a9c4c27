// View presets: five layouts stored and recalled, the leading columns,
// sorts that are not restored, malformed files and safe rewriting.

#include "ResultsTestSupport.h"
#include "ui/results/ResultsColumns.h"
#include "ui/results/VeskTableHeaderComponent.h"

#include <csignal>
#include <sys/resource.h>

using namespace orvanta::test;

namespace
{
// Every column as id:visible:width, in header order.
juce::String layoutOf (juce::TableHeaderComponent& header)
{
    // Column 3, shown and 250 wide, becomes "3:1:250". One string comparison then covers order,
    // visibility and widths together, but not the sort.
    juce::StringArray parts;
    for (int i = 0; i < header.getNumColumns (false); ++i)
    {
        // The false must match the one in the loop condition, so that index and count both include
        // hidden columns.
        const auto id = header.getColumnIdOfIndex (i, false);
        parts.add (juce::String (id) + ":" + (header.isColumnVisible (id) ? "1" : "0") + ":" + juce::String (header.getColumnWidth (id)));
    }
    return parts.joinIntoString (" ");
}

juce::Array<int> allColumns (juce::TableHeaderComponent& header)
{
    juce::Array<int> ids;
    for (int i = 0; i < header.getNumColumns (false); ++i)
        ids.add (header.getColumnIdOfIndex (i, false));
    return ids;
}
} // namespace

TEST (ViewPresets, TheFirstRecallShowsTheDefaultLayoutWithTheLeadingColumns)
{
    ResultsRig rig;
    auto& results = *rig.results;
    results.recallViewPreset (0);
    auto& header = results.getTable().getHeader();

    const auto all = allColumns (header);
    // Stops the test here if there are too few columns, before the first three are indexed.
    ASSERT_GE (all.size(), 3);
    EXPECT_EQ (all[0], ResultsColumns::location);
    EXPECT_EQ (all[1], ResultsColumns::target);
    EXPECT_EQ (all[2], ResultsColumns::tag);
    // With no target collection and auto-hide on, Target is hidden and untitled.
    EXPECT_FALSE (header.isColumnVisible (ResultsColumns::target));
    EXPECT_EQ (header.getColumnName (ResultsColumns::target), "");

    // Every other column is a user-visible field, shown as the schema says.
    for (const auto& field : getUserVisibleFields())
    {
        // Target is left out because its visibility follows the target collection, not the schema.
        if (field.columnId != ResultsColumns::target)
        {
            EXPECT_EQ (header.isColumnVisible (field.columnId), field.visibleByDefault) << field.displayName;
        }
    }

    results.setTargetCollection (makeCollection ("t1", "Target One", 3));
    EXPECT_TRUE (header.isColumnVisible (ResultsColumns::target));
    EXPECT_EQ (header.getColumnName (ResultsColumns::target), "Target");
    // Compared by address: the popup must work on the header the table is showing, not on a copy.
    EXPECT_EQ (results.getColumnViewPopup().getHeader(), dynamic_cast<VeskTableHeaderComponent*> (&header));
}

TEST (ViewPresets, FiveLayoutsAreStoredAndRecalledFromFiles)
{
    ResultsRig rig;
    auto& results = *rig.results;
    const auto fields = getUserVisibleFields();

    // Preset n hides the n-th visible-by-default field and widens File Name by 10 n.
    juce::Array<int> hiddenBy;
    for (const auto& f : fields)
        if (f.visibleByDefault && f.columnId != ResultsColumns::fileName && f.columnId != ResultsColumns::target && f.columnId != ResultsColumns::tag)
            hiddenBy.add (f.columnId);
    // The loops below index up to hiddenBy[4], so five columns are needed.
    ASSERT_GE (hiddenBy.size(), 5);

    for (int n = 1; n <= 5; ++n)
    {
        // Recalling a preset first stores the one being left, so the edits made for preset 1 reach
        // its file when preset 2 is recalled.
        results.recallViewPreset (n);
        results.getTable().getHeader().setColumnVisible (hiddenBy[n - 1], false);
        // Gives each preset a width of its own, from 210 for the first to 250 for the fifth.
        results.getTable().getHeader().setColumnWidth (ResultsColumns::fileName, 200 + 10 * n);
    }
    results.recallViewPreset (1); // stores preset 5

    for (int n = 1; n <= 5; ++n)
    {
        EXPECT_TRUE (ResultsComponent::getViewPresetFile (n).existsAsFile()) << n;
        results.recallViewPreset (n);
        auto& h = results.getTable().getHeader();
        EXPECT_EQ (h.getColumnWidth (ResultsColumns::fileName), 200 + 10 * n) << n;
        // For n = 2 only hiddenBy[1] may be hidden. The other four must be visible again, so
        // nothing carries over from the preset recalled before.
        for (int m = 1; m <= 5; ++m)
            EXPECT_EQ (h.isColumnVisible (hiddenBy[m - 1]), m != n) << n << " " << m;
    }

    const auto text = ResultsComponent::getViewPresetFile (3).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<TABLELAYOUT"));
    EXPECT_FALSE (text.endsWithChar ('\n'));
    // Index 2 is the column that preset 3 hid.
    EXPECT_TRUE (text.contains ("id=\"" + juce::String (hiddenBy[2]) + "\" visible=\"0\""));
    EXPECT_EQ (ResultsComponent::getViewPresetFile (2).getFileName(), "ViewPreset_2.viewpreset");
}

TEST (ViewPresets, AStoredSortRestoresTheColumnsButNotTheSort)
{
    ResultsRig rig;
    auto& results = *rig.results;
    results.recallViewPreset (0);
    results.getTable().getHeader().setColumnWidth (ResultsColumns::fileName, 333);
    results.getTable().getHeader().setSortColumnId (ResultsColumns::fileName, false);
    // The sort change starts a search from the message loop. Waiting for it here keeps it from
    // arriving late and upsetting the count taken below.
    pumpUntil ([&rig] { return rig.host.searches == 1; }, 2000);
    // Leaving preset 0 writes its file, sort included, which the next line confirms.
    results.recallViewPreset (1);
    EXPECT_TRUE (ResultsComponent::getViewPresetFile (0).loadFileAsString().contains ("sortedCol=\"3\""));

    const auto searchesBefore = rig.host.searches;
    results.recallViewPreset (0);
    // The check is that no search comes, so one that had been posted gets time to arrive.
    pumpFor (100);
    EXPECT_EQ (results.getTable().getHeader().getColumnWidth (ResultsColumns::fileName), 333);
    // A sort column id of 0 means that no column is sorted.
    EXPECT_EQ (results.getTable().getHeader().getSortColumnId(), 0);
    EXPECT_EQ (rig.host.searches, searchesBefore);
}

TEST (ViewPresets, LeadingColumnsComeFirstWhateverTheFileSays)
{
    ResultsRig rig;
    // The file puts File Name (id 3) first and the three leading columns after it.
    ResultsComponent::getViewPresetFile (0).replaceWithText (
        "<TABLELAYOUT sortedCol=\"0\" sortForwards=\"1\"><COLUMN id=\"3\" visible=\"1\" width=\"250\"/><COLUMN id=\"89\" visible=\"1\" width=\"30\"/>"
        "<COLUMN id=\"1\" visible=\"1\" width=\"30\"/><COLUMN id=\"87\" visible=\"1\" width=\"30\"/></TABLELAYOUT>");
    rig.results->recallViewPreset (0);
    const auto all = allColumns (rig.results->getTable().getHeader());
    EXPECT_EQ (all[0], ResultsColumns::location);
    EXPECT_EQ (all[1], ResultsColumns::target);
    EXPECT_EQ (all[2], ResultsColumns::tag);
    EXPECT_EQ (all[3], ResultsColumns::fileName);
    // The width from the file shows that the layout was applied and only reordered, not refused in
    // favour of the default.
    EXPECT_EQ (rig.results->getTable().getHeader().getColumnWidth (ResultsColumns::fileName), 250);
}

TEST (ViewPresets, AMalformedPresetIsRefusedWithALogLineAndTheDefaultLayoutKept)
{
    // The test looks for the refusal in the log, so the level is lowered to let debug lines
    // through.
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
    juce::String defaultLayout;
    {
        // The reference rig lives in its own block because its destructor clears the default look;
        // if the two rigs overlapped, it would take the look away from the second one.
        ResultsRig reference;
        reference.results->recallViewPreset (9); // no file: the default layout
        defaultLayout = layoutOf (reference.results->getTable().getHeader());
    }

    // In turn: a blank, plain text, well-formed XML with the wrong root tag, a layout cut off
    // inside an attribute, and the right tag behind the UTF-16 byte order mark FF FE.
    const char* bad[] = { " ", "not xml at all", "<OTHER><COLUMN id=\"3\" visible=\"0\" width=\"5\"/></OTHER>",
                          "<TABLELAYOUT><COLUMN id=", "\xff\xfe<TABLELAYOUT/>" };
    for (auto* text : bad)
    {
        ResultsRig rig;
        const auto preset = ResultsComponent::getViewPresetFile (0);
        // Written as raw bytes, since the last case is not valid UTF-8 and must reach the file
        // unchanged.
        preset.replaceWithData (text, std::strlen (text));
        // Taken anew in each round, otherwise the line logged for an earlier case would satisfy
        // the check.
        const auto before = logLength();
        rig.results->recallViewPreset (0);
        EXPECT_TRUE (logSince (before).contains ("view preset is not a column layout")) << text;
        EXPECT_EQ (layoutOf (rig.results->getTable().getHeader()), defaultLayout) << text;
        preset.deleteFile();
    }
}

// A layout nested deep enough to exhaust the XML parser's recursion is
// refused unparsed: the results table never sees it.
TEST (ViewPresets, APresetNestedTooDeepIsRefusedAndTheDefaultLayoutKept)
{
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
    juce::String defaultLayout;
    {
        ResultsRig reference;
        reference.results->recallViewPreset (9);
        defaultLayout = layoutOf (reference.results->getTable().getHeader());
    }

    ResultsRig rig;
    const auto preset = ResultsComponent::getViewPresetFile (0);
    // Each of the 100000 opening tags has its closing tag, so the text is well formed and only its
    // depth can be the reason for refusing it.
    preset.replaceWithText ("<TABLELAYOUT>" + juce::String::repeatedString ("<A>", 100000) + juce::String::repeatedString ("</A>", 100000) + "</TABLELAYOUT>");
    const auto before = logLength();
    rig.results->recallViewPreset (0);
    EXPECT_TRUE (logSince (before).contains ("view preset is not a column layout"));
    EXPECT_EQ (layoutOf (rig.results->getTable().getHeader()), defaultLayout);
    preset.deleteFile();
}

// A text before a column whose attributes run long (the writer wraps them)
// still gives a layout the header restores.
TEST (ViewPresets, APresetWithTextBeforeALongColumnIsRestored)
{
    ResultsRig rig;
    const auto preset = ResultsComponent::getViewPresetFile (0);
    const auto id = juce::String (ResultsColumns::location);
    preset.replaceWithText ("<TABLELAYOUT>text<COLUMN id=\"" + id + "\" visible=\"1\" width=\"44\" " + juce::String::repeatedString ("a", 80)
                            + "=\"1\"/></TABLELAYOUT>");
    rig.results->recallViewPreset (0);
    // 44 is the width given in the file for the location column.
    EXPECT_EQ (rig.results->getTable().getHeader().getColumnWidth (ResultsColumns::location), 44);
    preset.deleteFile();
}

TEST (ViewPresets, AFailedStoreKeepsThePresetThatWasThere)
{
    ResultsRig rig;
    rig.results->recallViewPreset (0);
    rig.results->recallViewPreset (1); // writes preset 0
    const auto file = ResultsComponent::getViewPresetFile (0);
    const auto stored = file.loadFileAsString();
    ASSERT_TRUE (stored.startsWith ("<TABLELAYOUT"));
    // The stored text must be well over the 64 byte limit set below, or the rewrite would fit and
    // not fail.
    ASSERT_GT (stored.length(), 200);

    rig.results->recallViewPreset (0);
    // Makes the layout differ from the file, so that a store that did go through would show.
    rig.results->getTable().getHeader().setColumnWidth (ResultsColumns::fileName, 444);

    // Writes beyond 64 bytes now fail (as on a full disk).
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit limit { 64, old.rlim_max }; // the soft limit only: it can be raised again
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
    rig.results->storeViewPreset();
    // The limit holds for the whole process, so it is lifted before anything else has to write,
    // such as the log or the test report.
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &old), 0);

    EXPECT_EQ (file.loadFileAsString(), stored);
    // The same store now succeeds, which ties the earlier failure to the limit and shows that the
    // changed width was still held by the table.
    rig.results->storeViewPreset();
    EXPECT_TRUE (file.loadFileAsString().contains ("width=\"444\""));
}

TEST (ViewPresets, TheSettingsFolderIsMadeAgainWhenDeleted)
{
    ResultsRig rig;
    // Makes preset 2 the current one, so the store below writes to its file.
    rig.results->recallViewPreset (2);
    const auto folder = ResultsComponent::getViewPresetFile (2).getParentDirectory();
    folder.deleteRecursively();
    rig.results->storeViewPreset();
    EXPECT_TRUE (ResultsComponent::getViewPresetFile (2).existsAsFile());
}

TEST (ViewPresets, TheInstalledDefaultPresetIsTheBuiltInLayout)
{
    const auto file = ResultsComponent::getDefaultViewPresetFile();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    ResultsRig rig;
    // The caller owns the returned header, hence the unique_ptr.
    std::unique_ptr<VeskTableHeaderComponent> builtIn (rig.results->createDefaultHeader());
    // The order of the moves matters. Tag goes to the front, Location then pushes it to second
    // place, and Target at index 1 pushes it to third: Location, Target, Tag.
    builtIn->moveColumn (ResultsColumns::tag, 0);
    builtIn->moveColumn (ResultsColumns::location, 0);
    builtIn->moveColumn (ResultsColumns::target, 1);
    // Matches the state with no target collection set, in which Target is hidden.
    builtIn->setColumnVisible (ResultsColumns::target, false);

    std::unique_ptr<VeskTableHeaderComponent> installed (rig.results->createDefaultHeader());
    // JUCE restores only columns the header already has, so this one also starts from the default
    // header.
    installed->restoreFromString (file.loadFileAsString());
    EXPECT_EQ (layoutOf (*installed), layoutOf (*builtIn));
    // Checked on its own, as layoutOf() leaves the sort out.
    EXPECT_EQ (installed->getSortColumnId(), 0);
}
