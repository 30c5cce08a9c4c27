#pragma once

#include "app/ShellWorkspace.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

class LookAndFeelCache;
class MainComponent;
class SkinController;

// The application's one top-level window. Its content is the MainComponent
// (menu bar and workspace); it picks the rendering engine (the peer's
// software renderer or an OpenGL context attached to the window), shares
// the process's tooltip window, listens for key presses through the
// command manager's key mappings, and tells listeners of its broadcaster
// "minimisationChanged" and "mainWindowBroughtToFront". Its close button
// asks the application to quit, through the quit guard. Created hidden.
class MainWindow : public juce::DocumentWindow
{
public:
    // The name is not the title: VeskApplication sets the title afterwards.
    MainWindow (const juce::String& name, LookAndFeelCache& lookAndFeelCache, SkinController& skinController, juce::ApplicationCommandManager& commandManager,
                const WorkspaceFactory& workspaceFactory);
    ~MainWindow() override;

    // The peer's engines followed by "OpenGL Renderer", always last.
    const juce::StringArray& getRenderingEngines() const { return renderingEngines; }
    int getCurrentRenderingEngine() const { return currentEngine; }
    void updateRenderingEngine (int index);
    bool isOpenGLAttached() const { return openGLContext.isAttached(); }

    MainComponent* getMainComponent() const { return mainComponent; }

    juce::ActionBroadcaster broadcaster;

    static constexpr const char* openGLEngineName = "OpenGL Renderer";

    void minimisationStateChanged (bool isNowMinimised) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType cause) override;
    void resized() override;
    void broughtToFront() override;
    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;

private:
    juce::ApplicationCommandManager& commandManager;
    MainComponent* mainComponent = nullptr; // owned as the window's content
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    juce::OpenGLContext openGLContext;
    juce::ComponentPeer* peer = nullptr;
    int currentEngine = -1;
    juce::StringArray renderingEngines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
