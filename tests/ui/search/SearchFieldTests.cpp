// The search field against the stand-in server: the suggestion list it
// opens, its height, walking it with Up and Down, the caret after a copied
// suggestion, and the history menu.

#include "SearchFieldTestSupport.h"

using namespace orvanta::test;

namespace
{
// Adds three groups of tokens to the connected field, so that the length of the suggestion list
// follows from the prefix asked for: eight for "p", nine for "q", three for "rain".
class SuggestionListTest : public SearchFieldTest
{
protected:
    void SetUp() override
    {
        SearchFieldTest::SetUp();
        // A skip in the base class only returns from the base SetUp, so it is checked again here
        // before documents are inserted.
        if (IsSkipped())
            return;
        addTokens ("p", { "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8" });
        addTokens ("q", { "q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9" });
        addTokens ("r", { "rain", "rainfall", "rainstorm" });
    }

    SearchFilterPopup& list() { return field->getSuggestionList(); }

    // Hands the key straight to the field with the editor as its origin, as if it had been typed
    // there. No window or real focus is needed.
    void press (int keyCode) { field->keyPressed (juce::KeyPress (keyCode), &field->getEditor()); }
};
} // namespace

TEST_F (SuggestionListTest, TheListOpensUnderTheFieldWithTheSuggestionsThatOpenedIt)
{
    ASSERT_FALSE (field->areSuggestionsShowing());
    suggest ("rain");

    ASSERT_TRUE (field->areSuggestionsShowing());
    // The list is a child of the field's parent, not of the field, so it can extend below the
    // field's own 30 px.
    EXPECT_EQ (list().getParentComponent(), &parent);
    EXPECT_EQ (list().getSuggestions(), juce::StringArray ({ "rain", "rainfall", "rainstorm" })) << "opening keeps the suggestions";
    EXPECT_EQ (db->getAutocompleteResults().size(), 3);
    // Three rows of 24 px plus 2 px for the outline give 74, directly below the field and exactly
    // as wide.
    EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (field->getX(), field->getBottom(), field->getWidth(), 3 * 24 + 2));
}

TEST_F (SuggestionListTest, EightRowsFitAndNineScroll)
{
    struct Case
    {
        const char* prefix;
        int rows;
        int height;
    };
    // Up to eight rows, the height is rows * 24 + 2, so eight give 194. Nine would need 218 but
    // get 206, which is eight and a half rows plus the outline: the rest is reached by scrolling.
    const Case cases[] = { { "p", 8, 194 }, { "q", 9, 206 }, { "zz", 0, 2 }, { "rain", 3, 74 } };
    for (const auto& c : cases)
    {
        suggest (c.prefix);
        EXPECT_EQ (list().getNumRows(), c.rows) << c.prefix;
        EXPECT_EQ (list().getHeight(), c.height) << c.prefix;
        EXPECT_EQ (list().getIdealHeight(), c.height) << c.prefix;
    }
}

TEST_F (SuggestionListTest, DownWalksPastTheLastRowAndUpStopsAtTheFirst)
{
    suggest ("rain");
    struct Step
    {
        int key;
        int selected;
        const char* text;
    };
    // The steps run on one list without a reset, so each expected row depends on the one before.
    // Down goes 0, 1, 2, then -1 (nothing selected) and back to 0, while Up from 0 stays at 0.
    const Step steps[] = {
        { juce::KeyPress::upKey, 0, "rain" }, // nothing selected: the first row
        { juce::KeyPress::upKey, 0, "rain" }, // the first row stays and is copied again
        { juce::KeyPress::downKey, 1, "rainfall" }, { juce::KeyPress::downKey, 2, "rainstorm" },
        { juce::KeyPress::downKey, -1, "" }, // past the last row: nothing selected, empty box
        { juce::KeyPress::downKey, 0, "rain" }, // and round again
        { juce::KeyPress::downKey, 1, "rainfall" }, { juce::KeyPress::upKey, 0, "rain" },
    };
    for (const auto& s : steps)
    {
        press (s.key);
        // Row and text are checked after each key, because moving the selection also copies that
        // row's suggestion into the box.
        EXPECT_EQ (list().getList().getSelectedRow(), s.selected) << s.text;
        EXPECT_EQ (field->getText(), s.text);
    }
    EXPECT_TRUE (field->isKeyboardNavigating());

    // Other keys, and keys from other components, are not the list's.
    press ('x');
    EXPECT_EQ (field->getText(), "rain");
    field->keyPressed (juce::KeyPress (juce::KeyPress::downKey), &parent);
    // The last step left row 0 selected. Had the field accepted the Down key from its parent, row
    // 1 would be selected now.
    EXPECT_EQ (list().getList().getSelectedRow(), 0);
}

