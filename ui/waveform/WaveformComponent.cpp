/*
 * Coordinates the waveform view: it follows the sound loader and the selected clip and passes what
 * it learns to the thumbnail, the time ruler, the overlays and the message panel. Loader callbacks
 * hand over files and range as soon as they are available, with flags that mark which steps are
 * still to be done. The clip state then drives the visible range and the selection, and each
 * change of these ends in resized, which recomputes positions from timeToX. If no file could be
 * read, updateMessagePanel swaps the waveform for a message, with two repair buttons for a missing
 * local file. Updates posted to the message queue hold a weak pointer to alive, so they do nothing
 * once the view is gone.
 */
#include "ui/waveform/WaveformComponent.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "playback/ClipModel.h"
#include "playback/VeskSoundLoader.h"
#include "ui/look/ColourIds.h"
#include "ui/look/ScopedLayoutPass.h"
#include "ui/waveform/WaveformHelp.h"
#include "ui/look/Fonts.h"

#include <cmath>

namespace
{
const char* const waveformHelpText =
    "Displays the selected sound as a waveform. Here you can also see the playhead state, click around to move the playback position, "
    "and set any loop markers by clicking and dragging across the waveform left or right. Use the mousewheel to zoom in and out of "
    "the waveform.";
const char* const dragHelpText =
    "Clicking and dragging from the lower area of the waveform allows you to quickly export the audio with a drag and drop action. Once "
    "the file is shown as ready to drop you can drop it directly into any other softeware that supports drag and drop.";
const char* const rulerHelpText = "Shows the time in seconds of the waveform from left to right. Tick markers show further divisions between each time stamp.";
const char* const zoomHelpText = "Adjusts the vertical zoom of the waveform. This will remain set even when selecting other sounds. Double click to reset "
                                 "immediately back to no zoom.";

juce::AttributedString emptyBody (juce::Justification justification)
{
    juce::AttributedString s;
    s.setJustification (justification);
    s.setWordWrap (juce::AttributedString::byWord);
    return s;
}

// Rounds towards minus infinity, unlike integer division: -3 gives -2 and not -1. This keeps
// centring consistent when the content is larger than its space.
int floorHalf (int v) { return (int) std::floor (v / 2.0); }
} // namespace

//==============================================================================
WaveformComponent::MessagePanel::MessagePanel (const juce::String& t, const juce::String& s, const juce::AttributedString& b)
    : title (t)
    , subtitle (s)
    , body (emptyBody (juce::Justification::centred))
{
    setOpaque (true);
    setBody (b);
}

// Copies the text run by run into a fresh centred string. Fonts and colours survive, while the
// justification of the given string is dropped; this is how the left-justified messageBody ends up
// centred.
void WaveformComponent::MessagePanel::setBody (const juce::AttributedString& newBody)
{
    body = emptyBody (juce::Justification::centred);
    for (int i = 0; i < newBody.getNumAttributes(); ++i)
    {
        const auto& a = newBody.getAttribute (i);
        body.append (newBody.getText().substring (a.range.getStart(), a.range.getEnd()), a.font, a.colour);
    }
    repaint();
}

void WaveformComponent::MessagePanel::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    const int x = clip.getX(), y = clip.getY(), w = clip.getWidth(), h = clip.getHeight();
    g.setColour (findColour (::ColourIds::paneBackground));
    g.fillRect (clip);

    const auto font = Fonts::getInstance()->getRegularFont18();
    g.setFont (font);
    g.setColour (findColour (::ColourIds::textA));
    g.drawFittedText (title, x, y, w, 20, juce::Justification::centredTop, 3);
    g.setColour (findColour (::ColourIds::brightText));
    g.drawFittedText (subtitle, x, 20, w, 20, juce::Justification::centredTop, 3);

    // The body gets 60 percent of the width and 70 percent of the height, centred and moved down
    // by 10 to clear the title lines. With w 500 and h 200 that is a 300 by 140 box, 100 from the
    // left and 40 from the top.
    const int bw = (int) (w * 0.6), bh = (int) (h * 0.7);
    body.draw (g, juce::Rectangle<int> (x + floorHalf (w - bw), y + floorHalf (h - bh) + 10, bw, bh).toFloat());
}

