// The search field on screen: the search icon follows the editor's focus,
// keys reach the suggestion list through the real key path, and the empty
// suggestion list is only its red outline.

#include "ui/TestMainWindow.h"
#include "database/store/VeskDatabase.h"
#include "ui/look/ColourIds.h"
#include "ui/search/SearchField.h"

using orvanta::test::pumpUntil;

namespace
{
// The window and the database are declared before the field, so both exist when the field is built
// and outlive it on destruction.
struct SearchFieldInAWindow : orvanta::test::DisplayTest
{
    SearchFieldInAWindow()
    {
        window.addAndMakeVisible (field);
        field.setBounds (10, 10, 300, 30);
    }

    // Finds the button by its type among the field's direct children and returns the first match.
    // It returns null when there is none, so a test asserts the result before using it.
    ColouredButton* historyButton()
    {
        for (auto* child : field.getChildren())
            if (auto* button = dynamic_cast<ColouredButton*> (child))
                return button;
        return nullptr;
    }

    looktest::TestMainWindow window;
    VeskDatabase database;
    SearchField field { database, nullptr };
};
} // namespace

TEST_F (SearchFieldInAWindow, TheSearchIconLightsUpWhileTheEditorHasTheFocus)
{
    auto* button = historyButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (field.getSearchIconColourId(), (int) ::ColourIds::textB);
    EXPECT_EQ ((int) button->getProperties()["contentOffColourId"], (int) ::ColourIds::textB);

    field.getEditor().grabKeyboardFocus();
    // Focus arrives through the message loop, hence the wait. Without the focus, the colour checks
    // below would say nothing, so a timeout ends the test.
    ASSERT_TRUE (pumpUntil ([&] { return field.getEditor().hasKeyboardFocus (true); }, 10000));
    EXPECT_EQ (field.getSearchIconColourId(), (int) ::ColourIds::textA);
    EXPECT_EQ ((int) button->getProperties()["contentOffColourId"], (int) ::ColourIds::textA) << "the editor's colour change recoloured the icon";

    // Focusing another component in the same window takes the focus from the editor, and the icon
    // has to return to its first colour.
    window.behind.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return ! field.getEditor().hasKeyboardFocus (true); }, 10000));
    EXPECT_EQ ((int) button->getProperties()["contentOffColourId"], (int) ::ColourIds::textB);
}

TEST_F (SearchFieldInAWindow, TheDownKeyReachesTheListAndStillTheEditor)
{
    // The text is set silently, so no listener reacts to it and the suggestion list stays empty.
    field.getEditor().setText ("typed", juce::dontSendNotification);
    field.getEditor().grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return field.getEditor().hasKeyboardFocus (true); }, 10000));

    EXPECT_TRUE (window.pressKey (juce::KeyPress (juce::KeyPress::downKey))) << "the editor handled it too";
    EXPECT_TRUE (field.isKeyboardNavigating());
    EXPECT_EQ (field.getText(), "") << "no suggestions: the empty copy";
    // The component behind counts the keys that reach it. Zero means the key press was used up
    // before it got there.
    EXPECT_EQ (window.behind.keys, 0);
}

TEST (SearchFilterPopupLook, AnEmptyListIsOnlyItsRedOutline)
{
    VeskDatabase database;
    SearchField field (database, nullptr);
    auto& popup = field.getSuggestionList();
    // No rows at 24 px each, plus 2 px for the outline: 0 * 24 + 2 = 2.
    EXPECT_EQ (popup.getIdealHeight(), 2);
    popup.setSize (100, popup.getIdealHeight());

    const auto picture = popup.createComponentSnapshot (popup.getLocalBounds(), true, 1.0f);
    // At a height of 2 the outline's top and bottom lines are the whole picture, so points from
    // both pixel rows must be pure, opaque red.
    for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (50, 1), juce::Point<int> (99, 0) })
        EXPECT_EQ (picture.getPixelAt (point.x, point.y), juce::Colour (0xffff0000)) << point.toString();

    // A row is black, a selected one dark grey, both slightly see-through.
    for (const bool selected : { false, true })
    {
        // The image starts fully transparent, so the alpha read below comes from the row's own
        // painting.
        juce::Image row (juce::Image::ARGB, 100, 24, true);
        {
            // The inner scope ends the graphics context before the pixel is read, so that drawing
            // is complete by then.
            juce::Graphics g (row);
            popup.paintListBoxItem (0, g, 100, 24, selected);
        }
        const auto pixel = row.getPixelAt (5, 5);
        // 230 of 255 is about 90 % opacity, the same for both kinds of row.
        EXPECT_EQ (pixel.getAlpha(), 230) << selected;
        const int grey = selected ? 0x55 : 0x00; // within the rounding of a premultiplied pixel
        for (const int channel : { (int) pixel.getRed(), (int) pixel.getGreen(), (int) pixel.getBlue() })
            EXPECT_NEAR (channel, grey, 1) << selected;
    }
}
