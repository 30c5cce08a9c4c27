/*
 * Shows path mappings in a table, one row per entry plus a closing add row, and lets one row at a
 * time be edited. Cell text is read from the remapper's map on demand, so a row number holds only
 * until the map changes. Edits reach the remapper at once through setMapping and
 * replaceSelectedSource, while selectRow remembers the entry so that cancelEdit can restore it.
 * Confirming an edit, or deleting a row that is not selected, ends in storeMap, which saves and
 * notifies. Cells are recycled, so refreshComponentForCell sets their state anew.
 */
#include "app/preferences/RemapperSettingsComponent.h"

#include "core/Options.h"
#include "core/VeskConstants.h"
#include "core/VeskLogger.h"
#include "scan/PathRemapper.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

namespace
{
const juce::String& addNewIcon = IconPaths::remapperAddNew;
const juce::String& confirmIcon = IconPaths::remapperConfirm;
const juce::String& deleteIcon = IconPaths::remapperDelete;
const juce::String& arrowIcon = IconPaths::remapperArrow;
const juce::String& browseIcon = IconPaths::remapperBrowse;
const char* const editIcon = "icons/Remapper_Edit_Icon.svg";
const char* const cancelIcon = "icons/Remapper_Cancel_Icon.svg";

// Returns a copy, so a caller can keep using it while the remapper is changed. Without a remapper
// the copy is empty and the table shows just the add row.
juce::StringPairArray currentMap()
{
    if (auto* remapper = Remapper::getInstance())
        return remapper->getMap();
    return juce::StringPairArray (true);
}

juce::String sourceAt (int row) { return currentMap().getAllKeys()[row]; }

// A button without the property yields -1, a row that cellButtonClicked turns away.
int intProperty (const juce::Component& c, const juce::Identifier& name) { return (int) c.getProperties().getWithDefault (name, -1); }

bool isSeparator (juce::juce_wchar c) { return c == '/' || c == '\\'; }
} // namespace

//==============================================================================
RemapperSettingsComponent::RemapperSettingsComponent (const PreferencesActions& actionsToUse)
    : actions (actionsToUse)
{
    missingOnlyBox.addListener (this);
    addAndMakeVisible (missingOnlyBox);
    addAndMakeVisible (table);
    setupTable();

    addNewButton.setIcon (addNewIcon, true);
    addNewButton.getProperties().set ("iconHeight", 13);
    addNewButton.resized();
    addNewButton.setButtonText ("ADD NEW");
    addNewButton.addListener (this);
    addAndMakeVisible (addNewButton);
    startListeningToOptions();
}

RemapperSettingsComponent::~RemapperSettingsComponent()
{
    stopListeningToOptions();
    // The page is the table's model, so it is detached while the page can still answer the table's
    // calls.
    table.setModel (nullptr);
}

// The box is set without notification; otherwise buttonClicked would write the option back and
// send another remapperChanged.
void RemapperSettingsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::RemapperRemapMissingFilesOnly)
        missingOnlyBox.setToggleState (Options::getRemapMissingFilesOnly(), juce::dontSendNotification);
}

void RemapperSettingsComponent::setupTable()
{
    auto& header = table.getHeader();
    header.getProperties().set ("style", "remapper");
    header.removeAllColumns();
    const std::pair<int, const char*> columns[] = { { rowNumberColumn, "" }, { sourceColumn, "Current Path" },
                                                    { arrowColumn, "" },     { targetColumn, "Mapped To" },
                                                    { editColumn, "" },      { deleteColumn, "" } };
    // With visible as the sole flag, the user cannot sort, drag or resize the columns through the
    // header. The minimum width is 30, and -1 means no upper limit.
    for (const auto& [id, name] : columns)
        header.addColumn (name, id, getColumnAutoSizeWidth (id), 30, -1, juce::TableHeaderComponent::visible);
    table.setHeaderHeight (32);
    table.resized();
}

