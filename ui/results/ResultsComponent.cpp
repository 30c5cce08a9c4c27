/*
 * Shows the search manager's results in a table and turns clicks, selection and scrolling into
 * loading, editing, tagging and further searches. Rows are read from the manager by number, and a
 * number may mean another sound after a search, so longer operations keep the sound or its uuid.
 * searchStarted clears selection and caches; resultsReceived gathers a first page, and
 * handleNewResults then selects row 0, which loads that sound through selectedRowsChanged.
 * loadedRow remembers the row loaded last, and updateNoResultsState brings the visible parts in
 * line with the search, the target and the database.
 */
#include "ui/results/ResultsComponent.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/MetadataEditPermission.h"
#include "database/store/VeskDatabase.h"
#include "platform/desktop/Launcher.h"
#include "playback/VeskSoundLoader.h"
#include "search/SearchTerm.h"
#include "search/VeskSearchManager.h"
#include "ui/look/ColourIds.h"
#include "ui/look/ColourPicker.h"
#include "ui/look/MainLookAndFeel.h"
#include "ui/look/ScopedLayoutPass.h"
#include "ui/waveform/TransportComponent.h"
#include "ui/results/ResultsColumns.h"
#include "ui/results/ResultsExportState.h"
#include "ui/results/ResultsHost.h"
#include "ui/results/ResultsIconPainter.h"
#include "ui/results/ResultsListCell.h"
#include "ui/results/VeskTableHeaderComponent.h"
#include "ui/results/ViewPresetFile.h"

#include <cmath>

namespace
{
// Set until the first non-empty results after start-up have been shown:
// that first load never plays.
bool firstResultsAfterStart = true;

constexpr int rowHeight = 32;
constexpr int headerHeight = 30;

// Rounds and clamps, so 0.5 gives 128 and 1.5 gives 255. updateScrollFades relies on the clamp, as
// its formulas can leave the range from 0 to 1.
juce::uint8 alphaOf (double opacity) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0)); }
} // namespace

ResultsComponent::ResultsComponent (VeskSearchManager& manager, VeskDatabase& db, VeskSoundLoader& loader, ResultsHost& owner)
    : searchManager (manager)
    , database (db)
    , soundLoader (loader)
    , host (owner)
    , table (this)
    , bottomShadow (ShadowComponent::bottom, ::ColourIds::backgroundC, 1.0f, 0)
    , visibleFields (getUserVisibleFields())
    , iconPainter (ResultsIconPainter::getInstance())
{
    // The tag row takes its height from the table, so showing or hiding it needs a new layout.
    filterTags.onTagsChanged = [this]
    {
        filterTags.setVisible (! filterTags.isEmpty());
        resized();
    };

    table.setMultipleSelectionEnabled (true);
    table.setRowHeight (rowHeight);
    table.setHeaderHeight (headerHeight);
    table.setWantsKeyboardFocus (true);
    table.setExplicitFocusOrder (2000);
    if (auto* viewport = table.getViewport())
    {
        viewport->setScrollBarsShown (true, true, true, true);
        viewport->setSingleStepSizes (20, 32);
    }
    table.setDescription ("Results list");
    table.setHelpEntry ("01000");

    // createDefaultHeader loops over visibleFields, which the initialiser list has already filled
    // by now.
    table.setHeader (std::unique_ptr<juce::TableHeaderComponent> (createDefaultHeader()));

    noResults.setDescription ("No results, try different search terms");
    noResults.onButtonClicked = [this]
    {
        if (onNoResultsAction)
            onNoResultsAction();
    };

    dropLabel.setJustificationType (juce::Justification::centred);
    dropLabel.setFont (juce::Font (40.0f));
    dropLabel.setColour (juce::Label::textColourId, juce::Colours::white.darker (0.4f).darker (0.4f));
    dropLabel.setInterceptsMouseClicks (false, false);
    dropLabel.setText ("Drop files to create a new database and scan.", juce::dontSendNotification);

    columnViewPopup.setHelpEntry ("01001");

    inlineEditor.setColour (juce::TextEditor::textColourId, findColour (::ColourIds::dimText));
    inlineEditor.addListener (this);
    inlineEditorPresenter.setDimBackground (false);
    if (auto* options = Options::getInstance())
        options->addListener (this);

    bottomShadow.setInterceptsMouseClicks (false, false);

    // Children added later are drawn above earlier ones, so the shadow and the spinner lie over
    // the table. The overlay and the spinner start hidden until updateNoResultsState decides about
    // them.
    addChildComponent (noResults);
    addAndMakeVisible (table);
    addAndMakeVisible (dropLabel);
    addAndMakeVisible (filterTags);
    addAndMakeVisible (bottomShadow);
    addChildComponent (loadingSpinner);

    // The first update runs from the message loop, after the constructor has returned. The weak
    // reference is empty if the component has been deleted by then.
    juce::WeakReference<ResultsComponent> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
        if (auto* c = self.get())
            c->updateNoResultsState();
    });
}

ResultsComponent::~ResultsComponent()
{
    // The layout is read from the table's header, so it is stored before anything is taken apart.
    // Without a recalled preset this does nothing.
    storeViewPreset();
    if (auto* options = Options::getInstance())
        options->removeListener (this);
    // Unregisters from the transport's broadcaster, so a transport that is still set here must
    // still exist.
    setTransport (nullptr);
    inlineEditor.removeListener (this);
    inlineEditorPresenter.dismissNow();
    // The current source may point to searchTerms, a member about to be destroyed. A source that
    // someone else has set is left in place.
    if (SearchTermSource::getCurrent() == &searchTerms)
        SearchTermSource::setCurrent (nullptr);
    // From here on the table no longer calls back into a model whose members are being destroyed.
    table.setModel (nullptr);
}

//==============================================================================
void ResultsComponent::setTransport (TransportComponent* newTransport)
{
    // The old broadcaster is left before the pointer changes; passing null therefore just
    // detaches.
    if (transport != nullptr)
        transport->playStartBroadcaster.removeChangeListener (this);
    transport = newTransport;
    if (transport != nullptr)
        transport->playStartBroadcaster.addChangeListener (this);
}

void ResultsComponent::setTargetCollection (const CollectionInfo& target)
{
    targetCollection = target;
    // The cache is keyed by sound alone, so its answers hold for one target collection and must go
    // when the target changes.
    targetMembershipCache.clear();
    updateNoResultsState();
}

