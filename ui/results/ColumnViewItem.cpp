/*
 * Wraps a check box that flips itself when clicked, then passes its new state to onToggle.
 */
#include "ui/results/ColumnViewItem.h"

#include <cmath>

ColumnViewItem::ColumnViewItem (const juce::String& name, int id, bool ticked)
    : checkBox (name)
    , columnId (id)
{
    setHelpEntry ("01001");
    checkBox.setClickingTogglesState (true);
    checkBox.setToggleState (ticked, juce::dontSendNotification);
    checkBox.addListener (this);
    addAndMakeVisible (checkBox);
}

ColumnViewItem::~ColumnViewItem() { checkBox.removeListener (this); }

void ColumnViewItem::buttonClicked (juce::Button* clicked)
{
    if (clicked == &checkBox && onToggle)
        onToggle (checkBox.getToggleState());
}

void ColumnViewItem::resized()
{
    const auto H = getHeight();
    const auto top = juce::jmin (5, H);
    const auto bottom = juce::jmin (5, H - top);
    // Centres the 12 px box between margins of up to 5 px, rounding down: a height of 25 leaves
    // 1.5 px spare, so y is 6.
    const auto y = top + (int) std::floor ((H - top - bottom - 12) / 2.0);
    checkBox.setBounds (0, y, getWidth(), 12);
}
