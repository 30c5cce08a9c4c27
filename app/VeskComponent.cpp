/*
 * Builds the main workspace, connects its panels, search, sound loading and database to each
 * other, and carries them from start-up to shutdown. A repeating start-up timer starts the
 * database and waits for it, while sign-in and the first search results set further bits in
 * startupDependencies; when the set is complete the loading screen gives way to the window. After
 * that, searches run from the text field through searchManager to the results table, and sound
 * loader callbacks build channels, clip and audio in steps that are retried until they succeed.
 * Callbacks from the cloud API and posted messages hold weak references, since they may arrive
 * after the component has gone. Shutdown comes in two parts: beginShutdown only asks for an end
 * and isDatabaseBusy moves it on, then the destructor disconnects and waits.
 */
#include "app/VeskComponent.h"

#include "app/CommandIds.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/VeskApplication.h"
#include "cloud/account/BrowserAuth.h"
#include "cloud/account/ConnectionTracker.h"
#include "cloud/account/VeskAuth.h"
#include "collections/sync/CollectionStates.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/StatusHandler.h"
#include "core/VeskLogger.h"
#include "playback/AudioDeviceMonitor.h"
#include "search/CloudSource.h"
#include "search/LocalSource.h"
#include "search/SearchTextParser.h"
#include "ui/results/FilterTag.h"
#include "ui/results/FilterTagKind.h"
#include "ui/database/DatabaseUpdateDialog.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/IconImage.h"
#include "ui/look/OVKeyboardFocusTraverser.h"
#include "ui/look/ScopedLayoutPass.h"
#include "ui/look/Tooltip.h"

#include <cmath>

namespace
{
auto& log() { return VeskLogger::getInstance(); }

void setHelpEntry (SettableHelpInfoClient& client, const char* id) { client.setHelpEntry (id); }

// Null when the running application is of another class. The component then works without its
// audio callback and has no preferences window.
juce::AudioDeviceManager* applicationDeviceManager()
{
    auto* app = VeskApplication::getInstance();
    return app != nullptr ? &app->getDeviceManager() : nullptr;
}
} // namespace

