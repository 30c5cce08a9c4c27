/*
 * Keeps the arrow icon in step with the box: it shows only while the box is enabled and is placed
 * again on each resize, after the base layout.
 */
#include "ui/look/VeskComboBox.h"

#include "ui/look/ColourIds.h"

#include <cmath>

VeskComboBox::VeskComboBox()
    : juce::ComboBox (juce::String())
    , arrowIcon ("icons/Small_Arrow_Down_Icon.svg", ::ColourIds::hintIcons)
{
    getProperties().set ("drawArrow", false);
    arrowIcon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (arrowIcon);
}

VeskComboBox::~VeskComboBox() = default;

void VeskComboBox::enablementChanged()
{
    juce::ComboBox::enablementChanged();
    arrowIcon.setVisible (isEnabled());
}

void VeskComboBox::resized()
{
    // Places the text label as the library's combo box does.
    juce::ComboBox::resized();

    const auto W = getWidth(), H = getHeight();
    const auto column = juce::jmin (W, 20);
    const auto top = juce::jmin (H, 2);
    // A box 100 wide and 24 high puts the icon at x 85, y 7.
    arrowIcon.setBounds (W - column + (int) std::floor ((column - 10) * 0.5), top + (int) std::floor ((H - top - 12) * 0.5), 10, 12);
}
