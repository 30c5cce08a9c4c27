/*
 * Turns mouse gestures over the waveform into writes to the clip's selection, fade and view
 * properties, and draws the dimming and fade ramps from the same properties. A press picks a
 * region and stores a start value, drags compute from that value and the pointer, and the release
 * ends the drag and, for a click, moves playback. Property changes come back through
 * valueTreePropertyChanged, which moves handles or cursors. The waveform converts between times
 * and pixels, so its visible range must be current before any layout. A 30 ms timer makes the
 * playhead follow the transport.
 */
#include "ui/waveform/FadeOverlay.h"

#include "playback/ClipModel.h"
#include "playback/FadeSettings.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "playback/VeskSoundLoader.h"
#include "ui/look/ColourIds.h"
#include "ui/waveform/TransportComponent.h"
#include "ui/waveform/WaveformComponent.h"

#include <cmath>

FadeOverlay::FadeOverlay (TransportComponent* transport, ReversibleAudioTransportSource* source, WaveformComponent* waveformView,
                          VeskSoundLoader* overlayLoader)
    : UpdatesFromSelectedClip (overlayLoader)
    , transportComponent (transport)
    , transportSource (source)
    , waveform (waveformView)
    , loader (overlayLoader)
{
    // The order sets the stacking: later children lie in front, so the playhead is drawn over the
    // handles and the anchor.
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &cropStartHandle, &cropEndHandle, &fadeInHandle, &fadeOutHandle, &anchorCursor, &playheadCursor })
        addAndMakeVisible (c);

    if (transportComponent != nullptr)
    {
        transportComponent->startPositionBroadcaster.addChangeListener (this);
        transportComponent->endOfPlayBroadcaster.addChangeListener (this);
    }
    setMouseClickGrabsKeyboardFocus (false);
    updateCursors();
    startTimer (0, 30);
}

FadeOverlay::~FadeOverlay()
{
    stopTimer (0);
    if (transportComponent != nullptr)
    {
        transportComponent->startPositionBroadcaster.removeChangeListener (this);
        transportComponent->endOfPlayBroadcaster.removeChangeListener (this);
    }
    // A tree that was never attached is an invalid ValueTree, on which removing a listener does
    // nothing.
    for (auto* tree : { &attachedState, &attachedFadeIn, &attachedFadeOut })
        tree->removeListener (this);
}

bool FadeOverlay::hasReadyClip() const { return clip != nullptr && clip->isReady(); }
double FadeOverlay::x (double time) const { return (double) waveform->timeToX (time); }
double FadeOverlay::t (double xPos) const { return waveform->xToTime (xPos); }
// This and the accessors below use clip without a check, so callers must test hasReadyClip()
// first.
double FadeOverlay::fadeIn() const { return (double) clip->getFadeIn().getProperty (FadeSettings::fadeDurationId, 0.0); }
double FadeOverlay::fadeOut() const { return (double) clip->getFadeOut().getProperty (FadeSettings::fadeDurationId, 0.0); }
// No undo manager is passed, so fade edits made here are not undoable. The same holds for the
// selection and view writes below.
void FadeOverlay::setFadeIn (double v) { clip->getFadeIn().setProperty (FadeSettings::fadeDurationId, v, nullptr); }
void FadeOverlay::setFadeOut (double v) { clip->getFadeOut().setProperty (FadeSettings::fadeDurationId, v, nullptr); }
double FadeOverlay::selStart() const { return (double) clip->state.getProperty (ClipModel::selectionStartId, 0.0); }
double FadeOverlay::selEnd() const { return (double) clip->state.getProperty (ClipModel::selectionEndId, 0.0); }
// Read as a number, so that the 1, 0 and false written in this class all work.
bool FadeOverlay::selectionValid() const { return (double) clip->state.getProperty (ClipModel::selectionValidId, 0.0) != 0.0; }
double FadeOverlay::duration() const { return clip->getDurationSeconds(); }

