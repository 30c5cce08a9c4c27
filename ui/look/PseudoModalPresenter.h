#pragma once

#include "ui/look/AccessoryPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Shows a component modally inside the main window instead of in a window
// of its own: a dimmed overlay over the whole first top-level window with
// the content on it, fading in and out, closed by a click outside the
// content or by Escape. It also hosts the anchored popups. The presenter
// never deletes its content; it owns only the popups it creates. Owners keep
// one presenter per use and reuse it.
class PseudoModalPresenter : public juce::Component, public juce::Button::Listener, public juce::ChangeListener
{
public:
    PseudoModalPresenter();
    ~PseudoModalPresenter() override;

    // Lays the overlay over the first top-level window and shows the content
    // (may be null) at bounds given in the window's coordinates.
    void show (juce::Component* contentToShow, juce::Rectangle<int> bounds, bool fade);
    // The content centred in the first top-level window, with fade.
    void showCentred (juce::Component* contentToShow, int width, int height);
    // The content in a new anchored popup placed around the anchor; nothing
    // is shown when the popup cannot be placed.
    void showPopup (juce::Component* contentToShow, juce::Component* anchor, const AccessoryPopup::Options& options);

    // Hides at once and fades a picture of the overlay out; the content is
    // taken off when the fade reports back (or at the next show).
    void dismiss();
    // Hides and cleans up at once, then calls onDismissed.
    void dismissNow();

    void setDismissOnOutsideClick (bool shouldDismiss) { dismissOnOutsideClick = shouldDismiss; }
    void setDimBackground (bool shouldDim);
    void setFadeInMs (int ms) { fadeInMs = ms; }
    void setFadeOutMs (int ms) { fadeOutMs = ms; }

    bool getDismissOnOutsideClick() const { return dismissOnOutsideClick; }
    bool getDimBackground() const { return dimBackground; }
    int getFadeInMs() const { return fadeInMs; }
    int getFadeOutMs() const { return fadeOutMs; }
    bool isDismissed() const { return dismissed; }
    juce::Component* getContent() const { return content; }
    AccessoryPopup* getPopup() const { return popup.get(); }
    juce::ComponentAnimator& getAnimator() { return animator; }

    // The window the overlay covers: the first top-level window (the main
    // window in practice), or null.
    static juce::Component* getFirstTopLevelWindow();

    std::function<void()> onDismissed = [] {};

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void completePendingDismissal();
    void cleanUp();

    juce::Component* content = nullptr;
    std::unique_ptr<AccessoryPopup> popup;
    juce::ComponentAnimator animator;
    int fadeInMs = 100;
    int fadeOutMs = 200;
    bool dismissOnOutsideClick = true;
    bool dimBackground = true;
    bool dismissed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PseudoModalPresenter)
};
