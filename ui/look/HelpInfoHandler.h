#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Follows every mouse movement of the application, finds the nearest
// widget under the mouse that carries a help entry and broadcasts it. When
// the mouse leaves a widget and reaches no other one within 500 ms, the
// current entry goes back to the default one ("08000"). Owned by the main
// component; one per application.
class HelpInfoHandler : public juce::MouseListener, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    static constexpr int returnToDefaultMs = 500;

    HelpInfoHandler();
    ~HelpInfoHandler() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void timerCallback() override;

    const juce::String& getCurrentTitle() const { return currentTitle; }
    const juce::String& getCurrentText() const { return currentText; }
    const juce::String& getCurrentId() const { return currentId; }
    const juce::String& getLastExitedId() const { return lastExitedId; }

private:
    void setCurrent (const juce::String& id, const juce::String& title, const juce::String& text);

    juce::String currentTitle, currentText, currentId;
    juce::String lastExitedId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpInfoHandler)
};
