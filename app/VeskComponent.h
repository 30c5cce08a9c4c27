/*
 * Joins the database, search, playback, scanning, export and cloud services to the panels of one
 * window, by owning them all and being the listener or host that they call back. Work goes out
 * through the methods here and returns through the overrides: resultsReceived for a search,
 * soundHasLoadedEnough and its neighbours for a sound, finished for a scan, batchProgress for a
 * batch. Start-up and shutdown progress are kept as sets of bits, and cancel questions from the
 * scanner and batch threads are answered from shared flags. Many members hold a reference or
 * pointer to an earlier one, so the order of the data members is part of the design: they are
 * built from top to bottom and destroyed from bottom to top.
 */
#pragma once

#include "app/ShellServices.h"
#include "app/ShellWorkspace.h"
#include "app/VeskLayout.h"
#include "app/VeskPanelSlots.h"
#include "app/WaveformExportBridge.h"
#include "app/changes/BatchDialog.h"
#include "app/changes/WatchedScanDialogs.h"
#include "app/commands/SelectedSoundCommands.h"
#include "app/loading/CoverArtJob.h"
#include "app/dock/DockPanel.h"
#include "app/preferences/OptionsComponent.h"
#include "app/dock/DockableWindowController.h"
#include "app/screens/AboutComponent.h"
#include "app/screens/LoadingComponent.h"
#include "app/ShutdownSequence.h"
#include "app/ops/DatabaseRepair.h"
#include "app/ops/DatabaseRepairDialog.h"
#include "app/status/OutputDeviceGate.h"
#include "app/status/ScanProgressFeedback.h"
#include "app/status/StatusBar.h"
#include "cloud/account/UpdateChecker.h"
#include "cloud/analytics/SearchSessionTracker.h"
#include "cloud/api/QfnApiClient.h"
#include "collections/sync/CollectionCache.h"
#include "collections/ui/CollectionTreeStore.h"
#include "collections/ui/CollectionsComponent.h"
#include "core/CollectionInfo.h"
#include "core/OptionListener.h"
#include "database/store/BatchThread.h"
#include "database/store/VeskDatabase.h"
#include "database/store/VeskDatabaseSearchStore.h"
#include "export/ExportController.h"
#include "export/VeskSpotting.h"
#include "playback/PlaybackDeviceCallback.h"
#include "playback/VeskAudio.h"
#include "playback/VeskSoundLoader.h"
#include "playback/WaveformPreviewBuilder.h"
#include "scan/VeskCSVScanner.h"
#include "scan/FolderWatcher.h"
#include "scan/VeskScanner.h"
#include "search/VeskSearchManager.h"
#include "ui/account/AccountPanel.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/HelpInfoComponent.h"
#include "ui/look/HelpInfoHandler.h"
#include "ui/look/Icon.h"
#include "ui/look/KeyboardFocusStops.h"
#include "ui/look/LevelMeterPanel.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/SeparatorComponent.h"
#include "ui/look/SeparatorListener.h"
#include "ui/look/TransparentFileDragAndDropTarget.h"
#include "ui/export/ExportComponent.h"
#include "ui/export/SendTipPopup.h"
#include "ui/import/ImportCollectionsAccess.h"
#include "ui/import/ImportComponent.h"
#include "ui/import/ImportFileDragHandler.h"
#include "ui/metadata/MetaDataComponent.h"
#include "ui/results/PanelPlacemat.h"
#include "ui/results/ResultsComponent.h"
#include "ui/results/ResultsHost.h"
#include "ui/search/SearchAutocomplete.h"
#include "ui/search/SearchField.h"
#include "ui/waveform/ChannelPicker.h"
#include "ui/waveform/ClipParameterEditor.h"
#include "ui/waveform/TransportComponent.h"
#include "ui/waveform/WaveformComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Declaring these four is enough here because the header uses them only as references. Code that
// calls into them has to include their own headers.
class LookAndFeelCache;
class MainComponent;
class MainWindow;
class SkinController;