//==============================================================================
WaveformComponent::WaveformComponent (VeskSoundLoader& viewLoader, ReversibleAudioTransportSource& transportSource, TransportComponent& transport,
                                      DragExportController& controller, juce::ResizableWindow* mainWindow)
    : UpdatesFromSelectedClip (&viewLoader)
    , loader (viewLoader)
    , exportController (controller)
    , fadeOverlay (&transport, &transportSource, this, &viewLoader)
    , dragOverlay (controller, mainWindow)
    , thumbnail (thumbnailCache)
    , messageBody (emptyBody (juce::Justification::left))
    , relinkButton ("RELINK")
    , remapButton ("REMAP")
{
    setWaveformHelp (*this, "03000", "Waveform View", waveformHelpText);
    loader.addListener (this);

    setWaveformHelp (thumbnail, "03000", "Waveform View", waveformHelpText);
    // The order in which children are added is their stacking order: the fade overlay lies over
    // the thumbnail, the drag overlay over both, and the message panel with its buttons in front
    // of them.
    addAndMakeVisible (thumbnail);
    setWaveformHelp (timeRuler, "03002", "Waveform Timeline", rulerHelpText);
    addAndMakeVisible (timeRuler);
    addAndMakeVisible (fadeOverlay);

    zoomSlider.getSlider().addListener (this);
    setWaveformHelp (zoomSlider, "03011", "Waveform Zoom Slider", zoomHelpText);
    addAndMakeVisible (zoomSlider);
    // Hidden until a clip is selected; selectedClipChanged shows it and selectedClipCleared hides
    // it again.
    zoomSlider.setVisible (false);

    setWaveformHelp (dragOverlay, "03001", "Waveform Drag and Drop", dragHelpText);
    addAndMakeVisible (dragOverlay);

    bottomLine.getProperties().set ("backgroundColourId", (int) ::ColourIds::raisedBackground);
    addAndMakeVisible (bottomLine);

    messagePanel = std::make_unique<MessagePanel> (juce::String(), juce::String(), juce::AttributedString());
    // Added without being shown, like the two buttons below; updateMessagePanel decides when they
    // appear.
    addChildComponent (*messagePanel);

    for (auto* b : { &relinkButton, &remapButton })
    {
        b->setIcon (b == &relinkButton ? "icons/Relinker.svg" : "icons/Remapper.svg", false);
        b->setIconHeight (12, ColouredButton::All);
        b->setIconJustification (juce::Justification::centredLeft);
        b->setIconXOffset (7);
        b->setButtonText (b == &relinkButton ? "RELINK" : "REMAP");
        b->addListener (this);
        addChildComponent (b);
    }
    exportController.addChangeListener (this);
}

// The loader and the export controller are references and are used here to unregister, so both
// must outlive the view.
WaveformComponent::~WaveformComponent()
{
    *alive = false;
    exportController.removeChangeListener (this);
    loader.removeListener (this);
    zoomSlider.getSlider().removeListener (this);
    attachedState.removeListener (this);
    messagePanel.reset();
}

bool WaveformComponent::hasReadyClip() const { return currentClip != nullptr && currentClip->isReady(); }

// Maps a time to a pixel between the two margins. With 1000 pixels between them and a visible
// range of 2 to 4 seconds, 3 seconds lands at margin + 500. Times outside the range are not
// clamped. Without a ready clip of some length the result is the left edge, and for an empty range
// the right edge, which also avoids a division by zero.
int WaveformComponent::timeToX (double seconds) const
{
    if (! hasReadyClip() || currentClip->getDurationSeconds() == 0.0)
        return margin;
    if (visibleRange.isEmpty())
        return getWidth() - margin;
    return (int) (margin + (seconds - visibleRange.getStart()) * (getWidth() - 2 * margin) / visibleRange.getLength());
}