// Attaches the page as the table's model, so the rows appear from the first call on. Setting the
// same model again refreshes nothing, which is why updateContent is called as well. The header
// height of 30 replaces the 32 given by setupTable.
void RemapperSettingsComponent::updateFromOptions()
{
    missingOnlyBox.setToggleState (Options::getRemapMissingFilesOnly(), juce::dontSendNotification);
    table.setModel (this);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setOutlineThickness (0);
    auto& header = table.getHeader();
    header.setSortColumnId (rowNumberColumn, true);
    header.setColumnVisible (rowNumberColumn, false);
    header.setStretchToFitActive (true);
    table.setHeaderHeight (30);
    table.setRowHeight (32);
    table.getViewport()->setSingleStepSizes (20, 32);
    table.updateContent();
    table.setAutoSizeMenuOptionShown (false);
    table.setMultipleSelectionEnabled (false);
    resized();
}

// On a page of 600 by 400 the table is 570 by 370 at (22, 8), the add button lies over the table's
// header at (450, 18), and the check box fills the last 14 pixels from y 386. The limits at 0 keep
// a page not yet sized from giving the table a negative size.
void RemapperSettingsComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    table.setBounds (getLocalBounds().reduced (8));
    table.setBounds (22, 8, juce::jmax (0, W - 30), juce::jmax (0, H - 30));
    addNewButton.setBounds (W - juce::jmin (W, 30) - 120, 18, 140, 14);
    missingOnlyBox.setBounds (30, H - 14, W - juce::jmin (W, 30), 14);
}

//==============================================================================
juce::String RemapperSettingsComponent::setMapping (const juce::String& source, const juce::String& target)
{
    // An empty target maps the source to itself, so clearing the target cell resets it and does
    // not delete the entry.
    const auto effectiveTarget = target.isEmpty() ? source : target;
    // Worked out before updateContent, because the refreshed confirm button takes its colour from
    // this flag.
    targetExists = effectiveTarget.isNotEmpty() && Remapper::pathExists (effectiveTarget);

    // An entry without a source would match every path.
    juce::String stored;
    if (auto* remapper = Remapper::getInstance(); remapper != nullptr && source.trim().isNotEmpty())
        stored = remapper->addMapping (source, effectiveTarget).first;
    table.updateContent();
    // The key as the remapper stored it, which may differ from the text passed in; empty when
    // nothing was stored. Callers hand it to selectMapping to find the row again.
    return stored;
}

// Renames an entry's source by removing the entry and adding it under the new key. Both cells are
// read first, because getCellText looks in the live map and the row would mean something else
// after the removal.
void RemapperSettingsComponent::replaceSelectedSource (int row, const juce::String& newSource)
{
    const auto oldSource = getCellText (sourceColumn, row);
    const auto target = getCellText (targetColumn, row);
    auto* remapper = Remapper::getInstance();
    if (newSource.trim().isEmpty())
    {
        table.updateContent(); // an emptied source keeps the entry and shows it again
        return;
    }
    // Compared in the form toFolderPath gives. If the source is the same in that form there is
    // nothing to rename, so the entry is set again under its key and the selection stays as it is.
    if (remapper == nullptr || Remapper::toFolderPath (newSource) == oldSource)
    {
        setMapping (newSource, target);
        return;
    }

    // The old entry goes first, so that a source that differs only in
    // letter case replaces it rather than being merged into it and removed.
    remapper->removeMapping (oldSource);
    const auto stored = setMapping (newSource, target);
    // selectMapping goes through selectRow, which would make the renamed entry the new original.
    // Putting the saved pair back lets cancelEdit still return to the entry from before the first
    // rename.
    const auto keepOriginalKey = originalKey, keepOriginalTarget = originalTarget;
    selectMapping (stored);
    originalKey = keepOriginalKey;
    originalTarget = keepOriginalTarget;
}

