// The main component's command handler and the operations that serve it.

#include "app/VeskComponent.h"
#include "app/CommandIds.h"
#include "app/changes/SelectionSnapshot.h"
#include "app/commands/CommandSteps.h"
#include "app/commands/HelpAddresses.h"
#include "app/commands/SearchBoxCommands.h"
#include "core/OptionKeys.h"
#include "core/SoundFieldInfo.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

namespace
{
auto& commandLog() { return VeskLogger::getInstance(); }

// Runs the slot when one is set; the command counts as handled either way.
template <typename Slot, typename... Args>
void runSlot (const Slot& slot, const char* name, Args... args)
{
    if (slot)
        slot (args...);
    else
        commandLog().logDebug ("VeskComponent::performCommand:", juce::String (name) + " is not available");
}

// The order must follow the command ids from sendToProTools to sendToFolder, because
// performCommand uses the distance from the first id as the index: the first id gives entry 0 and
// the fifth gives entry 4. The text itself is passed on as the export target, so it is more than a
// label.
const juce::StringArray& sendDestinations()
{
    static const juce::StringArray names { "Pro Tools", "Reaper", "Adobe Premiere", "Drag & Drop", "Folder on Disk" };
    return names;
}
} // namespace

// Handles the id ranges first and single commands in the switch. The return value says whether the
// id is known, not whether anything happened: a speed command without a ready clip still returns
// true, and only the default case returns false.
bool VeskComponent::performCommand (juce::CommandID commandId)
{
    commandLog().logDebug ("VeskComponent::performCommand:", "Command 0x" + juce::String::toHexString (commandId));
    auto* clipModel = soundLoader.getCurrentClip();
    const bool clipReady = clipModel != nullptr && clipModel->isReady();
    // A ValueTree is a handle to shared data, so setting a property through this copy changes the
    // clip model's own state. Without a ready clip it stays invalid, which the speed and gain
    // commands test before they write.
    auto clip = clipReady ? clipModel->state : juce::ValueTree();

    // The range tests here and below rely on the ids of each group being consecutive and in order.
    // An id put inside a range is taken by that branch and never reaches the switch.
    if (commandId >= CommandIds::sendToProTools && commandId <= CommandIds::sendToFolder)
    {
        exportController.setExportTarget (sendDestinations()[(int) (commandId - CommandIds::sendToProTools)]);
        return true;
    }
    if (commandId >= CommandIds::recallViewPreset1 && commandId <= CommandIds::recallViewPreset5)
    {
        // Presets count from 1, so the first id recalls preset 1 and the fifth recalls preset 5.
        // The same number is stored in the options.
        const int preset = (int) (commandId - CommandIds::recallViewPreset1) + 1;
        results.recallViewPreset (preset);
        Options::setInt ("CurrentViewPreset", preset);
        refreshControls();
        return true;
    }
    if (commandId >= CommandIds::speedFirst && commandId <= CommandIds::speedLast)
    {
        if (clip.isValid())
        {
            // The null undo manager means that this change, like the other property changes in
            // this handler, cannot be undone through one.
            clip.setProperty (ClipModel::baseTranspositionId, CommandSteps::semitonesForSpeed (getSpeedForCommand (commandId)), nullptr);
            clipEditor->updateFromClip();
        }
        return true;
    }
    if (commandId >= CommandIds::volumeFirst && commandId <= CommandIds::volumeLast)
    {
        // This sets the gain of the audio player, whereas volumeUp and volumeDown change the gain
        // stored in the clip. The -100 dB argument is the floor: that level or anything lower
        // becomes a gain of exactly 0, while -6 dB becomes about 0.5.
        audioSourcePlayer.setGain (juce::Decibels::decibelsToGain ((float) getVolumeForCommand (commandId), -100.0f));
        clipEditor->updateFromClip();
        return true;
    }

    switch (commandId)
    {
        case CommandIds::preferences:
            showPreferences();
            return true;
        case CommandIds::quit:
            juce::JUCEApplicationBase::quit();
            return true;
        case CommandIds::import:
            setImportPanelVisible (true);
            return true;
        case CommandIds::send:
            // The send panel is registered before the export starts, so that it is already
            // listening when send() runs.
            exportController.addListener (&sendPanel);
            exportController.send();
            return true;
        case CommandIds::newScene:
            return true;
        case CommandIds::deleteFromLibrary:
            confirmRemoveSelectedSounds();
            return true;
        case CommandIds::relink:
            runSlot (selectedSoundCommands.relinkSelectedFiles, "Relink");
            return true;
        case CommandIds::remap:
            // Without an options component there is nothing to show the remapper in, so the
            // command does nothing and still counts as handled.
            if (optionsComponent != nullptr)
                optionsComponent->showRemapperFor (soundLoader.getCurrentFilePath());
            return true;
        case CommandIds::addImageToSelected:
            addImageToSelectedFiles ({});
            return true;
        case CommandIds::fadeIn:
        case CommandIds::fadeOut:
            if (clipReady)
            {
                auto fade = commandId == CommandIds::fadeIn ? clipModel->getFadeIn() : clipModel->getFadeOut();
                // A missing fade length reads as 0.0, so the first use sets the toggled length and
                // the second, finding exactly that value, goes back to none. Any other length,
                // such as 0.3, is replaced by the toggled length first.
                fade.setProperty ("fadeDuration", CommandSteps::toggledFade ((double) fade.getProperty ("fadeDuration", 0.0)), nullptr);
            }
            return true;
        case CommandIds::clearSelection:
            clearWaveformSelection();
            return true;
        case CommandIds::showCollectionsPanel:
        case CommandIds::showFileInfoPanel:
        {
            const juce::String panel = commandId == CommandIds::showCollectionsPanel ? "Collections" : "File Info";
            // A docked panel that is retracted counts as not showing, so the command expands it
            // again instead of closing it.
            if (isPanelShowing (panel))
                dockController.closePanel (panel);
            else
                dockController.showPanel (panel);
            return true;
        }
        case CommandIds::showImportPanel:
            setImportPanelVisible (! isPanelShowing ("Import"));
            return true;
        case CommandIds::resetSort:
            // No column has the id -1, so the header clears its sort mark and leaves the table
            // without a sort column.
            results.getTable().getHeader().setSortColumnId (-1, true);
            return true;
        case CommandIds::actualSize:
            setUIScale (1.0);
            return true;
        case CommandIds::zoomIn:
        case CommandIds::zoomOut:
            // The result may lie outside the limits, and setUIScale then refuses it: zooming in at
            // 1.5 asks for 1.6 and leaves the scale at 1.5.
            setUIScale (
                CommandSteps::steppedUIScale ((double) juce::Desktop::getInstance().getGlobalScaleFactor(), commandId == CommandIds::zoomIn ? 0.1 : -0.1));
            return true;
        case CommandIds::search:
            searchField.getEditor().grabKeyboardFocus();
            return true;
        case CommandIds::clearSearch:
            setSearchText ({});
            searchField.getEditor().grabKeyboardFocus();
            refreshControls();
            return true;
        case CommandIds::exportAllColumns:
        case CommandIds::exportShownColumns:
            // The extra argument reaches the slot as shownColumnsOnly: true for the shown columns,
            // false for all of them.
            runSlot (selectedSoundCommands.exportLocalResultsToCsv, "Export to CSV", commandId == CommandIds::exportShownColumns);
            return true;
        case CommandIds::importFromCsv:
            // Unlike showImportPanel, which toggles, this only ever opens the panel, so using it
            // twice does not hide the panel again.
            if (! importPanel.isVisible())
                setImportPanelVisible (true);
            return true;
        case CommandIds::embedMetadata:
            runSlot (selectedSoundCommands.confirmWriteMetadata, "Embed metadata");
            return true;
        case CommandIds::repairDatabase:
            runSlot (selectedSoundCommands.showDatabaseRepair, "Repair Database");
            return true;
        case CommandIds::createCollection:
            collectionsPanel.createCollection ("Collection", {}, {}, -1, true, true, true);
            return true;
        case CommandIds::addSelectionToTarget:
            toggleSelectionInTargetCollection();
            return true;
        case CommandIds::play:
            // Goes through the transport's own button handler, so the command and a click on the
            // play button follow the same path.
            transport.buttonClicked (&transport.playButton);
            return true;
        case CommandIds::reverse:
            transport.toggleReverse();
            return true;
        case CommandIds::rewind:
            // Rewind and fast forward move by five seconds from the current position. Seeking to
            // the start passes true, which makes the seconds irrelevant.
            moveTransportPosition (-5.0, false);
            return true;
        case CommandIds::fastForward:
            moveTransportPosition (5.0, false);
            return true;
        case CommandIds::seekToStart:
            moveTransportPosition (0.0, true);
            return true;
        case CommandIds::volumeUp:
        case CommandIds::volumeDown:
            if (clip.isValid())
            {
                // The limits come from the gain slider, so the command cannot set a value that the
                // slider could not show. A clip with no stored gain starts from 0.0, so one
                // volumeUp writes 5.0, or the slider's maximum if that is lower.
                const auto& gain = clipEditor->getGainSlider();
                clip.setProperty (ClipModel::baseGainId,
                                  CommandSteps::steppedClipGain ((double) clip.getProperty (ClipModel::baseGainId, 0.0),
                                                                 commandId == CommandIds::volumeUp ? 5.0 : -5.0, { gain.getMinimum(), gain.getMaximum() }),
                                  nullptr);
            }
            clipEditor->updateFromClip();
            return true;
        case CommandIds::onlineUserGuide:
            openInDefaultBrowser (HelpAddresses::onlineUserGuide);
            return true;
        case CommandIds::offlineUserGuide:
            openInDefaultBrowser (ResourceUtilities::getResourcesFolder().getChildFile ("Docs").getChildFile ("Orvanta User Guide.pdf").getFullPathName());
            return true;
        case CommandIds::openDiagnosticsFolder:
            ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("orvanta.log").revealToUser();
            return true;
        case CommandIds::openDatabasesFolder:
            ResourceUtilities::getDatabaseFolder().revealToUser();
            return true;
        case CommandIds::slackCommunity:
            openInDefaultBrowser (HelpAddresses::slackCommunity);
            return true;
        case CommandIds::discordServer:
            openInDefaultBrowser (HelpAddresses::discordServer);
            return true;
        case CommandIds::faq:
            openInDefaultBrowser (HelpAddresses::faq);
            return true;
        case CommandIds::feedback:
            openInDefaultBrowser (HelpAddresses::feedback);
            return true;
        case CommandIds::checkForUpdates:
            updateChecker.checkForUpdates (true);
            return true;
        default:
            return false;
    }
}

