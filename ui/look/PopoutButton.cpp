/*
 * Loads the arrow shape once at construction and lets the look-and-feel draw the arrow, then the
 * text.
 */
#include "ui/look/PopoutButton.h"

#include "ui/look/IconImage.h"

PopoutButton::PopoutButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
    setClickingTogglesState (false);
    arrowPath = IconImage ("icons/Small_Arrow_Down_Icon.svg").getPath();
}

PopoutButton::~PopoutButton() = default;

void PopoutButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());
    // A look-and-feel that lacks the drop-down drawing methods leaves the button blank.
    if (lf == nullptr)
        return;

    if (isEnabled())
        lf->drawPopoutButtonArrow (g, *this, arrowPath);
    lf->drawPopoutButtonText (g, *this);
}