// Makes a row the one being edited, or clears the selection with -1. It also takes the snapshot
// that cancelEdit restores, so calling it in the middle of an edit accepts the changes made so far
// as the new original.
void RemapperSettingsComponent::selectRow (int row)
{
    const auto map = currentMap();
    // A row without an entry (the add row, or one past the end after a
    // delete) leaves nothing selected.
    if (! juce::isPositiveAndBelow (row, map.size()))
        row = -1;
    // An index of -1 gives an empty string here, so clearing the selection empties the remembered
    // keys and targets too.
    selectedKey = map.getAllKeys()[row];
    selectedTarget = selectedKey.isEmpty() ? juce::String() : map[selectedKey];
    originalKey = selectedKey;
    originalTarget = selectedTarget;
    targetExists = selectedTarget.isNotEmpty() && Remapper::pathExists (selectedTarget);
    selectedRow = row;
    table.updateContent();
    table.repaint();

    if (row >= 0)
    {
        // The scroll runs later from the message queue, by which time the page may have been
        // deleted; hence the safe pointer.
        juce::Component::SafePointer<RemapperSettingsComponent> safeThis (this);
        juce::MessageManager::callAsync (
            [safeThis, row]
            {
            if (safeThis != nullptr)
                safeThis->table.scrollToEnsureRowIsOnscreen (row);
        });
    }
}

// Looks the row up by key, since an added or renamed entry need not stay at its old index. The
// match is exact, so pass the key that setMapping returned and not the text that was typed. If no
// key matches, the selection is cleared.
void RemapperSettingsComponent::selectMapping (const juce::String& source)
{
    const auto keys = currentMap().getAllKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i] == source)
        {
            selectRow (i);
            return;
        }
    selectRow (-1);
}

// Finds a free source by adding a number. If "/Music" is taken, "/Music_1" is tried, then
// "/Music_2" and so on. The target stays the plain folder, so the new row might map "/Music_1" to
// "/Music".
void RemapperSettingsComponent::addNewMapping (const juce::String& folder)
{
    auto candidate = folder;
    const auto map = currentMap();
    for (int n = 1; map.containsKey (Remapper::toFolderPath (candidate)); ++n)
        candidate = folder + "_" + juce::String (n);

    selectMapping (setMapping (candidate, folder));
}

// The empty target makes setMapping map the path to itself, which leaves a selected row whose
// target is ready to be changed.
void RemapperSettingsComponent::addMappingFor (const juce::String& filePath)
{
    selectRow (-1);
    selectMapping (setMapping (filePath, {}));
}

// The single entry point for text committed by a cell's label, whether typed or picked in the file
// chooser. Columns other than the two paths are ignored.
void RemapperSettingsComponent::commitEdit (int column, int row, const juce::String& text)
{
    if (column == sourceColumn)
        replaceSelectedSource (row, text);
    else if (column == targetColumn)
        setMapping (getCellText (sourceColumn, row), text);
}

// A row past the last entry, such as the add row, has an empty source, and its target is then
// empty as well unless the map holds an empty key.
juce::String RemapperSettingsComponent::getCellText (int column, int row) const
{
    const auto map = currentMap();
    switch (column)
    {
        case rowNumberColumn:
            return juce::String (row);
        case sourceColumn:
            return map.getAllKeys()[row];
        case targetColumn:
        {
            const auto source = map.getAllKeys()[row];
            return map.containsKey (source) ? map[source] : juce::String();
        }
        default:
            return {};
    }
}

// Runs when an edit is confirmed or an unselected row is deleted. setMapping does not call it, so
// committing a single cell does not yet send remapperChanged. Saving comes first, so that the
// receiver acts after the map has been handed over.
void RemapperSettingsComponent::storeMap()
{
    VeskLogger::getInstance().logInfo ("RemapperSettingsComponent::storeMap:", "Saving Remapper map...");
    if (auto* remapper = Remapper::getInstance())
        remapper->saveMapToSettings (juce::StringPairArray (true));
    sendRemapperChanged();
}

void RemapperSettingsComponent::sendRemapperChanged()
{
    if (actions.remapperChanged)
        actions.remapperChanged();
}

// Say entry A with target T was selected and then renamed to B: selectedKey is B and originalKey
// is still A, so B is removed and A with T is put back. Without a rename the keys are equal and
// just the target is restored. selectRow (-1) has to come last, as it empties the fields used
// here.
void RemapperSettingsComponent::cancelEdit()
{
    // The entry goes back to what it was when its row was selected: an
    // edited source is dropped again.
    if (auto* remapper = Remapper::getInstance(); remapper != nullptr && selectedKey.isNotEmpty() && selectedKey != originalKey)
        remapper->removeMapping (selectedKey);
    if (originalKey.isNotEmpty())
        setMapping (originalKey, originalTarget);
    selectRow (-1);
}