// The main component: everything below the main window's menu bar. It owns
// the application's long-lived services (the service client, the search
// manager, the scanners, the database, the sound loader and playback, the
// update checker) and every panel of the window, wires them to each other,
// lays them out and paints the background behind them. It shows the
// loading and sign-in screen while the application starts, steps the
// database's start-up every 500 ms, and stops the database and every
// thread it started before it goes. Message thread.
class VeskComponent :
    public ShellWorkspace,
    public juce::Button::Listener,
    public juce::ValueTree::Listener,
    public juce::MultiTimer,
    public juce::ChangeListener,
    public juce::TextEditor::Listener,
    public SeparatorListener,
    public VeskScanListener,
    public VeskSoundLoaderListener,
    public BatchThreadDelegate,
    public ShellServices::SignInListener,
    public VeskSearchListener,
    public ExportController::Listener,
    public TransparentFileDragAndDropTarget,
    public OptionListener,
    public KeyboardFocusStops,
    public StatusBar::Selection,
    public MetaDataComponent::Owner,
    public ResultsHost,
    public ImportCollectionsAccess,
    private ScanProgressFeedback::Host,
    private DatabaseRepair::Host,
    private VeskSoundLoader::MainComponentHooks
{
public:
    // The start-up strands that must all have finished.
    enum StartupDependency : juce::uint64
    {
        // Each strand is one bit, so finished strands can be combined in any order and marking one
        // twice changes nothing. With the database loaded and the user signed in the set is 2 | 1
        // = 3, which still lacks 4; the first results make it 7, equal to allStartupDependencies.
        // A new strand needs the next free bit, 8, and the combined value must then grow to 15.
        signedIn = 1,
        databaseLoaded = 2,
        firstResultsReceived = 4,
        allStartupDependencies = 7
    };

    // The ids tell the component's timers apart, since all of them arrive in the one
    // timerCallback. Each value must stay distinct: starting a MultiTimer timer with an id that is
    // already running restarts that timer with the new interval instead of adding a second one.
    enum TimerId : int
    {
        startup = 0,
        autocompletePump = 1,
        foregroundCheck = 2,
        shutdownBusyCheck = 3,
        mongoLogCheck = 4,
        watchedFolderScanStart = 5 // once, 3 s after start-up
    };

    // All four are borrowed and outlive the component; the services may be
    // null (no sign-in to follow).
    VeskComponent (MainWindow& mainWindow, MainComponent& mainComponent, LookAndFeelCache& lookAndFeelCache, SkinController& skinController,
                   ShellServices* services);
    ~VeskComponent() override;

    static WorkspaceFactory factory (ShellServices* services);

    //==============================================================================
    // ShellWorkspace.
    bool performCommand (juce::CommandID commandId) override;
    void beginShutdown() override;
    bool isDatabaseBusy() override;
    void stopDatabaseServer() override;
    // This one override also answers DatabaseRepair::Host, so its signature has to go on matching
    // both interfaces. The scan feedback has its own way back, resumeCollectionSyncing, which can
    // only switch syncing on again.
    void pauseCollectionSyncing (bool pause) override;
    bool isSendEnabled() const override { return sendEnabled; }
    bool hasSelectedResults() const override { return getSelectedRowCount() > 0; }

    //==============================================================================
    // ResultsHost.
    void startSearch() override;
    void deleteSelectedSounds() override;
    void addSelectionToTargetCollection() override;
    void toggleSelectionInTargetCollection() override;
    juce::Array<CollectionInfo> getSelectedCollections() override;
    CollectionInfo createCollection (const juce::String& name, const juce::String& parentId) override;
    juce::String getExportTarget() const override;
    bool isPanelShowing (const juce::String& panelName) const override;
    // A negative preset number from the results panel is reported as 0, so callers always get a
    // usable non-negative value: -1 gives 0, while 3 stays 3. A caller therefore cannot tell
    // "none" from preset 0 here.
    int getRecalledViewPreset() const override { return juce::jmax (0, results.getCurrentViewPreset()); }
    bool hasTargetedCollection() const override { return collectionsPanel.getTargetedItem() != nullptr; }
    juce::Rectangle<int> getAboutPictureBounds() const override { return aboutComponent.getPictureBounds(); }
    void showAbout (int width, int height) override;
    void showPreferences() override;

    //==============================================================================
    // Start-up.
    void restoreMainWindow();
    void applyStoredSettings();
    void showSplash();
    void showLogin();
    bool searchInit();
    void initMainWindow();
    void updateSearchSources();
    // Returns the raw set of StartupDependency bits. Compare it with allStartupDependencies to ask
    // whether everything has finished; a test for non-zero only says that at least one strand has.
    juce::uint64 getStartupDependencies() const noexcept { return startupDependencies; }
    bool isStartupPending() const noexcept { return startupPending; }
    bool isMainWindowInitialised() const noexcept { return mainWindowInitialised; }

    //==============================================================================
    // Layout.
    VeskLayout::State getLayoutState() const;
    // Nothing is cached: the state is gathered and the whole layout computed again at each call,
    // so the answer follows the current sizes and visible panels. The rectangle getters below each
    // do this separately. Code that needs several rectangles should call this once and read them
    // from the one result, which also keeps them consistent with each other.
    VeskLayout getLayout() const { return VeskLayout::compute (getLayoutState()); }
    juce::Rectangle<int> getLeftDockBounds() const { return getLayout().leftDock; }
    juce::Rectangle<int> getRightDockBounds() const { return getLayout().rightDock; }
    juce::Rectangle<int> getLeftSeparatorBounds() const { return getLayout().leftSeparator; }
    juce::Rectangle<int> getRightSeparatorBounds() const { return getLayout().rightSeparator; }
    juce::Rectangle<int> getResultsBounds() const { return getLayout().results; }
    juce::Rectangle<int> getImportPanelBounds() const { return getLayout().importPanel; }
    void animateDockLayout();
    void refreshControls();

    //==============================================================================
    // Searching.
    juce::String getSearchText() const;
    void clearSearch();
    void removeTagAlternative (const juce::String& groupId, const juce::String& text);
    // The tag is taken by value so that the call holds its own share of it. The tag then stays
    // alive until the method returns, even if removing it drops the last other owner.
    void removeFilterTag (std::shared_ptr<FilterTag> tag);
    void updateFileInfoForSelection();
    void setDockSizes (int leftWidth, int rightWidth, int lowerHeight);
    int getLeftDockWidth() const noexcept { return leftDockWidth; }
    int getRightDockWidth() const noexcept { return rightDockWidth; }
    int getWaveformHeight() const noexcept { return waveformHeight; }

    //==============================================================================
    // Operations of the wiring.
    bool reloadAudioForCurrentSound();
    void setImportPanelVisible (bool show);
    int getSelectedChannelCount() const;
    juce::StringArray getChannelOrder() const;
    void setSendEnabled (bool enabled);
    static double getVolumeForCommand (juce::CommandID commandId);
    static double getSpeedForCommand (juce::CommandID commandId);
    // The export providers: the current sound's rate and bit depth, within
    // their ranges, else 48000 Hz and 24 bits.
    int getSourceSampleRate() const;
    int getSourceBitDepth() const;
    bool getSumToMono() const override { return sumToMono; }

    //==============================================================================
    // Command execution (app/commands/VeskComponentCommands.cpp).
    void setUIScale (double scale);
    void clearWaveformSelection();
    void moveTransportPosition (double seconds, bool toStart);
    static void openInDefaultBrowser (const juce::String& text);
    void confirmRemoveSelectedSounds();
    void removeSelectedSounds();
    // Starts a batch of the kind over the sounds selected now (a copy of
    // them, so that a search during the batch cannot change what it reaches).
    void startBatchOnSelection (int kind, const juce::String& argument);
    // Asks the running batch to stop before its next sound.
    void cancelBatch() noexcept { batchCancelRequested = true; }
    SelectedSoundCommands& getSelectedSoundCommands() noexcept { return selectedSoundCommands; }
    juce::AudioSourcePlayer& getAudioSourcePlayer() noexcept { return audioSourcePlayer; }
    // Dereferences the pointer without a check, so it may be called only once the editor has been
    // built. getWaveform has the same precondition.
    ClipParameterEditor& getClipEditor() { return *clipEditor; }
    MessageDialog& getMessageDialog() noexcept { return messageDialog; }
    // Null while there is no batch list. The pointer is borrowed from batchSounds and goes stale
    // as soon as that list is replaced or released, so don't keep it beyond the current step.
    const ResultSoundList* getBatchSounds() const noexcept { return batchSounds.get(); }

    //==============================================================================
    // Change hub (app/changes/VeskComponentChanges.cpp).
    void connectChangeHub();
    void disconnectChangeHub();
    // The remapper's updater reports when it has remapped the rows in view.
    void listenToRemapper();
    // True when the source is one of the hub's broadcasters (it has acted).
    bool handleHubChange (juce::ChangeBroadcaster* source);
    void batchEnded();
    void openDownloadPage();
    // Null until the first batch has built the dialog, so callers have to check it.
    BatchDialog* getBatchDialog() const noexcept { return batchDialog.get(); }
    // The folder watcher's dialogs; showWatchedFolderScanStatus is the
    // watcher's found-folder report.
    void showWatchedFolderScanDialog() { watchedScanDialogs.showScanning(); }
    void confirmCancelWatchedFolderScan() { watchedScanDialogs.confirmCancel(); }
    void showWatchedFolderScanStatus (const juce::String& path) { watchedScanDialogs.showStatus (path); }
    WatchedScanDialogs& getWatchedScanDialogs() noexcept { return watchedScanDialogs; }
    VeskSpotting& getSpotting() noexcept { return spotting; }

    //==============================================================================
    // Per-load metadata (app/loading/VeskComponentLoading.cpp).
    void startSoundMetadata();
    // ExportController::Listener: the send stops playback and is logged; the
    // exported sound counts once more towards its popularity.
    void exportRequested (const juce::String& destination) override;
    void soundWillBeExported (bool fromDownload) override;
    // Reads the counter as it stands at this moment. Work started for one load can remember the
    // number and compare it later: if it was 7 at the start and is 8 now, another load has begun
    // and the result belongs to an earlier sound.
    juce::uint64 getCoverArtGeneration() const noexcept { return coverArtGeneration->load(); }
    juce::ThreadPool& getMetadataPool() noexcept { return metadataPool; }

    //==============================================================================
    // Listener sides.
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    // Ownership of the new traverser passes to the caller, as JUCE expects. JUCE may ask for one
    // whenever focus moves, so the traverser should not be the place to keep state between moves.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback (int timerId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void separatorMoved (SeparatorComponent* separator, int value) override;

    void scanStarted (VeskBroadcaster*) override {}
    // Only the count is passed on; the text that the scanner sends with it is dropped. The
    // feedback object then comes back through the private Host overrides to change the dialog.
    void progress (VeskBroadcaster*, const juce::String&, int count) override { scanFeedback.progress (count); }
    // A scan goes on only while its progress dialog exists, so the dialog has to be created before
    // the scan starts; otherwise the first question is answered with "cancel". The tests run from
    // left to right, so during shutdown the answer is already settled by the atomic flag, without
    // looking at the dialog or the feedback object.
    bool shouldCancel (VeskBroadcaster*) override { return shuttingDown || scanProgressDialog == nullptr || scanFeedback.shouldCancel(); }
    void finished (VeskBroadcaster*, const juce::StringArray& skipped, const juce::String& transactionId) override
    {
        scanFeedback.finished (skipped, transactionId);
    }
    void status (VeskBroadcaster*, const juce::String& title, const juce::String& message, const juce::String&) override
    {
        scanFeedback.status (title, message);
    }

    void soundLoadingStarted (VeskSoundLoader*) override;
    void soundHasLoadedEnough (VeskSoundLoader*) override;
    void soundLoaderFinished (VeskSoundLoader*, int resultCode) override;
    void soundUnloaded (VeskSoundLoader*) override;
    // Only asks for a repaint, which JUCE carries out later and merges with other pending ones. It
    // does not give the panel a new selection or new contents.
    void soundRecordUpdated (VeskSoundLoader*) override { metaDataPanel.repaint(); }
    bool initialiseChannels();
    bool attachClip();
    bool startAudioForCurrentSound();
    void completePendingSoundSteps();

    void batchProgress (int count) override;
    // Either flag ends the batch, and both are atomic because the question comes from the batch
    // thread. The batch stops at the next question, not at the moment a flag is set, so the sound
    // in progress is still completed.
    bool shouldCancelBatch() override { return shuttingDown || batchCancelRequested; }

    void signInStatusChanged (int status) override;
    void resultsReceived (juce::Array<VeskSound> results, VeskSearchManager& manager) override;

    juce::FileDragAndDropTarget* getDragAndDropTarget() override { return &importDragHandler; }
    // Accepts every drag without looking at the paths. Any decision about which files are suitable
    // therefore has to be made by importDragHandler, the target returned above.
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }

    CollectionInfo getCollectionsTree() override { return collectionCache.getCollectionsTree(); }
    std::optional<ImportCollectionsAccess::Item> getTargetedItem() override;
    std::vector<ImportCollectionsAccess::Item> getSelectedItems() override;
    bool isWatchedPath (const juce::File& folder) override;
    // Handed out only as a broadcaster: the import side can listen for changes, but reads the
    // collections through getCollectionsTree.
    juce::ChangeBroadcaster* getCollectionCache() override { return &collectionCache; }

    // Following the system's output device again asks the device monitor
    // for the current device type (app/loading/VeskComponentLoading.cpp).
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override;

    // Typing starts no search from this callback, it only brings the clear button up to date. The
    // search belongs to the return key, handled below.
    void textEditorTextChanged (juce::TextEditor&) override { updateClearButton(); }
    // The search box's maintenance commands, else a search
    // (app/commands/VeskComponentCommands.cpp).
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    // Ctrl+M opens the online user guide; other keys go to the results list.
    bool keyPressed (const juce::KeyPress& key) override;
    // May be null, as the builder is held by a pointer with no initial object. The const result
    // lets callers look at the builder but not drive it.
    const WaveformPreviewBuilder* getWaveformPreviewBuilder() const noexcept { return waveformPreviewBuilder.get(); }
    void updateClearButton();
    void setSearchText (const juce::String& text);

    QfnApiClient* getApiClient() override { return &apiClient; }
    juce::Array<CollectionInfo> getAllCollections() override;
    bool isShowingAllFields() override { return showAllFields; }
    void addImageToSelectedFiles (const juce::String& imagePath) override;

    // This and the next two return addresses of parts this component owns, so they are never null
    // and stay valid for as long as the component does. Callers must not delete them.
    juce::Component* getSearchFieldEditor() override { return &searchField.getEditor(); }
    juce::Component* getResultsTable() override { return &results.getTable(); }
    juce::Component* getCollectionTree() override { return &collectionsPanel.getTree(); }

    // The cast is needed because the results panel offers its table only through a non-const
    // method. Nothing is changed: the selection is fetched and its size is the number of selected
    // rows, not of ranges, so rows 2 to 5 count as 4.
    int getSelectedRowCount() const override { return const_cast<ResultsComponent&> (results).getTable().getSelectedRows().size(); }
    juce::ChangeBroadcaster* getSelectionBroadcaster() override { return &results.selectionBroadcaster; }

    //==============================================================================
    // The parts, for the application and tests.
    VeskDatabase& getDatabase() { return database; }
    VeskSearchManager& getSearchManager() { return searchManager; }
    VeskSoundLoader& getSoundLoader() { return soundLoader; }
    DockableWindowController& getDockController() { return dockController; }
    DockPanel& getLeftDockPanel() { return leftDockPanel; }
    DockPanel& getRightDockPanel() { return rightDockPanel; }
    StatusBar& getStatusBar() { return statusBar; }
    LoadingComponent& getLoadingComponent() { return loadingComponent; }
    AboutComponent& getAboutComponent() { return aboutComponent; }
    OptionsComponent* getOptionsComponent() { return optionsComponent.get(); }
    AccountPanel& getAccountPanel() { return accountPanel; }
    WaveformComponent& getWaveform() { return *waveform; }
    // This is the transport control on screen. The position returned by getTransportPosition comes
    // from the playback chain's own source instead, which can be absent while the control is
    // there.
    TransportComponent& getTransport() { return transport; }
    // Where the playback chain's transport stands, in seconds (0 without one).
    double getTransportPosition() const { return audio.transportSource != nullptr ? audio.transportSource->getCurrentPosition() : 0.0; }
    LevelMeterPanel& getLevelMeterPanel() { return levelMeterPanel; }
    SeparatorComponent& getLeftSeparator() { return leftSeparator; }
    SeparatorComponent& getRightSeparator() { return rightSeparator; }
    SeparatorComponent& getWaveformSeparator() { return waveformSeparator; }
    ColouredButton& getSumToMonoButton() { return sumToMonoButton; }
    ColouredButton& getToolbarButton (const juce::String& buttonName);
    ResultsComponent& getResultsPanel() { return results; }
    MetaDataComponent& getMetaDataPanel() { return metaDataPanel; }
    CollectionsComponent& getCollectionsPanel() { return collectionsPanel; }
    ImportComponent& getImportPanel() { return importPanel; }
    ImportFileDragHandler& getImportDragHandler() { return importDragHandler; }
    ExportComponent& getSendPanel() { return sendPanel; }
    ExportController& getExportController() { return exportController; }
    FolderWatcher& getFolderWatcher() { return folderWatcher; }
    SearchField& getSearchField() { return searchField; }
    juce::ImageButton& getSearchClearButton() { return searchClearButton; }
    HelpInfoComponent& getHelpInfoPanel() { return helpInfoPanel; }
    ChannelPicker& getChannelPicker() { return channelPicker; }
    juce::Label& getAudioMissingLabel() { return audioMissingLabel; }
    bool isShuttingDown() const noexcept { return shuttingDown; }
    // Returns the stored set from the last time it was written and does not look again.
    // computeShutdownBusyFlags is the method that works out a new one.
    juce::uint64 getShutdownBusyFlags() const noexcept { return shutdownBusyFlags; }
    // This and the next two return null while the dialog in question is not there. The dialogs
    // stay owned by this component, so don't hold on to the pointers.
    MessageDialog* getScanProgressDialog() { return scanProgressDialog.get(); }
    MessageDialog* getRepairProgressDialog() { return repairProgressDialog.get(); }
    DatabaseRepairDialog* getRepairDialog() { return repairDialog.get(); }

    //==============================================================================
    // Operations on the selected sounds and imports (VeskComponentOperations.cpp).
    enum BusyFlag : juce::uint64
    {
        // One bit for each kind of work that can hold up shutdown. A value of 5 means 1 + 4, a
        // search is active and the database process is running, with no jobs pending; 0 means that
        // none of the three applies. New kinds need a free bit, starting at 8.
        databaseSearchActive = 1,
        databaseJobsPending = 2,
        databaseProcessRunning = 4
    };
    void confirmWriteMetadata();
    void relinkSelectedFiles();
    // Asks for a file and exports the local results of the current search to it.
    void exportLocalResultsToCsv (bool shownColumnsOnly);
    // Both arguments are copies, so the import does not depend on the caller's objects, and a
    // later change to the caller's list does not alter what is imported.
    void importFilesToCollection (CollectionInfo collection, juce::StringArray files);
    void importToNewCollection (const juce::String& name, const juce::StringArray& files);
    void importCsvAutoDetect (const juce::StringArray& files);
    void importWatchedFolder (const juce::File& folder);
    void showImportResult (const juce::String& title, const juce::String& message) override;
    void showScanProgress();
    void showDatabaseRepair();
    void performDatabaseRepair();

