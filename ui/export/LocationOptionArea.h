#pragma once

#include "core/OptionListener.h"
#include "core/Options.h"
#include "export/ExportController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

// Base of the option areas of the destination popup: each edits options
// of the current destination through the controller and follows the
// options store for the keys it shows (registered for its lifetime).
class LocationOptionArea : public juce::Component, public OptionListener
{
public:
    explicit LocationOptionArea (ExportController& controller);
    ~LocationOptionArea() override;

    // Shows the stored values again.
    virtual void refresh() = 0;

    // Whether the key is one destination's key of one of the tables.
    static bool isKeyOf (const juce::Identifier& key, std::initializer_list<Options::ExportTable> tables);

protected:
    // The 1-high line at the bottom that the file and length areas draw.
    void paintBottomLine (juce::Graphics& g);

    ExportController& controller;
};
