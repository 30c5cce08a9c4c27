#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The short help texts that buttons and the preferences pages show as
// tooltips, keyed by a small id. A text of the form title "|" body is drawn
// by the look-and-feel as a tooltip with a bold title above the body.
class Tooltip : public juce::Component
{
public:
    enum
    {
        numHelpTexts = 22
    };

    // The text of an id; an id outside 0..21 gives the empty string.
    static juce::String getHelpText (int id);
};
