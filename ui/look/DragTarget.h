#pragma once

#include "ui/look/Icon.h"

// A drop-target picture with a normal and a highlighted colour.
class DragTarget : public juce::Component
{
public:
    DragTarget();
    ~DragTarget() override;

    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const { return highlighted.isVisible(); }

    void resized() override;

private:
    Icon normal, highlighted;

    JUCE_DECLARE_NON_COPYABLE (DragTarget)
};
