#pragma once

#include "app/dock/DockMessageListener.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// The title bar of a dock area (mode 0: a "float" button) or of a floating
// panel window (mode 1: "dockLeft" and "dockRight" buttons): the panel's
// icon and name, and the buttons whose clicks go to the dock listeners.
// The bar itself lets clicks through to its window, which drags.
class DockableTitleBar : public juce::Component, private juce::Button::Listener
{
public:
    enum Mode : int
    {
        inDockArea = 0,
        inFloatingWindow = 1
    };

    explicit DockableTitleBar (int mode);
    ~DockableTitleBar() override;

    void setTitle (const juce::String& name);
    juce::String getTitle() const { return label.getText(); }
    // An empty path removes the icon.
    void setIcon (const juce::String& path);
    Icon* getIcon() const { return icon.get(); }
    void setButtonAvailable (const juce::String& buttonName, bool available);
    ColouredButton* getButton (const juce::String& buttonName) const;

    void addDockMessageListener (DockMessageListener* listener);
    void removeDockMessageListener (DockMessageListener* listener);

    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    ColouredLabel label;
    std::map<juce::String, std::unique_ptr<ColouredButton>> buttons;
    std::unique_ptr<Icon> icon;
    juce::Array<DockMessageListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockableTitleBar)
};