// The inverse of timeToX, apart from the rounding to whole pixels there. An x inside a margin
// gives a time outside the visible range, so callers that need a valid time must clamp it.
double WaveformComponent::xToTime (double x) const
{
    if (! hasReadyClip() || currentClip->getDurationSeconds() == 0.0)
        return 0.0;
    // No pixels are left between the margins, and the division below would be by zero.
    if (getWidth() == 2 * margin)
        return visibleRange.getEnd();
    return visibleRange.getStart() + visibleRange.getLength() * (x - margin) / (getWidth() - 2 * margin);
}

// Chooses the tick interval and the number of subdivisions. The time covered by 51 pixels is
// rounded up to 1, 2 or 5 times a power of ten, which leaves room for the labels. On a ruler 1021
// wide, 30 seconds give 1.5, so p is 1, m is 0.15 and the interval 2 seconds with 2 subdivisions.
// For 10 seconds the value is 0.5, which stays 0.5 and gets 5 subdivisions.
std::pair<double, int> WaveformComponent::tickRule (double spanSeconds, int rulerWidth)
{
    // Width 1 would divide by zero. Width 0 gives a negative span, which the check below turns
    // away together with NaN.
    const double span = rulerWidth == 1 ? 0.0 : spanSeconds * 51.0 / (rulerWidth - 1);
    // A span of no time (or a ruler of no width) has no ticks; the logarithm
    // of it would be minus infinity.
    if (! (span > 0.0) || ! std::isfinite (span))
        return { 0.0, 2 };

    const int p = (int) std::ceil (std::log10 (span));
    const double m = span / std::pow (10.0, p);
    const double f = m <= 0.1 ? 0.1 : m <= 0.2 ? 0.2 : m <= 0.5 ? 0.5 : 1.0;
    return { std::pow (10.0, p) * f, f == 0.5 ? 5 : 2 };
}

// The one place where the visible range changes, so that ruler and thumbnail stay in step. An
// unchanged range returns early and costs no repaint.
void WaveformComponent::setVisibleRange (juce::Range<double> r)
{
    if (r == visibleRange)
        return;
    visibleRange = r;
    const auto rule = tickRule (r.getLength(), timeRuler.getWidth());
    timeRuler.setRange (r.getStart(), r.getEnd(), rule.first, rule.second);
    timeRuler.repaint();
    if (thumbnail.getRange() != r)
    {
        thumbnail.setRange (r);
        thumbnail.repaint();
    }
}

// Takes one flag and one name per channel. The flags go to the thumbnail on every call, while the
// labels are rebuilt only when the names differ.
void WaveformComponent::setChannels (juce::Array<bool> enabled, juce::StringArray names)
{
    thumbnail.setChannelEnableds (enabled);
    thumbnail.repaint();

    // If names are missing or blank, the gaps are filled with channel numbers counted from 1:
    // three channels named L, blank and R become L, 2 and R. Names beyond the number of channels
    // are dropped in this case.
    if (! enabled.isEmpty() && (names.isEmpty() || names.contains ({})))
    {
        juce::StringArray rebuilt;
        for (int i = 0; i < enabled.size(); ++i)
            rebuilt.add (i < names.size() && names[i].isNotEmpty() ? names[i] : juce::String::formatted ("%ld", (long) (i + 1)));
        names = rebuilt;
    }

    if (names == channelNames)
        return;
    channelNames = names;
    channelLabels.clear();
    for (auto& name : channelNames)
    {
        auto* label = channelLabels.add (new ColouredLabel (name, ::ColourIds::inactiveContent));
        label->setFont (juce::Font (14.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }
    resized();
}

// Shows the whole sound. Returns false while no sound is loaded, so that the caller can try again
// later; a negative duration is treated as 0.
bool WaveformComponent::resetRangeFromSound()
{
    if (! loader.isSoundLoaded())
        return false;
    setVisibleRange ({ 0.0, juce::jmax (0.0, (double) loader.getCurrentSound().getProperty ("durationSeconds")) });
    return true;
}

// Returns false until the loader has a ready clip, which keeps fadeOverlayAttached unset and the
// attempt open for the next loader callback.
bool WaveformComponent::attachFadeOverlay()
{
    auto* clip = loader.getCurrentClip();
    if (clip == nullptr || ! clip->isReady())
        return false;
    fadeOverlay.selectedClipChanged (clip);
    fadeOverlay.setPlaybackPosition (0.0);
    return true;
}

// Called from the loader callbacks, and cheap to repeat: each of the three steps has its own flag
// and is skipped once it has succeeded. The range and the overlay are tried even when the files
// have already been taken.
void WaveformComponent::handSoundFilesToThumbnail()
{
    if (! viewRangeInitialised)
        viewRangeInitialised = resetRangeFromSound();
    if (! fadeOverlayAttached)
        fadeOverlayAttached = attachFadeOverlay();
    if (! thumbnailFilesPending)
        return;

    auto* clip = loader.getCurrentClip();
    if (loader.isSoundLoaded() && clip != nullptr && clip->isReady())
    {
        // Separate files per channel take precedence; the paths of the clip are used only when
        // there are none.
        auto files = loader.getCurrentSound().getMultimonoFiles();
        if (files.isEmpty())
            files = clip->getFilePaths();
        // A failed read leaves the files pending, so the next callback tries again. This is how a
        // file that is still arriving gets picked up once its format can be recognised.
        if (! files.isEmpty())
            thumbnailFilesPending = ! thumbnail.setFiles (files, loader.getExpectedLength());
    }
    else
    {
        thumbnailFilesPending = true;
    }
}

void WaveformComponent::updateRulerSoundFlag()
{
    timeRuler.setHasSound (loader.isSoundLoaded());
    timeRuler.repaint();
}

// Defers the update to a later turn of the message loop. The lambda may run after the view has
// been destroyed, hence the weak pointer that is checked before this is touched.
void WaveformComponent::postMessagePanelUpdate()
{
    std::weak_ptr<bool> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak]
        {
        if (! weak.expired())
            updateMessagePanel();
    });
}

