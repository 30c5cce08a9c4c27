/*
 * Points label text at textC, looked up only after the base refresh has run.
 */
#include "ui/look/StatusBarLookAndFeel.h"

StatusBarLookAndFeel::StatusBarLookAndFeel() = default;
StatusBarLookAndFeel::~StatusBarLookAndFeel() = default;

void StatusBarLookAndFeel::refreshColours()
{
    MainLookAndFeel::refreshColours();
    setColour (juce::Label::textColourId, findColour (::ColourIds::textC));
}
