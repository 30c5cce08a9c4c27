#pragma once

#include "app/CommandIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ShellWorkspace;

// The command table: every command's name, description, category, default
// key presses and flags, and whether it is enabled or ticked right now.
// What a command does is decided elsewhere (VeskApplication::perform hands
// each one to the workspace first). Created after sign-in, when its
// commands are registered with the application's command manager; from then
// on the menus and default key presses work. Message thread only.
class Commander : public juce::ApplicationCommandTarget
{
public:
    // The workspace (not owned) gives the live state; without one every
    // command reads as if nothing were selected or shown.
    Commander (juce::ApplicationCommandManager& commandManager, ShellWorkspace* workspace);

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // The category names, in order.
    static const juce::StringArray& getCategories();

private:
    void applyLiveState (juce::ApplicationCommandInfo& info) const;

    juce::ApplicationCommandManager& commandManager;
    ShellWorkspace* workspace;

    JUCE_DECLARE_NON_COPYABLE (Commander)
};