// Applies a scale and stores it, or does neither. A scale outside the limits is ignored, not
// clamped, so the desktop and the stored option stay in step. Every zoom command comes through
// here.
void VeskComponent::setUIScale (double scale)
{
    if (! CommandSteps::isAllowedUIScale (scale))
        return;
    juce::Desktop::getInstance().setGlobalScaleFactor ((float) scale);
    Options::setDouble ("optionUIScaleFactor", scale);
}

// Drops the selection mark and both fades of the current clip. The play range is updated last
// because it has to be worked out from the state after these changes. Without a ready clip nothing
// happens.
void VeskComponent::clearWaveformSelection()
{
    auto* clipModel = soundLoader.getCurrentClip();
    if (clipModel == nullptr || ! clipModel->isReady())
        return;
    clipModel->state.setProperty (ClipModel::selectionValidId, juce::var(), nullptr);
    // One fade length is removed and the other set to an empty value. Both read back as 0.0 in the
    // fade commands, so the next fade command sets the toggled length.
    clipModel->getFadeIn().removeProperty ("fadeDuration", nullptr);
    clipModel->getFadeOut().setProperty ("fadeDuration", juce::var(), nullptr);
    transport.updatePlayRange();
}

// Converts the read position from samples to seconds, adds the offset and converts back. At 48000
// Hz, sample 480000 is 10 s; an offset of -5 gives 5 s, which is sample 240000. With toStart set,
// the offset is ignored.
void VeskComponent::moveTransportPosition (double seconds, bool toStart)
{
    auto* source = audio.transportSource.get();
    const auto rate = audio.sampleRate;
    // Written as a negated comparison so that a rate that is not a number is turned away along
    // with zero and negative rates. The division below needs a positive rate.
    if (source == nullptr || ! (rate > 0.0))
        return;
    if (toStart)
        source->setNextReadPosition (0);
    else
        source->setNextReadPosition ((juce::int64) (((double) source->getNextReadPosition() / rate + seconds) * rate));
}

