#pragma once

#include "ui/look/Checkbox.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/PseudoModalPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The drop-down of the "ALL" button: one check box per section of the tree
// under the title "SECTIONS TO BE ENABLED". Ticking changes nothing until
// "ALL" is used.
class SearchAllDropDown : public juce::Component
{
public:
    SearchAllDropDown();
    ~SearchAllDropDown() override;

    void addSection (const juce::String& name);
    void clearSections();
    juce::StringArray getEnabledSections() const;
    int getPreferredHeight() const { return 56 + 40 * checkboxes.size(); }
    int getNumSections() const { return checkboxes.size(); }
    Checkbox* getCheckbox (int index) const { return checkboxes[index]; }

    // Shows the drop-down at a position in the first top-level window.
    void showAt (int x, int y);
    void dismiss();
    bool isShowingNow() const { return isShowing() && ! presenter.isDismissed(); }
    PseudoModalPresenter& getPresenter() { return presenter; }

    bool keyStateChanged (bool isKeyDown) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    ColouredLabel title;
    juce::OwnedArray<Checkbox> checkboxes;
    PseudoModalPresenter presenter;

    JUCE_DECLARE_NON_COPYABLE (SearchAllDropDown)
};