// Wires everything in a fixed order, and the destructor undoes the connections that outlive single
// members. Most callbacks capture this, so one handed to a longer-lived object has to be cleared
// there as well.
VeskComponent::VeskComponent (MainWindow& window, MainComponent& main, LookAndFeelCache& cache, SkinController& skins, ShellServices* servicesToFollow)
    : services (servicesToFollow)
    , mainWindow (window)
    , mainComponent (main)
    , deviceManager (applicationDeviceManager())
    , lookAndFeelCache (cache)
    , skinController (skins)
    , channelLabel ("Channel", ::ColourIds::secondaryText)
    , levelMeterPanel (cache)
    , leftDockPanel (0, [this] { animateDockLayout(); })
    , rightDockPanel (1, [this] { animateDockLayout(); })
    , dockController (window, window.broadcaster)
    , coverArtFile (ResourceUtilities::getAppDataFolder().getChildFile ("TempImage").getChildFile ("CoverArt.image"))
{
    // Makes the folder for the cover art file up front.
    coverArtFile.getParentDirectory().createDirectory();
    // A schema update at start-up shows its "Optimizing Databases" dialog.
    DatabaseUpdateDialog::install();
    // The commands on the selected sounds and the database that the command
    // handler hands to the operations.
    selectedSoundCommands.relinkSelectedFiles = [this] { relinkSelectedFiles(); };
    selectedSoundCommands.exportLocalResultsToCsv = [this] (bool shownColumnsOnly) { exportLocalResultsToCsv (shownColumnsOnly); };
    selectedSoundCommands.confirmWriteMetadata = [this] { confirmWriteMetadata(); };
    selectedSoundCommands.showDatabaseRepair = [this] { showDatabaseRepair(); };
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // 1. Sign-in, and the database's account with its last-login store.
    if (services != nullptr)
    {
        services->addSignInListener (this);
        // The services are given the address of the database member, so the destructor detaches it
        // before the member is destroyed.
        services->attachDatabase (&database, [this] (const juce::String& email) { database.setLastLogin (email); });
    }
    if (auto* browser = BrowserAuth::getInstance())
    {
        // BrowserAuth is a singleton that may outlive this component, so the destructor clears
        // both callbacks.
        browser->onShowSplash = [this] (const juce::String&) { showSplash(); };
        browser->onShowLogin = [this] { showLogin(); };
    }
    loadingComponent.openSignInPage = [this] { return services != nullptr && services->openSignInPage(); };
    loadingComponent.onPreferencesRequested = [this] { showPreferences(); };

    // 2–3. The status sources reach the hub; the connection shows on the account corner.
    if (auto* hub = StatusHandler::getInstance())
    {
        if (auto* states = CollectionStates::getInstance())
            states->addListener (hub, false);
        if (auto* tracker = ConnectionTracker::getInstance())
        {
            // Connection changes arrive in changeListenerCallback. The state of the moment is read
            // separately when the account corner is set up, because a broadcast made earlier is
            // not repeated.
            tracker->addChangeListener (this);
            tracker->addListener (hub, false);
        }
    }

    // 5–6. The header.
    addAndMakeVisible (placemat);
    // The third string becomes the component name, which is the key getToolbarButton searches by.
    setUpToolbarButton (collectionsButton, "icons/View_Collections_Icon.svg", 16, "Collections Button", "Toggle Collections Panel", "00000");
    setUpToolbarButton (fileInfoButton, "icons/View_Info_Icon.svg", 16, "File Info Button", "Toggle File Info Panel", "02000");
    setUpToolbarButton (helpInfoButton, "icons/View_Help_Icon.svg", 16, "Help Info Button", "Toggle Help Info Panel", "08000");
    helpInfoButton.setHelpTitle ({});
    helpInfoButton.setBackgroundColour (juce::Colours::white.withAlpha (0.0f), ColouredButton::Off);
    setUpToolbarButton (importButton, "icons/View_Import_Icon.svg", 16, "Import Button", "Toggle Import Panel", "07000");
    importButton.setIconXOffset (-1);
    // Set up by hand and not with setUpToolbarButton, which would also add the button as a visible
    // child.
    filtersButton.setIcon ("icons/View_Filters_Icon.svg", true);
    filtersButton.setIconHeight (17, ColouredButton::All);
    filtersButton.setClickingTogglesState (true);
    filtersButton.addListener (this);

    // 7. The account corner.
    accountPanel.setLookAndFeel (lookAndFeelCache.getLookAndFeel (LookAndFeelType::Account));
    if (auto* tracker = ConnectionTracker::getInstance())
        accountPanel.setConnected (tracker->isConnected());
    accountPanel.setHelpEntry ("09000");
    accountPanel.popup.onLogout = [this]
    {
        accountPanel.popup.presenter.dismiss();
        if (services != nullptr)
            services->logout (false);
    };
    accountPanel.popup.onOpenAccount = []
    {
        if (auto* browser = BrowserAuth::getInstance())
            browser->openMyAccount();
    };
    addAndMakeVisible (accountPanel);

    // 8–10. Results, transport, clip editor and waveform.
    results.getFilterTags().onTagClosed = [this] (std::shared_ptr<FilterTag> tag) { removeFilterTag (tag); };
    results.getFilterTags().onSegmentClosed = [this] (const juce::String& groupId, const juce::String& text) { removeTagAlternative (groupId, text); };
    results.onNoResultsAction = [this] { clearSearch(); };
    results.onSelectionChanged = [this] { updateFileInfoForSelection(); };
    results.setTransport (&transport);
    addAndMakeVisible (results);
    addAndMakeVisible (transport);
    clipEditor = std::make_unique<ClipParameterEditor> (this, audioSourcePlayer);
    addAndMakeVisible (*clipEditor);
    // Dereferences the transport source, so the audio resources must have created it before this
    // line.
    waveform = std::make_unique<WaveformComponent> (soundLoader, *audio.transportSource, transport, waveformExport, &mainWindow);
    waveform->soundAvailabilityChanged = [this] (bool available) { setSendEnabled (available); };
    addAndMakeVisible (*waveform);

    // 11–12. The search field and the collections panel.
    searchField.getEditor().addListener (this);
    searchField.setHelpEntry ("05000");
    addAndMakeVisible (searchField);
    // Without the icon the button simply keeps no image. The image is 24 by 24 with a 12 by 12
    // cross at offset 6, which matches the 24 by 24 bounds that resized gives the button.
    if (auto icon = IconImage ("icons/Window_Close_Icon.svg").createRecolouredCopy (findColour (::ColourIds::secondaryText)))
    {
        juce::Image cross (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (cross);
        icon->drawWithin (g, { 6.0f, 6.0f, 12.0f, 12.0f }, juce::RectanglePlacement::centred, 1.0f);
        searchClearButton.setImages (false, true, true, cross, 1.0f, {}, cross, 0.7f, {}, cross, 1.0f, {});
    }
    searchClearButton.addListener (this);
    addChildComponent (searchClearButton);
    collectionsPanel.setLookAndFeel (lookAndFeelCache.getLookAndFeel (LookAndFeelType::Collections));
    collectionTreeStore.onDeleteCloudCollection = [this] (juce::ValueTree node) { collectionCache.deleteCloudCollection (node); };
    collectionsPanel.setSearchManager (&searchManager);
    collectionsPanel.startSearch = [this] { startSearch(); };
    collectionsPanel.getSelectedSounds = [this]
    {
        // The stored list is refreshed first; returning it straight away could give an earlier
        // selection.
        results.collectSelectedSounds (true);
        return results.selectedSounds;
    };
    collectionsPanel.getUserId = [this] { return database.getSignedInUserId(); };
    collectionsPanel.scanWatchedCollection = [this] (CollectionInfo collection) { folderWatcher.scanCollection (collection, true, true, true); };
    // Connected after the callbacks above are set, so anything the panel does on connecting finds
    // them in place.
    collectionsPanel.connect (collectionCache, &database);
    results.onTargetCollectionChanged = [this]
    {
        auto* item = collectionsPanel.getTargetedItem();
        // Without a targeted item the results get a CollectionInfo built on an invalid tree, so
        // the former target does not linger.
        results.setTargetCollection (item != nullptr ? item->getCollectionInfo() : CollectionInfo (juce::ValueTree()));
        results.updateNoResultsState();
    };
    addAndMakeVisible (collectionsPanel);

    // 13. The separators.
    for (auto* separator : { &leftSeparator, &rightSeparator, &waveformSeparator })
    {
        separator->addListener (this);
        addAndMakeVisible (*separator);
    }

    // 14. The file-info panel's edits repaint the results.
    metaDataPanel.changeBroadcaster.addChangeListener (this);

    // 15–16. The dock areas and the status bar.
    addAndMakeVisible (leftDockPanel);
    addAndMakeVisible (rightDockPanel);
    statusBar.setLookAndFeel (lookAndFeelCache.getLookAndFeel (LookAndFeelType::StatusBar));
    addAndMakeVisible (statusBar);

    // The preferences window.
    if (deviceManager != nullptr)
    {
        // The preferences page needs a real device manager. Without one optionsComponent stays
        // null, which showPreferences checks.
        PreferencesActions actions;
        actions.resetColourTags = [this]
        {
            database.resetDocumentField ("userFlagIndex");
            results.updateNoResultsState();
        };
        actions.updateTargetColumn = [this] { results.updateNoResultsState(); };
        actions.getRenderingEngines = [this] { return mainWindow.getRenderingEngines(); };
        actions.setRenderingEngine = [this] (int index)
        {
            // Skips the engine that is already in use, as applyStoredSettings does.
            if (index != mainWindow.getCurrentRenderingEngine())
                mainWindow.updateRenderingEngine (index);
        };
        actions.remapperChanged = [this] { collectionsPanel.updateSearchFilters(); };
        actions.showDatabaseRepair = [this] { showDatabaseRepair(); };
        optionsComponent = std::make_unique<OptionsComponent> (*deviceManager, lookAndFeelCache, actions);
    }

    // 17–19. Sound loading and the audio device.
    soundLoader.setMainComponentHooks (this);
    // From here the loader's callbacks drive the sequence from soundLoadingStarted to
    // soundUnloaded.
    soundLoader.addListener (this);
    if (deviceManager != nullptr)
        deviceManager->addAudioCallback (&playbackCallback);
    // The player pulls from the transport source, and the device callback registered above feeds
    // the device; the destructor cuts this chain from the device end.
    audioSourcePlayer.setSource (audio.transportSource.get());
    outputDeviceGate = std::make_unique<OutputDeviceGate> (deviceManager, *audio.transportSource, statusBar);

    // 20–22. The database, the scanners, the update check and the transport.
    for (auto* broadcaster : { &database.getDatabasesChanged(), &database.getBatchStarted(), &database.getBatchFinished(), &database.getBatchCancelled(),
                               &database.getMetadataUpdated() })
        broadcaster->addChangeListener (this);
    scanner.addScanListener (this);
    csvScanner.addScanListener (static_cast<VeskScanListener*> (this));
    updateChecker.changes.addChangeListener (this);
    transport.endOfPlayBroadcaster.addChangeListener (this);
    connectChangeHub();

    // 23–26. The channel row and the missing-audio banner.
    sumToMonoButton.setButtonType ("StandardButton");
    // The button must not toggle itself: buttonClicked flips the sumToMono field and then sets the
    // button from it, so the field stays the one source of the state.
    sumToMonoButton.setClickingTogglesState (false);
    sumToMonoButton.addListener (this);
    sumToMonoButton.setTooltip (Tooltip::getHelpText (13));
    setHelpEntry (sumToMonoButton, "03005");
    // Added hidden; initialiseChannels shows the button and its icon only for sounds with more
    // than one channel.
    addChildComponent (sumToMonoButton);
    addChildComponent (sumToMonoIcon);

    channelLabel.setJustificationType (juce::Justification::centred);
    if (auto* fonts = Fonts::getInstance())
        channelLabel.setFont (fonts->getRegularTypeface().withHeight (15.0f));
    channelLabel.setColourId (::ColourIds::secondaryText);
    setHelpEntry (channelLabel, "03004");
    addAndMakeVisible (channelLabel);

    channelPicker.channelsChanged.addChangeListener (this);
    setHelpEntry (channelPicker, "03004");
    addAndMakeVisible (channelPicker);

    audioMissingLabel.setColour (juce::Label::backgroundColourId, findColour (::ColourIds::backgroundA));
    audioMissingLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    audioMissingLabel.setFont (juce::Font (30.0f));
    audioMissingLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (audioMissingLabel);

    // 27–29. The import and send panels.
    importPanel.setLookAndFeel (lookAndFeelCache.getLookAndFeel (LookAndFeelType::Import));
    importPanel.onImportToExisting = [this] (const CollectionInfo& collection, const juce::StringArray& files) { importFilesToCollection (collection, files); };
    importPanel.onImportToNew = [this] (const juce::String& name, const juce::StringArray& files) { importToNewCollection (name, files); };
    importPanel.onImportAutoDetect = [this] (const juce::StringArray& files) { importCsvAutoDetect (files); };
    importPanel.onImportToWatchedFolder = [this] (const juce::File& folder) { importWatchedFolder (folder); };
    importPanel.onClose = [this]
    {
        // Closing the panel also lets collection syncing go on again.
        collectionCache.pauseSyncing (false);
        setImportPanelVisible (false);
    };
    addChildComponent (importPanel);
    // 28–29. The exporter with its providers, and the send panel.
    exportController.setTargetSampleRateFunction ([this] { return spotting.getTargetSampleRate(); });
    exportController.setAutoSessionPathFunction ([this] { return spotting.getAutoSessionPath(); });
    // The exporter is given functions, not values, so it can ask for the rate and depth of
    // whichever sound is loaded at that time.
    exportController.setSourceSampleRateFunction ([this] { return getSourceSampleRate(); });
    exportController.setSourceBitDepthFunction ([this] { return getSourceBitDepth(); });
    exportController.setDialogFunction (
        [this] (const ExportController::Dialog& dialog)
        {
        messageDialog.setOptions (
            MessageDialog::Options().withTitle (dialog.title, false).withMessage (dialog.message).withSecondaryButton (dialog.secondaryButton, [] {}));
        messageDialog.show (dialog.width, dialog.height);
    });
    // Added hidden; refreshControls shows it while a sound is loaded.
    addChildComponent (sendPanel);

    // 30. The level meter follows what the transport plays.
    setHelpEntry (levelMeterPanel, "03003");
    addAndMakeVisible (levelMeterPanel);
    transport.setLevelMeter (&levelMeterPanel);

    // 31. The dock controller.
    dockController.onPanelsChanged = [this]
    {
        // Runs before the layout, so the separators' visibility and the toggles already match the
        // new panel places.
        refreshControls();
        resized();
    };
    // The indexes match those passed to the dock panels' constructors: 0 is left, 1 is right.
    // setImportPanelVisible uses the same numbers.
    dockController.setDockPanel (&leftDockPanel, 0);
    dockController.setDockPanel (&rightDockPanel, 1);

    // 32. Results go to the table, this component, then the session tracker.
    searchManager.addListener (&results);
    // Registered after the table on purpose: resultsReceived reads the selected sounds back from
    // the table, which must hold the new block by then.
    searchManager.addListener (this);
    searchManager.addListener (&searchSessionTracker);

    // 33. External file drags over the window show the import panel.
    importDragHandler.onDragEnter = [this] (const juce::StringArray&, int, int) { setImportPanelVisible (true); };
    importDragHandler.onDragExit = [this] { setImportPanelVisible (false); };
    importDragHandler.addListener (this);
    importDragHandler.addListener (&collectionsPanel);

    // 34. The help panel follows the hovered widget.
    helpInfoHandler.addChangeListener (&helpInfoPanel);

    // 35–37.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<VeskComponent> (this)]
        {
        if (weak != nullptr)
            weak->restoreMainWindow();
    });
    // The reply may come after the component has been destroyed, so it is dropped when the weak
    // reference is empty.
    apiClient.getLibraries (
        [weak = juce::WeakReference<VeskComponent> (this)] (juce::Array<CollectionInfo> delivered)
        {
        if (weak != nullptr)
            weak->libraries = std::move (delivered);
    });
    // Ticks every 500 ms until start-up completes, the database fails or shutdown begins.
    startTimer (startup, 500);
}