void WaveformComponent::soundLoadingStarted (VeskSoundLoader*)
{
    isLoading = true;
    thumbnailFilesPending = true;
    // All flags are reset before the helpers run, because handSoundFilesToThumbnail skips the
    // steps whose flags are still set from the previous sound.
    fileIsAvailable = showsRelinkButtons = fadeOverlayAttached = viewRangeInitialised = false;
    viewRangeInitialised = resetRangeFromSound();
    fadeOverlayAttached = attachFadeOverlay();
    handSoundFilesToThumbnail();
    thumbnail.setLoadProgress (0.0);
    postMessagePanelUpdate();
}

void WaveformComponent::soundLoadingProgress (VeskSoundLoader*, double fraction)
{
    handSoundFilesToThumbnail();
    thumbnail.setLoadProgress (fraction);
    thumbnail.setVisible (true);
}

void WaveformComponent::soundHasLoadedEnough (VeskSoundLoader*)
{
    isLoading = false;
    handSoundFilesToThumbnail();
    // Comes before selectedClipChanged, so that the view range stored in the clip has the last
    // word over the full length of the sound.
    resetRangeFromSound();
    if (auto* clip = loader.getCurrentClip())
    {
        // Remembers whether the clip was ready this early. If not, selectedClipChanged ignored it
        // and soundLoaderFinished has to attach it.
        clipAttachedEarly = clip->isReady();
        selectedClipChanged (clip);
    }
    else
    {
        clipAttachedEarly = false;
    }
    updateRulerSoundFlag();
    if (thumbnailFilesPending)
        VeskLogger::getInstance().logWarning ("WaveformComponent::soundHasLoadedEnough",
                                              "Warning: Failed to update thumbnail files for: " + loader.getCurrentFilePath());
    postMessagePanelUpdate();
}