// Converts the drag distance with the current seconds per pixel: 50 pixels in a 1000-pixel view of
// 10 s give 0.5 s. Before the overlay has a width the result is 0, which avoids a division by
// zero.
double FadeOverlay::dragSeconds (const juce::MouseEvent& e) const
{
    const auto range = waveform->getVisibleRange();
    return getWidth() > 0 ? e.getDistanceFromDragStartX() * (range.getLength() / getWidth()) : 0.0;
}

// Clamps both ends to the clip: with a duration of 10, -1 and 12 become 0 and 10. An empty or
// reversed range is ignored and the previous selection stays.
void FadeOverlay::setSelection (double a, double b)
{
    if (! hasReadyClip())
        return;
    const double D = juce::jmax (duration(), 0.0);
    const double start = a < 0.0 ? 0.0 : juce::jmin (a, D);
    const double end = b < 0.0 ? 0.0 : juce::jmin (b, D);
    if (end - start <= 0.0)
        return;
    // Listeners run inside setProperty, so a layout can happen between these writes, with the new
    // start and the old end. The last write brings both together.
    clip->state.setProperty (ClipModel::selectionValidId, 1, nullptr);
    clip->state.setProperty (ClipModel::selectionStartId, start, nullptr);
    clip->state.setProperty (ClipModel::selectionEndId, end, nullptr);
}

// Leaves the start and end values in the tree, so selStart() and selEnd() still return the old
// range afterwards. Use selectionValid() to tell whether it counts.
void FadeOverlay::clearSelectionAndFades()
{
    if (! hasReadyClip())
        return;
    clip->state.setProperty (ClipModel::selectionValidId, false, nullptr);
    setFadeIn (0.0);
    setFadeOut (0.0);
}

// Caps each fade by itself, not their sum: in a selection of 4 s, two fades of 3 s both pass. The
// crop drags therefore trim the sum before they call this.
void FadeOverlay::limitFadesToSelection()
{
    if (! hasReadyClip())
        return;
    const double L = selEnd() - selStart();
    setFadeIn (juce::jmin (fadeIn(), L));
    setFadeOut (juce::jmin (fadeOut(), L));
}

void FadeOverlay::setPlaybackPosition (double seconds)
{
    if (transportSource == nullptr)
        return;
    // Seeks just when the position differs, but the playhead is placed either way.
    if (seconds != transportSource->getCurrentPosition())
        transportSource->setPosition (seconds);
    updatePlayheadPosition();
}

void FadeOverlay::updateLayout()
{
    if (! hasReadyClip())
        return;
    const double s = selStart(), e = selEnd(), fi = fadeIn(), fo = fadeOut();
    const int H = getHeight();
    const int xs = (int) x (s), xi = (int) x (s + fi), xo = (int) x (e - fo), xe = (int) x (e);
    // The extra pixel makes both areas include their end columns, so each handle's line falls
    // exactly on its time. With xs = 100 and xi = 140 the area ends at 141 and the fade-in flag
    // starts at 140; the crop start covers 92 to 100 with its line on column 100. The hit test and
    // paint() reuse these areas, so they depend on this having run.
    fadeInArea = { xs, 0, xi - xs + 1, H };
    fadeOutArea = { xo, 0, xe - xo + 1, H };
    fadeInHandle.setBounds (fadeInArea.getRight() - 1, 0, 17, H);
    fadeOutHandle.setBounds (fadeOutArea.getX() - 16, 0, 17, H);
    cropStartHandle.setBounds (xs - 8, 0, 9, H);
    cropEndHandle.setBounds (xe, 0, 9, H);
    repaint();
}

void FadeOverlay::updateHandleVisibility (bool force)
{
    const bool valid = hasReadyClip() && selectionValid();
    cropStartHandle.setVisible (valid || force);
    cropEndHandle.setVisible (valid || force);
    // Testing valid first keeps fadeIn() and fadeOut() from being called without a clip. The force
    // flag shows the crop handles alone, not the flags.
    const bool fades = valid && (pointerInTopBand || fadeIn() > 0.0 || fadeOut() > 0.0);
    fadeInHandle.setVisible (fades);
    fadeOutHandle.setVisible (fades);
}

