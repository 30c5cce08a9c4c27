#pragma once

#include "app/dock/DockableTitleBar.h"

#include <functional>

// One dock area of the main component (side 0 left, 1 right): a title bar
// with the "float" button above the docked panel. The dock area holds at
// most one panel and never owns it. While not expanded the main component
// lays it out beyond its edge (retracted).
class DockPanel : public juce::Component
{
public:
    DockPanel (int side, std::function<void()> visibilityCallback);
    ~DockPanel() override;

    // Empties the dock area; `expanded` is left as it is.
    void clearContent();
    // Puts a panel into the dock area (not owned).
    void setPanel (const juce::String& name, const juce::String& iconPath, juce::Component* newContent);

    juce::String getPanelName() const { return panelName; }
    int getSide() const { return side; }
    juce::Component* getContent() const { return content; }
    DockableTitleBar& getTitleBar() { return titleBar; }

    bool isExpanded() const { return expanded; }
    // Changes `expanded`; tells the owner only when asked to.
    void setExpanded (bool shouldBeExpanded, bool notify);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onVisibilityChanged;

private:
    juce::String panelName;
    const int side;
    DockableTitleBar titleBar { DockableTitleBar::inDockArea };
    juce::Component* content = nullptr;
    bool expanded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockPanel)
};