TEST_F (SuggestionListTest, WithoutSuggestionsUpAndDownSelectNothingAndEmptyTheBox)
{
    // Setting the text silently requests no suggestions, so the keys below meet an empty list.
    field->getEditor().setText ("typed", juce::dontSendNotification);
    press (juce::KeyPress::downKey);
    // With no rows there is nothing to select, and the copied text is empty: it replaces "typed"
    // instead of leaving it in place.
    EXPECT_EQ (list().getList().getSelectedRow(), -1);
    EXPECT_EQ (field->getText(), "");
    press (juce::KeyPress::upKey);
    EXPECT_EQ (field->getText(), "");
}

TEST_F (SuggestionListTest, ACopiedSuggestionLeavesTheCaretBeforeItsLastCharacter)
{
    field->setTextFromSuggestion ("rain");
    EXPECT_EQ (field->getText(), "rain");
    // The caret goes to length - 1, so "rain" with four characters gives 3.
    EXPECT_EQ (field->getEditor().getCaretPosition(), 3) << "between i and n";

    field->setTextFromSuggestion ("");
    // For an empty text the position is 0, not -1.
    EXPECT_EQ (field->getEditor().getCaretPosition(), 0);
}

TEST_F (SuggestionListTest, AClickOnARowFillsTheBoxAndClosesTheList)
{
    suggest ("rain");
    ASSERT_TRUE (field->areSuggestionsShowing());
    // A hand-made single click on the list. The row is passed separately to listBoxItemClicked, so
    // the positions in the event can stay at zero.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, &list(), &list(), juce::Time(), {}, juce::Time(),
                                  1, false);

    // The three suggestions are rows 0 to 2. Row 5 stands for the blank area below them, where a
    // click must neither change the text nor close the list.
    list().listBoxItemClicked (5, click);
    EXPECT_TRUE (field->areSuggestionsShowing()) << "below the rows";
    EXPECT_EQ (field->getText(), "");

    list().listBoxItemClicked (1, click);
    EXPECT_EQ (field->getText(), "rainfall");
    // "rainfall" has eight characters, so the caret stands at 7, as after any copied suggestion.
    EXPECT_EQ (field->getEditor().getCaretPosition(), 7);
    EXPECT_FALSE (field->areSuggestionsShowing());
    // Closing takes the list out of its parent, it does not merely hide it.
    EXPECT_EQ (list().getParentComponent(), nullptr);
}

TEST_F (SuggestionListTest, ReturnEscapeAndFocusLossCloseTheList)
{
    suggest ("rain");
    // Down turns on keyboard navigation, which decides what the focus loss below does.
    press (juce::KeyPress::downKey);
    ASSERT_TRUE (field->isKeyboardNavigating());

    field->textEditorFocusLost (field->getEditor());
    EXPECT_TRUE (field->areSuggestionsShowing()) << "walking the list keeps it open";

    // Return closes the list even during navigation and also ends the navigation. Otherwise the
    // focus loss after the next suggestions would leave that list open.
    field->textEditorReturnKeyPressed (field->getEditor());
    EXPECT_FALSE (field->areSuggestionsShowing());
    EXPECT_FALSE (field->isKeyboardNavigating());

    // New suggestions open the list again. This time no arrow key was pressed, so losing the focus
    // closes it.
    suggest ("p");
    ASSERT_TRUE (field->areSuggestionsShowing());
    field->textEditorFocusLost (field->getEditor());
    EXPECT_FALSE (field->areSuggestionsShowing());

    suggest ("q");
    ASSERT_TRUE (field->areSuggestionsShowing());
    field->textEditorEscapeKeyPressed (field->getEditor());
    EXPECT_FALSE (field->areSuggestionsShowing());
}