//==============================================================================
void ResultsComponent::refreshTable()
{
    table.deselectAllRows();
    table.repaint();
}

// Refills selectedSounds with copies of the selected records, replacing what an earlier call left
// there. Callers that need two versions copy the array between calls, as buildContextMenu does.
void ResultsComponent::collectSelectedSounds (bool includeCloud)
{
    selectedSounds.clear();
    const auto rows = table.getSelectedRows();
    // Held over the whole loop, so that the row numbers keep their meaning while the records are
    // copied.
    const juce::ScopedLock sl (searchManager.getResultsLock());
    for (int i = 0; i < rows.size(); ++i)
    {
        auto sound = searchManager.getResult (rows[i]);
        // The selection can contain the placeholder rows that getNumRows adds past the results; a
        // record without properties is skipped.
        if (! sound.tree.isValid() || sound.tree.getNumProperties() == 0)
            continue;
        if (! includeCloud && sound.isCloud())
            continue;
        selectedSounds.add (sound);
    }
}

// Tells whether loadedRow now holds a local sound other than the file in the loader, which happens
// when a search has put a different sound at that number. Cloud sounds and a loader that has no
// reader yet give false.
bool ResultsComponent::selectedRowNeedsLoading()
{
    VeskSound sound;
    if (! copySoundAtRow (loadedRow, sound) || sound.isCloud() || soundLoader.hasNoReaderYet())
        return false;
    return soundLoader.getCurrentFilePath() != sound.getProperty (SoundFields::filePath).toString();
}

void ResultsComponent::loadSoundAtRow (int row, bool suppressAutoplay)
{
    VeskSound sound;
    // Deselecting arrives here as row -1. That, like a placeholder row, must leave the loaded
    // sound and its playback alone.
    if (row < 0 || ! copySoundAtRow (row, sound))
        return;

    if (transport != nullptr && transport->isPlaying())
        transport->stop();

    soundLoader.loadFile (sound, suppressAutoplay);
    // loadedRow still names the previous row here, which has to be repainted before the number is
    // overwritten.
    table.repaintRow (loadedRow);
    loadedRow = row;
}

// Recomputes the target column, the empty overlay, the drop text, the row count and the spinner
// from the current state. It takes no arguments and can be called repeatedly, so code that changes
// one of its inputs calls it afterwards.
void ResultsComponent::updateNoResultsState()
{
    auto& header = table.getHeader();
    const auto showTarget = ! Options::getAutoHideTargetColumn() || targetCollection.isValid();
    header.setColumnVisible (ResultsColumns::target, showTarget);
    const juce::String targetTitle = showTarget ? "Target" : "";
    if (header.getColumnName (ResultsColumns::target) != targetTitle)
        header.setColumnName (ResultsColumns::target, targetTitle);

    const auto numResults = searchManager.getNumResults();
    const auto moreComing = ! searchManager.areAllEnabledSourcesExhausted();

    // Zero results count as empty only once no source can deliver more: while a started search is
    // still running the overlay stays hidden. Before any search has started, zero results do show
    // it.
    if (numResults > 0 || (moreComing && searchManager.hasStarted()))
    {
        noResults.setVisible (false);
        noResults.toFront (true);
    }
    else
    {
        noResults.setVisible (true);
        const auto query = searchManager.getQuery();
        const auto enabled = searchManager.getEnabledSourceIds();
        // The single source's id is passed on only if there are no search terms and no filter
        // besides collection filters, for then nothing else narrowed the list. No filters at all
        // leaves this true. One search term is enough to pass allSources and get the empty-search
        // wording.
        auto onlyCollectionFilters = true;
        for (const auto& f : query.filters)
            onlyCollectionFilters = onlyCollectionFilters && f.kind == SearchFilter::Kind::collections;
        noResults.setSourceId (enabled.size() == 1 && query.groups.empty() && onlyCollectionFilters ? enabled[0] : SourceIds::allSources);
    }

    if (database.hasDatabase())
    {
        dropLabel.setText ({}, juce::dontSendNotification);
        dropLabel.setVisible (false);
    }
    else
    {
        dropLabel.setText ("Drop files to create a new database and scan.", juce::dontSendNotification);
        dropLabel.setVisible (true);
    }

    // Makes the table ask getNumRows again; handleNewResults depends on this before it selects a
    // row.
    table.updateContent();
    table.repaint();
    // Being visible is not enough to be seen: updateScrollFades sets the spinner's alpha from the
    // scroll position.
    loadingSpinner.setVisible (moreComing);
}

// Fades the spinner in and the bottom shadow out as the end of the list scrolls into view. The
// last row counted includes the placeholders of getNumRows.
void ResultsComponent::updateScrollFades()
{
    auto* viewport = table.getViewport();
    if (viewport == nullptr)
        return;

    const auto h = (double) table.getRowHeight();
    const auto n = getNumRows();
    const auto top = h * (n - 1) + viewport->getY() - viewport->getViewPositionY();
    const auto bottom = top + h;
    const auto edge = (double) (table.getY() + table.getHeight());

    // The spinner appears over the last 60 pixels: with bottom at 500, an edge of 440 gives 0, 470
    // gives 0.5 and 500 gives 1.
    const auto spinnerOpacity = edge > bottom - 60.0 ? (edge - (bottom - 60.0)) / 60.0 : 0.0;
    // The shadow goes from full to none between a quarter of the last row and its bottom. With top
    // 468 and bottom 500 the fade starts at 476, and an edge of 488 gives 1 - 12 / 24 = 0.5.
    const auto shadowOpacity = edge > top + h / 4.0 ? 1.0 - (edge - (top + h / 4.0)) / (bottom - (top + h / 4.0)) : 1.0;

    // A component stores its alpha in eight bits. Bringing the new value to the same steps first
    // lets the comparison recognise an unchanged alpha and skip the call.
    const auto spinnerAlpha = alphaOf (spinnerOpacity) / 255.0f;
    if (loadingSpinner.getAlpha() != spinnerAlpha)
        loadingSpinner.setAlpha (spinnerAlpha);
    const auto shadowAlpha = alphaOf (shadowOpacity) / 255.0f;
    if (bottomShadow.getAlpha() != shadowAlpha)
        bottomShadow.setAlpha (shadowAlpha);
}

