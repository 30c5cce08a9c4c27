/*
 * Tests the text widgets: an editor with a table of keyboard shortcuts, a label that opens that
 * editor, a label that fits its font to its size, a wrapping text component and a styled editor.
 * Most key cases call keyPressed directly on an editor holding a known text, then compare text,
 * selection and caret. Cases that need the clipboard or the keyboard focus use the display fixture
 * and hold a machine-wide lock, because parallel test processes share both.
 */
#include "ExpectedTables.h"
#include "LookTestHelpers.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "ui/look/AttributedTextComponent.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/FontResizeLabel.h"
#include "ui/look/StyledTextEditor.h"
#include "ui/look/TextEditorWithShortcuts.h"

#include <gtest/gtest.h>

namespace
{
// The text character is 0: these presses are told apart by key code and modifiers alone.
juce::KeyPress key (int code, int mods) { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); }

constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// Shared set-up, mixed into the fixtures as a second base so that tests with and without a display
// start from the same editor.
struct Editor
{
    Editor()
    {
        editor.setSize (400, 30);
        // The positions used in the tests count from this text: "alpha" is 0 to 5, "beta" 6 to 10,
        // "gamma" 11 to 16, with blanks at 5 and 10.
        editor.setText ("alpha beta gamma", false);
    }

    // Without an anchor the caret is set and nothing stays selected. With one, the text from
    // anchor to caret is selected and the caret ends at its end, so place (10, 6) selects "beta".
    // The anchor must not be above the caret: juce::Range raises an end that lies below its start,
    // which would leave an empty selection.
    void place (int caret, int anchor = -1)
    {
        if (anchor < 0)
            editor.setCaretPosition (caret);
        else
            editor.setHighlightedRegion ({ anchor, caret });
    }

    juce::Range<int> selection() const { return editor.getHighlightedRegion(); }

    // Declared before the editor, so the look-and-feel is in place when the editor is built and
    // outlives it.
    looktest::DefaultLookAndFeel scoped;
    TextEditorWithShortcuts editor { "editor" };
};

struct EditorFixture : ::testing::Test, Editor
{
};

// Cut, copy and paste go through the X clipboard.
struct EditorWithClipboard : orvanta::test::DisplayTest, Editor
{
};

// Focus and hover come from the windowing system.
struct ColouredLabelOnDisplay : orvanta::test::DisplayTest
{
};
struct StyledTextEditorOnDisplay : orvanta::test::DisplayTest
{
};
} // namespace

TEST (TextEditorWithShortcuts, EveryShortcutNamesARealKeyPress)
{
    // The editor looks a key press up by its text description, so each entry
    // must be the description of the key it stands for.
    TextEditorWithShortcuts editor ("e");
    EXPECT_EQ (editor.getName(), "e");
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE (editor.getShortcuts().empty());
    for (const auto& [description, action] : editor.getShortcuts())
    {
        const auto press = juce::KeyPress::createFromDescription (description);
        EXPECT_TRUE (press.isValid()) << description;
        // The round trip has to give the same spelling. "ctrl + a", for example, can be parsed,
        // but the press describes itself as "ctrl + A", so an entry written in lower case would
        // not be found.
        EXPECT_EQ (press.getTextDescription(), description);
        EXPECT_TRUE ((bool) action) << description;
    }
    for (auto* k : { "home", "ctrl + shift + cursor left", "shift + end", "ctrl + A", "ctrl + V", "ctrl + backspace", "ctrl + delete" })
        EXPECT_EQ (editor.getShortcuts().count (k), 1u) << k;
}

