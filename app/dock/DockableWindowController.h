#pragma once

#include "app/dock/DockMessageListener.h"
#include "app/dock/DockPanel.h"
#include "app/dock/DockableWindow.h"
#include "app/dock/ForegroundCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

// Where each side panel of the main window is: docked in one of the two
// dock areas (expanded or retracted), floating in a window of its own, or
// closed. Restores each panel's place from the options when it is
// registered and writes every place back when destroyed. Floating windows
// show only while the application is in front and the main window is not
// minimised. The component base is never shown; the main component hands
// it its look-and-feel changes. Message thread.
class DockableWindowController : public juce::Component, public DockMessageListener, private juce::Timer, private juce::ActionListener
{
public:
    // The main window and the broadcaster through which it tells of its
    // minimisation ("minimisationChanged").
    DockableWindowController (juce::ResizableWindow& mainWindow, juce::ActionBroadcaster& mainWindowMessages);
    ~DockableWindowController() override;

    void setDockPanel (DockPanel* dockPanel, int side);
    void addPanel (const juce::String& title, const juce::String& name, const juce::String& iconPath, juce::Component* content,
                   const juce::String& defaultState);

    void restorePanel (const juce::String& name, const juce::String& defaultState);
    void dockPanel (const juce::String& name, int side, bool show);
    void floatPanel (const juce::String& name, const juce::String& windowState);
    void floatDockedPanel (const juce::String& name);
    void showPanel (const juce::String& name);
    void closePanel (const juce::String& name);
    void removeWindow (const juce::String& name);
    void saveState();
    void updateDockButtons();
    // Writes every place, closes the floating windows and forgets the
    // panels; the owner calls it before its panels go (the destructor does
    // it otherwise). Nothing is written afterwards.
    void releasePanels();

    bool isPanelShowing (const juce::String& name) const;
    bool isPanelRegistered (const juce::String& name) const { return panelContents.count (name) > 0; }
    DockPanel* getDockPanelHolding (const juce::String& name) const;
    DockPanel* getDockPanel (int side) const;
    DockableWindow* getFloatingWindow (const juce::String& name) const;
    juce::String getPendingWindowState (const juce::String& name) const;

    void handleDockMessage (const juce::String& panelName, const juce::String& action) override;
    void lookAndFeelChanged() override;

    // Re-reads whether the application is in front (the 100 ms timer does
    // this too) and shows or hides the floating windows on a change.
    void checkForeground();
    bool isAppInForeground() const { return appInForeground; }
    bool isMainWindowMinimised() const { return mainWindowMinimised; }
    // Replaces the foreground check (tests).
    void setForegroundQuery (ForegroundQuery query) { foregroundQuery = std::move (query); }

    // The option keys of a panel: its name without spaces, then "Showing"
    // or "WindowState".
    static juce::String keyBase (const juce::String& componentName) { return componentName.removeCharacters (" "); }

    std::function<void()> onPanelsChanged;

private:
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;
    void updateFloatingWindowVisibility();
    juce::String moveStateToMainWindow (const juce::String& state, const juce::String& defaultState) const;

    juce::ResizableWindow& mainWindow;
    juce::ActionBroadcaster& mainWindowMessages;
    std::map<juce::String, juce::Component*> panelContents;
    std::map<juce::String, juce::String> panelKeyBases;
    std::map<juce::String, juce::String> panelIcons;
    juce::StringArray panelOrder;
    std::map<int, DockPanel*> dockPanels;
    std::map<juce::String, std::unique_ptr<DockableWindow>> floatingWindows;
    std::map<juce::String, juce::String> pendingWindowStates;
    ForegroundQuery foregroundQuery { isApplicationInForeground };
    bool appInForeground = true;
    bool mainWindowMinimised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockableWindowController)
};