void ResultsComponent::showColumnViewPopup()
{
    auto* window = getTopLevelComponent();
    if (window == nullptr || window == this)
        return;

    const auto mouse = juce::Desktop::getMousePosition().toFloat() / juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto mouseInWindow = window->getLocalPoint (nullptr, mouse.roundToInt());
    // 649 is the popup's width of 645 plus 4 pixels of distance to the window's right edge. In a
    // window 1000 wide, a pointer at 900 opens the popup at 351.
    const auto x = juce::jmin (mouseInWindow.x, window->getWidth() - 649);
    const auto y = window->getLocalPoint (this, juce::Point<int> (0, table.getHeaderHeight() + 4)).y;

    inlineEditorPresenter.show (&columnViewPopup, { x, y, 645, 277 }, true);
}

//==============================================================================
// View presets.

juce::File ResultsComponent::getViewPresetFile (int number)
{
    // The folder is created on demand, so that storeViewPreset can write into it on a first run.
    // Number 3 gives "ViewPreset_3.viewpreset".
    auto folder = ResourceUtilities::getAppDataFolder().getChildFile ("Settings");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.getChildFile (juce::String::formatted ("ViewPreset_%ld", (long) number) + ".viewpreset");
}

juce::File ResultsComponent::getDefaultViewPresetFile() { return ResourceUtilities::getResourcesFolder().getChildFile ("Default.viewpreset"); }

// Builds a header with a column for each field that is not internal. The pointer is owned by the
// caller; both callers here pass it straight to the table in a unique_ptr.
VeskTableHeaderComponent* ResultsComponent::createDefaultHeader()
{
    auto* header = new VeskTableHeaderComponent (*this);
    header->setHelpEntry ("aoeja");

    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    // The location column has no draggable, menu or sortable flag, so the user can resize it but
    // neither move, hide nor sort by it.
    header->addColumn ({}, ResultsColumns::location, 30, 30, -1, Flags::visible | Flags::resizable);
    for (const auto& field : visibleFields)
    {
        if (field.internal)
            continue;
        header->addColumn (field.displayName, field.columnId, field.defaultWidth, 20, -1,
                           Flags::visible | Flags::resizable | Flags::draggable | Flags::appearsOnColumnMenu | Flags::sortable);
        // Columns that are off by default are still added and then hidden, so that the column menu
        // can offer them and a stored layout can refer to them.
        header->setColumnVisible (field.columnId, field.visibleByDefault);
    }
    return header;
}

// Puts location, target and tag at the front whatever order a stored layout had. The order of the
// calls matters: tag goes to the front, location goes before it, and target is then put between
// the two.
void ResultsComponent::applyLeadingColumns()
{
    auto& header = table.getHeader();
    header.moveColumn (ResultsColumns::tag, 0);
    header.moveColumn (ResultsColumns::location, 0);
    header.moveColumn (ResultsColumns::target, 1);
}

void ResultsComponent::recallViewPreset (int number)
{
    const juce::String prefix ("ResultsComponent::recallViewPreset:");
    // Must come before currentViewPreset changes, because storeViewPreset writes to the file of
    // that number. A negative number means that no preset has been recalled yet.
    if (currentViewPreset >= 0)
        storeViewPreset();
    currentViewPreset = number;

    const auto presetFile = getViewPresetFile (number);
    const auto defaultFile = getDefaultViewPresetFile();
    if (presetFile.existsAsFile())
    {
        // If the preset exists but yields no layout, the columns stay as they are; the default
        // file is tried only when the preset file is absent.
        if (const auto text = ViewPresetFile::readColumnLayout (presetFile, prefix))
        {
            table.getHeader().restoreFromString (*text);
            // Restoring a header also restores its sort column. Clearing it keeps the stored
            // widths, order and visibility without a sort mark, and sortOrderChanged ignores ids
            // of 0 or below, so recalling a stored preset starts no search.
            table.getHeader().setSortColumnId (-1, true);
        }
    }
    else if (defaultFile.existsAsFile())
    {
        if (const auto text = ViewPresetFile::readColumnLayout (defaultFile, prefix))
            table.getHeader().restoreFromString (*text);
    }
    else
    {
        table.setHeader (std::unique_ptr<juce::TableHeaderComponent> (createDefaultHeader()));
    }

    applyLeadingColumns();
    updateNoResultsState();
    // The branch without any file replaces the header object, so the popup has to be given the
    // current one again.
    columnViewPopup.setHeader (dynamic_cast<VeskTableHeaderComponent*> (&table.getHeader()));
    columnViewPopup.resized();
    columnViewPopup.repaint();
}

void ResultsComponent::storeViewPreset()
{
    if (currentViewPreset < 0)
        return;

    // Written beside the preset and moved over it, so that a failed write
    // never costs the stored layout.
    const auto file = getViewPresetFile (currentViewPreset);
    const auto text = table.getHeader().toString();
    // The temporary file is deleted when this object goes out of scope, so the early returns below
    // leave nothing behind and the old preset untouched.
    juce::TemporaryFile temporary (file);
    {
        // The inner block closes the stream, which has to happen before the file's size is read
        // and the file is moved.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return;
        // Written as UTF-8 without leading marker bytes and with line ends unchanged; the size
        // comparison below depends on that.
        out.writeText (text, false, false, nullptr);
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    // A short write (a full disk) is not always reported as an error.
    if (temporary.getFile().getSize() != (juce::int64) text.getNumBytesAsUTF8())
        return;
    if (! temporary.overwriteTargetFileWithTemporary())
        VeskLogger::getInstance().logWarning ("ResultsComponent::storeViewPreset:", "Couldn't write file. " + file.getFullPathName());
}

//==============================================================================
// Context menu, colour tags and inline editing.

int ResultsComponent::getColumnAtX (int x) const
{
    if (x < 0)
        return 0;
    auto& header = table.getHeader();
    // Adds up the visible widths from the left. With columns of 30 and 100 pixels, x = 29 gives
    // the first id, 30 the second, and 130 gives 0, the answer for no column.
    auto left = 0;
    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);
        const auto width = header.getColumnWidth (id);
        if (x < left + width)
            return id;
        left += width;
    }
    return 0;
}

// The location column and the answer 0 of getColumnAtX lead to false unless a visible field with
// that id says otherwise.
bool ResultsComponent::isColumnEditable (int columnId) const
{
    for (const auto& field : visibleFields)
        if (field.columnId == columnId)
            return field.editable;
    return false;
}