void VeskComponent::openInDefaultBrowser (const juce::String& text) { juce::URL (text).launchInDefaultBrowser(); }

// Only shows the question. The removal runs from the callback of the "Remove" button, so nothing
// has been removed when this returns.
void VeskComponent::confirmRemoveSelectedSounds()
{
    messageDialog.setOptions (MessageDialog::Options()
                                  .withTitle ("Remove sounds?", false)
                                  .withMessage ("Are you sure you want to remove these sounds?\nSounds in Watched Folder collections will be "
                                                "restored when Orvanta restarts.")
                                  .withPrimaryButton (
                                      "Cancel", [] {}, 0)
                                  .withSecondaryButton ("Remove",
                                                        [weak = juce::WeakReference<VeskComponent> (this)]
                                                        {
        // The button may be pressed after the component has been destroyed. The weak reference is
        // then null and the press does nothing.
        if (weak != nullptr)
            weak->removeSelectedSounds();
                                  }));
    messageDialog.show (400, 183);
}

void VeskComponent::removeSelectedSounds()
{
    // The current sound is unloaded first, so that it is no longer loaded when the batch starts to
    // work on the selection.
    soundLoader.unloadCurrentSound();
    // This has to come before the rows are deselected, because the batch takes its sounds from the
    // table's selection at the moment of the call.
    startBatchOnSelection (2, {});
    results.getTable().deselectAllRows();
    results.getTable().repaint();
}

