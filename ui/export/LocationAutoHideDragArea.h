#pragma once

#include "ui/export/LocationOptionArea.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/RectangleContainer.h"
#include "ui/look/VeskComboBox.h"

// The waveform drag settings of "Drag & Drop": the drag activation size and
// whether the main window hides during a drag.
class LocationAutoHideDragArea : public LocationOptionArea, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    explicit LocationAutoHideDragArea (ExportController& controller);
    ~LocationAutoHideDragArea() override;

    void refresh() override;
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void resized() override;

    VeskComboBox& getSizeBox() { return sizeBox; }
    Checkbox& getHideBox() { return hideBox; }

private:
    RectangleContainer separator;
    ColouredLabel title;
    VeskComboBox sizeBox;
    Checkbox hideBox;
};
