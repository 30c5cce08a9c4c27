#pragma once

#include "core/CollectionInfo.h"
#include "core/OptionListener.h"
#include "core/SoundFieldInfo.h"
#include "core/VeskSound.h"
#include "search/VeskSearchListener.h"
#include "ui/look/PseudoModalPresenter.h"
#include "ui/look/ShadowComponent.h"
#include "ui/look/Spinner.h"
#include "ui/look/StyledTextEditor.h"
#include "ui/results/ColumnViewPopup.h"
#include "ui/results/FilterTagsComponent.h"
#include "ui/results/NoResultsComponent.h"
#include "ui/results/ResultsSearchTerms.h"
#include "ui/results/ResultsTableListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>

class ColourPicker;
class ResultsExportState;
class ResultsHost;
class ResultsIconPainter;
class TransportComponent;
class VeskDatabase;
class VeskSearchManager;
class VeskSoundLoader;
class VeskTableHeaderComponent;

// The results list of the main window: the merged results of the current
// search as a table, one row per sound, fetched block by block as the list
// scrolls. Selecting a row loads its sound into the player; a header click
// re-sorts by a new search; rows can be dragged onto collections and, as
// files, to other applications; a context menu, a colour-tag menu and an
// inline editor act on the selection. Message thread only.
//
// Wiring by the main component:
//   ResultsComponent results (searchManager, database, soundLoader, host);
//   searchManager.addListener (&results);      // the owner registers it
//   results.setTransport (&transportBar);       // stop on select, auditioned marks
//   results.setExportState (&exporter);         // optional: marks sent rows
//   results.onSelectionChanged = [..] { updateFileInfoForSelection(); };
//   results.onNoResultsAction = [..] { ... };
//   results.onTargetCollectionChanged = [..] { results.setTargetCollection (..); };
//   results.recallViewPreset (Options::getInt (OptionKeys::CurrentViewPreset, 0));
// Listen to editCommittedBroadcaster (an inline edit was written) and
// selectionBroadcaster (every selection change).
class ResultsComponent :
    public juce::Component,
    public juce::Button::Listener,
    public juce::ChangeListener,
    public juce::TextEditor::Listener,
    public VeskSearchListener,
    public juce::DragAndDropContainer,
    public juce::TableListBoxModel,
    public OptionListener
{
public:
    ResultsComponent (VeskSearchManager& searchManager, VeskDatabase& database, VeskSoundLoader& soundLoader, ResultsHost& host);
    ~ResultsComponent() override;

    //==============================================================================
    // Wiring.
    // The transport bar: stopped before another row loads; its playback-started
    // broadcaster marks auditioned sounds. Null detaches.
    void setTransport (TransportComponent* transport);
    void setExportState (const ResultsExportState* state) noexcept { exportState = state; }
    // The target collection (an invalid record for none); updates the Target column.
    void setTargetCollection (const CollectionInfo& target);
    CollectionInfo getTargetCollection() const { return targetCollection; }

    juce::ChangeBroadcaster editCommittedBroadcaster;
    juce::ChangeBroadcaster selectionBroadcaster;
    std::function<void()> onNoResultsAction = [] {};
    std::function<void()> onSelectionChanged = [] {};
    std::function<void()> onTargetCollectionChanged = [] {};

    //==============================================================================
    // Operations.
    // Clears the selection and repaints.
    void refreshTable();
    // Rebuilds selectedSounds from the selected rows in ascending order
    // (cloud sounds left out unless includeCloud).
    void collectSelectedSounds (bool includeCloud);
    juce::Array<VeskSound> selectedSounds;
    // True when the loaded row's local file has moved since it was loaded.
    bool selectedRowNeedsLoading();
    // Stops playback and hands the row's sound to the loader; rows outside
    // the results do nothing.
    void loadSoundAtRow (int row, bool suppressAutoplay);
    int getLoadedRow() const noexcept { return loadedRow; }
    void updateNoResultsState();
    void updateScrollFades();
    void showColumnViewPopup();

    //==============================================================================
    // View presets: files "ViewPreset_<n>.viewpreset" in the settings folder.
    void recallViewPreset (int number);
    void storeViewPreset();
    int getCurrentViewPreset() const noexcept { return currentViewPreset; }
    static juce::File getViewPresetFile (int number);
    static juce::File getDefaultViewPresetFile();
    VeskTableHeaderComponent* createDefaultHeader();

    //==============================================================================
    // Context menu, colour tags and inline editing.
    enum MenuItems
    {
        showInBrowserItem = 1,
        editItem = 2,
        deleteItem = 3,
        addToTargetItem = 4,
        newCollectionItem = 6,
        newSystemCollectionItem = 7,
        removeFromCollectionItem = 8,
        colourPickerItem = 9
    };
    void showContextMenu (int x);
    // The context menu for a click at table position x, and the action of its result.
    juce::PopupMenu buildContextMenu (int x);
    void performContextMenuItem (int itemId, int x, const juce::Array<VeskSound>& sounds);
    void showColourTagMenu (int x);
    ColourPicker* createColourPicker();
    void setColourTagForSelection (int index);
    void showInlineEditor (int x);
    bool isInlineEditorShowing() const;
    bool isColumnEditable (int columnId) const;
    juce::String getColumnDisplayName (int columnId) const;
    bool canEditSound (const VeskSound& sound);
    // The visible column whose span holds table position x (0 for none).
    int getColumnAtX (int x) const;

    //==============================================================================
    // What the cells read (message thread).
    // Copies the row's sound out of the results under the results lock.
    bool copySoundAtRow (int row, VeskSound& sound) const;
    // Calls the reader with the row's record under the results lock (false
    // for a row outside the results); the reader copies out what it needs.
    bool readRow (int row, const std::function<void (const VeskSound&)>& reader) const;
    bool isUserSignedIn() const;
    // The row of the listed sound with that "veskUUID", or -1.
    int findRowOfSound (const juce::String& veskUuid) const;
    int getDisplayFlags (const juce::String& veskUuid) const;
    // Marks the sound's file as not found (bit 8 of its display flags).
    void setFileMissing (const juce::String& veskUuid, bool missing);
    // The colour tag and target membership, looked up once per sound and
    // search for cloud sounds (the database is never asked while painting
    // a cell that was painted before).
    int getColourTagIndex (VeskSound& sound);
    bool isInTargetCollection (VeskSound& sound);
    // The same for a row: the record is copied only when it has no colour
    // tag of its own (or no collection list) and the cache has no answer.
    int getColourTagIndexAtRow (int row);
    bool isRowInTargetCollection (int row);

    ResultsTableListBox& getTable() noexcept { return table; }
    FilterTagsComponent& getFilterTags() noexcept { return filterTags; }
    NoResultsComponent& getNoResults() noexcept { return noResults; }
    ColumnViewPopup& getColumnViewPopup() noexcept { return columnViewPopup; }
    juce::Label& getDropLabel() noexcept { return dropLabel; }
    Spinner& getLoadingSpinner() noexcept { return loadingSpinner; }
    StyledTextEditor& getInlineEditor() noexcept { return inlineEditor; }
    const std::set<juce::String>& getAuditionedIds() const noexcept { return auditionedIds; }

    //==============================================================================
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void searchStarted (const SearchQuery& query) override;
    void resultsReceived (juce::Array<VeskSound> block, VeskSearchManager& manager) override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details, juce::StringArray& files, bool& canMoveFiles) override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    juce::String getCellTooltip (int, int) override { return {}; }
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int) override {}
    void listWasScrolled() override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>&) override { return "ResultsComponent"; }

    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;

