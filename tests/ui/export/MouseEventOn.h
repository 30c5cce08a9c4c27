#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvanta::test
{
// A plain left-button event whose event component is the given one.
inline juce::MouseEvent mouseEventOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
}
} // namespace orvanta::test