// Cuts the links in the order of who may still call in: timers, singletons and services, the audio
// device, worker threads, the database, then listeners and views. Moving a step earlier can leave
// a caller with a half-destroyed component.
VeskComponent::~VeskComponent()
{
    *alive = false;
    stopTimer (startup);
    stopTimer (autocompletePump);
    stopTimer (foregroundCheck);
    stopTimer (shutdownBusyCheck);
    stopTimer (mongoLogCheck);
    stopTimer (watchedFolderScanStart);

    if (auto* browser = BrowserAuth::getInstance())
    {
        // Both callbacks capture this and would otherwise be left in the singleton.
        browser->onShowSplash = nullptr;
        browser->onShowLogin = nullptr;
    }
    if (services != nullptr)
    {
        services->removeSignInListener (this);
        services->attachDatabase (nullptr, nullptr);
    }

    // Nothing may reach this component from another thread from here on.
    outputDeviceGate.reset();
    // With the callback off the device, the audio thread no longer pulls from the player, so the
    // sources below can be taken away.
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (&playbackCallback);
    audioSourcePlayer.setSource (nullptr);
    transport.setTransportSources (nullptr, nullptr);
    // Scanner threads, watched-folder scans, exports and metadata jobs are ended here, before
    // database.shutdown, so they do not meet a closed database.
    stopThreads();
    folderWatcher.stopScanning();
    exportController.cancelExport();
    // Interrupts running jobs and waits up to 2000 ms for them to finish.
    metadataPool.removeAllJobs (true, 2000);
    database.shutdown();

    if (auto* hub = StatusHandler::getInstance())
    {
        if (auto* tracker = ConnectionTracker::getInstance())
        {
            tracker->removeChangeListener (this);
            tracker->removeListener (hub);
        }
        if (auto* states = CollectionStates::getInstance())
            states->removeListener (hub);
    }
    collectionCache.stopTimer();
    // Ends the sync handlers while the collection cache and the panels they serve still exist.
    collectionCache.cancelAllSyncHandlers();
    helpInfoHandler.removeChangeListener (&helpInfoPanel);
    searchManager.removeListener (&results);
    searchManager.removeListener (this);
    searchManager.removeListener (&searchSessionTracker);
    // The search sources use the database's search store, which goes
    // before the search manager: they go now.
    searchManager.clearSources();
    disconnectChangeHub();
    results.setTransport (nullptr);
    searchField.getEditor().removeListener (this);
    metaDataPanel.changeBroadcaster.removeChangeListener (this);
    soundLoader.removeListener (this);
    soundLoader.setMainComponentHooks (nullptr);
    // The member is invalid while no clip is attached, and then there is nothing to leave.
    if (attachedClipState.isValid())
        attachedClipState.removeListener (this);
    for (auto* broadcaster : { &database.getDatabasesChanged(), &database.getBatchStarted(), &database.getBatchFinished(), &database.getBatchCancelled(),
                               &database.getMetadataUpdated() })
        broadcaster->removeChangeListener (this);
    // Takes this component out of the scanners' listener lists directly. The double cast picks the
    // VeskListener base that belongs to VeskScanListener, the form in which the component was
    // registered; another base could have another address and would not match.
    for (auto* broadcaster : { (VeskBroadcaster*) &scanner, (VeskBroadcaster*) &csvScanner })
    {
        auto& l = broadcaster->listeners;
        l.erase (std::remove (l.begin(), l.end(), static_cast<VeskListener*> (static_cast<VeskScanListener*> (this))), l.end());
    }
    updateChecker.changes.removeChangeListener (this);
    transport.endOfPlayBroadcaster.removeChangeListener (this);
    channelPicker.channelsChanged.removeChangeListener (this);
    // False leaves the components where they are instead of jumping them to their targets.
    animator.cancelAllAnimations (false);

    // Components hold plain pointers to looks that belong to the cache, so these four let go
    // before they are destroyed.
    for (auto* c : { (juce::Component*) &accountPanel, (juce::Component*) &statusBar, (juce::Component*) &importPanel, (juce::Component*) &collectionsPanel })
        c->setLookAndFeel (nullptr);

    // The waveform view listens to the exporter's bridge, which is declared
    // after it: the view goes first.
    waveform = nullptr;

    // The panels are children of the dock areas and floating windows, and
    // some go before the controller: it writes their places and lets go of
    // them first.
    dockController.releasePanels();
    // Empties the dock areas after the controller has released the panels, so no area refers to a
    // panel member that is destroyed before it.
    leftDockPanel.clearContent();
    rightDockPanel.clearContent();
}

// The returned function keeps the raw services pointer, so the services must outlive every
// workspace it makes. The application object ensures this by declaring services before the window.
WorkspaceFactory VeskComponent::factory (ShellServices* services)
{
    return [services] (MainWindow& w, MainComponent& m, LookAndFeelCache& c, SkinController& s) -> std::unique_ptr<ShellWorkspace>
    { return std::make_unique<VeskComponent> (w, m, c, s, services); };
}

void VeskComponent::setUpToolbarButton (ColouredButton& button, const char* icon, int iconHeight, const char* name, const char* description, const char* helpId)
{
    button.setCornerRadius (2, 16);
    button.setIcon (icon, true);
    button.setIconHeight (iconHeight, ColouredButton::All);
    button.setIconJustification (juce::Justification::centred);
    button.setTextJustification (juce::Justification::centred, true);
    button.setClickingTogglesState (true);
    button.setName (name);
    button.setDescription (description);
    button.setHelpEntry (helpId);
    button.addListener (this);
    addAndMakeVisible (button);
}

// Searches by component name. A name that matches none of the four gives the filters button, so
// the result is a valid reference for misspelt names too.
ColouredButton& VeskComponent::getToolbarButton (const juce::String& buttonName)
{
    for (auto* b : { &collectionsButton, &fileInfoButton, &helpInfoButton, &importButton })
        if (b->getName() == buttonName)
            return *b;
    return filtersButton;
}

//==============================================================================
void VeskComponent::stopThreads()
{
    // Both threads are asked first and waited for second, so they wind down side by side. The wait
    // is at most 2000 ms each, about 4 s in the worst case.
    for (auto* thread : { (juce::Thread*) &scanner, (juce::Thread*) &csvScanner })
        thread->signalThreadShouldExit();
    for (auto* thread : { (juce::Thread*) &scanner, (juce::Thread*) &csvScanner })
        thread->stopThread (2000);
}

// Starts a one-way shutdown and returns at once. shuttingDown is not set back, so a second call
// does nothing, and the application calls this only when quitting is decided.
void VeskComponent::beginShutdown()
{
    if (shuttingDown)
        return;
    shuttingDown = true;
    log().logDebug ("VeskComponent::beginShutdown:", {});

    // Keeps a start-up still under way from opening the main window during shutdown.
    stopTimer (startup);
    if (auto* tracker = ConnectionTracker::getInstance())
        tracker->removeChangeListener (this);
    collectionCache.pauseSyncing (true);

    // The import threads are only asked to stop here: a folder-structure
    // import may be waiting for this thread. The busy-check timer (and the
    // quit guard through isDatabaseBusy) carries the shutdown on once they
    // have ended.
    shutdownSequence.begin();
}

// More than a query: during shutdown each call also polls the sequence, which moves it on. The
// quit guard's repeated question therefore drives the shutdown to its end.
bool VeskComponent::isDatabaseBusy()
{
    // Evaluated before the return statement, so the poll happens even while the database or a
    // scanner is busy.
    const bool stepsLeft = shuttingDown && ! shutdownSequence.poll();
    return stepsLeft || database.isBusy() || scanner.isThreadRunning() || csvScanner.isThreadRunning();
}

// The quit guard's last resort once its waiting time is used up.
void VeskComponent::stopDatabaseServer() { database.killDaemon(); }

void VeskComponent::pauseCollectionSyncing (bool pause) { collectionCache.pauseSyncing (pause); }

juce::String VeskComponent::getExportTarget() const { return exportController.getExportTarget ({}); }

bool VeskComponent::isPanelShowing (const juce::String& panelName) const
{
    // The import panel is a direct child and not a docked panel, so its own visibility answers for
    // it.
    if (panelName == "Import")
        return importPanel.isVisible();
    return dockController.isPanelShowing (panelName);
}