private:
    void handleNewResults();
    void applyLeadingColumns();
    void finishInlineEdit (bool write);
    juce::Rectangle<int> getCellRectangle (int row, int columnId) const;

    VeskSearchManager& searchManager;
    VeskDatabase& database;
    VeskSoundLoader& soundLoader;
    ResultsHost& host;
    TransportComponent* transport = nullptr;
    const ResultsExportState* exportState = nullptr;

    FilterTagsComponent filterTags;
    ResultsTableListBox table;
    Spinner loadingSpinner;
    ShadowComponent bottomShadow;
    NoResultsComponent noResults;
    std::set<juce::String> auditionedIds;
    int loadedRow = 0;
    juce::Label dropLabel;
    int currentViewPreset = -1;
    juce::Array<SoundFieldInfo> visibleFields;
    int editingColumnId = 0;
    juce::String editingFieldName;
    PseudoModalPresenter inlineEditorPresenter;
    StyledTextEditor inlineEditor { false };
    VeskSound editingSound; // captured when the editor opens
    bool editingSoundValid = false;
    ColumnViewPopup columnViewPopup;
    bool mayRequestNextBlock = false;
    bool suppressAutoplayOnNextLoad = false;
    ResultsIconPainter* iconPainter;
    CollectionInfo targetCollection;
    ResultsSearchTerms searchTerms;

    // By "veskUUID": display flags; per search, the colour tags and target
    // membership looked up for sounds without their own.
    std::map<juce::String, int> displayFlags;
    std::map<juce::String, int> colourTagCache;
    std::map<juce::String, bool> targetMembershipCache;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ResultsComponent)
    JUCE_DECLARE_NON_COPYABLE (ResultsComponent)
};