// Settles the view when loading ends, with 0 as the result of success. The order matters: files
// and clip first, then the check of the file on disk, then the message that depends on it, and
// last the panel that shows it.
void WaveformComponent::soundLoaderFinished (VeskSoundLoader*, int result)
{
    // Must be read before handSoundFilesToThumbnail, which may take the files now and would make
    // them look as if they had been taken earlier.
    const bool filesTakenWhileLoading = ! thumbnailFilesPending && ! thumbnail.isEmpty();
    isLoading = false;
    handSoundFilesToThumbnail();
    resetRangeFromSound();
    if (! clipAttachedEarly && loader.getCurrentClip() != nullptr)
        selectedClipChanged (loader.getCurrentClip());

    // Files taken while their copy was still being written were read only as
    // far as they had arrived: read the complete copy once more.
    if (filesTakenWhileLoading && result == 0 && ! thumbnail.isEmpty())
    {
        // Goes before the new setFiles because the cache keys come from the current thumbnails.
        // The key depends on the path and not on the content, so without this step the complete
        // file could be given the levels of the partial one.
        thumbnail.forgetCachedData();
        thumbnailFilesPending = true;
        handSoundFilesToThumbnail();
    }
    thumbnail.setLoadProgress (1.0);

    fileIsAvailable = false;
    if (! thumbnail.isEmpty() && hasReadyClip())
    {
        const auto paths = currentClip->getFilePaths();
        // Only the first path is checked, also for a clip with several files.
        fileIsAvailable = ! paths.isEmpty() && juce::File::isAbsolutePath (paths[0]) && juce::File (paths[0]).existsAsFile();
    }
    // A result of 0 is not enough: the message is also prepared when the file is not there.
    if (result != 0 || ! fileIsAvailable)
        prepareFailureMessage (result);
    updateMessagePanel();
    updateRulerSoundFlag();
}

// Logs the failure and chooses the texts and the button flag, but shows nothing;
// updateMessagePanel does that. It reads fileIsAvailable, so that must be up to date before the
// call.
void WaveformComponent::prepareFailureMessage (int result)
{
    const auto path = loader.getCurrentFilePath();
    const bool exists = ResourceUtilities::isExistingAbsolutePath (path);
    VeskLogger::getInstance().logError ("WaveformComponent::soundLoaderFinished",
                                        "Error: " + juce::String (result) + " loading sound: " + path + " exists: " + (exists ? "1" : "0"));

    auto sound = loader.getCurrentSound();
    const bool hasSound = loader.isSoundLoaded();
    // Relinking helps only for a local sound whose file is gone. A cloud sound, or a file that
    // exists but could not be loaded, gets the general message.
    if (hasSound && ! sound.isCloud() && ! fileIsAvailable && ! exists)
    {
        showsRelinkButtons = true;
        messageTitle = "\"" + path + "\"";
        messageSubtitle = "Could not be found.";
        messageBody = emptyBody (juce::Justification::left);
        const juce::Font plain (17.0f), bold (17.0f, juce::Font::bold);
        // Alpha 102 of 255 is 40 percent and 153 is 60 percent, so the two command names stand out
        // from the sentence.
        const auto dim = juce::Colours::white.withAlpha ((juce::uint8) 102);
        const auto bright = juce::Colours::white.withAlpha ((juce::uint8) 153);
        messageBody.append ("Use ", plain, dim);
        messageBody.append ("REMAP", bold, bright);
        messageBody.append (" to map the source folder of a system or shared sound file to a custom location for the local user / machine, or ", plain, dim);
        messageBody.append ("RELINK", bold, bright);
        messageBody.append (" to permanently update the location of one or more sound files.", plain, dim);
    }
    else
    {
        showsRelinkButtons = false;
        messageTitle = "Unable to Load Preview.";
        messageSubtitle = "Please ensure proper internet access and if this issue persists, send us feedback through the help menu.";
        messageBody = emptyBody (juce::Justification::left);
    }
}

// Derives the visibility of all parts from two facts: whether the thumbnail has files and whether
// loading is under way. While loading without files neither the waveform nor the message is shown.
void WaveformComponent::updateMessagePanel()
{
    const bool hasFiles = ! thumbnail.isEmpty();
    timeRuler.setVisible (hasFiles);
    thumbnail.setVisible (hasFiles);
    dragOverlay.setVisible (hasFiles);

    const bool showMessage = ! hasFiles && ! isLoading;
    messagePanel->setVisible (showMessage);
    relinkButton.setVisible (showMessage && showsRelinkButtons);
    remapButton.setVisible (showMessage && showsRelinkButtons);

    if (showMessage)
    {
        messagePanel->title = messageTitle;
        messagePanel->repaint();
        messagePanel->subtitle = messageSubtitle;
        messagePanel->repaint();
        messagePanel->setBody (messageBody);
        // Lets go of the clip whose file is missing, which also hides the zoom slider and resets
        // the drag overlay. The message texts are already in the panel by then.
        if (showsRelinkButtons)
            selectedClipCleared();
    }

    // Reports only a change of availability, not every update.
    if (soundAvailable != ! showMessage)
    {
        soundAvailable = ! showMessage;
        std::weak_ptr<bool> weak = alive;
        // Copied so that the callback reports the state at the time of posting, even if the member
        // has changed again before it runs.
        const bool available = soundAvailable;
        juce::MessageManager::callAsync (
            [this, weak, available]
            {
            if (! weak.expired())
                soundAvailabilityChanged (available);
        });
    }
    // The layout has separate branches for message and waveform, so it must be redone after the
    // state has changed.
    resized();
}

