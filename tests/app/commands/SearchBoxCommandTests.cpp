/*
 * Checks how a text entered in the search box is sorted into commands and plain searches. The
 * table test asks find for the command and passes its answer to searchesAfter, which tells whether
 * a search follows. The tests on the live component send such texts through the Return handler and
 * read back the query, the options, the dialog and the focus. They need start-up to have ended
 * first.
 */
#include "../VeskComponentFixture.h"
#include "app/commands/SearchBoxCommands.h"
#include "core/OptionKeys.h"
#include "ui/look/MultilineLabel.h"

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

namespace orvanta::test
{
TEST (SearchBoxCommands, OnlyTheExactTextsActAndOnlySomeSearchAfterwards)
{
    using SearchBoxCommands::Command;
    struct Case
    {
        const char* text;
        Command command;
        bool searches;
    };
    const Case cases[] = {
        { "fault2741", Command::reserved, false },
        { "qfn:listany", Command::listAllFields, false },
        { "qfn:lab", Command::developer, false },
        { "qfn:sweepdb", Command::sweepDatabase, true },
        { "qfn:togglewordsuggester", Command::toggleWordSuggester, true },
        { "qfn:buildPeakThumbnailsNow", Command::buildPeakThumbnails, false },
        // Anything else is a search: another case, a blank, a part.
        { "qfn:ListAny", Command::none, true },
        { "qfn:sweepdb ", Command::none, true },
        { " qfn:lab", Command::none, true },
        { "qfn:buildpeakthumbnailsnow", Command::none, true },
        { "qfn:", Command::none, true },
        { "rain on roof", Command::none, true },
        { "", Command::none, true },
    };
    for (const auto& c : cases)
    {
        const auto found = SearchBoxCommands::find (c.text);
        EXPECT_EQ (found, c.command) << "'" << c.text << "'";
        // Acting and searching do not exclude each other: sweepDatabase and toggleWordSuggester do
        // both, and none has to give true or ordinary text would not be searched.
        EXPECT_EQ (SearchBoxCommands::searchesAfter (found), c.searches) << "'" << c.text << "'";
    }
    EXPECT_EQ (SearchBoxCommands::autocompleteNotice (true), "Autocomplete Enabled. Please restart.");
    EXPECT_EQ (SearchBoxCommands::autocompleteNotice (false), "Autocomplete Disabled. Please restart.");
}

class SearchBoxTest : public VeskComponentTest
{
protected:
    // Start-up complete: the database answers and searches run.
    void startUp()
    {
        component->showSplash();
        services->report (ShellServices::signedInOffline);
        // A failed ASSERT_TRUE leaves the function with a bare return, so this helper has to stay
        // void.
        ASSERT_TRUE (pumpUntil ([this] { return component->isMainWindowInitialised(); }, 60000)) << "start-up never ended";
    }

    // Calls the Return handler directly, so no keyboard focus or real key event is needed and the
    // handler has finished when this returns. Passing true to setText announces the change to the
    // editor's listeners, as typing would.
    void pressReturnWith (const juce::String& text)
    {
        auto& editor = component->getSearchField().getEditor();
        editor.setText (text, true);
        component->textEditorReturnKeyPressed (editor);
    }

    // The manager keeps its query until another search replaces it, so an unchanged text after a
    // command shows that no search began.
    juce::String searchedText() { return searchQueryToText (component->getSearchManager().getQuery()); }
};

TEST_F (SearchBoxTest, CommandsActInsteadOfSearchingAndTheAutocompleteSwitchSearchesToo)
{
    startUp();
    pressReturnWith ("wind");
    // Puts a known query in place, without which the later checks for "wind" would prove nothing.
    ASSERT_EQ (searchedText(), "wind");

    // The show-all switch flips and no search starts.
    EXPECT_FALSE (component->isShowingAllFields());
    pressReturnWith ("qfn:listany");
    EXPECT_TRUE (component->isShowingAllFields());
    EXPECT_EQ (searchedText(), "wind");
    pressReturnWith ("qfn:listany");
    EXPECT_FALSE (component->isShowingAllFields());

    for (auto* silent : { "fault2741", "qfn:lab" })
    {
        pressReturnWith (silent);
        EXPECT_EQ (searchedText(), "wind") << silent;
    }

    // The previews are built over the latest block (none yet: an empty list).
    pressReturnWith ("qfn:buildPeakThumbnailsNow");
    ASSERT_NE (component->getWaveformPreviewBuilder(), nullptr);
    EXPECT_EQ (searchedText(), "wind");

    // The autocomplete switch tells the user and searches for its own text;
    // twice leaves the option as it was.
    const bool before = Options::getAutocompleteEnabled();
    pressReturnWith ("qfn:togglewordsuggester");
    EXPECT_EQ (Options::getAutocompleteEnabled(), ! before);
    auto& dialog = component->getMessageDialog();
    ASSERT_NE (dialog.getTitleLabel(), nullptr);
    EXPECT_EQ (dialog.getTitleLabel()->getText(), "Autocomplete");
    ASSERT_NE (dialog.getPrimaryButton(), nullptr);
    EXPECT_EQ (dialog.getPrimaryButton()->getButtonText(), "Got it");
    // Here the query does change, and it becomes the command text itself.
    EXPECT_EQ (searchedText(), "qfn:togglewordsuggester");
    pressReturnWith ("qfn:togglewordsuggester");
    EXPECT_EQ (Options::getAutocompleteEnabled(), before);

    // A command text in another case is only a search.
    pressReturnWith ("QFN:LAB");
    EXPECT_EQ (searchedText(), "QFN:LAB");
    // Entry 0 has to be the latest search, kept in the case in which it was typed.
    EXPECT_EQ (component->getDatabase().getSearchHistory()[0], "QFN:LAB");
}

TEST_F (SearchBoxTest, ReturnMovesTheFocusOnFromTheBox)
{
    startUp();
    auto& editor = component->getSearchField().getEditor();
    editor.grabKeyboardFocus();
    // The box must really hold the focus first, or the last check would pass without Return having
    // done anything. Focus may arrive late, hence the wait.
    ASSERT_TRUE (pumpUntil ([&] { return editor.hasKeyboardFocus (false); }, 5000));
    pressReturnWith ("rain");
    // Checked without pumping messages, so the focus has to move within the handler itself.
    EXPECT_FALSE (editor.hasKeyboardFocus (false)) << "the focus stays in the box";
}
} // namespace orvanta::test
