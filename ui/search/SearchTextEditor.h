#pragma once

#include "ui/look/StyledTextEditor.h"

#include <functional>

// The search field's text box: a styled editor that tells its owner each
// time its look may have changed (its text colour follows hover and focus,
// and a skin may change its colours), so that the search icon beside it can
// follow too.
class SearchTextEditor : public StyledTextEditor
{
public:
    SearchTextEditor();
    ~SearchTextEditor() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void colourChanged() override;

    // Called after the pointer enters or leaves, after the focus comes or
    // goes, and after a colour changes.
    std::function<void()> onColourChange;

protected:
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void notify();

    JUCE_DECLARE_NON_COPYABLE (SearchTextEditor)
};