TEST_F (SuggestionListTest, AnEmptiedBoxOpensTheListWithNoRows)
{
    suggest ("rain");
    // The list is closed first, so that its being open afterwards can only come from the empty
    // prefix.
    field->hideSuggestions();
    suggest ("");
    EXPECT_TRUE (field->areSuggestionsShowing());
    EXPECT_EQ (list().getNumRows(), 0);
    EXPECT_EQ (list().getHeight(), 2);
}

TEST_F (SearchFieldTest, ClearHistoryEmptiesAndSavesTheHistory)
{
    for (auto* text : { "rain", "door", "wind" })
        db->addToSearchHistory (text);

    auto menu = field->createHistoryMenu();
    juce::StringArray items;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }
    // The entries were added as rain, door, wind, so the menu lists the newest first and puts the
    // clear item last.
    EXPECT_EQ (items, juce::StringArray ({ "wind", "door", "rain", "Clear History" }));
    // Entries count from 1, because JUCE uses 0 for a menu dismissed without a choice. The clear
    // item has 1000, well away from the ids of these entries.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 1000 }));

    // An entry goes into the box, without a search (Return never came).
    int returns = 0;
    // Counts the Return presses the editor reports, as a sign that choosing an entry had started a
    // search.
    struct ReturnCounter : juce::TextEditor::Listener
    {
        explicit ReturnCounter (int& n)
            : count (n)
        {
        }
        void textEditorReturnKeyPressed (juce::TextEditor&) override { ++count; }
        int& count;
    } counter (returns);
    field->getEditor().addListener (&counter);
    // Id 2 is the second newest entry, "door".
    field->historyItemChosen (2);
    EXPECT_EQ (field->getText(), "door");
    EXPECT_EQ (returns, 0);
    // The counter is a local object while the editor lives until TearDown, so it has to be removed
    // before the test ends.
    field->getEditor().removeListener (&counter);

    field->historyItemChosen (SearchField::clearHistoryItemId);
    EXPECT_TRUE (db->getSearchHistory().isEmpty());
    // Loading again replaces the list in memory with the stored one, so the next check covers what
    // was saved and not only what was cleared.
    db->loadSearchHistory();
    EXPECT_TRUE (db->getSearchHistory().isEmpty()) << "the stored history is empty too";

    // With nothing left, the menu still offers "Clear History", and it still saves.
    auto emptyMenu = field->createHistoryMenu();
    juce::PopupMenu::MenuItemIterator it (emptyMenu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Clear History");
    EXPECT_FALSE (it.next());
    // Clearing an already empty history must work as well and leave the stored one empty.
    field->historyItemChosen (SearchField::clearHistoryItemId);
    db->loadSearchHistory();
    EXPECT_TRUE (db->getSearchHistory().isEmpty());
}

TEST_F (SearchFieldTest, TheButtonEditorAndSpinnerSitSideBySide)
{
    field->setSize (300, 30);
    const auto children = field->getChildren();
    juce::Component* button = nullptr;
    juce::Component* spinner = nullptr;
    for (auto* c : children)
    {
        // The children are told apart by type, so the test does not depend on the order in which
        // the field adds them.
        if (dynamic_cast<juce::Button*> (c) != nullptr)
            button = c;
        else if (dynamic_cast<Spinner*> (c) != nullptr)
            spinner = c;
    }
    ASSERT_NE (button, nullptr);
    ASSERT_NE (spinner, nullptr);

    // In a field 30 px high, a 14 px button has (30 - 14) / 2 = 8 px above and below it.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (18, 8, 14, 14)) << "14 px square, 18 px in, centred";
    auto& editor = field->getEditor();
    // The button ends at 18 + 14 = 32, so the editor starts at 36. It runs to the spinner at 300 -
    // 30 = 270, which leaves it 234 px.
    EXPECT_EQ (editor.getX(), button->getRight() + 4);
    EXPECT_EQ (editor.getRight(), spinner->getX());
    EXPECT_EQ (spinner->getRight(), 300);
    EXPECT_EQ (spinner->getWidth(), 30) << "as wide as the field is high";
    EXPECT_EQ (editor.getBottom(), 30);
    // The spinner was still hidden when its bounds were checked: its place is kept free, so
    // showing it does not move the editor.
    EXPECT_FALSE (field->isSpinnerVisible());
    field->setSpinnerVisible (true);
    EXPECT_TRUE (field->isSpinnerVisible());
}
