#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/IconImage.h"
#include "ui/look/LoadingBar.h"
#include "ui/look/PseudoModalPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The screen that covers the main window while the application starts,
// while the user signs in through the browser, and while it shuts down: a
// title, the logo with the version and a background drawing, over one of
// two panels that replace each other with a slide and cross-fade (the
// sign-in offer, or a running loading bar with a message). Dragging it
// moves the window. Message thread.
class LoadingComponent : public juce::Component, private juce::Button::Listener
{
public:
    LoadingComponent();
    ~LoadingComponent() override;

    void show (int width, int height);
    void dismiss();
    void resetPanels();
    void crossFadeToFirstPanel();
    void crossFadeToSecondPanel();
    void showBusyMessage (const juce::String& title, const juce::String& message, int width, int height);
    void showShuttingDown (int width, int height);

    // The sign-in button's action: opens the service's sign-in page; false
    // when there is none to open.
    std::function<bool()> openSignInPage = [] { return false; };
    // Ctrl+',' asks for the preferences window.
    std::function<void()> onPreferencesRequested = [] {};

    // The panels' places for a screen height.
    static juce::Rectangle<int> upperRectFor (int height);
    static juce::Rectangle<int> lowerRectFor (int height);
    static juce::Rectangle<int> titleBoundsFor (int height);

    bool isSecondPanelShown() const { return secondPanelShown; }
    juce::Component& getFirstPanel() { return firstPanel; }
    juce::Component& getSecondPanel() { return secondPanel; }
    ColouredButton& getSignInButton() { return signInButton; }
    LoadingBar& getLoadingBar() { return loadingBar; }
    juce::Label& getMessageLabel() { return messageLabel; }
    juce::Label& getTitleLabel() { return titleLabel; }
    juce::Label& getDescriptionLabel() { return descriptionLabel; }
    PseudoModalPresenter& getPresenter() { return presenter; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr int panelWidth = 248;
    static constexpr int panelHeight = 200;
    static constexpr int crossFadeMs = 2000;

private:
    void buttonClicked (juce::Button* button) override;
    void animateTo (juce::Component& panel, juce::Rectangle<int> target, float alpha);

    std::unique_ptr<IconImage> backgroundArt;
    juce::Image logo;
    juce::Component firstPanel, secondPanel;
    ColouredButton signInButton;
    LoadingBar loadingBar;
    juce::Label messageLabel, titleLabel, descriptionLabel;
    PseudoModalPresenter presenter;
    juce::Colour backgroundColour, artColour, textColour;
    juce::Rectangle<int> upperRect, lowerRect;
    juce::Rectangle<int> dragStartBounds;
    bool dragging = false;
    bool secondPanelShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingComponent)
};
