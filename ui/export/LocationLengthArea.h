/*
 * Declares an option area that listens to its own boxes and editor as well as to the options
 * store.
 */
#pragma once

#include "ui/export/LocationOptionArea.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredLabel.h"

// The whole-file switch and the handle length of a workstation destination.
class LocationLengthArea : public LocationOptionArea, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    explicit LocationLengthArea (ExportController& controller);
    ~LocationLengthArea() override;

    void refresh() override;
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;
    // The one place where a typed length is stored; Return gets here by giving up the focus.
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // A handle size as the editor shows it (six significant digits: 10, 2.5).
    static juce::String formatHandleSize (double seconds);

    Checkbox& getWholeFileBox() { return wholeFileBox; }
    Checkbox& getHandleBox() { return handleBox; }
    juce::TextEditor& getEditor() { return editor; }

private:
    ColouredLabel title;
    // A radio pair that shows one flag: the second box is on exactly when the whole-file option is
    // off.
    Checkbox wholeFileBox, handleBox;
    // Disabled and half transparent while the whole file is sent.
    juce::TextEditor editor;
    ColouredLabel secondsLabel;
};