void WaveformComponent::followClipViewRange (const juce::ValueTree& tree)
{
    const double start = tree.getProperty (ClipModel::viewStartId, 0.0);
    const double end = tree.getProperty (ClipModel::viewEndId, 0.0);
    // An end before the start is raised to the start and gives an empty range, as do missing
    // properties, which both read as 0.
    setVisibleRange ({ start, juce::jmax (end, start) });
}

void WaveformComponent::selectedClipChanged (ClipModel* clip)
{
    // A clip that is missing or not ready is ignored and the current one stays; clearing goes
    // through selectedClipCleared.
    if (clip == nullptr || ! clip->isReady())
        return;
    if (attachedState != clip->state)
        attachedState.removeListener (this);
    attachedState = clip->state;
    // Set before resized below, which returns early without a ready clip and would leave the
    // overlay, slider and thumbnail unplaced.
    currentClip = clip;
    fadeOverlay.selectedClipChanged (clip);
    zoomSlider.setVisible (true);
    followClipViewRange (clip->state);
    clip->state.addListener (this);
    resized();
    repaint();
}

void WaveformComponent::selectedClipCleared()
{
    attachedState.removeListener (this);
    attachedState = {};
    // Cleared before resized runs, so that the layout does not read the old clip.
    currentClip = nullptr;
    fadeOverlay.selectedClipCleared();
    thumbnail.clear();
    zoomSlider.setVisible (false);
    dragOverlay.setHasSelection (false);
    dragOverlay.repaint();
    resized();
    repaint();
}

void WaveformComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == ClipModel::viewStartId || property == ClipModel::viewEndId)
    {
        followClipViewRange (tree);
        // The drag overlay is placed by timeToX, so scrolling or zooming moves it even if the
        // selection stays the same.
        resized();
    }
    else if (property == ClipModel::selectionValidId || property == ClipModel::selectionStartId || property == ClipModel::selectionEndId)
    {
        dragOverlay.setHasSelection ((bool) tree.getProperty (ClipModel::selectionValidId));
        dragOverlay.repaint();
        resized();
    }
}

void WaveformComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The controller reports a change, and the drag overlay is laid out again.
    if (source == &exportController)
        resized();
}

void WaveformComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &zoomSlider.getSlider())
        return;
    thumbnail.setVerticalZoom ((float) slider->getValue());
    thumbnail.repaint();
}

void WaveformComponent::buttonClicked (juce::Button* button)
{
    if (button == &remapButton)
    {
        performCommand (remapCommand);
    }
    else if (button == &relinkButton)
    {
        // Stored before the command is issued, so that the path is already in the options when the
        // command is handled.
        Options::setValue (OptionKeys::optionRelinkFolder, loader.getCurrentFilePath());
        performCommand (relinkCommand);
    }
}

juce::MouseCursor WaveformComponent::getMouseCursor() { return juce::MouseCursor::LeftRightResizeCursor; }

void WaveformComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::paneBackground));
    g.fillRect (g.getClipBounds());
}

