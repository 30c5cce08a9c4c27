/*
 * Draws the import panel's controls in place of the inherited look. JUCE calls these methods while
 * components paint or lay themselves out, and colours are looked up at that moment, apart from a
 * few fixed values. Nothing is stored between calls, so the result depends on the component passed
 * in and the colours set on the look or the component.
 */
#include "ui/look/ImportLookAndFeel.h"

#include <cmath>

ImportLookAndFeel::ImportLookAndFeel() = default;
ImportLookAndFeel::~ImportLookAndFeel() = default;

void ImportLookAndFeel::refreshColours()
{
    MainLookAndFeel::refreshColours();
    // Set after the base class has run, so that this thumb colour has the last word.
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFF536067U));
}

juce::Font ImportLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return juce::Font().withHeight (20.0f); }

void ImportLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto W = button.getWidth(), H = button.getHeight();
    const auto d = juce::jmin (W, H);
    const auto x = (int) std::floor ((juce::jmin (W, d) - d) / 2.0);
    const auto y = (int) std::floor ((H - d) / 2.0);
    const auto colour = findColour (::ColourIds::textB);

    g.setColour (colour);
    // The circle is drawn one pixel inside its square so the outline is not clipped. For a 200 by
    // 30 button d is 30 and the circle 28 wide; the dot's inset is (int) 6.3 = 6, its size 18, and
    // the text starts at 40 with a width of 158.
    const auto s = d < 3 ? 0 : d - 2;
    g.drawEllipse ((float) (x + 1), (float) (y + 1), (float) s, (float) s, 1.0f);

    if (button.getToggleState())
    {
        const auto inset = juce::jmax (4, (int) (0.21 * d));
        const auto size = (float) juce::jmax (0, d - 2 * inset);
        g.fillEllipse ((float) (x + inset), (float) (y + inset), size, size);
    }

    g.setFont (juce::Font().withHeight (20.0f));
    // Disabling the button fades only the text; the circle and dot keep their full colour.
    g.setColour (button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.drawFittedText (button.getButtonText(), d + 10, 0, juce::jmax (0, W - d - 12), H, juce::Justification::centredLeft, 10, 0.0f);
}

void ImportLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Only a one-pixel underline is painted, translucent white until the editor holds text.
    g.setColour (editor.isEmpty() ? juce::Colour (0x4CFFFFFFU) : findColour (::ColourIds::textB));
    g.fillRect (0, height - 1, width, 1);
}

void ImportLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (findColour (::ColourIds::backgroundC));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f, 1.0f);
}

juce::Font ImportLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (20.0f); }

juce::Label* ImportLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label.
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setFont (getComboBoxFont (box));
    return label;
}

void ImportLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (14, 1, box.getWidth() - 28, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void ImportLookAndFeel::drawTreeItemBackground (juce::Graphics& g, CollectionTreeRowView& row, int)
{
    const auto W = row.getWidth(), H = row.getHeight();

    g.setColour (findColour (row.isRowMouseOver() ? ::ColourIds::importTreeItemHighlight : ::ColourIds::importTreeItemBackground));
    g.fillRect (0, 0, W, H);

    // An expanded row gets no bottom line, so it runs on into whatever is drawn beneath it.
    if (! row.isItemExpanded())
    {
        g.setColour (juce::Colour (0x33000000U));
        g.fillRect (0, H - 1, W, 1);
    }
}
