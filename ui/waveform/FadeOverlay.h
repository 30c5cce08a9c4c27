/*
 * Declares the overlay's editing calls, its layout updates and the state of a running drag. Clip
 * selection, property changes, transport broadcasts and a timer each arrive through their own base
 * class and end in the update methods. Those methods read the clip's trees again each time, so the
 * handles need no copy of the selection. Between mouseDown() and mouseUp() the drag is described
 * by a region, a start value and a flag.
 */
#pragma once

#include "playback/UpdatesFromSelectedClip.h"
#include "ui/waveform/AnchorCursor.h"
#include "ui/waveform/CropHandle.h"
#include "ui/waveform/FadeHandle.h"
#include "ui/waveform/PlayheadCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ClipModel;
class ReversibleAudioTransportSource;
class TransportComponent;
class WaveformComponent;

// The transparent layer over the waveform with which the selection, the crop
// and fade handles, click-to-play and wheel zoom are edited. It writes the
// selected clip's tree and fade trees; the transport bar takes the values to
// the playback sources.
class FadeOverlay :
    public juce::Component,
    public juce::ChangeListener,
    public juce::ValueTree::Listener,
    public UpdatesFromSelectedClip,
    public juce::MultiTimer
{
public:
    // What a press at a point would edit. As a drag mode, none means that no drag is running.
    enum class Region
    {
        none,
        fadeInFlag,
        fadeOutFlag,
        cropStart,
        cropEnd,
        newSelection
    };

    // The waveform must not be null and must outlive the overlay, because the timer and the layout
    // use it unchecked. The transport and the source may be null; the playhead then stands at time
    // 0 and the anchor is not placed.
    FadeOverlay (TransportComponent* transport, ReversibleAudioTransportSource* source, WaveformComponent* waveformView, VeskSoundLoader* overlayLoader);
    ~FadeOverlay() override;

    void setSelection (double start, double end);
    void clearSelectionAndFades();
    void limitFadesToSelection();
    // In seconds of the source; does nothing without a source.
    void setPlaybackPosition (double seconds);

    void updateLayout();
    // Forcing affects the crop handles, not the fade flags.
    void updateHandleVisibility (bool forceCropHandles);
    void updateCursors();
    void updatePlayheadPosition();
    void updateAnchorPosition();
    Region getRegionAt (juce::Point<float> p) const;

    // The playhead picks up the new source at the next timer tick.
    void setTransportSource (ReversibleAudioTransportSource* source) { transportSource = source; }

    void selectedClipChanged (ClipModel* clip) override;
    void selectedClipCleared() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback (int timerId) override;

    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Children, for the waveform view's tests and drawing.
    PlayheadCursor playheadCursor;
    AnchorCursor anchorCursor;
    CropHandle cropStartHandle { 0 };
    CropHandle cropEndHandle { 1 };
    FadeHandle fadeInHandle { 0 };
    FadeHandle fadeOutHandle { 1 };

    Region getDragMode() const { return dragMode; }
    bool isPointerInTopBand() const { return pointerInTopBand; }

private:
    bool hasReadyClip() const;
    double x (double t) const;
    double t (double xPos) const;
    double fadeIn() const;
    double fadeOut() const;
    void setFadeIn (double v);
    void setFadeOut (double v);
    double selStart() const;
    double selEnd() const;
    bool selectionValid() const;
    double duration() const;
    double dragSeconds (const juce::MouseEvent& e) const;
    void setPointerInTopBand (bool inside);
    void zoom (float delta, float mouseX);
    void scroll (float delta);

    TransportComponent* transportComponent;
    ReversibleAudioTransportSource* transportSource;
    WaveformComponent* waveform;
    VeskSoundLoader* loader;
    ClipModel* clip = nullptr;
    // The trees listened to, kept so that the registrations can be removed
    // after the clip itself is gone.
    juce::ValueTree attachedState, attachedFadeIn, attachedFadeOut;
    // The pixel columns of both fades, as of the last updateLayout().
    juce::Rectangle<int> fadeInArea;
    juce::Rectangle<int> fadeOutArea;
    Region dragMode = Region::none;
    // The edited value at the press, in seconds: a fade length, a selection edge or, for a new
    // selection, the time under the pointer.
    double dragStartValue = 0.0;
    // Set while a press outside the handles has yet to clear the old selection.
    bool clearPending = false;
    bool pointerInTopBand = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeOverlay)
};