// Cuts the view into strips from the outside in. At a height of 200 the bottom line is at y 198,
// the ruler at 182 with a height of 16, the fade overlay at 4 with a height of 174, and the
// waveform at 22 with a height of 156.
void WaveformComponent::resized()
{
    const ScopedLayoutPass pass;
    const int W = getWidth();
    auto area = getLocalBounds();
    area.removeFromBottom (1);
    area.removeFromTop (4);
    bottomLine.setBounds (area.removeFromBottom (1));
    auto rulerStrip = area.removeFromBottom (16);
    // Trimmed by the same margins that timeToX uses, so that the ticks line up with the waveform
    // above.
    timeRuler.setBounds (rulerStrip.withTrimmedLeft (margin).withTrimmedRight (margin));
    area.removeFromBottom (4);
    fadeOverlay.setBounds (area);
    area.removeFromTop (18);
    const int top = area.getY();
    const int Hc = area.getHeight();

    if (! isLoading && ! fileIsAvailable)
    {
        messagePanel->setBounds (area);
        if (showsRelinkButtons)
        {
            // Places the buttons near the bottom of the message and on either side of the centre.
            // With Hc 200 they sit at top + 178; with W 600 RELINK starts at x 210 and REMAP at
            // 310. The slots are at most 100 wide, so the buttons stay together in a wide window.
            const int rh = juce::jmin (Hc, (int) (Hc * 0.2));
            const int y = top + (Hc - rh) + 10 + (int) std::floor ((rh - 24) / 2.0);
            const int lw = (int) (W * 0.5);
            const int leftSlot = juce::jmin (100, lw);
            const int rightSlot = juce::jmin (100, W - lw);
            relinkButton.setBounds (lw - leftSlot + (int) std::floor ((leftSlot - 80) / 2.0), y, 80, 24);
            remapButton.setBounds (lw + (int) std::floor ((rightSlot - 80) / 2.0), y, 80, 24);
        }
        return;
    }

    if (! hasReadyClip())
        return;

    // Without a valid selection the drag area spans the whole waveform between the margins.
    int x1 = margin, x2 = W - margin;
    if ((double) currentClip->state.getProperty (ClipModel::selectionValidId, 0.0) != 0.0)
    {
        x1 = timeToX ((double) currentClip->state.getProperty (ClipModel::selectionStartId));
        x2 = timeToX ((double) currentClip->state.getProperty (ClipModel::selectionEndId));
    }
    const int s = x2 - x1;

    const auto size = Options::getValue (OptionKeys::DragActivationSize, "normal");
    // The height in which a drag can start is 8 pixels plus a share of the waveform. For Hc 200
    // small gives 16, normal 48 and large 108; any other setting leaves 8.
    const int extra = size == "small" ? 8 : size == "normal" ? (int) (Hc * 0.2) : size == "large" ? (int) (Hc * 0.5) : 0;
    dragOverlay.setSelectionWidth (s);
    dragOverlay.setActivationHeight (8 + extra);
    // A narrow selection still gets an overlay 80 pixels wide that can be grabbed, while
    // setSelectionWidth above receives the true width.
    const int overlayWidth = juce::jmax (80, s);
    dragOverlay.setBounds (0, top, juce::jmax (0, overlayWidth), juce::jmax (0, Hc + 8));
    // Centres the overlay on the selection: from x 100 to 120 the shift is 110 - 40 = 70, so it
    // covers 70 to 150. The shift is a transform and not part of the bounds, which allows half
    // pixels when the widths differ by an odd number.
    dragOverlay.setTransform (juce::AffineTransform::translation ((float) (x1 + s / 2.0) - (float) overlayWidth / 2.0f, 0.0f));

    zoomSlider.setBounds (W - margin, top, margin, Hc);

    if (! channelLabels.isEmpty())
    {
        // Integer division can leave a few pixels unused at the bottom: 100 pixels and 3 labels
        // give 33 each and 1 left over.
        const int h = Hc / channelLabels.size();
        int sliceTop = top;
        int left = Hc;
        for (auto* label : channelLabels)
        {
            const int slice = juce::jmax (0, juce::jmin (h, left));
            label->setBounds (0, sliceTop + (int) std::floor ((slice - h) / 2.0), margin, h);
            sliceTop += slice;
            left -= slice;
        }
    }
    // Covers exactly the span between the margins that timeToX and xToTime assume; changing one
    // without the others would shift the playhead and selection against the waveform.
    thumbnail.setBounds (margin, top, W - 2 * margin, Hc);
}
