/*
 * Shows the icon for a sync state and turns a spinner over it while the state is 0. setState()
 * starts or stops the timer and showIcon() selects the drawable; each tick advances the angle and
 * runs resized(), which does the rotating.
 */
#include "collections/ui/SyncIcon.h"

#include "collections/ui/RowIconCache.h"

namespace
{
std::unique_ptr<juce::Drawable> load (const juce::String& path) { return RowIconCache::copyOf (path); }
} // namespace

SyncIcon::SyncIcon()
    : complete (load ("icons/Sync_Complete_Icon.svg"))
    , error (load ("icons/Sync_Error_Icon.svg"))
    , syncing (load ("icons/Syncing_Icon.svg"))
    , spinner (load ("icons/Syncing_Spinner_Icon.svg"))
    , paused (load ("icons/Sync_Paused_Icon.svg"))
{
    setInterceptsMouseClicks (false, false);
    for (auto* d : { complete.get(), error.get(), syncing.get(), spinner.get(), paused.get() })
    {
        d->setInterceptsMouseClicks (false, false);
        addChildComponent (d);
    }
    showIcon();
}

SyncIcon::~SyncIcon() { stopTimer(); }

void SyncIcon::setState (int newState)
{
    state = newState;
    if (state == 0)
        startTimerHz (30);
    else
        stopTimer();
    showIcon();
    repaint();
}

void SyncIcon::showIcon()
{
    for (auto* d : { complete.get(), error.get(), syncing.get(), spinner.get(), paused.get() })
        d->setVisible (false);

    // States other than 0, 2 and 3 show the complete icon.
    shown = state == 0 ? syncing.get() : state == 2 ? error.get() : state == 3 ? paused.get() : complete.get();
    shown->setVisible (true);
    spinner->setVisible (state == 0);
    // Layout fits just the icon in use, so a newly chosen one may still carry the transform of an
    // older size.
    resized();
}

void SyncIcon::timerCallback()
{
    // At 30 ticks a second this is 6 radians, just under one turn.
    angle += 0.2f;
    resized();
}

void SyncIcon::resized()
{
    const auto area = getLocalBounds().toFloat();
    if (area.isEmpty())
        return;
    if (shown != nullptr)
        shown->setTransformToFit (area, juce::RectanglePlacement::centred);
    if (state == 0)
    {
        spinner->setTransformToFit (area, juce::RectanglePlacement::centred);
        // The fit above replaces the previous transform, so the full angle is applied afresh and
        // rotations do not add up.
        spinner->setTransform (spinner->getTransform().followedBy (juce::AffineTransform::rotation (angle, area.getCentreX(), area.getCentreY())));
    }
}

void SyncIcon::paint (juce::Graphics&) {}