TEST_F (EditorFixture, KeyDescriptionsMatchTheTable)
{
    struct Case
    {
        juce::KeyPress press;
        const char* text;
    };
    // 'a' and 'V' show that the description has a capital letter whichever case the key code was
    // given in.
    const Case cases[] = {
        { key (juce::KeyPress::homeKey, 0), "home" },
        { key (juce::KeyPress::endKey, 0), "end" },
        { key (juce::KeyPress::leftKey, ctrl | shift), "ctrl + shift + cursor left" },
        { key (juce::KeyPress::backspaceKey, ctrl), "ctrl + backspace" },
        { key (juce::KeyPress::deleteKey, ctrl), "ctrl + delete" },
        { key ('a', ctrl), "ctrl + A" },
        { key ('V', ctrl), "ctrl + V" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.press.getTextDescription(), c.text);
}

TEST_F (EditorFixture, CaretMovesOfTheTable)
{
    struct Case
    {
        juce::KeyPress press;
        int caret, anchor; // before (anchor -1: no selection)
        int expectStart, expectEnd; // selection after
        // The selection range does not tell which end moves. Shift + home from 8 selects 0 to 8
        // with the caret at 0, while shift + end from 8 leaves the caret at the far end.
        int expectCaret;
    };
    // The length of "alpha beta gamma", which is also the last caret position.
    const int end = 16;
    // The word moves start in or at "beta": from 8, left stops at its start, 6; from 6, right goes
    // past the blank to the start of "gamma", 11. Ctrl + A selects 0 to 16 but leaves the caret at
    // 0.
    const Case cases[] = {
        { key (juce::KeyPress::homeKey, 0), 8, -1, 0, 0, 0 },
        { key (juce::KeyPress::endKey, 0), 3, -1, end, end, end },
        { key (juce::KeyPress::homeKey, shift), 8, -1, 0, 8, 0 },
        { key (juce::KeyPress::endKey, shift), 3, -1, 3, end, end },
        { key (juce::KeyPress::leftKey, ctrl | shift), 8, -1, 6, 8, 6 },
        { key (juce::KeyPress::rightKey, ctrl | shift), 6, -1, 6, 11, 11 }, // JUCE's break skips the blank
        { key (juce::KeyPress::homeKey, ctrl), 8, -1, 0, 0, 0 },
        { key (juce::KeyPress::endKey, ctrl), 3, -1, end, end, end },
        { key (juce::KeyPress::leftKey, shift), 8, -1, 7, 8, 7 },
        { key (juce::KeyPress::rightKey, shift), 8, -1, 8, 9, 9 },
        { key (juce::KeyPress::homeKey, ctrl | shift), 8, -1, 0, 8, 0 },
        { key (juce::KeyPress::endKey, ctrl | shift), 8, -1, 8, end, end },
        { key (juce::KeyPress::upKey, shift), 8, -1, 0, 8, 0 }, // single line: to its start
        { key (juce::KeyPress::downKey, shift), 8, -1, 8, end, end },
        { key ('A', ctrl), 8, -1, 0, end, 0 },
    };
    for (const auto& c : cases)
    {
        // Places the caret anew, which drops the selection left by the previous case, so the order
        // of the cases does not matter.
        place (c.caret, c.anchor);
        EXPECT_TRUE (editor.keyPressed (c.press)) << c.press.getTextDescription();
        EXPECT_EQ (selection(), juce::Range<int> (c.expectStart, c.expectEnd)) << c.press.getTextDescription();
        EXPECT_EQ (editor.getCaretPosition(), c.expectCaret) << c.press.getTextDescription();
        // These keys only move or select, so the text must come through unchanged.
        EXPECT_EQ (editor.getText(), "alpha beta gamma");
    }
}

TEST_F (EditorWithClipboard, EditingKeysOfTheTable)
{
    // Held from the first write to the end of the test, so that another test process cannot change
    // the clipboard between a key press and its check.
    const orvanta::test::ScopedMachineLock clipboardLock ("x11-clipboard");
    juce::SystemClipboard::copyTextToClipboard ("clip");

    // The caret is at the end of "beta", so the word goes and the blanks on both sides of it stay.
    // The clipboard must still hold "clip": deleting a word must not work by cutting it.
    place (10);
    editor.keyPressed (key (juce::KeyPress::backspaceKey, ctrl));
    EXPECT_EQ (editor.getText(), "alpha  gamma");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "clip");

    editor.setText ("alpha beta gamma", false);
    // Unlike ctrl + backspace, ctrl + delete without a selection removes one character, the "b" at
    // 6, and not the word.
    place (6);
    editor.keyPressed (key (juce::KeyPress::deleteKey, ctrl));
    EXPECT_EQ (editor.getText(), "alpha eta gamma");
    // The text is now 15 characters long, so 15 is its end.
    place (15);
    editor.keyPressed (key (juce::KeyPress::deleteKey, ctrl)); // caret at the end: nothing
    EXPECT_EQ (editor.getText(), "alpha eta gamma");
    // With a selection the same key removes just that: 6 to 9 is "eta".
    place (9, 6);
    editor.keyPressed (key (juce::KeyPress::deleteKey, ctrl));
    EXPECT_EQ (editor.getText(), "alpha  gamma");

    editor.setText ("alpha beta gamma", false);
    place (10, 6);
    editor.keyPressed (key ('C', ctrl));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "beta");
    EXPECT_EQ (editor.getText(), "alpha beta gamma");

    place (5, 0);
    editor.keyPressed (key ('X', ctrl));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "alpha");
    EXPECT_EQ (editor.getText(), " beta gamma");

    // After the cut, " beta gamma" has 11 characters, so the paste goes at the end.
    place (11);
    editor.keyPressed (key ('V', ctrl));
    EXPECT_EQ (editor.getText(), " beta gammaalpha");

    editor.setReadOnly (true);
    // "alpha" is still on the clipboard and text is selected, so cut and paste would both have
    // something to do. Read-only has to stop them.
    place (5, 0);
    editor.keyPressed (key ('X', ctrl));
    editor.keyPressed (key ('V', ctrl));
    EXPECT_EQ (editor.getText(), " beta gammaalpha");
}

