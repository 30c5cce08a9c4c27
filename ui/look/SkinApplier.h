#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Something that holds a loaded skin and can write its colours into a
// look-and-feel.
class SkinApplier
{
public:
    virtual ~SkinApplier() = default;
    virtual void applySkin (juce::LookAndFeel& lookAndFeel) = 0;
};