juce::String ResultsComponent::getColumnDisplayName (int columnId) const
{
    for (const auto& field : visibleFields)
        if (field.columnId == columnId)
            return field.displayName;
    return "?";
}

// Permission is judged against the first selected collection alone, even if several are selected.
// With none selected, editing is refused.
bool ResultsComponent::canEditSound (const VeskSound& sound)
{
    const auto selected = host.getSelectedCollections();
    if (selected.isEmpty())
        return false;
    // The permission check takes a pointer to a sound that may be changed, which the const
    // argument cannot give.
    auto copy = sound;
    juce::Array<CollectionInfo> first;
    first.add (selected.getFirst());
    return MetadataEditPermission::hasPermission ({ &copy }, first);
}

juce::PopupMenu ResultsComponent::buildContextMenu (int x)
{
    const auto column = getColumnAtX (x);
    // Collected twice to learn whether a cloud sound is selected. With three rows of which one is
    // a cloud sound, all has 3 and local 2, and the items for editing, showing and deleting are
    // left out. The second call leaves selectedSounds without the cloud sounds.
    collectSelectedSounds (true);
    const auto all = selectedSounds;
    collectSelectedSounds (false);
    const auto local = selectedSounds;

    const auto selectedCollections = host.getSelectedCollections();
    juce::PopupMenu menu;

    if (targetCollection.isValid())
    {
        // The item is left out when the target is itself among the selected collections.
        auto targetSelected = false;
        for (const auto& c : selectedCollections)
            targetSelected = targetSelected || c.getId() == targetCollection.getId();
        if (! targetSelected)
            menu.addItem (addToTargetItem, "Add to Target (" + targetCollection.getName() + ")");
    }
    menu.addItem (newCollectionItem, "Add to New Collection in 'My Collections'");
    menu.addItem (newSystemCollectionItem, "Add to New System Collection");
    if (selectedCollections.size() == 1 && selectedCollections.getFirst().getAccess() > 1)
        menu.addItem (removeFromCollectionItem, "Remove from " + selectedCollections.getFirst().getName());

    if (local.size() == all.size())
    {
        // Editing concerns the loaded sound, not the whole selection, just as showInlineEditor
        // opens on loadedRow.
        VeskSound loaded;
        if (isColumnEditable (column) && copySoundAtRow (loadedRow, loaded) && canEditSound (loaded))
            menu.addItem (editItem, "Edit " + getColumnDisplayName (column));
        menu.addItem (showInBrowserItem, "Show in Explorer");
        menu.addItem (deleteItem, "Delete from Orvanta");
    }

    menu.addSeparator();
    menu.addSectionHeader ("COLOUR TAG");
    menu.addCustomItem (colourPickerItem, std::unique_ptr<juce::PopupMenu::CustomComponent> (createColourPicker()), nullptr, "Colour Picker");
    return menu;
}

void ResultsComponent::showContextMenu (int x)
{
    auto menu = buildContextMenu (x);
    // buildContextMenu has left only local sounds in selectedSounds, so the full selection is
    // gathered again.
    collectSelectedSounds (true);
    // The menu answers later, when a search may have replaced the rows. The copy keeps the
    // collection items working on the sounds that were selected when it opened.
    const auto sounds = selectedSounds;
    juce::WeakReference<ResultsComponent> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [self, x, sounds] (int result)
                        {
        if (auto* c = self.get())
            c->performContextMenuItem (result, x, sounds);
    });
}

void ResultsComponent::performContextMenuItem (int itemId, int x, const juce::Array<VeskSound>& sounds)
{
    // searchStarted clears the selection, so a choice made after a new search began is dropped,
    // unless a row has been selected again.
    if (table.getNumSelectedRows() == 0)
        return;

    switch (itemId)
    {
        case editItem:
            showInlineEditor (x);
            break;
        case showInBrowserItem:
        {
            VeskSound sound;
            // Selected rows are held in ascending order, so with several selected this is the
            // lowest one on screen, not the one clicked last.
            const auto rows = table.getSelectedRows();
            if (rows.isEmpty() || ! copySoundAtRow (rows[rows.size() - 1], sound))
                return;
            const auto path = sound.getProperty (SoundFields::filePath).toString();
            if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
                desktop::Launcher::getInstance().revealFile (juce::File (path));
            break;
        }
        case deleteItem:
            host.deleteSelectedSounds();
            break;
        case addToTargetItem:
            host.addSelectionToTargetCollection();
            break;
        case newCollectionItem:
        case newSystemCollectionItem:
        {
            const auto created = host.createCollection ("Collection", itemId == newCollectionItem ? "myc" : "syc");
            if (created.isValid())
                database.addSoundsToCollection (created, sounds, created.isSystemCollection());
            break;
        }
        case removeFromCollectionItem:
        {
            // Asked again, because the collection selection may have changed while the menu was
            // open.
            const auto selected = host.getSelectedCollections();
            if (selected.size() != 1)
                return;
            auto collection = selected.getFirst();
            database.removeSoundRecordsFromCollection (collection, sounds, collection.getAccess() > 1);
            collection.triggerListeners();
            // Rows are not taken out of the list here; a new search brings the list in line with
            // the collection.
            host.startSearch();
            break;
        }
        default:
            break;
    }
}

void ResultsComponent::showColourTagMenu (int)
{
    juce::PopupMenu menu;
    menu.addCustomItem (1, std::unique_ptr<juce::PopupMenu::CustomComponent> (createColourPicker()), nullptr, "Colour Picker");
    menu.showMenuAsync (juce::PopupMenu::Options());
}

// Makes a picker that the caller must own; both callers wrap it in a unique_ptr for the menu. It
// shows the tag of the loaded sound, or -1 if there is none, but a chosen colour is applied to all
// selected rows.
ColourPicker* ResultsComponent::createColourPicker()
{
    auto* picker = new ColourPicker();
    VeskSound loaded;
    picker->setSelectedIndex (copySoundAtRow (loadedRow, loaded) ? getColourTagIndex (loaded) : -1);
    juce::WeakReference<ResultsComponent> self (this);
    // The picker can report after this component is gone, hence the weak reference. The index is
    // what gets stored; the colour itself is not used.
    picker->onColourChosen = [self] (int index, juce::Colour)
    {
        if (auto* c = self.get())
            c->setColourTagForSelection (index);
    };
    return picker;
}