void VeskComponent::showAbout (int width, int height) { aboutComponent.show (width, height); }

void VeskComponent::showPreferences()
{
    if (optionsComponent != nullptr)
        optionsComponent->show();
}

//==============================================================================
void VeskComponent::restoreMainWindow()
{
    log().logDebug ("VeskComponent::restoreMainWindow:", {});
    applyStoredSettings();
    // The loading screen covers the window until start-up ends.
    setVisible (mainWindowInitialised);
    // The window shows before its stored state is restored, and the layout below then uses the
    // restored size. This component stays hidden until initMainWindow unless start-up had already
    // finished.
    mainWindow.setVisible (true);
    mainComponent.restoreWindowState();
    resized();
}

void VeskComponent::applyStoredSettings()
{
    const auto engine = mainWindow.getRenderingEngines().indexOf (Options::getDefaultRenderer());
    if (engine != mainWindow.getCurrentRenderingEngine())
        mainWindow.updateRenderingEngine (engine);

    // The present width doubles as the default, so a missing option changes nothing.
    leftDockWidth = Options::getInt ("LeftDockWidth", leftDockWidth);
    results.recallViewPreset (Options::getInt ("CurrentViewPreset", 0));
    rightDockWidth = Options::getInt ("RightDockWidth", rightDockWidth);
    waveformHeight = Options::getInt ("WaveformHeight", 330);
    setUIScale (Options::getDouble ("optionUIScaleFactor", 1.0));

    // Runs after the stored sizes and the scale are in place, so the layout that follows uses
    // them.
    refreshControls();
    resized();

    if (Options::getFollowSystemOutputDevice())
        if (auto* monitor = AudioDeviceMonitor::getInstance())
            monitor->getCurrentDeviceType();
}

void VeskComponent::showSplash()
{
    log().logDebug ("VeskComponent::showSplash:", "loading...");
    mainComponent.setMenuBarShown (false);
    loadingComponent.show (getWidth(), getHeight());
    // Tells the start-up timer that a loading screen waits to be dismissed, and lets
    // resultsReceived count the first results.
    startupPending = true;
}

void VeskComponent::showLogin()
{
    log().logDebug ("VeskComponent::showLogin: ", "login: 1");
    // Sign-in may be asked for without a splash before it, so the loading screen is opened first
    // when needed.
    if (! loadingComponent.isShowing())
        loadingComponent.show (getWidth(), getHeight());
    loadingComponent.crossFadeToFirstPanel();
}

// Sets up the sources and the first search once both the database and the sign-in are there.
// Either may come last, so the start-up timer and signInStatusChanged both call it; false means
// try again, and after the first success it returns true without doing anything.
bool VeskComponent::searchInit()
{
    if (searchInitialised)
        return true;
    // With only the signed-in bit set the call stops here; with only the database bit it stops at
    // the next test.
    if ((startupDependencies & databaseLoaded) == 0)
    {
        log().logDebug ("VeskComponent::searchInit:", "Waiting for database to load...");
        return false;
    }
    if ((startupDependencies & signedIn) == 0)
    {
        log().logDebug ("VeskComponent::searchInit:", "Waiting for user to log in...");
        return false;
    }

    log().logDebug ("VeskComponent::searchInit:", "Updating Search sources...");
    if (services != nullptr)
        lastAuthStatus = services->getSignInStatus();

    listenToRemapper();
    updateSearchSources();
    // The collection tree's search scope narrows the sources and starts the
    // search; while the tree has no root yet every source searches.
    if (collectionsPanel.getTree().getRootCollectionItem() != nullptr)
        collectionsPanel.updateSearchFilters();
    else
        startSearch();

    searchInitialised = true;
    return true;
}

// Rebuilds the source list with the local library first. Cloud libraries come from the database
// when offline and from the account's collections when online; both ways end with a collection
// sync.
void VeskComponent::updateSearchSources()
{
    // An empty list makes the local source number 0, which the lines below rely on.
    searchManager.clearSources();
    searchManager.addSource (new LocalSource (&apiClient, &databaseSearchStore));

    // Every source searches until the collections panel's search scope
    // narrows them. The local source's id is the one filters meant for the
    // local library name (an import's, a local collection's).
    searchManager.getSource (0)->sourceId = SourceIds::localDatabaseSource;
    searchManager.getSource (0)->enabled = true;
    // Captures this without protection, so the asynchronous reply below may call it only after its
    // weak reference has been checked.
    const auto addCloudSource = [this] (const juce::String& url, const juce::String& id)
    {
        auto* source = new CloudSource (&apiClient, url);
        source->sourceId = id;
        // A library that arrives while an import's results are shown joins
        // the search once they are left.
        source->enabled = sourcesOfImport.isEmpty();
        // The id is remembered among the sources to bring back, since this one was not there when
        // the import narrowed the search.
        if (! source->enabled)
            sourcesBeforeImport.addIfNotAlreadyThere (id);
        searchManager.addSource (source);
    };

    if (OfflineMode::isOffline())
    {
        for (const auto& info : database.getCloudSourceInfo())
            addCloudSource (info.getUrl(), info.getId());
        collectionCache.syncWithCloud();
        return;
    }

    apiClient.getUserCollections (
        [weak = juce::WeakReference<VeskComponent> (this), addCloudSource] (UserCollectionsResponseInfo reply, QfnApiClient::ResponseStatus status)
        {
        if (weak == nullptr)
            return;
        // A failed request adds no cloud source, so searching stays local, but the sync below
        // still runs.
        if (status == QfnApiClient::ResponseStatus::success)
            for (int i = 0; i < reply.sources.getNumChildren(); ++i)
            {
                const auto child = reply.sources.getChild (i);
                addCloudSource (child.getProperty ("url").toString(), child.getProperty ("id").toString());
            }
        weak->collectionCache.syncWithCloud();
    });
}

juce::String VeskComponent::getSearchText() const { return searchField.getText(); }

void VeskComponent::updateClearButton() { searchClearButton.setVisible (searchField.getText().isNotEmpty()); }

// Replaces the text and searches for it. startSearch parses this text on top of the manager's
// current query, so callers that remove something must first give the manager the reduced query.
void VeskComponent::setSearchText (const juce::String& text)
{
    searchField.getEditor().setText (text, true);
    startSearch();
    resized();
    repaint();
}

void VeskComponent::startSearch()
{
    // Until the database is ready the request is dropped, not queued; searchInit starts the first
    // search.
    if (database.getInitState() != InitState::initStateCompleted)
        return;

    // The text is merged into the present query, so filters set outside the text field can stay in
    // force.
    auto query = parseSearchText (searchManager.getQuery(), getSearchText());
    // Drops the filter that limits the results to one import; the next line brings back the
    // sources that the import had switched off.
    query.removeFiltersOfKind (SearchFilter::transaction);
    restoreSourcesAfterImport();
    database.addToSearchHistory (searchQueryToText (query));
    searchManager.search (query);
    // Fetches the first block, which then arrives through resultsReceived.
    searchManager.getNextBlock();

    if (Options::getStopPlaybackOnSearch() && audio.transportSource != nullptr && audio.transportSource->isPlaying())
    {
        audio.transportSource->stop();
        transport.updateButtonStates();
    }
    results.getFilterTags().updateFromQuery (query);
}

// Empties the search terms and filters but keeps the sort order, and then rebuilds the text from
// what is left.
void VeskComponent::clearSearch()
{
    auto query = searchManager.getQuery();
    // Looked at before the filters are cleared, since afterwards the cases cannot be told apart.
    const bool onlyCollectionFilter = query.filters.size() == 1 && query.filters.front().kind == SearchFilter::collections;
    query.groups.clear();
    query.filters.clear();
    // The manager has to hold the emptied query first: setSearchText starts a search that begins
    // from the manager's query, and the old filters would come back.
    searchManager.search (query);
    setSearchText (searchQueryToText (searchManager.getQuery()));
    if (onlyCollectionFilter)
    {
        // When a collection filter was the only one, the panel's enabled sections set the search
        // scope again.
        collectionsPanel.applyEnabledSections();
        collectionsPanel.updateSearchFilters();
    }
}

void VeskComponent::removeTagAlternative (const juce::String& groupId, const juce::String& text)
{
    auto query = searchManager.getQuery();
    query.removeAlternative (groupId, text);
    searchManager.search (query);
    setSearchText (searchQueryToText (searchManager.getQuery()));
}

