/*
 * Declares a popup-menu entry that holds a grid of swatches and reports the clicked one through a
 * callback. colours and swatches run in parallel, so the index passed to the callback also fits
 * getColours and getSwatch.
 */
#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/Icon.h"

#include <functional>

// A colour choice inside a popup menu: a grid of swatch buttons for the
// collection palette, the first one meaning "no colour".
class ColourPicker : public juce::PopupMenu::CustomComponent, public juce::Button::Listener
{
public:
    ColourPicker();
    ~ColourPicker() override;

    // Must hold a callable, as buttonClicked calls it without a check; the default does nothing.
    std::function<void (int index, juce::Colour colour)> onColourChosen = [] (int, juce::Colour) {};

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;

    void setSelectedIndex (int index);
    void setSelectedColour (juce::Colour colour);
    juce::Colour getSelectedColour() const { return selectedColour; }
    int getSelectedIndex() const { return selectedIndex; }

    int getNumSwatches() const { return swatches.size(); }
    ColouredButton* getSwatch (int index) const { return swatches[index]; }
    const juce::Array<juce::Colour>& getColours() const { return colours; }

    void buttonClicked (juce::Button*) override;

private:
    juce::Array<juce::Colour> colours;
    juce::OwnedArray<ColouredButton> swatches;
    Icon noColourIcon;
    int selectedIndex = 0;
    // Stays at the default, transparent colour until a selection is made, although selectedIndex
    // already starts at 0.
    juce::Colour selectedColour;
    float swatchSize = 20.0f;
    int columns = 9;
    int rows = 2;
    int gap = 5;
    // Worked out by getIdealSize, which has to run before resized for the grid to be placed by the
    // current value.
    int leftMargin = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourPicker)
};
