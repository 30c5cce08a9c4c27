#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one content component in a modal window of its own over the main
// window, fading in and out. At most one is on screen at a time: presenting
// one dismisses every other. The window is launched asynchronously (no
// modal loop) and deletes itself when it closes; the presenter is its
// content but is not owned by it, and never deletes the content it shows.
class ModalPresenter : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr int fadeInMs = 100;
    static constexpr int fadeOutMs = 200;

    ModalPresenter();
    ~ModalPresenter() override;

    // Shows the content (may be null) modally at exactly width × height.
    void present (juce::Component* contentToShow, int width, int height);
    // Fades out over 200 ms, then dismisses.
    void hide();
    // Closes at once, without fade. Safe when nothing is shown.
    void dismiss();

    bool isHiding() const { return hiding; }
    juce::Component* getContent() const { return content; }
    // The window hosting the presenter, or null.
    juce::DialogWindow* getDialogWindow() const;
    juce::ComponentAnimator& getAnimator() { return animator; }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    juce::Component* content = nullptr;
    juce::ComponentAnimator animator;
    bool hiding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalPresenter)
};