void ResultsComponent::setColourTagForSelection (int index)
{
    // Without the database (or a signed-in user) the tag could not be kept.
    if (! database.getConnection().isConnected() || ! isUserSignedIn())
        return;

    const auto rows = table.getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
    {
        const auto row = rows[i];
        VeskSound sound;
        if (! copySoundAtRow (row, sound))
            continue;

        database.setUserFlagIndex (sound, index);
        // The record in the results carries the flag from now on.
        searchManager.setResultProperty (row, SoundFields::userFlagIndex, index);
        // The cache has to follow as well. If the record's own index is below 0, the tag lookups
        // turn to this cache, and an old entry would bring the former tag back until the next
        // search.
        colourTagCache[sound.getProperty (SoundFields::veskUUID).toString()] = index;

        // Rows scrolled out of view have no cell to update; theirs read the new index when they
        // are next filled.
        if (auto* cell = dynamic_cast<ResultsListCell*> (table.getCellComponent (ResultsColumns::tag, row)))
            cell->setSound();
    }
    repaint();
}

// Gives a cell's place relative to the table, also for rows scrolled out of view, where y lies
// outside the table. With 32-pixel rows, row 10, a viewport at 30 and a scroll position of 100, y
// is 320 + 30 - 100 = 250.
juce::Rectangle<int> ResultsComponent::getCellRectangle (int row, int columnId) const
{
    auto& header = table.getHeader();
    // A list box shifts its header along with horizontally scrolled content, so starting at the
    // header's x takes that scrolling into account.
    auto x = header.getX();
    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);
        if (id == columnId)
            break;
        x += header.getColumnWidth (id);
    }
    auto* viewport = table.getViewport();
    const auto y = table.getRowHeight() * row + (viewport != nullptr ? viewport->getY() - viewport->getViewPositionY() : 0);
    return { x, y, header.getColumnWidth (columnId), table.getRowHeight() };
}

// Opens the editor on the loaded row, in the column under x. The sound and the column are stored,
// and finishInlineEdit works from these rather than from the row number, which a search could make
// stale.
void ResultsComponent::showInlineEditor (int x)
{
    VeskSound sound;
    if (! copySoundAtRow (loadedRow, sound) || ! canEditSound (sound))
        return;

    editingColumnId = getColumnAtX (x);
    editingFieldName = getFieldIdentifierForColumn (editingColumnId);
    editingSound = sound;
    editingSoundValid = true;
    inlineEditor.setText (sound.getPropertyAsString (editingFieldName), false);

    auto bounds = getCellRectangle (loadedRow, editingColumnId);
    // getCellRectangle answers relative to the table, while the presenter is given window
    // coordinates, as in showColumnViewPopup.
    if (auto* window = getTopLevelComponent())
        bounds = window->getLocalArea (&table, bounds);

    inlineEditorPresenter.show (&inlineEditor, bounds, true);
    inlineEditor.grabKeyboardFocus();
}

// editingSoundValid doubles as the mark of an open editor: showInlineEditor sets it and
// finishInlineEdit clears it.
bool ResultsComponent::isInlineEditorShowing() const { return editingSoundValid; }

void ResultsComponent::finishInlineEdit (bool write)
{
    if (! editingSoundValid)
        return;
    // Cleared before anything else, since dismissing the editor can cost it the focus, and
    // textEditorFocusLost calls this method again. The second call then returns at once.
    editingSoundValid = false;

    if (write)
    {
        // The edit belongs to the sound that was loaded when the editor
        // opened; if a search has since replaced the rows and that sound is
        // no longer listed, nothing is written.
        const auto row = findRowOfSound (editingSound.getProperty (SoundFields::veskUUID).toString());
        if (row >= 0)
        {
            database.updateSoundMetadata (editingSound, editingColumnId, inlineEditor.getText(), false);

            // The listed record shows the new value (and its twin) at once.
            if (const auto field = findFieldForColumn (editingColumnId))
                searchManager.setResultProperty (row, *field, editingSound.getProperty (*field));
            // Some columns have a normalized twin, the one sortOrderChanged sorts by. It is
            // updated in lower case along with the edited field; a column without a twin returns
            // its own id.
            const auto twinColumn = getNormalizedColumnId (editingColumnId);
            if (twinColumn != editingColumnId)
                if (const auto twin = findFieldForColumn (twinColumn))
                    searchManager.setResultProperty (row, *twin, lowerCaseByCodePoint (inlineEditor.getText()));

            // Sent only when something was written, and synchronously, so listeners have run
            // before the editor is dismissed.
            editCommittedBroadcaster.sendSynchronousChangeMessage();
        }
    }
    inlineEditorPresenter.dismiss();
}

void ResultsComponent::textEditorReturnKeyPressed (juce::TextEditor&) { finishInlineEdit (true); }
void ResultsComponent::textEditorEscapeKeyPressed (juce::TextEditor&) { finishInlineEdit (false); }
// Clicking elsewhere discards the edit. After Return or Escape the edit is already finished and
// this has no effect.
void ResultsComponent::textEditorFocusLost (juce::TextEditor&) { finishInlineEdit (false); }

//==============================================================================
// What the cells read.

bool ResultsComponent::copySoundAtRow (int row, VeskSound& sound) const
{
    // One lock covers the range check and the copy, so the list cannot shrink in between. A
    // placeholder or negative row returns false and leaves the argument unchanged.
    const juce::ScopedLock sl (searchManager.getResultsLock());
    if (! juce::isPositiveAndBelow (row, searchManager.getNumResults()))
        return false;
    sound = searchManager.getResult (row);
    return true;
}

// Finds the present row of a sound by walking the results from the top, so its cost grows with the
// list. The first match wins, and -1 means the sound is not listed.
int ResultsComponent::findRowOfSound (const juce::String& veskUuid) const
{
    // An empty id would match the first record that has no uuid.
    if (veskUuid.isEmpty())
        return -1;
    // The list must not change during the walk, or the returned row could belong to another sound.
    // The lock is re-entrant, so calls inside the loop may take it again.
    const juce::ScopedLock sl (searchManager.getResultsLock());
    for (int i = 0, n = searchManager.getNumResults(); i < n; ++i)
    {
        auto same = false;
        readRow (i, [&] (const VeskSound& s) { same = s.getProperty (SoundFields::veskUUID).toString() == veskUuid; });
        if (same)
            return i;
    }
    return -1;
}

bool ResultsComponent::isUserSignedIn() const { return database.getSignedInUserId().isNotEmpty(); }