// A tag can stand for several parts of the query. Each of its ids is tried as a search term, then
// as a filter, then as the sort order; the first match is removed and an unknown id is skipped.
void VeskComponent::removeFilterTag (std::shared_ptr<FilterTag> tag)
{
    if (tag == nullptr)
        return;
    auto query = searchManager.getQuery();
    for (const auto& id : tag->getIds())
    {
        const auto group = std::find_if (query.groups.begin(), query.groups.end(), [&] (const SearchTerm& g) { return g.id == id; });
        if (group != query.groups.end())
        {
            query.groups.erase (group);
            continue;
        }
        const auto filter = std::find_if (query.filters.begin(), query.filters.end(), [&] (const SearchFilter& f) { return f.id == id; });
        if (filter != query.filters.end())
        {
            query.filters.erase (filter);
            continue;
        }
        if (query.sort.id == id)
            query.sort = SearchSort();
    }

    // For collection filters the edited copy is dropped here; the panel works the filters out
    // again from its sections.
    if (tag->kind == FilterTagKind::CollectionFilters)
    {
        collectionsPanel.applyEnabledSections();
        collectionsPanel.updateSearchFilters();
        return;
    }

    // Column id 0 belongs to no column in a JUCE table header, so this clears the sort arrow.
    if (tag->kind == FilterTagKind::Sort)
        results.getTable().getHeader().setSortColumnId (0, true);
    // Stored first because the text is rebuilt from the manager's query, and startSearch then
    // starts from it too.
    searchManager.search (query);
    searchField.getEditor().setText (searchQueryToText (searchManager.getQuery()), true);
    startSearch();
    resized();
    repaint();
}

void VeskComponent::updateFileInfoForSelection()
{
    // Refreshes the table's own selection list, which the next line copies; an empty selection
    // clears the panel instead of leaving the former sound on show.
    results.collectSelectedSounds (true);
    std::vector<VeskSound> sounds (results.selectedSounds.begin(), results.selectedSounds.end());
    if (sounds.empty())
        metaDataPanel.clearSounds();
    else
        metaDataPanel.setSounds (std::move (sounds));
    statusBar.refresh();
}

// Takes the same way as the menu command, so both behave alike.
void VeskComponent::deleteSelectedSounds() { performCommand (CommandIds::deleteFromLibrary); }

CollectionInfo VeskComponent::createCollection (const juce::String& name, const juce::String& parentId)
{
    return collectionsPanel.createCollection (name, parentId, {}, -1, true, true, true);
}

namespace
{
ImportCollectionsAccess::Item importItemOf (const CollectionTreeItem& item)
{
    // Copies plain values, so the import code holds no pointer into a tree that may be rebuilt
    // meanwhile.
    ImportCollectionsAccess::Item i;
    i.uniqueId = item.getItemUniqueId();
    i.heading = item.isHeading();
    i.access = item.getAccess();
    i.depth = item.getDepth();
    i.watchedFolder = item.isWatchedFolder();
    return i;
}
} // namespace

std::optional<ImportCollectionsAccess::Item> VeskComponent::getTargetedItem()
{
    if (auto* item = collectionsPanel.getTargetedItem())
        return importItemOf (*item);
    return std::nullopt;
}

std::vector<ImportCollectionsAccess::Item> VeskComponent::getSelectedItems()
{
    std::vector<ImportCollectionsAccess::Item> items;
    for (auto* item : collectionsPanel.getTree().getSelectedItems())
        items.push_back (importItemOf (*item));
    return items;
}

// True for a watched folder itself and for anything below it. With /a/b watched, /a/b and /a/b/c
// match, while /a does not.
bool VeskComponent::isWatchedPath (const juce::File& folder)
{
    for (const auto& root : folderWatcher.getWatchedFolders())
        if (folder == root || folder.isAChildOf (root))
            return true;
    return false;
}

juce::Array<CollectionInfo> VeskComponent::getSelectedCollections()
{
    juce::Array<CollectionInfo> selected;
    for (auto* item : collectionsPanel.getTree().getSelectedItems())
        selected.add (item->getCollectionInfo());
    return selected;
}

// Walks the tree depth first with each parent before its children. The root node is not in the
// list.
juce::Array<CollectionInfo> VeskComponent::getAllCollections()
{
    juce::Array<CollectionInfo> all;
    // A std::function, because the lambda has to call itself through the captured name.
    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& node)
    {
        for (int i = 0; i < node.getNumChildren(); ++i)
        {
            all.add (CollectionInfo (node.getChild (i)));
            walk (node.getChild (i));
        }
    };
    walk (collectionCache.getCollectionsTree().tree);
    return all;
}

void VeskComponent::initMainWindow()
{
    log().logDebug ("VeskComponent::initMainWindow:", {});
    mainComponent.setMenuBarShown (true);
    mainComponent.setVisible (true);
    setVisible (true);

    // Static, so this happens once per process even if another component is made later.
    static bool broughtToFrontOnce = false;
    if (! broughtToFrontOnce)
    {
        broughtToFrontOnce = true;
        // The window is put above the others for one turn of the message loop, and the posted call
        // then takes this back. The safe pointer covers a window closed in between.
        mainWindow.setAlwaysOnTop (true);
        juce::MessageManager::callAsync (
            [weak = juce::Component::SafePointer<juce::Component> (&mainWindow)]
            {
            if (weak != nullptr)
            {
                weak->toFront (true);
                weak->setAlwaysOnTop (false);
            }
        });
    }

    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        active->repaint();
    // JUCE expects a component to be on screen when it takes the keyboard focus.
    if (isShowing())
        grabKeyboardFocus();

    // The panels are handed to the controller only on the first run; a repeated call would add
    // them twice.
    if (! mainWindowInitialised)
    {
        dockController.addPanel ("File Info", "File Info", "icons/View_Info_Icon.svg", &metaDataPanel, "dockedRight");
        dockController.addPanel ("Collections", "Collections", "icons/View_Collections_Icon.svg", &collectionsPanel, "dockedLeft");
        dockController.addPanel ("Help", "Help", "icons/View_Help_Icon.svg", &helpInfoPanel, "");

        addChildComponent (sendTipPopup);
        if (! Options::getBool ("SendTipSeen", false))
        {
            sendTipPopup.setVisible (true);
            sendTipPopup.setAlwaysOnTop (true);
        }
    }
    // Also read by restoreMainWindow, to decide whether this component shows, and by
    // signInStatusChanged, for the menu bar.
    mainWindowInitialised = true;
    refreshControls();
}

void VeskComponent::signInStatusChanged (int status)
{
    static constexpr const char* prefix = "VeskComponent::authStatusChanged:";
    log().logDebug (prefix, "status: " + juce::String (status));

    if (status == ShellServices::signInInProgress)
    {
        // The tree's view comes back when the new user's collections arrive.
        collectionsPanel.saveViewState();
        // Empties the former user's tree, so the view state has to be saved before it.
        collectionCache.clear();
        return;
    }
    // Takes in the failure value and everything below it. The loading screen stays for the next
    // attempt.
    if (status <= ShellServices::signInFailed)
    {
        log().logWarning (prefix, "Auth failed... Waiting for next login attempt...");
        return;
    }
    // Tests bits, so either form of success passes. Other values are ignored here; the application
    // object asks to quit on them while it is listening.
    if ((status & (ShellServices::signedIn | ShellServices::signedInOffline)) == 0)
        return;

    // This is the start-up dependency bit, separate from the status value of the same name tested
    // above.
    startupDependencies |= signedIn;
    loadingComponent.crossFadeToSecondPanel();
    log().logWarning (prefix, "Auth successful... Updating ui with latest auth info...");
    if (auto* auth = VeskAuth::getInstance())
    {
        const auto user = auth->getUser();
        // The human name stands in when the account has no display name.
        accountPanel.refreshUserInfo ({ user.displayName.isNotEmpty() ? user.displayName : user.humanName, user.email });
    }
    // A sign-in after start-up (start-up's own step made the first user's):
    // the new user's root and sections are there before the tree loads.
    if (database.getInitState() == InitState::initStateCompleted)
        database.ensureCollectionsExist();
    collectionCache.startTimer (CollectionCache::syncPeriodMs);
    collectionCache.syncWithCloud();

    // While the database is still loading this is skipped, and the start-up timer goes on to
    // searchInit and the window by itself.
    if (database.getInitState() == InitState::initStateCompleted)
    {
        if (loadingComponent.isShowing())
            loadingComponent.dismiss();
        // A sign-in after start-up (the splash detached the menu bar from
        // the commands): the menus follow the commands again.
        if (mainWindowInitialised)
            mainComponent.setMenuBarShown (true);
        // Does its work only if it has not succeeded before; after a later sign-in it returns at
        // once.
        searchInit();
    }
}

// Begins the three steps for a new sound: channels, clip and audio. Channels and clip are tried
// right away and their results kept as flags; the audio is left pending until enough has loaded.
void VeskComponent::soundLoadingStarted (VeskSoundLoader*)
{
    audioStartPending = true;
    metadataJobsStopped = false;
    // Stops the former sound, so it does not play on while the next one loads.
    if (audio.transportSource != nullptr && audio.transportSource->isPlaying())
    {
        audio.transportSource->stop();
        transport.updateButtonStates();
    }
    channelsInitialised = initialiseChannels();
    clipAttached = attachClip();
    startSoundMetadata();
}

