/*
 * Paints the drawable that belongs to the current state, stretched over the whole component. State
 * 0 also runs an animation whose setter, setSpinnerAngle, builds the transform that paint then
 * uses for the spinner. A state with no icon, such as 3, draws nothing.
 */
#include "ui/shell/SyncIcon.h"

#include "ui/look/IconImage.h"

namespace
{
std::unique_ptr<juce::Drawable> loadIcon (const char* path) { return IconImage (path).createCopy(); }
} // namespace

SyncIcon::SyncIcon()
{
    setInterceptsMouseClicks (false, false);
    icons[0] = loadIcon ("icons/Syncing_Icon.svg");
    icons[1] = loadIcon ("icons/Sync_Complete_Icon.svg");
    icons[2] = loadIcon ("icons/Sync_Error_Icon.svg");
    icons[4] = loadIcon ("icons/Sync_Paused_Icon.svg");
    spinner = loadIcon ("icons/Syncing_Spinner_Icon.svg");

    spinnerAnimation.loop = true;
    spinnerAnimation.setter = [this] (const juce::var& value) { setSpinnerAngle ((double) value); };
}

// The animation's setter holds a pointer to this component, so it is stopped before the members
// go.
SyncIcon::~SyncIcon() { spinnerAnimation.stop(); }

void SyncIcon::setState (int newState)
{
    state = newState;
    if (state == 0)
    {
        spinnerAnimation.stop();
        spinnerAnimation.start();
    }
    else if (spinnerAnimation.isRunning())
    {
        spinnerAnimation.stop();
    }
    repaint();
}

void SyncIcon::setSpinnerAngle (double radians)
{
    if (! isVisible() || getWidth() == 0 || getHeight() == 0 || spinner == nullptr)
        return;

    const auto source = spinner->getDrawableBounds();
    // An empty picture would make the scaling below divide by zero.
    if (source.isEmpty())
        return;

    const auto size = 0.35f * (float) getWidth();
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The order matters: the picture's centre goes to the origin first, so that it scales and
    // turns about itself, and only then moves to the middle of the component. At a width of 20 the
    // spinner measures 7 by 7, whatever the picture's own proportions.
    spinnerTransform = juce::AffineTransform::translation (-source.getCentreX(), -source.getCentreY())
                           .scaled (size / source.getWidth(), size / source.getHeight())
                           .rotated ((float) radians)
                           .translated (centre.x, centre.y);
    repaint();
}

void SyncIcon::paint (juce::Graphics& g)
{
    const auto found = icons.find (state);
    if (found != icons.end() && found->second != nullptr)
        found->second->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    if (state == 0 && spinner != nullptr)
        spinner->draw (g, 1.0f, spinnerTransform);
}