void FadeOverlay::updateAnchorPosition()
{
    if (transportComponent != nullptr)
        anchorCursor.setBounds ((int) x (transportComponent->getStartPosition()), 18, 1, juce::jmax (0, getHeight() - 18));
}

void FadeOverlay::updateCursors()
{
    updateAnchorPosition();
    updateHandleVisibility (false);
    const bool ready = hasReadyClip();
    // The anchor marks the start position just while there is no valid selection.
    anchorCursor.setVisible (ready && ! selectionValid());
    playheadCursor.setVisible (ready);
}

void FadeOverlay::updatePlayheadPosition()
{
    const double position = transportSource != nullptr ? transportSource->getCurrentPosition() : 0.0;
    // The cursor is 9 pixels wide, so starting 4 pixels to the left puts its middle column on the
    // position.
    playheadCursor.setBounds ((int) x (position) - 4, 0, 9, getHeight());
}

FadeOverlay::Region FadeOverlay::getRegionAt (juce::Point<float> p) const
{
    if (! hasReadyClip())
        return Region::none;
    if (! selectionValid())
        return Region::newSelection;

    // Flags own the top 20 pixels and crop handles everything below, so the two kinds never
    // compete. Where a short selection makes two areas of one kind overlap, the start side wins
    // because it is tested first. Crop areas reach 14 pixels to each side of the edge, flag areas
    // 28 pixels beyond the fade.
    const int H = getHeight();
    auto contains = [p] (juce::Rectangle<int> r) { return r.toFloat().contains (p); };
    if (contains ({ (int) x (selStart()) - 14, 20, 28, H - 20 }))
        return Region::cropStart;
    if (contains ({ (int) x (selEnd()) - 14, 20, 28, H - 20 }))
        return Region::cropEnd;
    if (contains ({ fadeInArea.getX() - 28, fadeInArea.getY(), fadeInArea.getWidth() + 56, 20 }))
        return Region::fadeInFlag;
    if (contains ({ fadeOutArea.getX() - 28, fadeInArea.getY(), fadeOutArea.getWidth() + 56, 20 }))
        return Region::fadeOutFlag;
    return Region::newSelection;
}

void FadeOverlay::selectedClipChanged (ClipModel* newClip)
{
    if (newClip != nullptr && newClip->isReady())
    {
        clip = newClip;
        // Listeners belong to a ValueTree object, not to the data it shares, so the trees are held
        // as members. Assigning to a tree that has listeners moves them to the new data, which
        // ends the reports from the previous clip; adding the same listener again has no effect.
        attachedState = clip->state;
        attachedFadeIn = clip->getFadeIn();
        attachedFadeOut = clip->getFadeOut();
        for (auto* tree : { &attachedState, &attachedFadeIn, &attachedFadeOut })
            tree->addListener (this);
        updateLayout();
    }
    updateHandleVisibility (false);
    updateCursors();
}

void FadeOverlay::selectedClipCleared()
{
    clip = nullptr;
    updateCursors();
    updateAnchorPosition();
    updateHandleVisibility (false);
}

// Can still be called for the old trees after the clip was cleared, so what it calls must cope
// with a null clip. View changes move just the cursors here; the handles are laid out by zoom()
// and mouseWheelMove().
void FadeOverlay::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == ClipModel::selectionStartId || property == ClipModel::selectionEndId || property == ClipModel::selectionValidId
        || property == FadeSettings::fadeDurationId)
    {
        updateHandleVisibility (false);
        updateLayout();
    }
    else if (property == ClipModel::viewStartId || property == ClipModel::viewEndId)
    {
        updateCursors();
        updatePlayheadPosition();
    }
}