TEST_F (EditorFixture, OtherKeysBehaveAsTheLibraryEditor)
{
    juce::TextEditor plain;
    plain.setSize (400, 30);
    const juce::KeyPress keys[] = { key (juce::KeyPress::leftKey, 0), key (juce::KeyPress::deleteKey, 0), key (juce::KeyPress::returnKey, 0),
                                    key (juce::KeyPress::backspaceKey, 0), key (juce::KeyPress::rightKey, ctrl) };
    for (const auto& k : keys)
    {
        // Both editors are reset before each key, so a deletion by one key does not shift the
        // start for the next. The cast gives the list a single pointer type.
        for (auto* e : { (juce::TextEditor*) &editor, &plain })
        {
            e->setText ("alpha beta gamma", false);
            e->setCaretPosition (8);
        }
        EXPECT_EQ (editor.keyPressed (k), plain.keyPressed (k)) << k.getTextDescription();
        EXPECT_EQ (editor.getText(), plain.getText()) << k.getTextDescription();
        EXPECT_EQ (editor.getCaretPosition(), plain.getCaretPosition()) << k.getTextDescription();
    }
}

TEST_F (EditorFixture, UndoStepsFollowTheMoves)
{
    place (16);
    editor.insertTextAtCaret (" x");
    editor.keyPressed (key (juce::KeyPress::homeKey, 0)); // starts a new transaction
    editor.insertTextAtCaret ("y ");
    EXPECT_EQ (editor.getText(), "y alpha beta gamma x");
    // Undo takes back "y " alone. If the home key had not started a new transaction, the " x"
    // typed before it could be undone in the same step.
    editor.keyPressed (key ('Z', ctrl));
    EXPECT_EQ (editor.getText(), "alpha beta gamma x");
}

TEST_F (ColouredLabelOnDisplay, FollowsItsColourIdAndEditsWithShortcuts)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::textA, juce::Colour (0xFF112233u));
    ColouredLabel label ("alpha beta", ColourIds::textA);
    EXPECT_EQ (label.getText(), "alpha beta");
    EXPECT_TRUE (label.getName().isEmpty());
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xFF112233u);

    scoped.lf.setColour (ColourIds::textA, juce::Colour (0xFF445566u));
    // The look-and-feel's colour has changed, but the label answers under the library's text
    // colour id, not textA. The notification lets it pick up the new value.
    label.sendLookAndFeelChange();
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xFF445566u);

    // Changing the id takes effect at once, with no look-and-feel notification in between.
    label.setColourId (ColourIds::alertText);
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xFFFB615Du);

    // Double-click editing opens a shortcut editor: ctrl + backspace deletes a word.
    const orvanta::test::ScopedMachineLock clipboardLock ("x11-clipboard");
    juce::SystemClipboard::copyTextToClipboard ("keep");
    label.setSize (200, 24);
    // Not on a single click, but on a double click. The editor is then opened directly instead of
    // by feeding in clicks.
    label.setEditable (false, true);
    label.showEditor();
    auto* editor = dynamic_cast<TextEditorWithShortcuts*> (label.getCurrentTextEditor());
    // Ends the test here if the label opened another kind of editor, since the pointer is used
    // next.
    ASSERT_NE (editor, nullptr);
    // 10 is the end of "alpha beta", so the word deleted is "beta" and the blank before it stays.
    editor->setCaretPosition (10);
    editor->keyPressed (key (juce::KeyPress::backspaceKey, ctrl));
    EXPECT_EQ (editor->getText(), "alpha ");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "keep");
    // true discards what was typed, so the label keeps its own text.
    label.hideEditor (true);
}

