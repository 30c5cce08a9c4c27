/*
 * Keeps a fade over the bottom of a scrolling view in step with its content. Scrolling, through
 * onVisibleAreaChanged, and moving or resizing the content, through the component listener, both
 * lead to updateFade(), which works out the fade's state anew from the current positions.
 */
#include "ui/look/ViewportWithFade.h"

#include "ui/look/ColourIds.h"

ViewportWithFade::ViewportWithFade()
{
    fade.side = ShadowComponent::bottom;
    fade.alpha = 1.0f;
    fade.colourId = ColourIds::paneBackground;
    fade.cornerRadius = 4;
    fade.setInterceptsMouseClicks (false, false);

    viewport.onVisibleAreaChanged = [this] (juce::Rectangle<int>) { updateFade(); };
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setViewedComponent (&content, false);

    addAndMakeVisible (viewport);
    // Added after the viewport, so the fade is painted over it.
    addAndMakeVisible (fade);

    content.addComponentListener (this);
    updateFade();
}

ViewportWithFade::~ViewportWithFade()
{
    // Cuts both callback paths first, as taking the content out of the viewport below could
    // otherwise call updateFade() during destruction.
    content.removeComponentListener (this);
    viewport.onVisibleAreaChanged = [] (juce::Rectangle<int>) {};
    viewport.setViewedComponent (nullptr, false);
}

void ViewportWithFade::setViewPosition (juce::Point<int> position) { viewport.setViewPosition (position); }

juce::Point<int> ViewportWithFade::getViewPosition() const { return viewport.getViewPosition(); }

void ViewportWithFade::updateFade()
{
    const bool contentAboveView = content.getY() < 0;
    const bool contentBelowView = content.getBottom() > viewport.getHeight();
    const bool show = viewport.getViewedComponent() != nullptr && (contentAboveView || contentBelowView);

    fade.setVisible (show);
    if (! show)
        return;

    // Set from the distance every time, so that the fade comes back after a
    // jump from the very end (where it was transparent) to further up.
    const auto view = viewport.getViewArea();
    const int below = content.getHeight() - view.getY() - view.getHeight();
    // With 15 pixels left below, the fade has alpha 0.5; with 30 or more it is at full strength.
    fade.setAlpha (juce::jlimit (0.0f, 1.0f, (float) below / (float) fadeHeight));
}

void ViewportWithFade::resized()
{
    const int w = getWidth(), h = getHeight();
    viewport.setBounds (0, 0, w, h);
    const int band = juce::jmin (h, fadeHeight);
    fade.setBounds (0, h - band, w, band);
}

void ViewportWithFade::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == &content)
        updateFade();
}