// Passes the record to a callback instead of returning it. paintCell and the two row lookups below
// take the values they need from it and treat false as no such row.
bool ResultsComponent::readRow (int row, const std::function<void (const VeskSound&)>& reader) const { return searchManager.readResult (row, reader); }

int ResultsComponent::getDisplayFlags (const juce::String& veskUuid) const
{
    // Looked up with find, so that asking about an unknown sound gives 0 without adding an entry.
    const auto found = displayFlags.find (veskUuid);
    return found != displayFlags.end() ? found->second : 0;
}

void ResultsComponent::setFileMissing (const juce::String& veskUuid, bool missing)
{
    auto& soundFlags = displayFlags[veskUuid];
    // Changes the missing bit alone: flags of 9 become 1 when the file is found again, so the
    // auditioned bit survives.
    soundFlags = missing ? (soundFlags | ResultsColumns::fileMissingFlag) : (soundFlags & ~ResultsColumns::fileMissingFlag);
    table.repaint();
}

// The record's own index wins. A local sound without one gives -1, while a cloud sound is looked
// up in the database once, and the answer, including that there is no tag, is cached until the
// next search.
int ResultsComponent::getColourTagIndex (VeskSound& sound)
{
    const auto own = (int) sound.tree.getProperty (SoundFields::userFlagIndex, -1);
    if (own >= 0 || ! sound.isCloud())
        return own;

    const auto uuid = sound.getProperty (SoundFields::veskUUID).toString();
    const auto cached = colourTagCache.find (uuid);
    if (cached != colourTagCache.end())
        return cached->second;
    return colourTagCache[uuid] = database.getUserFlagIndex (&sound);
}

// A record that carries its list of collections answers for itself. Otherwise only cloud sounds
// are looked up in the database, and the result is cached, whether yes or no, until the target or
// the query changes.
bool ResultsComponent::isInTargetCollection (VeskSound& sound)
{
    if (! targetCollection.isValid())
        return false;

    const auto targetId = targetCollection.getId();
    const auto userLib = sound.getProperty (SoundFields::userLib);
    if (auto* ids = userLib.getArray())
        return ids->contains (juce::var (targetId));
    if (! sound.isCloud())
        return false;

    const auto uuid = sound.getProperty (SoundFields::veskUUID).toString();
    const auto cached = targetMembershipCache.find (uuid);
    if (cached != targetMembershipCache.end())
        return cached->second;

    const auto lookup = database.findUserDocumentById (sound.getId(), targetId);
    // A document that is found but has no properties does not count as membership.
    const auto member = lookup.isFound() && lookup.getRecord().tree.getNumProperties() > 0;
    return targetMembershipCache[uuid] = member;
}

// Looks up a tag by row, copying the full record only when neither its own index nor the cache
// answers. The result is cached for local sounds too, which getColourTagIndex does not do.
int ResultsComponent::getColourTagIndexAtRow (int row)
{
    juce::String uuid;
    auto own = -1;
    if (! readRow (row,
                   [&] (const VeskSound& s)
                   {
        uuid = s.getProperty (SoundFields::veskUUID).toString();
        own = (int) s.tree.getProperty (SoundFields::userFlagIndex, -1);
        }))
        return -1;

    if (own >= 0)
        return own;
    const auto cached = colourTagCache.find (uuid);
    if (cached != colourTagCache.end())
        return cached->second;

    VeskSound sound;
    if (! copySoundAtRow (row, sound))
        return -1;
    return colourTagCache[uuid] = getColourTagIndex (sound);
}

bool ResultsComponent::isRowInTargetCollection (int row)
{
    if (! targetCollection.isValid())
        return false;

    juce::String uuid;
    juce::var userLib;
    if (! readRow (row,
                   [&] (const VeskSound& s)
                   {
        uuid = s.getProperty (SoundFields::veskUUID).toString();
        userLib = s.getProperty (SoundFields::userLib);
        }))
        return false;

    // The list in the record is preferred to the cache, so a changed record shows its new
    // membership without the cache being cleared.
    if (auto* ids = userLib.getArray())
        return ids->contains (juce::var (targetCollection.getId()));
    const auto cached = targetMembershipCache.find (uuid);
    if (cached != targetMembershipCache.end())
        return cached->second;

    VeskSound sound;
    if (! copySoundAtRow (row, sound))
        return false;
    // Also caches false for local sounds without a list, so their records are not copied again
    // each time a cell asks.
    return targetMembershipCache[uuid] = isInTargetCollection (sound);
}

//==============================================================================
void ResultsComponent::lookAndFeelChanged()
{
    // The popup is not among the children added in the constructor, so it does not inherit this
    // look and feel and has to be given it.
    if (&columnViewPopup.getLookAndFeel() != &getLookAndFeel())
        columnViewPopup.setLookAndFeel (&getLookAndFeel());
}

void ResultsComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::paneBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}

// Hands out the height from the top: a gap, the tag row if visible, then the table. The overlay
// shares the table's area. The jmin calls keep the heights from exceeding what is left in a very
// small window.
void ResultsComponent::resized()
{
    const ScopedLayoutPass pass;
    const auto W = getWidth();
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (16, area.getHeight()));
    if (filterTags.isVisible())
        filterTags.setBounds (area.removeFromTop (juce::jmin (FilterTagsComponent::getPreferredHeight(), area.getHeight())));

    noResults.setBounds (area);
    const auto tableArea = area.reduced (0, 2);
    table.setBounds (tableArea);

    const auto lowest = juce::jmin (160, tableArea.getHeight());
    // Centres the spinner in the lowest 160 pixels of the table, so its top lies (160 - 48) / 2 =
    // 56 pixels below that strip's start. A lower table uses its whole height instead.
    loadingSpinner.setBounds ((int) std::floor ((W - 48) / 2.0), tableArea.getBottom() - lowest + (lowest - 48) / 2, 48, 48);
    dropLabel.setBounds (getLocalBounds());

    auto scrollBarY = tableArea.getHeight();
    // The shadow starts level with the horizontal scroll bar, or at the table's height if there is
    // no viewport.
    if (auto* viewport = table.getViewport())
        scrollBarY = viewport->getY() + viewport->getHorizontalScrollBar().getY();
    bottomShadow.setBounds (0, table.getY() + scrollBarY, W, 30);
}

void ResultsComponent::buttonClicked (juce::Button*) { updateNoResultsState(); }

