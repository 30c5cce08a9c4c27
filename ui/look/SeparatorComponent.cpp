/*
 * Turns a mouse drag into a distance from the parent's far edge and passes it to the listeners. A
 * press records the starting distance, and each drag event subtracts the mouse movement from it.
 * Listeners are held as plain pointers, so they must remove themselves before they are destroyed.
 */
#include "ui/look/SeparatorComponent.h"

#include "ui/look/SeparatorComponentLookAndFeelMethods.h"

#include <algorithm>

SeparatorComponent::SeparatorComponent (bool isHorizontal)
    : horizontal (isHorizontal)
{
}

SeparatorComponent::~SeparatorComponent() = default;

void SeparatorComponent::addListener (SeparatorListener* listener)
{
    // A listener added twice is still told once per drag event.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void SeparatorComponent::removeListener (SeparatorListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void SeparatorComponent::mouseDown (const juce::MouseEvent&)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // In a parent 400 high, a bar at y 290 with height 10 starts at 400 - 300 - 1 = 99.
    dragStartDistance = horizontal ? parent->getHeight() - (getY() + getHeight()) - 1 : parent->getWidth() - (getX() + getWidth()) - 1;
}

void SeparatorComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto moved = horizontal ? e.getDistanceFromDragStartY() : e.getDistanceFromDragStartX();
    // Moving down or right brings the far edge nearer: from 99, a drag of 20 down gives 79. The
    // result is not limited here and can become negative, so the listener has to apply its own
    // bounds.
    const auto distance = dragStartDistance - moved;

    // A listener may remove itself while being told.
    const auto snapshot = listeners;
    // The second lookup skips a listener that an earlier one removed during this round.
    for (auto* l : snapshot)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->separatorMoved (this, distance);
}

juce::MouseCursor SeparatorComponent::getMouseCursor() { return horizontal ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor; }

void SeparatorComponent::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<SeparatorComponentLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawSeparator (g, *this, 0, 0, getWidth(), getHeight());
}

void SeparatorComponent::resized() {}
