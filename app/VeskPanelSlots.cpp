/*
 * An invisible, mouse-transparent component stands in for a missing panel: it carries the panel's
 * name and lets clicks fall through to whatever lies behind it.
 */
#include "app/VeskPanelSlots.h"

namespace
{
class EmptySlot : public juce::Component
{
public:
    explicit EmptySlot (const juce::String& name)
    {
        setName (name);
        setInterceptsMouseClicks (false, false);
    }
};
} // namespace

std::unique_ptr<juce::Component> VeskPanelSlots::createSlot (const juce::String& panelName) { return std::make_unique<EmptySlot> (panelName); }
