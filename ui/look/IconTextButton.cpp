/*
 * Places a square icon of half the button's height at the left and paints the pill and the text
 * around it. Colours are looked up from the button's properties at each use, and the text starts
 * from the icon's right edge, so paintButton relies on resized having run. A visible background
 * also shifts the icon, so switching it on or off needs a new layout.
 */
#include "ui/look/IconTextButton.h"

#include "ui/look/ColourIds.h"

#include <cmath>

IconTextButton::IconTextButton (const juce::String& iconPath, const juce::String& buttonName)
    : juce::TextButton (buttonName)
    , icon (iconPath, ::ColourIds::textC)
{
    addAndMakeVisible (icon);
    getProperties().set ("buttonType", "IconTextButton");
}

IconTextButton::~IconTextButton() = default;

juce::Colour IconTextButton::getBackground() const
{
    return findColour ((int) getProperties().getWithDefault ("backgroundColour", (int) ::ColourIds::backgroundA));
}

void IconTextButton::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto s = (int) (H * 0.5);

    auto inset = 0, usable = W;
    if (getBackground().getAlpha() > 0)
    {
        inset = juce::jmin (W, 6);
        usable = juce::jmax (0, juce::jmax (0, W - 6) - 6);
    }

    // For 120 by 30 with a pill, s is 15 and usable 108, so x is 6 + floor(7.5) = 13 and y is 7;
    // without a pill x is 7.
    icon.setBounds (inset + (int) std::floor ((juce::jmin (usable, H) - s) * 0.5), (int) std::floor ((H - s) * 0.5), s, s);
}

void IconTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto W = getWidth(), H = getHeight();
    auto available = W;

    const auto background = getBackground();
    if (background.getAlpha() > 0)
    {
        g.setColour (background);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, (float) H * 0.5f);
        available -= juce::jmin (W, 6);
    }

    g.setColour (findColour ((int) getProperties().getWithDefault ("textColour", (int) ::ColourIds::textC)));

    // Capping left at available keeps the text width from going negative on a narrow button.
    const auto left = juce::jmin (available, icon.getRight() + 5);
    g.setFont (getLookAndFeel().getTextButtonFont (*this, H));
    g.drawFittedText (getButtonText(), left, 0, available - left, H, juce::Justification::centredLeft, 1, 0.0f);
}