// Reached when the transport starts playing. The sound's id is remembered beyond the current
// search, and updateContent makes refreshComponentForCell turn it into the auditioned flag.
void ResultsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! soundLoader.isSoundLoaded())
        return;
    const auto uuid = soundLoader.getCurrentSoundUuid();
    if (uuid.isEmpty())
        return;
    auditionedIds.insert (uuid);
    table.updateContent();
    table.repaint();
}

//==============================================================================
void ResultsComponent::searchStarted (const SearchQuery& query)
{
    searchTerms.setQuery (query);
    // Cached answers live for one search, so the new rows ask the database again.
    colourTagCache.clear();
    targetMembershipCache.clear();
    // Needed for the new query too: handleNewResults selects the first row only when nothing is
    // selected.
    table.deselectAllRows();
    table.repaint();
    updateNoResultsState();
}

// Fills up a short first page. While fewer than blockSize results are there and a source can still
// deliver, it requests another block and leaves the table alone; the next arrival is judged
// afresh. Only after that are the rows shown and listWasScrolled allowed to request again.
void ResultsComponent::resultsReceived (juce::Array<VeskSound>, VeskSearchManager& manager)
{
    if (manager.getNumResults() < VeskSearchManager::blockSize && ! manager.areAllEnabledSourcesExhausted())
    {
        manager.getNextBlock();
        return;
    }
    mayRequestNextBlock = true;
    handleNewResults();
}

void ResultsComponent::handleNewResults()
{
    const auto numResults = searchManager.getNumResults();
    if (numResults == 0)
    {
        if (auto* viewport = table.getViewport())
        {
            // An empty result scrolls back to the top but keeps the horizontal position.
            viewport->setViewPosition (viewport->getViewPositionX(), 0);
            table.deselectAllRows();
            auto& bar = viewport->getVerticalScrollBar();
            bar.setCurrentRange (bar.getMinimumRangeLimit(), bar.getCurrentRangeSize());
        }
    }

    // Comes before the selection below, because it updates the table's row count; a list box
    // ignores a row beyond the count it knows.
    updateNoResultsState();

    // Further blocks of the same search normally find a selection and so do not move it or load
    // another sound.
    if (numResults > 0 && table.getNumSelectedRows() == 0)
    {
        if (firstResultsAfterStart)
        {
            // Has to be set before selectRow, since that calls selectedRowsChanged, which reads
            // the flag.
            suppressAutoplayOnNextLoad = true;
            firstResultsAfterStart = false;
        }
        else
        {
            suppressAutoplayOnNextLoad = Options::getStopPlaybackOnSearch();
        }
        table.selectRow (0, false, true);
    }

    updateScrollFades();
}

bool ResultsComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files, bool& canMoveFiles)
{
    const juce::String prefix ("ResultsComponent::shouldDropFilesWhenDraggedExternally:");
    auto& logger = VeskLogger::getInstance();

    // Cloud sounds are left out, and local ones whose file is gone are skipped one by one: three
    // selected with one missing still drag two. If none remains, the drag is refused.
    collectSelectedSounds (false);
    juce::StringArray list;
    for (const auto& sound : selectedSounds)
    {
        const auto path = sound.getProperty (SoundFields::filePath).toString();
        const auto usable = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
        if (! usable)
        {
            logger.logInfo (prefix, path + " does not exist; not dragging.");
            continue;
        }
        list.add (juce::File (path).getFullPathName());
        logger.logInfo (prefix, path + " added to drag list.");
    }

    if (list.isEmpty())
    {
        logger.logError (prefix, "ERROR dragging files: no files to drag");
        return false;
    }
    files = list;
    // The receiver may copy the files but not move them, so the sounds stay where the database
    // expects them.
    canMoveFiles = false;
    return true;
}

//==============================================================================
int ResultsComponent::getNumRows() { return searchManager.getNumResults() + (searchManager.areAllEnabledSourcesExhausted() ? 0 : 4); }

void ResultsComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected)
{
    // While more results are expected, getNumRows reports four rows beyond them, for example 104
    // for 100 results. These rows get no background.
    const auto numResults = searchManager.getNumResults();
    if (! juce::isPositiveAndBelow (row, numResults))
        return;

    const auto W = (float) (width - table.rowRightInset);
    const auto H = (float) height;
    if (rowIsSelected)
    {
        // Corners are rounded only at the ends of a run of selected rows. With rows 3 to 5
        // selected, 3 is rounded at the top, 5 at the bottom and 4 not at all, so they look like
        // one block.
        const auto roundTop = ! table.isRowSelected (row - 1) ? 4.0f : 0.0f;
        const auto roundBottom = ! table.isRowSelected (row + 1) ? 4.0f : 0.0f;
        g.setColour (findColour (::ColourIds::headerBackground));
        g.fillPath (MainLookAndFeel::createRoundedRectangle ({ 0.0f, 0.0f, W, H }, roundTop, roundTop, roundBottom, roundBottom));
    }
    else if ((row % 2) == 1)
    {
        g.setColour (findColour (::ColourIds::raisedBackground));
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, 4.0f);
    }

    // The insert position lies between two rows, and both draw it: for position 5, row 4 draws a
    // line at its bottom and row 5 at its top. Past the last result only the upper one does.
    if (table.dropInsertRow == row || table.dropInsertRow == row + 1)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (0.0f, table.dropInsertRow == row ? 0.0f : H - 1.0f, W, 1.0f);
    }
}

// Paints just the location icon. The other columns have cell components, made in
// refreshComponentForCell, which draw themselves.
void ResultsComponent::paintCell (juce::Graphics& g, int row, int columnId, int, int height, bool)
{
    if (columnId != ResultsColumns::location)
        return;

    auto cloud = false;
    juce::String uuid;
    if (! readRow (row,
                   [&] (const VeskSound& s)
                   {
        cloud = s.getProperty (SoundFields::previewUrl).toString().isNotEmpty();
        uuid = s.getProperty (SoundFields::veskUUID).toString();
        }))
        return;

    int icon = ResultsIconPainter::Local;
    // The cloud icon takes precedence, so the missing-file warning can appear only on sounds
    // without a preview address.
    if (cloud)
        icon = ResultsIconPainter::CloudOnline;
    else if ((getDisplayFlags (uuid) & ResultsColumns::fileMissingFlag) != 0)
        icon = ResultsIconPainter::Warning;
    iconPainter->paintIcon (g, icon, { 6.0f, (float) ((height - 10) / 2), 16.0f, 10.0f });
}

