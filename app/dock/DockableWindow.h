#pragma once

#include "app/dock/DockableTitleBar.h"

// A floating panel: an always-on-top desktop window without a native title
// bar, with its own title bar (dock-left and dock-right buttons) above the
// panel, which it shows but neither owns nor resizes to fit.
class DockableWindow : public juce::ResizableWindow
{
public:
    DockableWindow (const juce::String& panelName, const juce::String& iconPath, juce::Component* content);
    ~DockableWindow() override;

    DockableTitleBar& getTitleBar() { return titleBar; }

    // The window's geometry as JUCE writes it, without the frame sizes that
    // JUCE appends on Linux ("x y w h", or "fs x y w h").
    juce::String getGeometry();
    static juce::String withoutFrameTail (const juce::String& windowState);

    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return { 50, 0, 0, 0 }; }
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int titleBarHeight = 48;

private:
    DockableTitleBar titleBar { DockableTitleBar::inFloatingWindow };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockableWindow)
};
