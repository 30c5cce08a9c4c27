/*
 * Turns two shapes of a picture without pause and hands them to the look-and-feel to draw. The
 * constructor copies both outlines out of the picture, then starts two looping animations whose
 * setters call setOuterAngle and setInnerAngle. Those rebuild the stored transforms through
 * makeTransform and ask for a repaint, and paint passes paths and transforms on. The outlines stay
 * fixed after construction; only the transforms follow the animations.
 */
#include "ui/look/Spinner.h"

#include "core/VeskLogger.h"
#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"
#include "ui/look/SpinnerLookAndFeelMethods.h"

#include <cmath>

namespace
{
juce::Rectangle<int> boundsOfPicture (const juce::Drawable& drawable)
{
    // An SVG picture's area is its view box, not just the union of its shapes.
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable))
        return composite->getContentArea().getSmallestIntegerContainer();
    return drawable.getDrawableBounds().getSmallestIntegerContainer();
}

juce::Path outlineOf (juce::Drawable& drawable, const char* id)
{
    // A picture without a part of this id gives an empty path, so one missing shape does not keep
    // the other from being stored.
    if (auto* part = IconImage::findPart (drawable, id))
        return part->getOutlineAsPath();
    return {};
}
} // namespace

Spinner::Spinner (const juce::String& picturePath)
{
    IconImage image (picturePath);
    if (auto picture = image.createCopy())
    {
        pictureBounds = boundsOfPicture (*picture);
        outerPath = outlineOf (*picture, "outerpath");
        innerPath = outlineOf (*picture, "innerpath");
    }
    else
    {
        VeskLogger::getInstance().logError ("Spinner::Spinner:", "Couldn't load svg.");
    }

    // A full turn looks the same as angle 0, so the loop restarts without a visible jump.
    const auto fullTurn = 6.283185307179586;
    outerAnimation = std::make_unique<PropertyAnimation> (0.0, fullTurn, outerPeriodMs, Animation::linear);
    outerAnimation->loop = true;
    outerAnimation->setter = [this] (const juce::var& v) { setOuterAngle ((double) v); };

    innerAnimation = std::make_unique<PropertyAnimation> (0.0, fullTurn, innerPeriodMs, Animation::linear);
    innerAnimation->loop = true;
    innerAnimation->setter = [this] (const juce::var& v) { setInnerAngle ((double) v); };

    outerAnimation->start();
    innerAnimation->start();
}

Spinner::~Spinner()
{
    // The setters hold a raw this, so both animations go first, while the members they write to
    // still exist.
    outerAnimation.reset();
    innerAnimation.reset();
}

void Spinner::setOuterColour (juce::Colour colour)
{
    ownOuterColour = colour;
    // No colour value can stand for "unset", hence the flag; until it is true, getOuterColour asks
    // findColour.
    outerColourSet = true;
    // The look-and-feel reads the colour through findColour on the spinner.
    setColour (::ColourIds::spinnerOuter, colour);
}

void Spinner::setInnerColour (juce::Colour colour)
{
    ownInnerColour = colour;
    innerColourSet = true;
    setColour (::ColourIds::spinnerInner, colour);
}

juce::Colour Spinner::getOuterColour() const { return outerColourSet ? ownOuterColour : findColour (::ColourIds::spinnerOuter); }

juce::Colour Spinner::getInnerColour() const { return innerColourSet ? ownInnerColour : findColour (::ColourIds::spinnerInner); }

bool Spinner::isAnimating() const { return outerAnimation->isRunning() && innerAnimation->isRunning(); }

bool Spinner::makeTransform (double angle, juce::AffineTransform& result) const
{
    const auto W = getWidth(), H = getHeight();
    const auto x0 = pictureBounds.getX(), y0 = pictureBounds.getY();
    const auto w0 = pictureBounds.getWidth(), h0 = pictureBounds.getHeight();

    // A missing or empty picture has no size to scale by: keep the transform.
    if (! isVisible() || W == 0 || H == 0 || w0 <= 0 || h0 <= 0)
        return false;

    const auto ox = (int) std::floor ((W - w0) / 2.0);
    const auto oy = (int) std::floor ((H - h0) / 2.0);
    const auto sx = W / w0, sy = H / h0;

    // Turns about the picture's centre, moves the picture to the spinner's middle, then scales
    // about that new centre. A 24-wide picture at 0 in a 48-wide spinner has ox 12 and scale 2, so
    // its left edge goes from 12 to 24 - 12 * 2 = 0.
    result = juce::AffineTransform::rotation ((float) angle, (float) (x0 + w0 / 2), (float) (y0 + h0 / 2))
                 .translated ((float) (ox - x0), (float) (oy - y0))
                 .scaled ((float) sx, (float) sy, (float) (ox + w0 / 2), (float) (oy + h0 / 2));
    return true;
}

void Spinner::setOuterAngle (double angle)
{
    if (makeTransform (angle, outerTransform))
        repaint();
}

void Spinner::setInnerAngle (double angle)
{
    if (makeTransform (angle, innerTransform))
        repaint();
}

void Spinner::paint (juce::Graphics& g)
{
    if (pictureBounds.isEmpty())
        return;

    auto* methods = dynamic_cast<SpinnerLookAndFeelMethods*> (&getLookAndFeel());
    if (methods == nullptr)
        return;

    // Inner first, so the outer shape lies on top where the two overlap.
    methods->drawSpinnerInner (g, *this, innerPath, innerTransform);
    methods->drawSpinnerOuter (g, *this, outerPath, outerTransform);
}