void VeskComponent::soundHasLoadedEnough (VeskSoundLoader*)
{
    // Retries whatever the start could not do. attachClip then runs once more in any case, so the
    // views get the clip's present state; for the same clip its listener is left alone.
    completePendingSoundSteps();
    attachClip();
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<VeskComponent> (this)]
        {
        if (weak == nullptr)
            return;
        // One more try from the message queue, for audio that could not be built during the
        // callback.
        if (weak->audioStartPending)
            weak->audioStartPending = ! weak->startAudioForCurrentSound();
        weak->resized();
        weak->refreshControls();
    });
}

void VeskComponent::soundLoaderFinished (VeskSoundLoader*, int resultCode)
{
    // On an error the unfinished steps stay pending and the layout is left alone.
    if (resultCode != 0)
    {
        log().logError ("VeskComponent::soundLoaderFinished:", " Error: " + juce::String (resultCode));
        return;
    }
    completePendingSoundSteps();
    attachClip();
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<VeskComponent> (this)]
        {
        if (weak != nullptr)
        {
            weak->resized();
            weak->refreshControls();
        }
    });
}

void VeskComponent::soundUnloaded (VeskSoundLoader*)
{
    // Interrupts the metadata jobs of the sound that is going, and waits at most 100 ms.
    metadataPool.removeAllJobs (true, 100);
    ++*coverArtGeneration;
    if (audio.transportSource != nullptr)
    {
        // Playback stops before the source is taken away, and the transport's view lets go of both
        // sources after that.
        audio.transportSource->stop();
        audio.transportSource->setSource (nullptr);
    }
    transport.setTransportSources (nullptr, nullptr);
    waveform->selectedClipCleared();
    transport.selectedClipCleared();
    // The listener comes off before the handle is cleared; the next attachClip then starts from an
    // invalid tree.
    if (attachedClipState.isValid())
        attachedClipState.removeListener (this);
    attachedClipState = {};
    statusBar.setClipModel ({});
    // audioStartPending is left alone: startAudioForCurrentSound calls this function when a file
    // is missing, and its caller sets that flag from the result.
    clipAttached = channelsInitialised = false;
}

// Each step is skipped once it has succeeded, so repeated loader callbacks do not rebuild the
// audio or restart playback. Note that audioStartPending is true for work left, while the other
// two are true for work done.
void VeskComponent::completePendingSoundSteps()
{
    if (! channelsInitialised)
        channelsInitialised = initialiseChannels();
    if (! clipAttached)
        clipAttached = attachClip();
    if (audioStartPending)
        audioStartPending = ! startAudioForCurrentSound();
}

// Switches on all channels of the new sound: a stereo sound gives the mask true, true and shows
// the sum-to-mono button, a mono sound gives one true and hides it. False, for no sound or no
// channels, means that the step is tried again.
bool VeskComponent::initialiseChannels()
{
    // Cleared before the test, so the former sound's mask does not stay when nothing is loaded.
    channelMask.clearQuick();
    if (! soundLoader.isSoundLoaded())
        return false;

    const auto channels = soundLoader.getCurrentSound().getNumChannels();
    for (int i = 0; i < channels; ++i)
        channelMask.add (true);
    audio.setSelectedChannels (channelMask);
    channelPicker.setChannels (channelMask, getChannelOrder());
    waveform->setChannels (channelMask, getChannelOrder());
    sumToMonoButton.setVisible (channels > 1);
    sumToMonoIcon.setVisible (channels > 1);
    waveform->repaint();
    return channels > 0;
}

// Connects the views to the current clip. It returns false while the clip is absent or not ready,
// and may be called again for a clip already attached.
bool VeskComponent::attachClip()
{
    auto* clip = soundLoader.getCurrentClip();
    if (clip == nullptr || ! clip->isReady())
        return false;

    clipEditor->selectedClipChanged (clip);
    statusBar.setClipModel (clip->state);
    // Removed before listening begins, so a newly attached clip does not report this change back
    // here.
    clip->state.removeProperty (ClipModel::selectionValidId, nullptr);
    // Comparing trees asks whether both refer to the same data, not whether the contents are
    // equal, so another clip with equal settings is still noticed.
    if (attachedClipState != clip->state)
    {
        if (attachedClipState.isValid())
            attachedClipState.removeListener (this);
        // JUCE registers a listener with the ValueTree object it was added to, so the member is
        // kept for as long as changes are wanted. A listener on a temporary copy would go with the
        // copy.
        attachedClipState = clip->state;
        attachedClipState.addListener (this);
    }
    return true;
}

// True once the sources are built with audio in them, false to leave the step pending.
bool VeskComponent::startAudioForCurrentSound()
{
    const juce::File file (soundLoader.getProjectTree().getProperty (VeskSoundLoader::filePathId).toString());
    // The path is tested for being empty as well as for an existing file; in either case the
    // former sound is unloaded completely.
    if (soundLoader.getProjectTree().getProperty (VeskSoundLoader::filePathId).toString().isEmpty() || ! file.existsAsFile())
    {
        soundUnloaded (nullptr);
        return false;
    }
    const bool rebuilt = reloadAudioForCurrentSound();
    // Plays by itself only when the audio was rebuilt, the loader does not hold autoplay back and
    // the option is on.
    if (rebuilt && ! audioMissing && ! soundLoader.getSuppressAutoplay() && Options::getAutoplayEnabled())
        transport.play();
    return rebuilt;
}

void VeskComponent::resultsReceived (juce::Array<VeskSound> block, VeskSearchManager&)
{
    // Blocks that come before the database is loaded are ignored and do not count as the first
    // results.
    if ((startupDependencies & databaseLoaded) == 0)
        return;
    latestResults = std::move (block);
    statusBar.refresh();
    // The rows under the selection may now hold other sounds.
    updateFileInfoForSelection();
    searchField.setSpinnerVisible (false);
    // The last start-up condition. It counts only while the loading screen waits, and the next
    // start-up tick then opens the window.
    if (startupPending)
        startupDependencies |= firstResultsReceived;
}

//==============================================================================
void VeskComponent::timerCallback (int timerId)
{
    switch (timerId)
    {
        case startup:
        {
            // Each tick does one thing: report a failure, begin the initialisation, push it on,
            // or, once it is complete, try to finish start-up.
            const auto state = database.getInitState();
            if (state == InitState::initStateFailed)
            {
                log().logError ("VeskComponent::timerCallback:", "Quitting Orvanta after failing to launch database.");
                messageDialog.setOptions (
                    MessageDialog::Options()
                        .withTitle ("Unable to load Orvanta's local database", false)
                        .withMessage ("You may be opening an older version of orvanta after updating to a newer version. Please ensure any firewall "
                                      "software is not blocking connections to Orvanta or mongod. If trouble persists, please contact support.")
                        .withSecondaryButton ("Got it", [] { juce::JUCEApplicationBase::quit(); }));
                messageDialog.show (400, 183);
                // Stopped so that the dialog is not opened again on every tick. The program ends
                // when the user answers it.
                stopTimer (startup);
                return;
            }
            // Returns after beginning; the following ticks drive the work through timerTick until
            // the state is completed.
            if (! database.hasInitializationStarted())
            {
                log().logDebug ("VeskComponent::timerCallback:", "starting database initialization...");
                database.beginInitialization();
                return;
            }
            if (state != InitState::initStateCompleted)
            {
                database.timerTick();
                return;
            }

            log().logDebug ("VeskComponent::timerCallback:", "Database Loaded! Mongod version: " + database.getMongodVersionString());
            // This branch may be reached on many ticks, so the bit doubles as the mark that the
            // collections are already loaded.
            if ((startupDependencies & databaseLoaded) == 0)
                collectionCache.loadCollections();
            startupDependencies |= databaseLoaded;
            // All three must hold. If the database is loaded and the user signed in but no result
            // block has come, the timer goes on and the loading screen stays.
            if (searchInit() && startupPending && startupDependencies == allStartupDependencies)
            {
                // Stopped first, so the completion below runs once.
                stopTimer (startup);
                startupPending = false;
                log().logDebug ("VeskComponent::timerCallback:", "All Startup Dependencies Loaded...");
                loadingComponent.dismiss();
                initMainWindow();
                log().logDebug ("VeskComponent::searchInit:", "Checking for app updates...");
                if (Options::getCheckForUpdatesEnabled())
                    updateChecker.checkForUpdates (false);
                // The waiting autocomplete lookups run on the autocomplete's own timer.
                log().logDebug ("VeskComponent::timerCallback:", "Starting watched folder scans");
                // Folder scans start 3 s later, once the window is open.
                startTimer (watchedFolderScanStart, 3000);
                startTimer (foregroundCheck, 2000);
                startTimer (mongoLogCheck, 60000);
            }
            return;
        }
        case autocompletePump:
            database.runPendingAutocomplete();
            return;
        case foregroundCheck:
            appInForeground = isApplicationInForeground();
            return;
        case mongoLogCheck:
            database.checkLogSize();
            return;
        case watchedFolderScanStart:
            // A timer of the component's own, so nothing outlives it.
            stopTimer (watchedFolderScanStart);
            if (! shuttingDown)
            {
                // Skipped during shutdown, since it would put new work on a database that is
                // closing.
                folderWatcher.beginScanning (&database);
                folderWatcherPauser.setScanning (true);
            }
            return;
        case shutdownBusyCheck:
            // The same poll as in isDatabaseBusy, so the sequence advances with this timer as well
            // as with the quit guard.
            shutdownSequence.poll();
            shutdownBusyFlags = computeShutdownBusyFlags();
            return;
        default:
            return;
    }
}

void VeskComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The hub gets each change first; what it does not recognise is compared with the connection
    // tracker.
    if (handleHubChange (source))
        return;
    if (auto* tracker = ConnectionTracker::getInstance(); tracker != nullptr && source == tracker)
    {
        accountPanel.setConnected (tracker->isConnected());
        return;
    }
}

void VeskComponent::buttonClicked (juce::Button* button)
{
    // For buttons that toggle on a click JUCE has already changed the state, so true means "now
    // open".
    const auto toggled = button->getToggleState();
    if (button == &searchClearButton)
    {
        searchField.getEditor().setText ({}, true);
        startSearch();
        updateClearButton();
    }
    else if (button == &collectionsButton || button == &fileInfoButton || button == &helpInfoButton || button == &filtersButton)
    {
        const juce::String panel = button == &collectionsButton ? "Collections"
                                   : button == &fileInfoButton  ? "File Info"
                                   : button == &helpInfoButton  ? "Help"
                                                                : "Filters";
        if (toggled)
            dockController.showPanel (panel);
        else
            dockController.closePanel (panel);
    }
    else if (button == &importButton)
    {
        setImportPanelVisible (toggled);
    }
    else if (button == &sumToMonoButton)
    {
        sumToMono = ! sumToMono;
        if (audio.transportSource != nullptr)
            audio.transportSource->setSumToMono (sumToMono);
        // Summing leaves one meter: six selected channels show as 1 while it is on and as 6 again
        // when it is off.
        levelMeterPanel.setChannelCount (sumToMono ? 1 : getSelectedChannelCount());
        sumToMonoButton.setToggleState (sumToMono, juce::dontSendNotification);
        // Kept with the clip's state too, but only when the clip is ready to take it.
        if (auto* clip = soundLoader.getCurrentClip(); clip != nullptr && clip->isReady())
            clip->state.setProperty (ClipModel::sumToMonoId, sumToMono, nullptr);
        // The layout depends on the number of meter channels, so it is worked out again.
        resized();
    }
}

// Carries edits of the attached clip to the audio. Pitch goes to the transport alone, and reversal
// goes to the whole chain.
void VeskComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (audio.transportSource == nullptr)
        return;
    if (property == ClipModel::baseTranspositionId)
    {
        audio.transportSource->setPitch ((double) tree.getProperty (property));
    }
    else if (property == ClipModel::reverseId)
    {
        const bool reversed = tree.getProperty (property);
        // Reader, looping and transport source have to agree on the direction; those that do not
        // exist are skipped.
        for (ReversingPositionableAudioSource* source :
             { (ReversingPositionableAudioSource*) audio.readerSource.get(), (ReversingPositionableAudioSource*) audio.loopingSource.get(),
               (ReversingPositionableAudioSource*) audio.transportSource.get() })
            if (source != nullptr)
                source->setReversed (reversed);
    }
}

//==============================================================================
bool VeskComponent::reloadAudioForCurrentSound()
{
    // The transport lets go of its sources before they are rebuilt, so it does not hold any that
    // are being replaced.
    transport.setTransportSources (nullptr, nullptr);
    transport.updateButtonStates();
    if (! soundLoader.isSoundLoaded())
        return false;

    const auto* clip = soundLoader.getCurrentClip();
    // The clip's own sound is preferred; the loader's sound serves while there is no clip.
    const auto sound = clip != nullptr ? clip->sound : soundLoader.getCurrentSound();
    if (! audio.loadFilesIntoAudioSources (sound, soundLoader.getExpectedLength()))
    {
        audioMissing = true;
        audioMissingLabel.setVisible (true);
        audioMissingLabel.toFront (false);
        return false;
    }

    levelMeterPanel.setChannelCount (sumToMono ? 1 : audio.group.getNumChannels());
    // Loading can succeed and still give no reader. That also counts as missing audio, and the
    // banner then shows although the sources are connected below.
    audioMissing = (int) audio.group.readers.size() == 0;
    if (! audioMissing)
        transport.selectedClipChanged (soundLoader.getCurrentClip());
    audioMissingLabel.setVisible (audioMissing);
    if (audioMissing)
        audioMissingLabel.toFront (false);

    // The sources are handed over only now that they are loaded, and the buttons are updated after
    // that.
    transport.setTransportSources (audio.transportSource.get(), audio.loopingSource.get());
    transport.updateButtonStates();
    refreshControls();
    levelMeterPanel.repaint();
    resized();
    return ! audioMissing;
}

void VeskComponent::setImportPanelVisible (bool show)
{
    if (! show)
        importDragHandler.filesDropped ({}, 0, 0); // clears its drag flag: the next drag shows the panel again
    // Clearing the drag flag above is wanted even when the panel is already hidden, so this test
    // comes second.
    if (importPanel.isVisible() == show)
        return;

    importButton.setToggleState (show, juce::dontSendNotification);
    importPanel.setVisible (show);

    if (show && ! dockController.isPanelShowing ("Collections"))
    {
        // A dock that already holds the collections only has to open. Otherwise the panel is
        // docked first, in the else branch.
        if (dockController.getDockPanelHolding ("Collections") != nullptr)
        {
            dockController.showPanel ("Collections");
        }
        else
        {
            // Takes the right side if that dock already names the collections, or if only the left
            // dock is open, so the panel there is not replaced. With both open or both closed it
            // goes left.
            const bool right = rightDockPanel.getPanelName() == "Collections" || (leftDockPanel.isExpanded() && ! rightDockPanel.isExpanded());
            dockController.dockPanel ("Collections", right ? 1 : 0, true);
            dockController.showPanel ("Collections");
        }
    }

    // The dock comes forward first and the import panel after it, so the import panel ends on top.
    if (auto* dock = dockController.getDockPanelHolding ("Collections"))
        dock->toFront (false);
    if (show)
    {
        importPanel.toFront (true);
    }
    resized();
}

int VeskComponent::getSelectedChannelCount() const
{
    int on = 0;
    for (auto enabled : channelMask)
        on += enabled ? 1 : 0;
    // A mask with nothing switched on falls back to the sound's full count: true, false gives 1,
    // but false, false on a stereo sound gives 2.
    if (on > 0)
        return on;
    return soundLoader.isSoundLoaded() ? soundLoader.getCurrentSound().getNumChannels() : 0;
}

juce::StringArray VeskComponent::getChannelOrder() const
{
    juce::StringArray tokens;
    if (! soundLoader.isSoundLoaded())
        return tokens;
    // Splits at commas outside double quotes and trims the parts: "L, R" gives "L" and "R".
    tokens.addTokens (soundLoader.getCurrentSound().getPropertyAsString ("channelOrder"), ",", "\"");
    tokens.trim();
    return tokens;
}

void VeskComponent::setSendEnabled (bool enabled)
{
    if (enabled == sendEnabled)
        return;
    // Stored at once, while the panel changes in a later message. Repeats are dropped against this
    // field, so the panel gets one message for each real change.
    sendEnabled = enabled;
    juce::MessageManager::callAsync (
        [weak = juce::Component::SafePointer<juce::Component> (&sendPanel), enabled]
        {
        if (weak != nullptr)
            weak->setEnabled (enabled);
    });
}

// The commands have consecutive ids, so the offset from the first is the table index: 0x20005C
// gives -70, 0x200062 gives 0 and 0x200065 gives 24. Ids outside the table give 0.0, so the order
// of ids and entries has to stay the same.
double VeskComponent::getVolumeForCommand (juce::CommandID commandId)
{
    static constexpr double volumes[] = { -70, -40, -32, -24, -16, -8, 0, 8, 16, 24 };
    const auto index = (int) commandId - 0x20005C;
    return juce::isPositiveAndBelow (index, (int) std::size (volumes)) ? volumes[index] : 0.0;
}

// The same scheme one block lower: 0x200052 gives 5, 0x200057 gives 100 and 0x20005B gives 400.
// Other ids give 100.0.
double VeskComponent::getSpeedForCommand (juce::CommandID commandId)
{
    static constexpr double speeds[] = { 5, 20, 40, 60, 80, 100, 150, 200, 300, 400 };
    const auto index = (int) commandId - 0x200052;
    return juce::isPositiveAndBelow (index, (int) std::size (speeds)) ? speeds[index] : 100.0;
}