void FadeOverlay::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (transportComponent == nullptr)
        return;
    if (source == &transportComponent->startPositionBroadcaster)
    {
        updateAnchorPosition();
    }
    else if (source == &transportComponent->endOfPlayBroadcaster)
    {
        auto* current = loader != nullptr ? loader->getCurrentClip() : nullptr;
        if (current != nullptr && current->isReady())
        {
            // When playback ends, the playhead rests at the selection's end, or at the end of the
            // clip if there is no valid selection.
            const bool valid = (double) current->state.getProperty (ClipModel::selectionValidId, 0.0) != 0.0;
            setPlaybackPosition (valid ? (double) current->state.getProperty (ClipModel::selectionEndId) : current->getDurationSeconds());
        }
    }
}

void FadeOverlay::timerCallback (int timerId)
{
    if (timerId == 0)
        updatePlayheadPosition();
}

juce::MouseCursor FadeOverlay::getMouseCursor()
{
    // Keeps the I-beam for the whole selection drag, even while the pointer crosses a handle.
    if (dragMode == Region::newSelection)
        return juce::MouseCursor::IBeamCursor;
    switch (getRegionAt (getMouseXYRelative().toFloat()))
    {
        case Region::fadeInFlag:
        case Region::fadeOutFlag:
            return juce::MouseCursor::CrosshairCursor;
        case Region::cropStart:
            return juce::MouseCursor::RightEdgeResizeCursor;
        case Region::cropEnd:
            return juce::MouseCursor::LeftEdgeResizeCursor;
        case Region::none:
        case Region::newSelection:
        default:
            return juce::MouseCursor::NormalCursor;
    }
}

void FadeOverlay::paint (juce::Graphics& g)
{
    if (! hasReadyClip() || ! selectionValid())
        return;

    const int W = getWidth();
    const int H = getHeight();
    const double s = selStart(), e = selEnd(), fi = fadeIn(), fo = fadeOut();
    const float x0 = (float) x (0.0), xs = (float) x (s), xe = (float) x (e), xi = (float) x (s + fi), xo = (float) x (e - fo);
    const int band = juce::jmin (18, H);

    // Dims what lies outside the selection, leaving the top band clear for the flags. The left
    // part is skipped for a selection from time 0, the right part for one reaching past the view.
    g.setColour (findColour (::ColourIds::paneBackground).withAlpha ((juce::uint8) 230));
    if (xs > x0)
        g.fillRect (0.0f, (float) band, xs + 1.0f, (float) (H - band));
    if (xe < (float) W)
        g.fillRect (xe, (float) band, (float) W - xe, (float) (H - band));

    if (pointerInTopBand || fi > 0.0 || fo > 0.0)
    {
        g.setColour (juce::Colour (0xff8ca8b4));
        g.drawLine (xs, (float) H, xi, 18.0f, 1.0f);
        g.drawLine (xo, 18.0f, xe, (float) H, 1.0f);
    }

    // Shades the triangle above each ramp. With a fade of 0 its corners fall together and nothing
    // is filled.
    g.setColour (findColour (::ColourIds::fadeOverlayBackground).withAlpha ((juce::uint8) 230));
    juce::Path shade;
    shade.addTriangle (xs, 18.0f, xi, 18.0f, xs, (float) H);
    shade.addTriangle (xo, 18.0f, xe, 18.0f, xe, (float) H);
    g.fillPath (shade);

    g.setColour (findColour (::ColourIds::waveformFadeHandle).withAlpha ((juce::uint8) 102));
    g.fillRect (fadeInArea.getRight() - 1, 0, 1, H);
    g.fillRect (fadeOutArea.getX(), 0, 1, H);
}

void FadeOverlay::resized()
{
    updateLayout();
    updatePlayheadPosition();
}

void FadeOverlay::setPointerInTopBand (bool inside)
{
    // Mouse moves arrive constantly, so an unchanged state must not cause a repaint.
    if (inside == pointerInTopBand)
        return;
    pointerInTopBand = inside;
    updateHandleVisibility (false);
    repaint();
}

// The limit is 5 pixels below the flags' hit area, so they appear before a pointer coming from
// below reaches them.
void FadeOverlay::mouseMove (const juce::MouseEvent& e) { setPointerInTopBand (e.y < 25); }

void FadeOverlay::mouseExit (const juce::MouseEvent&) { setPointerInTopBand (false); }

void FadeOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! hasReadyClip() || e.mods.isRightButtonDown())
        return;
    const auto region = getRegionAt (e.position);
    switch (region)
    {
        case Region::none:
            return;
        case Region::fadeInFlag:
            dragStartValue = fadeIn();
            break;
        case Region::fadeOutFlag:
            dragStartValue = fadeOut();
            break;
        case Region::cropStart:
            dragStartValue = selStart();
            break;
        case Region::cropEnd:
            dragStartValue = selEnd();
            break;
        case Region::newSelection:
        default:
            // The old selection is not cleared yet: the first real drag or the release does it.
            clearPending = true;
            dragStartValue = t (e.position.x);
            break;
    }
    dragMode = region;
}

void FadeOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasReadyClip())
        return;

    // The distance counts from the press, not from the last event, so it is added to
    // dragStartValue and rounding does not build up.
    const double dt = dragSeconds (e);
    const double s = selStart(), en = selEnd(), fi = fadeIn(), fo = fadeOut();
    // jlimit needs its limits in order, which is why callers raise the upper one to at least 0.
    auto limitF = [] (double v, double lo, double hi) { return (double) juce::jlimit ((float) lo, (float) hi, (float) v); };

    switch (dragMode)
    {
        case Region::fadeInFlag:
            // The fade-in may take what the fade-out leaves: in a selection from 2 to 10 with a
            // fade-out of 3, at most 5.
            setFadeIn (limitF (dragStartValue + dt, 0.0, juce::jmax (en - s - fo, 0.0)));
            updateLayout();
            break;
        case Region::fadeOutFlag:
            // Dragging to the left lengthens the fade-out, hence the minus sign.
            setFadeOut (limitF (dragStartValue - dt, 0.0, juce::jmax (en - s - fi, 0.0)));
            updateLayout();
            break;
        case Region::cropStart:
        {
            const double newStart = limitF (juce::jmin (en, dragStartValue + dt), 0.0, juce::jmax (duration(), 0.0));
            setSelection (newStart, en);
            // The moved side's fade gives way first. With an end of 10, fades of 4 and 3 and a new
            // start of 5, the fade-in shrinks to 2. If the other fade alone is too long,
            // limitFadesToSelection() then shortens it.
            if (fi + newStart > en - fo)
                setFadeIn (juce::jmax (0.0, en - newStart - fo));
            limitFadesToSelection();
            updateHandleVisibility (false);
            updateLayout();
            break;
        }
        case Region::cropEnd:
        {
            const double newEnd = limitF (juce::jmax (s, dragStartValue + dt), 0.0, juce::jmax (duration(), 0.0));
            setSelection (s, newEnd);
            if (fi + s > newEnd - fo)
                setFadeOut (juce::jmax (0.0, newEnd - s - fi));
            limitFadesToSelection();
            updateHandleVisibility (false);
            updateLayout();
            break;
        }
        case Region::newSelection:
        {
            const double m = t (e.position.x);
            const double lo = juce::jmin (m, dragStartValue), hi = juce::jmax (m, dragStartValue);
            // Movements of up to 0.01 s do not make a selection, so a slightly shaky click keeps
            // the old one until release.
            if (hi - lo > 0.01)
            {
                // Must run before setSelection(), since clearing afterwards would mark the new
                // selection invalid. It runs once per drag, so later events just resize.
                if (clearPending)
                {
                    clearPending = false;
                    clearSelectionAndFades();
                }
                setSelection (lo, hi);
            }
            limitFadesToSelection();
            updateHandleVisibility (true);
            updateLayout();
            break;
        }
        case Region::none:
        default:
            break;
    }
    updateCursors();
}

void FadeOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (! hasReadyClip())
        return;

    // Still pending means that no new selection was drawn, so the press counts as a click that
    // drops the old selection and its fades.
    if (clearPending)
    {
        clearPending = false;
        clearSelectionAndFades();
    }

    // A release in the column of the press moves playback there, whichever region was hit. When
    // stopped, the start position and the source are both set before the play command.
    if (e.getDistanceFromDragStartX() == 0)
    {
        const double clicked = t (e.position.x);
        if (transportSource != nullptr && transportSource->isPlaying())
        {
            transportSource->setPosition (clicked);
            if (transportComponent != nullptr)
                transportComponent->setStartPosition (clicked);
        }
        else
        {
            if (transportComponent != nullptr)
                transportComponent->setStartPosition (clicked);
            if (transportSource != nullptr)
                transportSource->setPosition (clicked);
            updateCursors();
            if (transportComponent != nullptr)
                transportComponent->performTransportCommand ("play");
        }
    }
    dragMode = Region::none;
}

void FadeOverlay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! hasReadyClip())
        return;
    clip->state.setProperty (ClipModel::selectionValidId, 0, nullptr);
    setFadeIn (0.0);
    setFadeOut (0.0);
    updateCursors();
}

void FadeOverlay::zoom (float d, float mouseX)
{
    const double vs = (double) clip->state.getProperty (ClipModel::viewStartId, 0.0);
    const double ve = (double) clip->state.getProperty (ClipModel::viewEndId, 0.0);
    // Scales both distances from the pointer's time, which therefore stays under the pointer. With
    // a view of 0 to 10, the pointer at 4 and d = 1, f is 0.8 and the view becomes 0.8 to 8.8.
    const double f = 1.0 - 0.2 * d;
    const double c = t (mouseX);
    double end = c + (ve - c) * f;
    double start = c - (c - vs) * f;
    if (start == end)
        return;
    // Widens a range that became too short to 0.01 s around the pointer. A large d can make f
    // negative and swap the ends; the scale is then negative too and puts them back in order.
    if (end - start < 0.01)
    {
        const double scale = 0.01 / (end - start);
        start = c - (c - start) * scale;
        end = c + (end - c) * scale;
    }
    // Each end is cut at the clip's limits on its own, so the view gets shorter there instead of
    // shifting.
    start = juce::jmax (start, 0.0);
    end = juce::jmin (end, duration());
    if (start > end)
        start = end;
    clip->state.setProperty (ClipModel::viewStartId, start, nullptr);
    clip->state.setProperty (ClipModel::viewEndId, end, nullptr);
    // The waveform needs the new range before the layout calls below, which convert times through
    // it.
    waveform->setVisibleRange ({ start, end });
    waveform->repaint();
    updateLayout();
    updateCursors();
    updatePlayheadPosition();
}

void FadeOverlay::scroll (float d)
{
    const double vs = (double) clip->state.getProperty (ClipModel::viewStartId, 0.0);
    const double V = (double) clip->state.getProperty (ClipModel::viewEndId, 0.0) - vs;
    const int W = juce::jmax (1, getWidth());
    // Moves by d / 0.001953 pixels' worth of time, about 512 pixels for d = 1. A view of 10 s over
    // 1000 pixels and d = 0.1 move the start back by about 0.51 s.
    double start = vs - (V / W) * d / 0.001953;
    // A negative d moves the view later, so just the clip's end can be passed; otherwise just its
    // beginning. The length V is kept.
    if (d < 0.0f)
        start = juce::jmin (start, duration() - V);
    else
        start = juce::jmax (start, 0.0);
    clip->state.setProperty (ClipModel::viewStartId, start, nullptr);
    clip->state.setProperty (ClipModel::viewEndId, start + V, nullptr);
}

void FadeOverlay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! hasReadyClip())
        return;
    if (e.eventComponent == this)
    {
        // Vertical movement wins, so a diagonal wheel event zooms and does not scroll as well.
        if (wheel.deltaY != 0.0f)
            zoom (wheel.deltaY, e.position.x);
        else if (wheel.deltaX != 0.0f)
            scroll (wheel.deltaX);
    }
    else
    {
        juce::Component::mouseWheelMove (e, wheel);
    }
    // scroll() does not lay out the handles itself, so they are moved here.
    updateLayout();
}

// Returning false lets the key go on to the parent components.
bool FadeOverlay::keyPressed (const juce::KeyPress&) { return false; }
