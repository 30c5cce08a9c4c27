#pragma once

#include "playback/UpdatesFromSelectedClip.h"
#include "playback/VeskSoundLoaderListener.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/RectangleContainer.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/look/WaveformMessageView.h"
#include "ui/waveform/DragExportController.h"
#include "ui/waveform/FadeOverlay.h"
#include "ui/waveform/ThumbnailComponent.h"
#include "ui/waveform/TimeRuler.h"
#include "ui/waveform/WaveformDragDropOverlay.h"
#include "ui/waveform/ZoomSliderComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class ReversibleAudioTransportSource;
class TransportComponent;

// The panel in which the selected sound becomes visible: the thumbnail view
// over the time ruler, the selection and fade overlay with its playhead, the
// drag-out strip, the vertical zoom slider and one label per channel, or a
// banner when the sound could not be shown. It maps between time and pixels
// with 24-pixel margins on each side for everything laid over it.
class WaveformComponent :
    public WaveformMessageView,
    public UpdatesFromSelectedClip,
    public juce::Slider::Listener,
    public VeskSoundLoaderListener,
    public juce::ValueTree::Listener,
    public juce::ChangeListener,
    public juce::Button::Listener,
    public SettableHelpInfoClient
{
public:
    // The banner of a sound that cannot be shown: title, subtitle and a body
    // justified centred and wrapped by word.
    class MessagePanel : public juce::Component
    {
    public:
        MessagePanel (const juce::String& title, const juce::String& subtitle, const juce::AttributedString& body);

        void setBody (const juce::AttributedString& newBody);
        const juce::AttributedString& getBody() const { return body; }
        void paint (juce::Graphics& g) override;

        juce::String title;
        juce::String subtitle;

    private:
        juce::AttributedString body;
    };

    static constexpr int margin = 24;
    static constexpr int remapCommand = 0x20002B;
    static constexpr int relinkCommand = 0x20002A;

    WaveformComponent (VeskSoundLoader& loader, ReversibleAudioTransportSource& transportSource, TransportComponent& transport,
                       DragExportController& exportController, juce::ResizableWindow* mainWindow);
    ~WaveformComponent() override;

    int timeToX (double seconds) const;
    double xToTime (double x) const;
    void setVisibleRange (juce::Range<double> range);
    juce::Range<double> getVisibleRange() const { return visibleRange; }
    void setChannels (juce::Array<bool> enabled, juce::StringArray names);

    // The main component's side of the banner buttons and of send availability.
    std::function<void (int commandId)> performCommand = [] (int) {};
    std::function<void (bool available)> soundAvailabilityChanged = [] (bool) {};

    // The banner texts for the look-and-feel.
    juce::String getMessageTitle() const override { return messageTitle; }
    juce::String getMessageText() const override { return messageSubtitle; }

    void soundLoadingStarted (VeskSoundLoader*) override;
    void soundLoadingProgress (VeskSoundLoader*, double fraction) override;
    void soundHasLoadedEnough (VeskSoundLoader*) override;
    void soundLoaderFinished (VeskSoundLoader*, int result) override;

    void selectedClipChanged (ClipModel* clip) override;
    void selectedClipCleared() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateMessagePanel();

    // Children, reachable for the main component and tests.
    FadeOverlay& getFadeOverlay() { return fadeOverlay; }
    WaveformDragDropOverlay& getDragOverlay() { return dragOverlay; }
    TimeRuler& getTimeRuler() { return timeRuler; }
    RectangleContainer& getBottomLine() { return bottomLine; }
    ThumbnailComponent& getThumbnail() { return thumbnail; }
    ZoomSliderComponent& getZoomSlider() { return zoomSlider; }
    MessagePanel& getMessagePanel() { return *messagePanel; }
    ColouredButton& getRelinkButton() { return relinkButton; }
    ColouredButton& getRemapButton() { return remapButton; }
    const juce::OwnedArray<ColouredLabel>& getChannelLabels() const { return channelLabels; }
    ClipModel* getCurrentClip() const { return currentClip; }
    bool isShowingRelinkButtons() const { return showsRelinkButtons; }

    // Tick interval and subdivisions for a span of time over a ruler width;
    // an interval of 0 (no ticks) when the span is not positive.
    static std::pair<double, int> tickRule (double spanSeconds, int rulerWidth);

private:
    bool hasReadyClip() const;
    bool resetRangeFromSound();
    bool attachFadeOverlay();
    void handSoundFilesToThumbnail();
    void updateRulerSoundFlag();
    void postMessagePanelUpdate();
    void prepareFailureMessage (int result);
    void followClipViewRange (const juce::ValueTree& tree);

    VeskSoundLoader& loader;
    ClipModel* currentClip = nullptr;
    juce::ValueTree attachedState; // kept so that the listener can be removed after the clip is gone
    bool isLoading = false;
    bool fileIsAvailable = false;
    bool showsRelinkButtons = false;
    bool thumbnailFilesPending = false;
    bool fadeOverlayAttached = false;
    bool viewRangeInitialised = false;
    bool clipAttachedEarly = false;
    bool soundAvailable = false;
    DragExportController& exportController;
    FadeOverlay fadeOverlay;
    WaveformDragDropOverlay dragOverlay;
    RectangleContainer bottomLine;
    TimeRuler timeRuler;
    juce::AudioThumbnailCache thumbnailCache { 2048 };
    ThumbnailComponent thumbnail;
    juce::StringArray channelNames;
    juce::OwnedArray<ColouredLabel> channelLabels;
    juce::Range<double> visibleRange;
    ZoomSliderComponent zoomSlider;
    juce::String messageTitle { "This File Is Offline" };
    juce::String messageSubtitle { "You may have moved the file or disconnected an external hard drive." };
    juce::AttributedString messageBody;
    ColouredButton relinkButton;
    ColouredButton remapButton;
    std::unique_ptr<MessagePanel> messagePanel;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