//==============================================================================
int RemapperSettingsComponent::getNumRows() { return currentMap().size() + 1; }

void RemapperSettingsComponent::paintRowBackground (juce::Graphics& g, int, int width, int, bool)
{
    g.setColour (getLookAndFeel().findColour (::ColourIds::headerBackground));
    g.drawLine (0.0f, 0.0f, (float) width, 1.0f, 1.0f);
}

// The table hands over ownership of the existing component, so each path must return it, reuse it
// or delete it. A cast that fails, on null or on another kind of component, leads to deleting the
// old one and creating the right kind.
juce::Component* RemapperSettingsComponent::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    const bool addRow = row == getNumRows() - 1;
    const bool selected = row == selectedRow;

    // The add row, the last one, shows a single icon in the edit column; its other cells stay
    // empty. With three mappings that is row 3.
    if (column == rowNumberColumn || (addRow && column != editColumn))
    {
        if (auto* button = dynamic_cast<ColouredButton*> (existing))
            button->removeListener (this);
        delete existing;
        return nullptr;
    }

    if (column == sourceColumn || column == targetColumn)
    {
        auto* cell = dynamic_cast<CustomPathComponent*> (existing);
        if (cell == nullptr)
        {
            delete existing;
            cell = new CustomPathComponent (*this);
        }
        // These fields come before cell->resized(), which reads them to decide whether the browse
        // button gets any width.
        cell->isMappedToColumn = column == targetColumn;
        cell->isSelectedRow = selected;
        cell->column = column;
        cell->row = row;

        auto& label = *cell->label;
        label.isSelectedRow = selected;
        // A selected row's label opens its editor on a single click. The last false means that
        // losing focus commits the text rather than discarding it.
        label.setEditable (selected, false, false);
        label.row = row;
        label.column = column;
        label.setText (getCellText (column, row), juce::dontSendNotification);
        label.repaint();
        cell->resized();
        return cell;
    }

    auto* button = dynamic_cast<ColouredButton*> (existing);
    if (button == nullptr)
    {
        delete existing;
        button = new ColouredButton();
    }

    if (column == arrowColumn)
    {
        button->setIcon (arrowIcon, true);
        button->useOffIconWhenDisabled();
        // The arrow can be clicked in the selected row alone, where it maps the source to itself.
        button->setEnabled (selected);
    }
    else if (column == editColumn && selected)
    {
        button->setIcon (confirmIcon, true);
        button->setEnabled (true);
        button->setContentColourId (targetExists ? ::ColourIds::toggleOnB : ::ColourIds::toggleOffB, ColouredButton::All);
    }
    else if (column == editColumn)
    {
        button->setIcon (addRow ? addNewIcon : editIcon, true);
        button->setEnabled (! addRow);
    }
    else
    {
        button->setIcon (selected ? cancelIcon : deleteIcon, true);
    }

    // Written on each refresh, because a recycled button may now stand for another row, and the
    // click handler knows its cell only from these two values.
    button->getProperties().set (InterfaceNames::remapperColumnProperty, column);
    button->getProperties().set (InterfaceNames::remapperRowProperty, row);
    button->setIconHeight (column == arrowColumn ? 12 : 16, ColouredButton::All);
    button->setIconJustification (juce::Justification::centred);
    button->setTextJustification (juce::Justification::centred, true);
    // Removing before adding keeps a reused button registered once, so one click gives one call.
    button->removeListener (this);
    button->addListener (this);
    return button;
}

// The rows follow the key order of the map whatever the header says, so a refresh is enough.
void RemapperSettingsComponent::sortOrderChanged (int columnId, bool)
{
    if (columnId == rowNumberColumn || columnId == sourceColumn || columnId == targetColumn)
        table.updateContent();
}

int RemapperSettingsComponent::getColumnAutoSizeWidth (int columnId) { return columnId == sourceColumn || columnId == targetColumn ? 250 : 30; }