// Starts a database batch on the sounds selected now. They are captured in a snapshot, so later
// changes to the table's selection do not alter which rows the batch was given.
void VeskComponent::startBatchOnSelection (int kind, const juce::String& argument)
{
    auto snapshot = SelectionSnapshot::take (results.getTable().getSelectedRows(), searchManager);
    auto rows = SelectionSnapshot::rowsOf (*snapshot);
    // Cleared before the start, since a cancel request left over from an earlier batch would
    // otherwise apply to this one.
    batchCancelRequested = false;
    // The database receives a plain pointer to the snapshot, so the snapshot has to outlive this
    // function. Moving it into batchSounds keeps it at the same address until the next batch
    // replaces it. Storing it before this call would free the sounds of a batch that may still be
    // running.
    database.startBatchOperation (rows, kind, this, argument, snapshot.get());
    // The previous batch has stopped by now, so its sounds can go.
    batchSounds = std::move (snapshot);
}

// Runs in two stages: the switch carries out what is particular to a command, then searchesAfter
// decides whether the ordinary search steps follow. Plain text does nothing in the switch and goes
// straight on to the search.
void VeskComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    using SearchBoxCommands::Command;
    const auto command = SearchBoxCommands::find (editor.getText());
    switch (command)
    {
        case Command::listAllFields:
            showAllFields = ! showAllFields;
            metaDataPanel.rebuildEntries();
            break;
        case Command::sweepDatabase:
            // The records are deleted before the search below starts, so that the search runs on
            // the database without them.
            database.deleteEntriesWithInvalidKeys();
            break;
        case Command::toggleWordSuggester:
        {
            // The new state is the opposite of the stored option. It is both saved and used for
            // the notice, so the two cannot disagree.
            const bool enabled = ! Options::getAutocompleteEnabled();
            Options::setBool (OptionKeys::AutocompleteEnabled, enabled);
            messageDialog.setOptions (MessageDialog::Options()
                                          .withTitle ("Autocomplete", false)
                                          .withMessage (SearchBoxCommands::autocompleteNotice (enabled))
                                          .withPrimaryButton ("Got it", [] {}));
            messageDialog.show (400, 183);
            break;
        }
        case Command::buildPeakThumbnails:
        {
            // The builder gets its own array, so that replacing or clearing latestResults in a
            // later search does not change the list it was given.
            juce::Array<VeskSound, juce::CriticalSection> sounds;
            sounds.addArray (latestResults);
            // Assigning the new builder destroys the one from an earlier use of the command. The
            // callback receives a field by name and looks up its column id in the schema, because
            // the database update needs the id. A name that is not in the schema writes nothing.
            // The callback holds a plain pointer to this component, which owns the builder.
            waveformPreviewBuilder = std::make_unique<WaveformPreviewBuilder> (sounds,
                                                                               [this] (VeskSound& sound, const juce::String& field, const juce::String& value)
                                                                               {
                for (const auto& info : getSoundFieldSchema())
                    if (info.field.toString() == field)
                        database.updateSoundMetadata (sound, info.columnId, value, true);
            });
            break;
        }
        case Command::reserved:
        case Command::developer:
        case Command::none:
            break;
    }
    // Listing all fields, building previews and the two commands without an action end here, so
    // the results on screen stay as they are.
    if (! SearchBoxCommands::searchesAfter (command))
        return;

    // The spinner is switched on before the search starts, so that it is already showing while the
    // search is under way.
    searchField.setSpinnerVisible (true);
    results.refreshTable();
    startSearch();
    updateClearButton();
    editor.moveKeyboardFocusToSibling (true);
    resized();
    repaint();
}

// Handles one shortcut itself and hands every other key to the results table, so the table's keys
// also work when the key press arrives here.
bool VeskComponent::keyPressed (const juce::KeyPress& key)
{
    // commandModifier is Cmd on macOS and Ctrl elsewhere. A text character of 0 matches whatever
    // character the key press carries.
    if (key == juce::KeyPress ('m', juce::ModifierKeys::commandModifier, 0))
    {
        openInDefaultBrowser (HelpAddresses::onlineUserGuide);
        return true;
    }
    return results.getTable().keyPressed (key);
}