TEST (FontResizeLabel, GrowsFromItsMinimumSize)
{
    looktest::DefaultLookAndFeel scoped;
    struct Case
    {
        const char* text;
        int w, h;
        float expected; // < 0: above the minimum
    };
    // The height bound is 0.7 of the height: 7 for 10 pixels, 28 for 40. It cannot take the font
    // below 8, so the second case stays at 8 although its bound is 7.
    const Case cases[] = {
        { "Wide text that already fills", 40, 100, 8.0f }, // fills 80 % at size 8
        { "Hi", 400, 10, 8.0f }, // the height bound 7 is below 8
        { "Hi", 400, 40, 28.0f }, // grows to int(0.7 x 40)
    };
    for (const auto& c : cases)
    {
        FontResizeLabel l;
        l.label.setText (c.text, juce::dontSendNotification);
        // The size is set after the text, so the resize fits the font to the text of this case.
        l.setSize (c.w, c.h);
        EXPECT_FLOAT_EQ (l.label.getFont().getHeight(), c.expected) << c.text << " " << c.h;
        EXPECT_TRUE (l.label.getFont().isBold());
        EXPECT_EQ (l.label.getBounds(), l.getLocalBounds());
    }

    FontResizeLabel width;
    width.label.setText ("Hello world", juce::dontSendNotification);
    // Here the width decides: 80 % of 100 is 80 pixels, while the height would allow 0.7 x 200 =
    // 140. The checks below want the first size that reaches 80: one step smaller is still under
    // it.
    width.setSize (100, 200);
    const auto size = width.label.getFont().getHeight();
    EXPECT_GT (size, 8.0f);
    EXPECT_LT (juce::Font (size - 1.0f).getStringWidthFloat ("Hello world"), 80.0f);
    EXPECT_GE (std::ceil (juce::Font (size).getStringWidthFloat ("Hello world")), 80.0f);
}

TEST (AttributedTextComponent, WrapsAtItsWidth)
{
    looktest::DefaultLookAndFeel scoped;
    AttributedTextComponent c;
    c.setSize (80, 200);
    juce::AttributedString s;
    s.append ("one two three four five six seven eight", juce::Font (14.0f), juce::Colours::white);
    c.setText (s);
    // Eight words at size 14 do not fit into two lines of 80 pixels, so the text has to wrap more
    // than once.
    EXPECT_GT (c.getLayout().getNumLines(), 2);
    EXPECT_LE (c.getLayout().getWidth(), 80.0f);

    const auto ink = looktest::anyInkBounds (looktest::paint (c));
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getRight(), 80);
}

TEST_F (StyledTextEditorOnDisplay, TextColourFollowsHoverAndFocus)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::textA, juce::Colour (0xFFAA0000u));
    scoped.lf.setColour (ColourIds::textB, juce::Colour (0xFF00BB00u));
    scoped.lf.setColour (ColourIds::selectedText, juce::Colour (0xFF0000CCu));

    // Declared before the window, so it is released only after the window has been destroyed.
    const orvanta::test::ScopedMachineLock focusLock ("x11-display-focus"); // the display's focus is shared
    looktest::prepareXServerForWindows();
    juce::Component window;
    window.setSize (300, 60);
    StyledTextEditor editor (true);
    editor.setBounds (10, 10, 200, 30);
    editor.setText ("text", false);
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);

    const auto textColour = [&] { return editor.findColour (juce::TextEditor::textColourId).getARGB(); };
    // A made-up event for calling the hover handlers directly, so the result does not depend on
    // where the real pointer is.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, juce::Time(), {},
                                  juce::Time(), 1, false);
    editor.mouseEnter (event);
    EXPECT_EQ (textColour(), 0xFFAA0000u);
    editor.mouseExit (event);
    EXPECT_EQ (textColour(), 0xFF00BB00u);

    // Asked again while waiting: a window of another test on the same
    // display may take the focus in between.
    orvanta::test::pumpUntil (
        [&]
        {
        if (! editor.hasKeyboardFocus (true))
            editor.grabKeyboardFocus();

        return editor.hasKeyboardFocus (true);
        },
        10000);
    if (editor.hasKeyboardFocus (true))
    {
        EXPECT_EQ (textColour(), 0xFF0000CCu);
        // Focus comes before hover: entering and leaving would give textA and textB without it,
        // but the selected colour has to stay.
        editor.mouseEnter (event);
        EXPECT_EQ (textColour(), 0xFF0000CCu);
        editor.mouseExit (event);
        EXPECT_EQ (textColour(), 0xFF0000CCu);
    }
    else
    {
        ADD_FAILURE() << "the editor did not get the keyboard focus";
    }
    window.removeFromDesktop();
}

TEST (StyledTextEditor, PaintsTheBackgroundOnlyWhenAsked)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF202020u));
    for (bool drawBackground : { true, false })
    {
        StyledTextEditor editor (drawBackground);
        editor.setSize (100, 20);
        // The image starts cleared, so a pixel's alpha stays 0 unless paint fills it. The
        // background colour is opaque and gives 255.
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        editor.paint (g);
        EXPECT_EQ (image.getPixelAt (50, 10).getAlpha() == 255, drawBackground);
    }
}
