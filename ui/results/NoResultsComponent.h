#pragma once

#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"
#include "ui/look/IconTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The overlay shown over the results list when there is nothing to list:
// an icon, a title, one line of explanation and one button. The results
// table decides what the button does (onButtonClicked) and which wording
// applies (setSourceId).
class NoResultsComponent : public juce::Component, public juce::Button::Listener
{
public:
    NoResultsComponent();
    ~NoResultsComponent() override;

    // "localDatabaseSource": the empty-collection wording; any other id:
    // the empty-search wording (the offline texts while offline mode is on).
    void setSourceId (const juce::String& sourceId);

    void buttonClicked (juce::Button* clicked) override;
    void resized() override;

    std::function<void()> onButtonClicked = [] {};

    Icon icon;
    ColouredLabel titleLabel;
    ColouredLabel textLabel;
    IconTextButton button;

private:
    JUCE_DECLARE_NON_COPYABLE (NoResultsComponent)
};
