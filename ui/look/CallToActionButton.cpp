/*
 * Presets a ColouredButton from a size, a colour kind and an optional label and icon. All the work
 * is done in the constructor, which goes through the base class's setters. An empty label or icon
 * path skips the matching steps.
 */
#include "ui/look/CallToActionButton.h"

#include "ui/look/ColourIds.h"

namespace StandardControls
{
CallToActionButton::CallToActionButton (int size, int kind, const juce::String& labelText, const juce::String& iconPath)
{
    setClickingTogglesState (false);
    hoverIconsEnabled = false;

    static const char* const types[] = { "CallToAction_Small", "CallToAction_Medium", "CallToAction_Large" };
    // A size outside 0 to 2 sets no button type, icon height or offset.
    if (size >= 0 && size < 3)
    {
        setButtonType (types[size]);
        if (iconPath.isNotEmpty())
        {
            setIconHeight (12, All);
            // Set directly because there is no icon to place yet; setIcon below runs the layout.
            iconXOffset = -10;
        }
    }

    static const int colourIds[][2] = {
        { ::ColourIds::callToActionPrimaryBackground, ::ColourIds::callToActionPrimaryContent },
        { ::ColourIds::callToActionSecondaryBackground, ::ColourIds::callToActionSecondaryContent },
        { ::ColourIds::callToActionTertiaryBackground, ::ColourIds::callToActionTertiaryContent },
    };
    // Any other kind keeps the default colours of ColouredButton.
    if (kind >= 0 && kind < 3)
    {
        setBackgroundColourId (colourIds[kind][0], All);
        setContentColourId (colourIds[kind][1], All);
    }

    if (iconPath.isNotEmpty())
    {
        // Passing false keeps the content colours set above, which an icon-only button would
        // replace.
        setIcon (iconPath, false);
        setIconJustification (juce::Justification::centredRight);
        setTextJustification (juce::Justification::centred, false);
    }

    if (labelText.isNotEmpty())
        setButtonText (labelText);
}

CallToActionButton::~CallToActionButton() = default;
} // namespace StandardControls
