#pragma once

#include "ui/look/StyledTextEditor.h"

#include <functional>

// The search field's text box: a styled editor that tells its owner each
// time one of its colours changes (its text colour follows hover and focus),
// so that the search icon beside it can follow too.
class SearchTextEditor : public StyledTextEditor
{
public:
    SearchTextEditor();
    ~SearchTextEditor() override;

    void colourChanged() override;

    std::function<void()> onColourChange;

private:
    JUCE_DECLARE_NON_COPYABLE (SearchTextEditor)
};
