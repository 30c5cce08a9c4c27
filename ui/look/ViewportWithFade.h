#pragma once

#include "ui/look/ChildViewport.h"
#include "ui/look/ShadowComponent.h"

// A vertically scrolling view with a fade along its bottom edge that tells
// the user more content lies below. Callers fill and size the content
// component; the fade thins out over the last 30 pixels of the content.
class ViewportWithFade : public juce::Component, public juce::ComponentListener
{
public:
    static constexpr int fadeHeight = 30;

    ViewportWithFade();
    ~ViewportWithFade() override;

    void setViewPosition (juce::Point<int> position);
    juce::Point<int> getViewPosition() const;
    juce::Component& getContentComponent() { return content; }

    ChildViewport& getViewport() { return viewport; }
    ShadowComponent& getFade() { return fade; }

    // Shows or hides the fade and sets its strength from how much content
    // lies below the view.
    void updateFade();

    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

private:
    juce::Component content;
    ChildViewport viewport;
    ShadowComponent fade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewportWithFade)
};
