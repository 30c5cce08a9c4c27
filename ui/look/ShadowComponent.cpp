/*
 * Paints a one-way fade over its whole area, with the strongest colour at the chosen side. The
 * colour id is looked up at each paint, so a changed look-and-feel colour is picked up at the next
 * one.
 */
#include "ui/look/ShadowComponent.h"

ShadowComponent::ShadowComponent (int sideToUse, int colourIdToUse, float alphaToUse, int cornerRadiusToUse)
    : side (sideToUse)
    , alpha (alphaToUse)
    , colourId (colourIdToUse)
    , cornerRadius (cornerRadiusToUse)
{
    // Both flags are off so that clicks reach whatever lies beneath the overlay.
    setInterceptsMouseClicks (false, false);
}

ShadowComponent::~ShadowComponent() = default;

juce::uint8 ShadowComponent::alphaByteFor (float opacity)
{
    if (opacity <= 0.0f)
        return 0;
    if (opacity >= 1.0f)
        return 255;
    // Opacities outside 0 to 1 were handled above, so the product fits a byte: 0.2 gives 51.
    return (juce::uint8) juce::roundToInt (opacity * 255.0f);
}

void ShadowComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    juce::Point<float> from, to;

    // The gradient runs through the middle of the area, from the shaded edge to the opposite one.
    switch (side)
    {
        case left:
            from = { 0.0f, (float) (h / 2) };
            to = { (float) w, (float) (h / 2) };
            break;
        case right:
            from = { (float) w, (float) (h / 2) };
            to = { 0.0f, (float) (h / 2) };
            break;
        case top:
            from = { (float) (w / 2), 0.0f };
            to = { (float) (w / 2), (float) h };
            break;
        case bottom:
            from = { (float) (w / 2), (float) h };
            to = { (float) (w / 2), 0.0f };
            break;
        default:
            return; // no edge: both ends of the gradient would coincide, nothing shows
    }

    const auto colour = findColour (colourId);
    // withAlpha replaces any alpha the looked-up colour had. The far end keeps the same red, green
    // and blue with zero alpha, so the fade changes only in opacity.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (alphaByteFor (alpha)), from, colour.withAlpha ((juce::uint8) 0), to, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, (float) cornerRadius);
}
