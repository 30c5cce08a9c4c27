#pragma once

#include "ui/look/ColouredLabel.h"
#include "ui/look/MultilineLabel.h"

#include <functional>
#include <memory>

// The help panel: shows the title and text of the help entry that the help
// handler broadcasts, and the shortcut that opens the online user guide.
class HelpInfoComponent : public juce::Component, public juce::ChangeListener
{
public:
    HelpInfoComponent();
    ~HelpInfoComponent() override;

    const juce::String& getShownTitle() const { return title; }
    const juce::String& getShownText() const { return text; }
    const juce::String& getShownId() const { return id; }

    ColouredLabel& getTitleLabel() { return titleLabel; }
    MultilineLabel& getTextLabel() { return textLabel; }
    ColouredLabel& getManualLabel() { return manualLabel; }

    // Opens a web address in the default browser; replaceable so that the
    // panel can be exercised without a browser. By default it hands the
    // address to the application's one launcher (setLinkOpener).
    std::function<void (const juce::String& url)> openUrl;

    // The application's launcher for web addresses, shared by every panel
    // of the look kit; until it is set no address is opened.
    using LinkOpener = std::function<bool (const juce::String& url)>;
    static void setLinkOpener (LinkOpener opener);
    static bool openLink (const juce::String& url);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void paint (juce::Graphics&) override {}

private:
    juce::String title, text, id;
    const juce::String defaultTitle, defaultText, defaultId;
    ColouredLabel titleLabel;
    MultilineLabel textLabel;
    ColouredLabel manualLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpInfoComponent)
};