// Supplies the component for a cell. The existing component belongs to this method: it must be
// returned for reuse or deleted, otherwise it leaks. Location cells and placeholder rows get none,
// so a cell component left there is deleted.
juce::Component* ResultsComponent::refreshComponentForCell (int row, int columnId, bool isRowSelected, juce::Component* existing)
{
    // Tells the search manager which row is being shown and how many fit into the view; jmax
    // guards against a row height of 0.
    if (auto* viewport = table.getViewport())
        searchManager.setVisibleRow (row, viewport->getViewHeight() / juce::jmax (1, table.getRowHeight()));

    const auto hasSound = juce::isPositiveAndBelow (row, searchManager.getNumResults());

    if (columnId == ResultsColumns::location || ! hasSound)
    {
        if (columnId == ResultsColumns::location && hasSound)
        {
            juce::String uuid;
            auto sent = false;
            readRow (row,
                     [&] (const VeskSound& s)
                     {
                uuid = s.getProperty (SoundFields::veskUUID).toString();
                sent = exportState != nullptr && exportState->wasExported (s);
            });
            // The location column is where a row's flags are brought up to date. The two bits
            // below are derived anew each time, while the missing bit, set by setFileMissing, is
            // kept.
            auto& soundFlags = displayFlags[uuid];
            soundFlags &= ~(ResultsColumns::auditionedFlag | ResultsColumns::sentFlag);
            if (auditionedIds.count (uuid) > 0)
                soundFlags |= ResultsColumns::auditionedFlag;
            if (sent)
                soundFlags |= ResultsColumns::sentFlag;
        }
        delete existing;
        return nullptr;
    }

    auto* cell = dynamic_cast<ResultsListCell*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new ResultsListCell (*this);
    }
    cell->setRowAndColumn (row, columnId);
    cell->setSelected (isRowSelected);
    cell->getProperties().set ("maxPopularity", database.getMaxPopularity());
    // setSound takes no arguments, so the row, column, selection and popularity limit are put in
    // place before it.
    cell->setSound();
    return cell;
}

void ResultsComponent::cellClicked (int row, int columnId, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, searchManager.getNumResults()))
        return;

    // Measured from the table's left edge, because getColumnAtX counts the column widths from
    // there.
    const auto x = e.getEventRelativeTo (&table).x;
    // The tag and target columns are tested before the mouse button, so a right click there does
    // the column's own action instead of opening the context menu.
    if (columnId == ResultsColumns::tag)
    {
        showColourTagMenu (x);
    }
    else if (columnId == ResultsColumns::target)
    {
        host.toggleSelectionInTargetCollection();
        updateNoResultsState();
    }
    else if (e.mods.isRightButtonDown())
    {
        showContextMenu (x);
    }
    else if (e.mods.isAltDown())
    {
        VeskSound sound;
        if (copySoundAtRow (row, sound) && ! sound.isCloud() && isColumnEditable (getColumnAtX (x)) && canEditSound (sound))
            showInlineEditor (x);
    }
}

void ResultsComponent::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    VeskSound sound;
    if (columnId != ResultsColumns::url || ! copySoundAtRow (row, sound))
        return;

    // Only web addresses are opened: a "url" field holds whatever a file's
    // metadata or an import put there.
    const auto url = sound.getProperty (SoundFields::url).toString();
    if (url.isNotEmpty())
    {
        if (desktop::Launcher::isWebAddress (url))
            desktop::Launcher::getInstance().openUrl (url);
        else
            VeskLogger::getInstance().logWarning ("ResultsComponent::cellDoubleClicked:", "not a web address, not opened: " + url.substring (0, 200));
    }
    else if (sound.getProperty (SoundFields::publisher).toString() == ResultsColumns::makerName)
    {
        // Reached only when the sound has no address of its own; a rejected address does not fall
        // back to this one.
        desktop::Launcher::getInstance().openUrl (ResultsColumns::makerWebAddress);
    }
}

void ResultsComponent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // An id of 0 or below means that no column is sorted, as after recallViewPreset clears the
    // mark.
    if (newSortColumnId <= 0)
        return;

    auto query = searchManager.getQuery();
    // Sorting is a new search with the same terms and filters, since results arrive in blocks and
    // the rows at hand may be only a part. The normalized twin is used as sort field where there
    // is one, and FilterTagsComponent strips its suffix for display.
    query.sort = SearchSort (getFieldIdentifierForColumn (getNormalizedColumnId (newSortColumnId)), isForwards, SearchTerm::makeId());
    searchManager.search (query);
    host.startSearch();
    host.resultsLayoutChanged();
}

void ResultsComponent::selectedRowsChanged (int lastRowSelected)
{
    // Listeners hear of the new selection before the sound is loaded, so the loader still holds
    // the previous one when they run.
    selectionBroadcaster.sendSynchronousChangeMessage();
    // The flag counts for a single load. It is taken and cleared before loading, so a row the user
    // selects next is not affected by it.
    const auto suppress = suppressAutoplayOnNextLoad;
    suppressAutoplayOnNextLoad = false;
    loadSoundAtRow (lastRowSelected, suppress);
    if (onSelectionChanged)
        onSelectionChanged();
}

void ResultsComponent::listWasScrolled()
{
    // Done before the early returns, because the fades must follow the scrolling even when no
    // further block is due.
    updateScrollFades();
    if (searchManager.getNumResults() == 0 || searchManager.areAllEnabledSourcesExhausted())
        return;

    auto* viewport = table.getViewport();
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return;

    // d is the distance that can be scrolled. With content 4000 high in a view of 1000 it is 3000,
    // and the next block is requested from position 1800 on. If the rows all fit, d is 0 or less
    // and the division is not reached.
    const auto d = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    if (d > 0 && (double) viewport->getViewPositionY() / d >= 0.6 && mayRequestNextBlock)
    {
        // Blocks further requests while scrolling goes on; resultsReceived allows them again when
        // results have arrived.
        mayRequestNextBlock = false;
        searchManager.getNextBlock();
    }
}

void ResultsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    // No value needs passing on, as updateNoResultsState reads the target column option itself.
    if (key == OptionKeys::AutoHideTargetColumn || key == OptionKeys::ResultsRowHeight)
        updateNoResultsState();
}