// The page's own two controls are recognised by address. Other ColouredButtons are taken for cell
// buttons, which carry their column and row as properties.
void RemapperSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &addNewButton)
    {
        // Adding starts from no selection, so the entry being edited stays.
        selectRow (-1);
        addNewMapping (Options::getRelinkFolder().getFullPathName());
    }
    else if (button == &missingOnlyBox)
    {
        // The option is written before the notification, so that a search started by it already
        // uses the new setting.
        Options::setBool (OptionKeys::RemapperRemapMissingFilesOnly, missingOnlyBox.getToggleState());
        sendRemapperChanged();
    }
    else if (dynamic_cast<ColouredButton*> (button) != nullptr)
    {
        cellButtonClicked (intProperty (*button, InterfaceNames::remapperColumnProperty), intProperty (*button, InterfaceNames::remapperRowProperty));
    }
}

// The edit and delete columns change meaning with the selection: in the selected row they confirm
// and cancel, elsewhere they start an edit and delete the entry.
void RemapperSettingsComponent::cellButtonClicked (int column, int row)
{
    if (row < 0)
        return;

    const auto key = sourceAt (row);
    const bool selected = row == selectedRow;
    if (column == arrowColumn && selected)
    {
        setMapping (key, key);
    }
    else if (column == editColumn && selected)
    {
        // Both cells are read and set before the selection is cleared; storeMap comes last so that
        // it saves the finished entry.
        setMapping (getCellText (sourceColumn, row), getCellText (targetColumn, row));
        selectRow (-1);
        storeMap();
    }
    else if (column == editColumn)
    {
        selectRow (row);
    }
    else if (column == deleteColumn && selected)
    {
        cancelEdit();
    }
    else if (column == deleteColumn)
    {
        if (auto* remapper = Remapper::getInstance())
            remapper->removeMapping (key);
        selectRow (selectedRow);
        storeMap();
    }
}

//==============================================================================
RemapperSettingsComponent::CustomPathComponent::CustomPathComponent (RemapperSettingsComponent& page)
    : label (std::make_unique<CustomLabel> (page))
    , browseButton (std::make_unique<ColouredButton>())
{
    browseButton->setIcon (browseIcon, true);
    browseButton->setIconPartColours ({ { "off", { { "button", ::ColourIds::toggleOnA }, { "icon", ::ColourIds::toggleOffA } } },
                                        { "offHover", { { "button", ::ColourIds::toggleOnB }, { "icon", ::ColourIds::toggleOffB } } } });
    browseButton->addListener (this);
    addAndMakeVisible (*browseButton);
    addAndMakeVisible (*label);
    label->attachToComponent (browseButton.get(), true);
}

RemapperSettingsComponent::CustomPathComponent::~CustomPathComponent() { browseButton->removeListener (this); }

// Just the target cell of the selected row has a browse button, a square as high as the cell. At
// 250 by 32 the button takes x 218 to 250 and the label the 218 pixels before it; in other cells
// the label has the full width.
void RemapperSettingsComponent::CustomPathComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const int side = juce::jmin (W, isSelectedRow && isMappedToColumn ? H : 0);
    browseButton->setBounds (W - side, 0, side, H);
    browseButton->getProperties().set ("iconHeight", H);
    browseButton->resized();
    // Must follow the button's setBounds: the label is attached to the button and places itself
    // anew whenever the button moves or changes size.
    label->setBounds (0, 0, W - side, H);
}

void RemapperSettingsComponent::CustomPathComponent::buttonClicked (juce::Button* button)
{
    if (button != browseButton.get())
        return;

    // The chooser opens at the path shown if it exists, otherwise at the relink folder.
    const auto text = label->getText();
    const auto start = text.isNotEmpty() && Remapper::pathExists (text) ? juce::File (text) : Options::getRelinkFolder();
    const auto title = "Select " + juce::String (column == sourceColumn ? "current/source" : "new/target") + " folder location...";

#if JUCE_LINUX
    // The helper programs behind the native chooser open below the
    // preferences window, which stays on top.
    constexpr bool nativeChooser = false;
#else
    constexpr bool nativeChooser = true;
#endif
    // Held in a member because launchAsync returns at once and the chooser must live until its
    // callback. The cell may be gone by then, which the safe pointer checks.
    chooser = std::make_unique<juce::FileChooser> (title, start, "*", nativeChooser);
    juce::Component::SafePointer<CustomPathComponent> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories,
                          [safeThis] (const juce::FileChooser& fc)
                          {
        if (safeThis != nullptr)
            safeThis->chooserFinished (fc.getResult());
    });
}

