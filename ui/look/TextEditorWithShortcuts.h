#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

// A text editor with the program's fixed table of editing shortcuts
// (line start and end, word-wise selection, clipboard keys, word delete).
// Keys without an entry behave exactly as in juce::TextEditor.
class TextEditorWithShortcuts : public juce::TextEditor
{
public:
    explicit TextEditorWithShortcuts (const juce::String& componentName);
    ~TextEditorWithShortcuts() override;

    bool keyPressed (const juce::KeyPress& key) override;

    // Key text (as juce::KeyPress::getTextDescription gives it) -> action.
    const std::map<juce::String, std::function<void()>>& getShortcuts() const { return shortcuts; }

private:
    std::map<juce::String, std::function<void()>> shortcuts;

    JUCE_DECLARE_NON_COPYABLE (TextEditorWithShortcuts)
};
