#pragma once

#include "ui/look/PseudoModalPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The About panel: the splash picture with the version line under it,
// shown over the main window; a click anywhere or Escape closes it.
class AboutComponent : public juce::Component
{
public:
    AboutComponent();
    ~AboutComponent() override;

    void show (int width, int height);
    // The picture's size (empty when it could not be loaded).
    juce::Rectangle<int> getPictureBounds() const { return background.getBounds(); }
    juce::Label& getVersionLabel() { return versionLabel; }
    PseudoModalPresenter& getPresenter() { return presenter; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image background;
    juce::Label versionLabel;
    PseudoModalPresenter presenter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
