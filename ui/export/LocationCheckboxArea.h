#pragma once

#include "ui/export/LocationOptionArea.h"
#include "ui/look/Checkbox.h"

#include <functional>

// An option area of one checkbox at its bottom, 12 high: reads and writes
// one option and follows it in the options store.
class LocationCheckboxArea : public LocationOptionArea, public juce::Button::Listener
{
public:
    LocationCheckboxArea (ExportController& controller, const juce::String& text);
    ~LocationCheckboxArea() override;

    void refresh() override;
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

    Checkbox& getCheckbox() { return checkbox; }

protected:
    virtual bool read() const = 0;
    virtual void write (bool value) = 0;
    virtual bool follows (const juce::Identifier& key) const = 0;

    Checkbox checkbox;
};
