/*
 * Keeps the strip's texts current and lays them out by their widths. The status hub drives the
 * sync state, while the selection, the sound count and the clip model all end in refresh, which
 * reads everything again instead of asking what changed. A change of text or visibility is
 * followed by a call to resized, since the positions derive from both. The constructor registers
 * with its sources and the destructor leaves them, so the database and the selection's broadcaster
 * must still exist then.
 */
#include "app/status/StatusBar.h"

#include "cloud/account/ConnectionTracker.h"
#include "core/StatusHandler.h"
#include "core/TimeText.h"
#include "database/store/VeskDatabase.h"
#include "playback/ClipModel.h"
#include "playback/VeskSoundLoader.h"
#include "ui/look/ColourIds.h"

#include <cmath>

namespace
{
const char* const statusBarHelp = "Shows the current state of cloud syncing within Orvanta. If any errors occur during syncing, you will see an error message "
                                  "and a retry button here.";

void setHelp (SettableHelpInfoClient& client, const char* id, const char* title, const char* text)
{
    client.setHelpId (id);
    client.setHelpTitle (title);
    client.setHelpText (text);
}

// Rounded up so that a fraction of a pixel does not cut the text: 80.2 gives 81. An empty label
// gives 0.
int textWidth (const juce::Label& label) { return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())); }
} // namespace

StatusBar::StatusBar (VeskSoundLoader& loader, VeskDatabase& db, Selection& selection)
    : isOffline (OfflineMode::isOffline)
    , soundLoader (loader)
    , database (db)
    , owner (selection)
    , syncLabel ({}, ::ColourIds::inactiveContent)
    , fileInfoLabel ({}, ::ColourIds::inactiveContent)
    , selectionCountLabel ({}, ::ColourIds::brightText)
    , outputDeviceLabel ({}, ::ColourIds::brightText)
{
    // Each label is exactly as wide as its text: no border.
    for (auto* label : { &syncLabel, &fileInfoLabel, &selectionCountLabel, &outputDeviceLabel })
        label->setBorderSize ({});

    syncLabel.setFont (juce::Font (14.0f));
    setHelp (syncLabel, "06000", "Status Bar", statusBarHelp);
    addAndMakeVisible (syncLabel);

    addAndMakeVisible (syncIcon);

    tryAgainButton.setButtonType ("TrySyncAgainButton");
    tryAgainButton.setBackgroundColourId (::ColourIds::raisedBackground, ColouredButton::All);
    tryAgainButton.setContentColourId (::ColourIds::inactiveContent, ColouredButton::All);
    tryAgainButton.setCornerRadius (2, 10);
    tryAgainButton.addListener (this);
    setHelp (tryAgainButton, "06000", "Status Bar", statusBarHelp);
    addChildComponent (tryAgainButton);

    fileInfoLabel.setFont (juce::Font (15.0f));
    fileInfoLabel.setJustificationType (juce::Justification::centredRight);
    setHelp (fileInfoLabel, "06002", "File Properties",
             "Shows some basic properties of the selected audio file. Bit depth, sample rate, and file length in seconds.");
    addAndMakeVisible (fileInfoLabel);

    selectionCountLabel.setFont (juce::Font (15.0f));
    selectionCountLabel.setJustificationType (juce::Justification::centred);
    setHelp (selectionCountLabel, "06001", "Selected Items Count", "Shows the number of files that are currently selected.");
    addAndMakeVisible (selectionCountLabel);

    outputDeviceLabel.setFont (juce::Font (15.0f));
    outputDeviceLabel.setJustificationType (juce::Justification::centredRight);
    outputDeviceLabel.setText (noOutputDeviceText, juce::dontSendNotification);
    addChildComponent (outputDeviceLabel);

    // Kept in a member so that the destructor leaves the same broadcaster that was joined here,
    // without asking the owner again.
    selectionBroadcaster = owner.getSelectionBroadcaster();
    if (selectionBroadcaster != nullptr)
        selectionBroadcaster->addChangeListener (this);
    database.getSoundCountChanged().addChangeListener (this);

    // Set before joining the hub, so that this default cannot overwrite a status that arrives from
    // it.
    setSyncState (upToDate);
    if (auto* hub = StatusHandler::getInstance())
        hub->addListener (this, true);
    refresh();
}

StatusBar::~StatusBar()
{
    if (auto* hub = StatusHandler::getInstance())
        hub->removeListener (this);
    if (selectionBroadcaster != nullptr)
        selectionBroadcaster->removeChangeListener (this);
    database.getSoundCountChanged().removeChangeListener (this);
    if (clipModel.isValid())
        clipModel.removeListener (this);
    tryAgainButton.removeListener (this);
}

int StatusBar::syncStateForStatus (StatusMessage::Type type)
{
    switch (type)
    {
        // A lost connection counts as a pause and not as a failure, so no retry button appears for
        // it.
        case StatusMessage::Type::connectionLost:
            return paused;
        case StatusMessage::Type::syncError:
            return failed;
        case StatusMessage::Type::syncing:
            return syncing;
        case StatusMessage::Type::syncFinished:
        case StatusMessage::Type::idle:
        // Types not named above also read as up to date; a new type that should show something
        // else needs its own case.
        default:
            return upToDate;
    }
}

// The hub's message text is not shown; setSyncState picks the wording from the state alone.
void StatusBar::statusChanged (StatusBroadcaster*, StatusMessage::Type type, const juce::String&) { setSyncState (syncStateForStatus (type)); }