private:
    void setUpToolbarButton (ColouredButton& button, const char* icon, int iconHeight, const char* name, const char* description, const char* helpId);
    void stopThreads();
    ShutdownSequence::Steps shutdownSteps();
    juce::uint64 computeShutdownBusyFlags();
    void startBatch (int kind, const juce::String& argument);

    // ScanProgressFeedback::Host.
    bool hasScanProgressDialog() override { return scanProgressDialog != nullptr; }
    void setScanProgressCount (int count) override;
    // Dereferences the dialog directly, so hasScanProgressDialog must have said true first.
    // Calling it after the dialog is gone would go through a null pointer.
    void dismissScanProgressDialog() override { scanProgressDialog->dismiss(); }
    void hideImportPanel() override { setImportPanelVisible (false); }
    void recountSounds() override;
    // Hands over the query held by the search manager, not the text now in the search box, so
    // words typed but not yet searched for are not part of it.
    SearchQuery getCurrentQuery() override { return searchManager.getQuery(); }
    void runSearch (const SearchQuery& query) override;
    // An import's results come from the sources its filters name only (the
    // local library): the others would fill the list with sounds outside
    // the import. A search without such a filter gives the others back.
    void narrowSourcesToImport (const SearchQuery& query);
    void restoreSourcesAfterImport();
    void showImportLog() override;
    void resumeCollectionSyncing() override { collectionCache.pauseSyncing (false); }

    // DatabaseRepair::Host (pauseCollectionSyncing is the workspace's).
    void setRepairProgress (const juce::String& text, double fraction) override;
    void reloadCollections() override;
    bool repairUserCollections() override;
    bool repairSystemCollections() override;
    RepairWithBackup::Steps backupSteps() override;

    ShellServices* services;

    QfnApiClient apiClient;
    VeskSearchManager searchManager;
    SearchSessionTracker searchSessionTracker;
    LoadingComponent loadingComponent;
    VeskScanner scanner;
    VeskCSVScanner csvScanner;
    MainWindow& mainWindow;
    MainComponent& mainComponent;
    // Borrowed and null until it is set, so it has to be checked before use. Without it there is
    // no options panel either.
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioSourcePlayer audioSourcePlayer;
    LookAndFeelCache& lookAndFeelCache;
    SkinController& skinController;
    std::unique_ptr<ResultSoundList> batchSounds; // outlives the database and its batch thread
    // Declared ahead of every member that is given it, among them the search store, the collection
    // cache, the search field, the results, the status bar and the export controller. It is
    // therefore built before them and destroyed after them; moving it further down would leave
    // them with a reference to an object that does not exist yet.
    VeskDatabase database;
    VeskDatabaseSearchStore databaseSearchStore { database };
    juce::Array<VeskSound> latestResults;
    VeskSoundLoader soundLoader;
    VeskSpotting spotting;
    FolderWatcher folderWatcher;
    // Wraps the watcher above, and the export controller below gets its address. The three have to
    // stay in this order.
    FolderWatcherPauser folderWatcherPauser { folderWatcher };
    CollectionCache collectionCache { database, &apiClient };
    juce::Array<CollectionInfo> libraries;
    PanelPlacemat placemat;
    // This member, and later ones such as the results, the metadata panel and the status bar,
    // receive this component while it is still being built. Their constructors may store it, but a
    // call back at that point would reach members further down that have not been constructed.
    SearchField searchField { database, this };
    SearchAutocomplete searchAutocomplete { database, searchField };
    juce::ImageButton searchClearButton;
    TransportComponent transport { &soundLoader };
    ResultsComponent results { searchManager, database, soundLoader, *this };
    std::unique_ptr<ClipParameterEditor> clipEditor;
    std::unique_ptr<WaveformComponent> waveform;
    VeskAudio audio;
    SeparatorComponent leftSeparator { false }, rightSeparator { false }, waveformSeparator { true };
    MetaDataComponent metaDataPanel { database, *this, lookAndFeelCache };
    int leftDockWidth = 300, rightDockWidth = 300, waveformHeight = 400;
    ColouredButton collectionsButton, filtersButton, fileInfoButton, helpInfoButton, importButton;
    AccountPanel accountPanel;
    StatusBar statusBar { soundLoader, database, *this };
    std::unique_ptr<OptionsComponent> optionsComponent; // none without the application's device manager
    AboutComponent aboutComponent;
    Icon sumToMonoIcon { "icons/Sum_To_Mono_Icon.svg", 0x2000056 };
    ColouredButton sumToMonoButton { "Mono" };
    bool sumToMono = false;
    ColouredLabel channelLabel;
    ChannelPicker channelPicker;
    juce::Array<bool> channelMask;
    juce::Label audioMissingLabel;
    bool audioMissing = false;
    juce::ComponentAnimator animator;
    MessageDialog messageDialog;
    LevelMeterPanel levelMeterPanel;
    int lastAuthStatus = 1;
    DatabaseCollectionTreeStore collectionTreeStore { database };
    CollectionsComponent collectionsPanel { collectionTreeStore, &apiClient };
    bool searchInitialised = false;
    // The sources that were searching before an import narrowed them, and
    // the ones it narrowed them to (empty while nothing is narrowed).
    juce::StringArray sourcesBeforeImport, sourcesOfImport;
    DockPanel leftDockPanel, rightDockPanel;
    DockableWindowController dockController;
    ImportFileDragHandler importDragHandler;
    ImportComponent importPanel { *this };
    // Takes four addresses, and all four objects stand above it. The two members that follow hold
    // on to the controller in turn, so they have to stay below it.
    ExportController exportController { &soundLoader, &spotting, &folderWatcherPauser, &database };
    WaveformExportBridge waveformExport { exportController };
    ExportComponent sendPanel { exportController };
    SendTipPopup sendTipPopup;
    bool sendEnabled = true;
    HelpInfoComponent helpInfoPanel;
    HelpInfoHandler helpInfoHandler;
    UpdateChecker updateChecker;
    bool showAllFields = false, appInForeground = false, clipAttached = false, channelsInitialised = false, audioStartPending = true,
         metadataJobsStopped = false;
    // Shared with the playback callback, which is declared next and so is destroyed before the
    // lock. Code that replaces something the audio callback uses should hold it only briefly,
    // because the audio thread would have to wait.
    juce::CriticalSection playerLock;
    // The transport source is looked up through the lambda at each call rather than captured once,
    // so a source replaced by a new load is picked up, and an empty pointer is returned when there
    // is none.
    PlaybackDeviceCallback playbackCallback { audioSourcePlayer, playerLock, [this] { return audio.transportSource.get(); } };
    // The status bar's notice while no output device is open; the transport
    // does not start then.
    std::unique_ptr<OutputDeviceGate> outputDeviceGate;
    bool startupPending = false;
    juce::uint64 startupDependencies = 0;
    juce::uint64 shutdownBusyFlags = 0;
    juce::File coverArtFile;
    // At most two jobs run at once and the rest wait in the queue. The members below are destroyed
    // before the pool is, so jobs that touch them have to be stopped before the destruction of
    // members begins.
    juce::ThreadPool metadataPool { 2 };

    // The scan dialogs, the repair and the shutdown steps.
    std::unique_ptr<MessageDialog> scanProgressDialog;
    ScanProgressFeedback scanFeedback { *this };
    std::unique_ptr<DatabaseRepairDialog> repairDialog;
    std::unique_ptr<MessageDialog> repairProgressDialog;
    // Kept as a member because an asynchronous JUCE file chooser has to live until its callback
    // has run. A local one would be destroyed at the end of the method and take the open dialog
    // with it.
    std::unique_ptr<juce::FileChooser> chooser;
    // shutdownSteps runs here during construction, before the members below exist, including the
    // shuttingDown flag. It may bind this component into the steps for later, but must not read or
    // change those members itself.
    ShutdownSequence shutdownSequence { shutdownSteps(), 15000 };

    bool mainWindowInitialised = false;
    // JUCE registers a listener on this particular ValueTree object, not on the data it shares
    // with its copies. The handle must therefore be kept for as long as changes are wanted, and
    // the listener must be removed through this same member; a temporary copy would lose its
    // listeners when it went out of scope.
    juce::ValueTree attachedClipState; // the loader's clip tree this component listens to
    std::atomic<bool> shuttingDown { false }; // read by the scanner and batch threads
    std::atomic<bool> batchCancelRequested { false }; // read by the batch thread
    SelectedSoundCommands selectedSoundCommands;
    std::unique_ptr<BatchDialog> batchDialog; // built at the first batch
    // The lambda reaches folderWatcher through this component. The watcher is declared earlier and
    // so outlives the dialogs that may call it.
    WatchedScanDialogs watchedScanDialogs { [this] { folderWatcher.cancelPendingScans(); } };
    bool listeningToRemapper = false;
    // The counter is shared, so a job that holds its own copy of the pointer can still read it
    // after this component has gone. It is atomic because jobs may compare it on a pool thread
    // while the next load raises it.
    CoverArtJob::Generation coverArtGeneration = std::make_shared<std::atomic<juce::uint64>> (0); // one per load
    // Its value does not matter, its lifetime does. A delayed callback can keep a weak_ptr to it
    // and give up when the lock fails, instead of using a component that has been destroyed. For
    // this to work no callback may keep a strong copy.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<WaveformPreviewBuilder> waveformPreviewBuilder; // goes first: it writes to the database

    // Lets callbacks hold a juce::WeakReference that turns null when the component is destroyed.
    // The member that the macro adds comes last, so the references are cleared before the other
    // members are torn down. Check and use such a reference on the message thread, as the check
    // does not hold the object alive against another thread.
    JUCE_DECLARE_WEAK_REFERENCEABLE (VeskComponent)
    JUCE_DECLARE_NON_COPYABLE (VeskComponent)
};
