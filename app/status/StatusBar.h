#pragma once

#include "ui/shell/SyncIcon.h"
#include "core/StatusListener.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VeskDatabase;
class VeskSoundLoader;

// The strip at the bottom of the main window: on the left the collection
// sync state (icon, text and, after a failure, "Try Again"), in the middle
// the number of selected results, on the right the format and length of
// the loaded sound and, while nothing can be heard, that there is no audio
// output device. It follows the status hub, the results selection and
// the database's sound count. Message thread.
class StatusBar : public juce::Component, public StatusListener, private juce::Button::Listener, private juce::ChangeListener, private juce::ValueTree::Listener
{
public:
    // What the bar reads of the results table through the main component.
    class Selection
    {
    public:
        virtual ~Selection() = default;
        // The number of selected rows, summed over the selected ranges.
        virtual int getSelectedRowCount() const = 0;
        // Sent when the selection changes (null: none to follow).
        virtual juce::ChangeBroadcaster* getSelectionBroadcaster() = 0;
    };

    enum SyncState : int
    {
        syncing = 0,
        upToDate = 1,
        failed = 2,
        paused = 4
    };

    StatusBar (VeskSoundLoader& soundLoader, VeskDatabase& database, Selection& owner);
    ~StatusBar() override;

    void refresh();
    void setSyncState (int state);
    int getSyncState() const { return syncIcon.getState(); }
    // The sync state of a status type of the status bus.
    static int syncStateForStatus (StatusMessage::Type type);
    // Shows or hides the notice that no audio output device is open.
    void setOutputDeviceMissing (bool missing);
    bool isOutputDeviceMissing() const { return outputDeviceLabel.isVisible(); }
    static constexpr const char* noOutputDeviceText = "No audio output device: choose one in Preferences > Playback";

    // Stores a clip model whose selected length the file text appends.
    void setClipModel (juce::ValueTree clipState);

    void statusChanged (StatusBroadcaster* source, StatusMessage::Type type, const juce::String& message) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ColouredLabel& getSyncLabel() { return syncLabel; }
    SyncIcon& getSyncIcon() { return syncIcon; }
    ColouredButton& getTryAgainButton() { return tryAgainButton; }
    ColouredLabel& getFileInfoLabel() { return fileInfoLabel; }
    ColouredLabel& getSelectionCountLabel() { return selectionCountLabel; }
    ColouredLabel& getOutputDeviceLabel() { return outputDeviceLabel; }

    // Whether offline mode is on (OfflineMode::isOffline); tests replace it.
    std::function<bool()> isOffline;

    static constexpr int height = 32;

private:
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    VeskSoundLoader& soundLoader;
    VeskDatabase& database;
    Selection& owner;
    juce::ChangeBroadcaster* selectionBroadcaster = nullptr;

    ColouredLabel syncLabel;
    SyncIcon syncIcon;
    ColouredButton tryAgainButton { "Try Again" };
    ColouredLabel fileInfoLabel;
    ColouredLabel selectionCountLabel;
    ColouredLabel outputDeviceLabel;

    juce::ValueTree clipModel;
    bool selectionValid = false;
    double selectionLength = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