void StatusBar::setSyncState (int state)
{
    syncIcon.setState (state);
    // Must come before the call to resized below, which gives the button room only while it is
    // visible.
    tryAgainButton.setVisible (state == failed);

    juce::String text;
    switch (state)
    {
        case syncing:
            text = "Syncing your collections";
            break;
        case failed:
            text = "Some of your content failed to sync";
            break;
        case paused:
            text = "Sync is paused";
            // The function can be replaced and so may be empty. It is asked only when a state is
            // set, so a later change of offline mode shows at the next call.
            if (isOffline != nullptr && isOffline())
                text << " while offline";
            break;
        default:
            text = "Everything is up to date";
            break;
    }
    syncLabel.setText (text, juce::dontSendNotification);
    resized();
}

void StatusBar::refresh()
{
    if (soundLoader.isSoundLoaded())
    {
        const auto& sound = soundLoader.getCurrentSound();
        const auto bitDepth = (long) (int) sound.getProperty ("bitDepth");
        const auto sampleRate = (int) sound.getProperty ("sampleRate");
        // Dividing by 1000.0 keeps the fraction: 24 and 44100 give "24 bit 44.1 kHz".
        auto text = juce::String::formatted ("%ld bit ", bitDepth) + juce::String::formatted ("%.1f kHz  |  ", sampleRate / 1000.0)
                    + "File Length: " + formatTimecodeShort ((double) sound.getProperty ("durationSeconds"));
        if (selectionValid)
            text << "  |  Selected: " << formatTimecodeShort (selectionLength);
        fileInfoLabel.setText (text, juce::dontSendNotification);
    }
    else
    {
        fileInfoLabel.setText ({}, juce::dontSendNotification);
    }

    const auto n = (long) owner.getSelectedRowCount();
    // No rows give an empty text and so a label of no width; 1 gives "1 item " with a blank in
    // place of the plural, and 3 gives "3 items".
    selectionCountLabel.setText (n < 1 ? juce::String() : juce::String::formatted ("%ld item%s", n, n > 1 ? "s" : " "), juce::dontSendNotification);
    resized();
}

void StatusBar::setOutputDeviceMissing (bool missing)
{
    // The label's visibility is itself the stored state. OutputDeviceGate calls this at every
    // start attempt and device change, so an unchanged answer must not cost a new layout.
    if (outputDeviceLabel.isVisible() == missing)
        return;
    outputDeviceLabel.setVisible (missing);
    resized();
}

void StatusBar::setClipModel (juce::ValueTree clipState)
{
    // A ValueTree keeps its listeners when another tree is assigned to it, so the bar leaves the
    // old tree first and joins the new one afterwards.
    if (clipModel.isValid())
        clipModel.removeListener (this);
    clipModel = clipState;
    if (clipModel.isValid())
        clipModel.addListener (this);
}

void StatusBar::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the selection's properties matter; others return before refresh. The length is taken
    // from both ends, whichever one changed: start 2 and end 5 give 3.
    if (property == ClipModel::selectionValidId)
        selectionValid = (bool) tree.getProperty (property);
    else if (property == ClipModel::selectionStartId || property == ClipModel::selectionEndId)
        selectionLength = (double) tree.getProperty (ClipModel::selectionEndId) - (double) tree.getProperty (ClipModel::selectionStartId);
    else
        return;
    refresh();
}

void StatusBar::buttonClicked (juce::Button* button)
{
    if (button == &tryAgainButton)
        retry();
}

void StatusBar::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

void StatusBar::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (findColour (::ColourIds::backgroundC));
    g.fillRect (0, 0, w, h - 4);
    const auto half = h / 2;
    // Overlaps the square fill to round the bottom corners only: at height 32 the square part
    // covers 0 to 28 and this one 16 to 32.
    g.fillRoundedRectangle (juce::Rectangle<int> (0, h - half, w, half).toFloat(), 3.0f);
}

void StatusBar::resized()
{
    auto area = getLocalBounds();
    const auto h = area.getHeight();

    const auto countWidth = textWidth (selectionCountLabel);
    // Centred on the whole bar and not on the room left over, so the count stays in the middle
    // whatever the side texts do. It takes nothing from area.
    selectionCountLabel.setBounds ((area.getWidth() - countWidth) / 2, 0, countWidth, h);

    syncIcon.setBounds (27, (h - 20) / 2, 20, 20);

    // The icon ends at 47, which leaves a gap of 4 before the text. From here each piece is cut
    // from area, so the order decides who gets room first when the bar is narrow.
    area.removeFromLeft (51);
    syncLabel.setBounds (area.removeFromLeft (juce::jmin (textWidth (syncLabel), area.getWidth())));

    if (tryAgainButton.isVisible())
    {
        area.removeFromLeft (4);
        const auto slice = area.removeFromLeft (58);
        // The button keeps its full width even when less than 58 is left: a slice of 30 shifts it
        // by -14 to stay centred. It can then overlap its neighbours, hence toFront.
        tryAgainButton.setBounds (slice.getX() + (slice.getWidth() - 58) / 2, (h - 16) / 2, 58, 16);
        tryAgainButton.toFront (false);
    }

    area.removeFromRight (24);
    // Limited to what the left side has left over, so a long file text is narrowed and does not
    // run over the sync text.
    fileInfoLabel.setBounds (area.removeFromRight (juce::jmin (textWidth (fileInfoLabel), area.getWidth())));

    // The notice stands left of the file text, as far as the room goes.
    if (outputDeviceLabel.isVisible())
    {
        // The gap separates two texts; without a file text the notice moves up to the right
        // margin.
        if (fileInfoLabel.getText().isNotEmpty())
            area.removeFromRight (16);
        outputDeviceLabel.setBounds (area.removeFromRight (juce::jmin (textWidth (outputDeviceLabel), area.getWidth())));
    }
}