void RemapperSettingsComponent::CustomPathComponent::chooserFinished (const juce::File& chosen)
{
    // An empty result is a cancelled chooser: nothing changes.
    if (chosen != juce::File())
    {
        label->setText (chosen.getFullPathName(), juce::dontSendNotification);
        // setText alone does not count as an edit, so the commit to the remapper is started by
        // hand.
        label->textWasEdited();
    }
    resized();
}

//==============================================================================
RemapperSettingsComponent::CustomLabel::CustomLabel (RemapperSettingsComponent& owner)
    : page (&owner)
{
    setEditable (false, false);
    if (auto* fonts = Fonts::getInstance())
        font = fonts->getBaseFontWithStyle ("Condensed", 0).withHeight (16.0f);
    setFont (font);
}

void RemapperSettingsComponent::CustomLabel::textWasEdited() { page->commitEdit (column, row, getText()); }

// The text is copied before the commit, because committing refreshes the table and can delete this
// label along with its editor. If the label survives, the editor is closed with its contents
// discarded, so the same text is not committed a second time.
void RemapperSettingsComponent::CustomLabel::textEditorReturnKeyPressed (juce::TextEditor& ed)
{
    const auto text = ed.getText();
    juce::Component::SafePointer<CustomLabel> safeThis (this);
    page->commitEdit (column, row, text);
    if (safeThis != nullptr)
        hideEditor (true);
}

// Dims the part of a path shared with its counterpart and brightens the rest. For source "/a/b"
// and target "/a/c/d", three positions match, the prefix is "/a/" and cut is 2, so the target is
// drawn as dim "/a/" and bright "c/d".
juce::AttributedString RemapperSettingsComponent::CustomLabel::createPathText() const
{
    const auto source = page->getCellText (sourceColumn, row);
    const auto target = page->getCellText (targetColumn, row);
    const auto text = column == sourceColumn ? source : target;

    int sourceSeparators = 0, targetSeparators = 0, same = 0;
    for (int i = 0; i < source.length() || i < target.length(); ++i)
    {
        const bool inSource = i < source.length(), inTarget = i < target.length();
        if (inSource && isSeparator (source[i]))
            ++sourceSeparators;
        if (inTarget && isSeparator (target[i]))
            ++targetSeparators;
        if (inSource && inTarget && source[i] == target[i])
            ++same;
    }

    const auto prefix = text.substring (0, same);
    // Cutting at a separator keeps folder names whole. Without one in the prefix cut is -1, the
    // first part is empty and the whole path is bright.
    const int cut = juce::jmax (prefix.lastIndexOfChar ('/'), prefix.lastIndexOfChar ('\\'));

    juce::AttributedString result;
    result.setJustification (juce::Justification::centredLeft);
    result.setWordWrap (juce::AttributedString::none);
    const auto dim = juce::Colours::white.withAlpha ((juce::uint8) 102);
    const auto bright = juce::Colours::white.withAlpha ((juce::uint8) 178);
    // Exactly one of the two cells is split: the one with more separators, or the target when they
    // are equal. The other is drawn dim throughout.
    const bool twoParts = (column == targetColumn && targetSeparators >= sourceSeparators) || (column == sourceColumn && sourceSeparators > targetSeparators);
    if (twoParts)
    {
        result.append (text.substring (0, cut + 1), font, dim);
        result.append (text.substring (cut + 1), font, bright);
    }
    else
    {
        result.append (text, font, dim);
    }
    return result;
}

// The selected row is drawn as an ordinary label on a filled background; other rows use the
// two-tone text, inset by the same label border so that it lines up.
void RemapperSettingsComponent::CustomLabel::paint (juce::Graphics& g)
{
    if (isSelectedRow)
    {
        g.setColour (findColour (::ColourIds::toggleOffA));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
        getLookAndFeel().drawLabel (g, *this);
        return;
    }

    createPathText().draw (g, getLookAndFeel().getLabelBorderSize (*this).subtractedFrom (getLocalBounds()).toFloat());
}