int VeskComponent::getSourceSampleRate() const
{
    if (! soundLoader.isSoundLoaded())
        return 48000;
    const auto rate = (int) soundLoader.getCurrentSound().getProperty ("sampleRate");
    // Both limits are included: 96000 is kept, while 22050 or a missing value gives 48000.
    return rate >= 44100 && rate <= 196000 ? rate : 48000;
}

int VeskComponent::getSourceBitDepth() const
{
    // An open reader knows the real depth of the file and comes before the stored property. A
    // stored value outside 1 to 64 gives 24.
    if ((int) audio.group.readers.size() > 0)
        return (int) audio.group.readers.front()->bitsPerSample;
    if (! soundLoader.isSoundLoaded())
        return 24;
    const auto bits = (int) soundLoader.getCurrentSound().getProperty ("bitDepth");
    return bits >= 1 && bits <= 64 ? bits : 24;
}

//==============================================================================
VeskLayout::State VeskComponent::getLayoutState() const
{
    // Collects everything the layout is worked out from, so a new influence on the layout has to
    // be added here.
    VeskLayout::State s;
    s.width = getWidth();
    s.height = getHeight();
    s.leftDockWidth = leftDockWidth;
    s.rightDockWidth = rightDockWidth;
    s.waveformHeight = waveformHeight;
    s.leftExpanded = leftDockPanel.isExpanded();
    s.rightExpanded = rightDockPanel.isExpanded();
    s.leftHoldsCollections = leftDockPanel.getPanelName() == "Collections";
    s.rightHoldsCollections = rightDockPanel.getPanelName() == "Collections";
    s.importPanelVisible = importPanel.isVisible();
    // The same rule as for the level meter's channel count, so the space reserved matches what is
    // drawn.
    s.meterChannels = sumToMono ? 1 : getSelectedChannelCount();
    s.channelPickerWidth = channelPicker.getIdealWidth();
    return s;
}

// Takes the sizes as they are and does not store them; the limits and the options belong to
// separatorMoved.
void VeskComponent::setDockSizes (int leftWidth, int rightWidth, int lowerHeight)
{
    leftDockWidth = leftWidth;
    rightDockWidth = rightWidth;
    waveformHeight = lowerHeight;
    resized();
}

void VeskComponent::resized()
{
    // A named object, so it lasts until the end of the function and covers all the placing below.
    const ScopedLayoutPass pass;
    const auto l = getLayout();

    loadingComponent.setBounds (0, 0, getWidth(), getHeight());
    placemat.setBounds (l.placemat);
    importButton.setBounds (l.importButton);
    fileInfoButton.setBounds (l.fileInfoButton);
    collectionsButton.setBounds (l.collectionsButton);
    searchField.setBounds (l.searchField);
    // 24 wide and starting 32 from the right edge, which leaves 8 free beside it.
    searchClearButton.setBounds (l.searchField.getRight() - 32, l.searchField.getY() + 4, 24, 24);
    accountPanel.setBounds (l.accountPanel);
    helpInfoButton.setBounds (l.helpInfoButton);

    const auto place = [&] (juce::Component& c, juce::Rectangle<int> r)
    {
        // A component that is moving keeps to its animation. Setting its bounds here would make it
        // jump whenever a resize falls into those 200 ms.
        if (! animator.isAnimating (&c))
            c.setBounds (r);
    };
    place (results, l.results);
    importPanel.setBounds (l.importPanel);
    place (leftDockPanel, l.leftDock);
    place (leftSeparator, l.leftSeparator);
    place (rightDockPanel, l.rightDock);
    place (rightSeparator, l.rightSeparator);

    waveform->setBounds (l.waveform);
    waveformSeparator.setBounds (l.waveformSeparator);
    levelMeterPanel.setBounds (l.levelMeter);
    transport.setBounds (l.transport);
    clipEditor->setBounds (l.clipEditor);
    channelLabel.setBounds (l.channelLabel);
    channelPicker.setBounds (l.channelPicker);
    sumToMonoIcon.setBounds (l.sumToMonoIcon);
    sumToMonoButton.setBounds (l.sumToMonoButton);
    sendPanel.setBounds (l.sendPanel);
    sendTipPopup.setBounds (l.sendTipPopup);
    statusBar.setBounds (l.statusBar);
    audioMissingLabel.setBounds (l.audioMissingLabel);
}

// Moves both docks, their separators and the results together. The targets come from the panels'
// expanded state at this moment, so that state has to change before the call.
void VeskComponent::animateDockLayout()
{
    // Stops a running animation where it stands, so a quick second click goes on from the visible
    // position.
    animator.cancelAllAnimations (false);
    const auto l = getLayout();
    for (auto [component, target] : { std::pair<juce::Component*, juce::Rectangle<int>> { &leftDockPanel, l.leftDock },
                                      { &leftSeparator, l.leftSeparator },
                                      { &rightDockPanel, l.rightDock },
                                      { &rightSeparator, l.rightSeparator },
                                      { &results, l.results } })
        animator.animateComponent (component, target, 1.0f, 200, false, 1.0, 1.0);
    refreshControls();
}

// Brings the visible state in line with the docks, the loaded sound and the database. It only
// reads those, so it can be called at any time after construction.
void VeskComponent::refreshControls()
{
    leftSeparator.setVisible (leftDockPanel.isExpanded());
    rightSeparator.setVisible (rightDockPanel.isExpanded());
    // No notification is sent: it would reach buttonClicked, which would open or close the panel
    // again.
    collectionsButton.setToggleState (dockController.isPanelShowing ("Collections"), juce::dontSendNotification);
    fileInfoButton.setToggleState (dockController.isPanelShowing ("File Info"), juce::dontSendNotification);
    helpInfoButton.setToggleState (dockController.isPanelShowing ("Help"), juce::dontSendNotification);
    filtersButton.setToggleState (dockController.isPanelShowing ("Filters"), juce::dontSendNotification);
    updateClearButton();
    statusBar.refresh();
    channelPicker.setChannels (channelMask, getChannelOrder());
    waveform->setChannels (channelMask, getChannelOrder());
    // Clears the file info only when no sound is loaded and no path is set, so it is not emptied
    // while a sound is on its way.
    if (! soundLoader.isSoundLoaded() && soundLoader.getProjectTree().getProperty (VeskSoundLoader::filePathId).toString().isEmpty())
        metaDataPanel.clearSounds();
    results.updateNoResultsState();
    sendPanel.setVisible (soundLoader.isSoundLoaded());
    searchField.setEnabled (database.hasDatabase());
}

void VeskComponent::separatorMoved (SeparatorComponent* separator, int value)
{
    const auto w = getWidth(), h = getHeight();
    if (separator == &leftSeparator)
    {
        // The left separator reports a value measured from the far side. With a width of 1600 and
        // a right dock of 300, value 1200 gives 400, and 1500 gives 100, raised to 270. The upper
        // limit is applied last, so in a narrow window it wins over the minimum of 270 and leaves
        // 200 for the results.
        leftDockWidth = juce::jmin (juce::jmax (w - value, 270), w - rightDockPanel.getWidth() - 200);
        Options::setInt ("LeftDockWidth", leftDockWidth);
    }
    else if (separator == &rightSeparator)
    {
        // Here the value is the width itself, at least 200, with the same upper limit against the
        // other dock.
        rightDockWidth = juce::jmin (juce::jmax (value, 200), w - leftDockPanel.getWidth() - 200);
        Options::setInt ("RightDockWidth", rightDockWidth);
    }
    else if (separator == &waveformSeparator)
    {
        // At least 252, but the limit of height less 236 wins: in a window 600 high it is 364.
        waveformHeight = juce::jmin (juce::jmax (value, 252), h - 236);
        Options::setInt ("WaveformHeight", waveformHeight);
    }
    else
    {
        // Another separator changes and stores nothing, so the layout is left as it is.
        return;
    }
    resized();
    repaint();
}

void VeskComponent::paint (juce::Graphics& g)
{
    // Uses the same layout as resized, so the painted backgrounds lie exactly under the
    // components.
    const auto l = getLayout();
    g.fillAll (findColour (::ColourIds::backgroundC));
    g.setColour (findColour (::ColourIds::paneBackground));
    g.fillRoundedRectangle (l.lowerPanel.toFloat(), 8.0f);
    g.fillRoundedRectangle (l.results.toFloat(), 8.0f);

    g.setColour (findColour (::ColourIds::raisedBackground));
    juce::Path strip;
    const auto r = l.transportStrip.toFloat();
    // The four flags stand for the corners, top pair first: the strip is round at the top and
    // square at the bottom.
    strip.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 8.0f, 8.0f, true, true, false, false);
    g.fillPath (strip);
}

void VeskComponent::lookAndFeelChanged() { dockController.lookAndFeelChanged(); }

std::unique_ptr<juce::ComponentTraverser> VeskComponent::createKeyboardFocusTraverser() { return std::make_unique<OVKeyboardFocusTraverser> (this); }
