/*
 * Shows the metadata fields and artwork of the selected sounds and writes edits back. setSounds()
 * and clearSounds() switch between a filled and an empty state, marked by hasSounds;
 * rebuildEntries() makes one row per shown field and resized() stacks artwork and rows in the
 * scrolling content. One editor serves all rows: beginEditing() places it over a row, and Return
 * sends the text to each sound and to the database before the rows are rebuilt. Artwork of a cloud
 * sound arrives later through a callback, while a local image is loaded at once; both end in
 * artworkArrived().
 */
#include "ui/metadata/MetaDataComponent.h"

#include "cloud/api/QfnApiClient.h"
#include "core/MakeValidUtf8.h"
#include "core/SoundFields.h"
#include "core/TimeText.h"
#include "database/store/MetadataEditPermission.h"
#include "database/store/VeskDatabase.h"
#include "library/BroadcastWaveFields.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/ScopedLayoutPass.h"

#include <limits>

const juce::String MetaDataComponent::makerWebAddress { "https://www.quillfen.com" };
const juce::String MetaDataComponent::makerPublisher { "Quillfen" };

namespace
{
constexpr int sideMargin = 18;
constexpr int topMargin = 4;
constexpr int bottomMargin = 18;
constexpr int rowGap = 16;
constexpr int contentInset = 10; // the content is this much narrower than the panel
constexpr int rowWidthInset = 46; // 10 + 18 + 18
constexpr int artworkCorner = 6;
constexpr int maxArtworkWidth = 200;

juce::String timeText (const juce::String& value)
{
    // Empty or non-numeric text reads as 0, which gives an empty string here instead of a date in
    // 1970.
    const auto millis = value.getLargeIntValue();
    if (millis == 0)
        return {};
    return juce::Time (millis).toString (true, true, true, false);
}
} // namespace

MetaDataComponent::MetaDataComponent (VeskDatabase& databaseToUse, Owner& ownerToUse, LookAndFeelCache& lookAndFeelsToUse)
    : database (databaseToUse)
    , owner (ownerToUse)
    , visibleFields (getUserVisibleFields())
    , lookAndFeels (lookAndFeelsToUse)
{
    setHelpId ("02000");
    setHelpTitle ("File Info Panel");
    SettableHelpInfoClient::setHelpText (
        "The File Info Panel shows the complete metadata and artwork of a selected sound. When multiple sounds are selected in the results "
        "list, only the metadata shared by all selected sounds is shown. To edit, double click on a field's value. Right click a value to copy.");

    noArtworkIcon.setInterceptsMouseClicks (false, false);
    artworkView.setHelpId ("02001");
    artworkView.setHelpTitle ("File Artwork");
    artworkView.SettableHelpInfoClient::setHelpText (
        "This displays any artwork embedded in the audio file. Add your own images to a sound by dragging and dropping an image "
        "file to the artwork area.");
    // Clicks on the artwork and its children then reach mouseUp() of this panel too.
    artworkView.addMouseListener (this, true);

    emptyLabel.label.setText ("No file loaded.", juce::dontSendNotification);

    editor.setMultiLine (true, true);
    // Long text wraps over several lines, yet Return does not insert a line: it goes to
    // textEditorReturnKeyPressed() and commits the edit.
    editor.setReturnKeyStartsNewLine (false);
    editor.setVisible (false);
    editor.addListener (this);

    auto& content = viewport.getContentComponent();
    content.addAndMakeVisible (artworkView);
    content.addAndMakeVisible (noArtworkIcon);
    content.addChildComponent (editor);

    dropHighlight.setBackgroundColour (juce::Colours::white.withAlpha (0.3f));
    dropHighlight.setVisible (false);
    dropHighlight.setInterceptsMouseClicks (false, false);

    addChildComponent (emptyLabel);
    addChildComponent (viewport);
    addChildComponent (dropHighlight);

    clearSounds();
}

MetaDataComponent::~MetaDataComponent()
{
    // Stops listening before the members are destroyed, so that their teardown cannot call back
    // into this object.
    artworkView.removeMouseListener (this);
    editor.removeListener (this);
}

//==============================================================================
void MetaDataComponent::setSounds (std::vector<VeskSound> soundsToShow)
{
    sounds = std::move (soundsToShow);
    // True even for an empty list, so code that reads the first sound still has to test sounds
    // itself.
    hasSounds = true;

    emptyLabel.setVisible (false);
    viewport.setVisible (true);
    repaint();

    refreshArtwork();
    resized();

    // Rebuilding empties the rows and resizes the content, which can move the view, so the scroll
    // position is saved and put back.
    const auto position = viewport.getViewPosition();
    rebuildEntries();
    viewport.setViewPosition (position);
}

void MetaDataComponent::clearSounds()
{
    sounds.clear();
    hasSounds = false;
    emptyLabel.setVisible (true);
    viewport.setVisible (false);
    hideEditor();
    rows.clear();
    repaint();

    // The job is removed only while the client's pool still owns it; the pointer is dropped in any
    // case, also when there is no client.
    if (artworkJob != nullptr)
    {
        if (auto* client = owner.getApiClient())
            if (client->getRequestPool().ownsJob (artworkJob))
                client->removeJob (artworkJob);
        artworkJob = nullptr;
    }

    // With hasSounds false this takes the last branch, and both the picture and its placeholder
    // icon end up hidden.
    refreshArtwork();
    resized();
}

void MetaDataComponent::setImagePath (const juce::String& path)
{
    // The path counts for a single sound that is not from the cloud. It may be set before or after
    // setSounds(), as both calls refresh the artwork.
    imagePath = path;
    refreshArtwork();
}

//==============================================================================
bool MetaDataComponent::fieldValuesDiffer (const juce::Identifier& field) const
{
    if (sounds.size() < 2)
        return false;

    // Comparing neighbours is enough: if no pair differs, all values are equal. The first
    // difference ends the search.
    auto previous = sounds.front().getPropertyAsString (field);
    for (size_t i = 1; i < sounds.size(); ++i)
    {
        auto current = sounds[i].getPropertyAsString (field);
        if (current != previous)
            return true;
        previous = std::move (current);
    }
    return false;
}

juce::String MetaDataComponent::getFieldValueText (const juce::Identifier& field) const { return valueTextOf (field, fieldValuesDiffer (field)); }

juce::String MetaDataComponent::valueTextOf (const juce::Identifier& field, bool valuesDiffer) const
{
    // The placeholder carries the number of shown sounds in place of %ld. Past this point the
    // values are equal, so the first sound stands for all.
    if (valuesDiffer)
        return juce::String (multipleFilesFormat).replace ("%ld", juce::String ((int) sounds.size()));
    if (sounds.empty())
        return {};

    const auto& first = sounds.front();
    if (field == SoundFields::url && first.getProperty (SoundFields::publisher).toString() == makerPublisher)
        return makerWebAddress;
    return first.getPropertyAsString (field);
}

juce::String MetaDataComponent::rowValueText (const SoundFieldInfo& info) const
{
    const bool valuesDiffer = fieldValuesDiffer (info.field);
    auto text = valueTextOf (info.field, valuesDiffer);
    // Returned before any formatting, since the placeholder is no number and would come out as a
    // false duration or time.
    if (valuesDiffer)
        return text;

    if (info.field == SoundFields::durationSeconds)
        return formatTimecode (text.getDoubleValue());
    if (info.field == SoundFields::timeAdded || info.field == SoundFields::timeModified)
        return timeText (text);
    return text;
}

bool MetaDataComponent::hasCloudSound() const
{
    for (auto sound : sounds) // isCloud may repair its own copy
        if (sound.isCloud())
            return true;
    return false;
}

juce::Array<SoundFieldInfo> MetaDataComponent::shownFields() const { return owner.isShowingAllFields() ? getSoundFieldSchema() : visibleFields; }

MetadataEntry* MetaDataComponent::findEntryForColumn (int columnId) const
{
    for (auto* row : rows)
        if (row->getColumnId() == columnId)
            return row;
    return nullptr;
}

//==============================================================================
void MetaDataComponent::rebuildEntries()
{
    const bool showAll = owner.isShowingAllFields();
    const auto fields = shownFields();
    rows.clear();

    auto* rowLook = lookAndFeels.getLookAndFeel (LookAndFeelType::MetaData);
    auto& content = viewport.getContentComponent();
    // The rows' callbacks hold a weak reference, so a call made after this panel is gone does
    // nothing.
    juce::WeakReference<MetaDataComponent> self (this);

    for (int i = 0; i < fields.size(); ++i)
    {
        const auto& info = fields.getReference (i);
        if (info.internal && ! showAll)
            continue;

        auto row = std::make_unique<MetadataEntry> (this);
        if (rowLook != nullptr && &row->getLookAndFeel() != rowLook)
            row->setLookAndFeel (rowLook);
        row->onClicked = [self] (MetadataEntry*)
        {
            if (self != nullptr)
                self->hideEditor();
        };
        row->onEditRequested = [self] (MetadataEntry* entry)
        {
            if (self != nullptr)
                self->beginEditing (entry);
        };

        // i is the place in the field list, not in rows: if fields 0 and 1 are shown and field 2
        // is skipped as internal, the next row gets 3 but sits at rows[2].
        row->setup (i, info.columnId, info.displayName, rowValueText (info), info.chunkField, info.editable, info.field == SoundFields::filePath);
        row->setAlpha (info.internal ? 0.5f : 1.0f);
        row->setVisible (true);
        content.addAndMakeVisible (*row);
        // rows owns the row from here on; content only refers to it as a child.
        rows.add (row.release());
    }

    resized();
}

//==============================================================================
void MetaDataComponent::resized()
{
    const ScopedLayoutPass pass;
    const int w = getWidth();
    const int h = getHeight();

    if (emptyLabel.isVisible())
    {
        // A panel 300 wide gives a margin of 90 on each side and a label 120 wide.
        const int m = (int) (0.3 * w);
        emptyLabel.setBounds (m, m, juce::jmax (0, w - 2 * m), juce::jmax (0, h - 2 * m));
    }

    if (dropHighlight.isVisible())
        dropHighlight.setBounds (getLocalBounds());

    if (! viewport.isVisible())
        return;

    const auto position = viewport.getViewPosition();
    const int rowWidth = w - rowWidthInset;

    std::vector<int> heights;
    heights.reserve ((size_t) rows.size());
    // The 40 is the top margin of 4, the gap of 18 under the artwork and the bottom margin of 18;
    // rowWidth is the side of the artwork square. With a panel 346 wide and two values 20 high,
    // the total is 40 + 300 + 36 + 36 + 16 = 428.
    int contentHeight = 40 + rowWidth;
    for (auto* row : rows)
    {
        // Heights are measured before placing, because the content has to be sized first. Each row
        // gets 16 more than its value, and the placing loop below must add the same amount.
        heights.push_back (row->getValueHeight (rowWidth));
        contentHeight += heights.back() + 16;
    }
    if (! rows.isEmpty())
        contentHeight += rowGap * (rows.size() - 1);

    viewport.setBounds (0, 0, w, h);
    auto& content = viewport.getContentComponent();
    content.setSize (juce::jmax (0, w - contentInset), juce::jmax (0, contentHeight));

    auto area = content.getLocalBounds();
    area.removeFromTop (topMargin);
    area.removeFromBottom (bottomMargin);
    area.removeFromLeft (sideMargin);
    area.removeFromRight (sideMargin);

    const auto square = area.removeFromTop (juce::jmax (0, rowWidth));
    artworkView.setBounds (square);
    noArtworkIcon.setBounds (square);

    juce::Path clip;
    clip.addRoundedRectangle (square.toFloat(), (float) artworkCorner);
    if (clip != artworkClip)
    {
        artworkClip = clip;
        artworkView.setClipPath (clip);
        artworkView.repaint();
    }

    area.removeFromTop (sideMargin);
    for (int i = 0; i < rows.size(); ++i)
    {
        if (i > 0)
            area.removeFromTop (rowGap);
        const auto bounds = area.removeFromTop (heights[(size_t) i] + 16);
        rows[i]->setBounds (bounds.withX (sideMargin).withWidth (juce::jmax (0, rowWidth)));
    }

    viewport.setViewPosition (position);
}

//==============================================================================
void MetaDataComponent::refreshArtwork()
{
    if (hasSounds && sounds.size() == 1 && sounds.front().isCloud())
    {
        const auto url = sounds.front().getProperty (SoundFields::artworkUrl).toString();
        if (url.isNotEmpty())
        {
            if (auto* client = owner.getApiClient())
            {
                juce::WeakReference<MetaDataComponent> self (this);
                artworkJob = client->fetchImage (url,
                                                 [self] (juce::Image image, juce::String text, QfnApiClient::ResponseStatus status)
                                                 {
                    if (self != nullptr)
                    {
                        // Cleared first: the job has delivered, so clearSounds() has nothing left
                        // to cancel.
                        self->artworkJob = nullptr;
                        self->artworkArrived (image, text, (int) status);
                    }
                });
            }
            return; // the picture shown stays until the reply
        }
        artwork = {};
    }
    else if (hasSounds && sounds.size() == 1 && imagePath.isNotEmpty())
    {
        // A file that cannot be read as an image gives a null image, and the placeholder icon is
        // then shown.
        artwork = juce::ImageFileFormat::loadFrom (juce::File (imagePath));
    }
    else
    {
        artwork = {};
    }

    artworkArrived (artwork, {}, 0);
}

void MetaDataComponent::artworkArrived (juce::Image image, juce::String, int status)
{
    // Any other status leaves the current picture and layout as they are.
    if (status != 0)
        return;

    if (image.isValid())
    {
        // The width aimed at is 0.7 of the panel, at most 200: a panel 250 wide gives 175. An
        // image of 400 by 300 in a panel 400 wide becomes 200 by 150. Smaller images are scaled up
        // as well, and a panel with no width yet skips the step.
        const float target = juce::jmin (0.7f * (float) getWidth(), (float) maxArtworkWidth);
        if (target > 0.0f && (int) target != image.getWidth())
        {
            const auto height = (float) image.getHeight() / (float) image.getWidth() * target;
            image = image.rescaled (juce::jmax (1, (int) target), juce::jmax (1, (int) height), juce::Graphics::highResamplingQuality);
        }
        artworkView.setImage (image);
    }

    artworkView.setVisible (image.isValid() && hasSounds);
    noArtworkIcon.setVisible (image.isNull() && hasSounds);
    emptyLabel.setVisible (! hasSounds);

    const auto position = viewport.getViewPosition();
    resized();
    viewport.setViewPosition (position);
}

//==============================================================================
void MetaDataComponent::beginEditing (MetadataEntry* row)
{
    if (row == nullptr || ! hasSounds || hasCloudSound())
        return;

    std::vector<VeskSound*> shown;
    for (auto& sound : sounds)
        shown.push_back (&sound);
    if (! MetadataEditPermission::hasPermission (shown, owner.getAllCollections()))
        return;

    // Keeps the column id and texts rather than the row itself, because rebuildEntries() deletes
    // the rows.
    editingColumnId = row->getColumnId();
    editingFieldName = row->getDisplayName();
    editingOriginalText = row->getValueText();

    // The rows were added to the content after the editor and would cover it otherwise.
    editor.toFront (false);
    editor.setText (editingOriginalText, juce::sendNotification);
    const auto bounds = row->getBounds();
    // Covers the value only and leaves the name above it in sight.
    editor.setBounds (bounds.withTrimmedTop (juce::jmin (MetadataEntry::nameHeight + MetadataEntry::nameGap, bounds.getHeight())));
    editor.setVisible (true);
    editor.grabKeyboardFocus();
}

void MetaDataComponent::writeField (VeskSound& sound, int columnId, const juce::String& value) { database.updateSoundMetadata (sound, columnId, value, false); }

void MetaDataComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (! hasSounds)
        return;

    auto text = editor.getText();
    if (text == editingOriginalText)
    {
        // Nothing was typed: the shown text may be the "Multiple N Files"
        // placeholder, which must never become the value of every sound.
        hideEditor();
        return;
    }

    // A column with no known field closes the editor and changes nothing.
    const auto field = findFieldForColumn (editingColumnId);
    if (! field.has_value())
    {
        hideEditor();
        return;
    }

    // Pasted text may carry sequences that are no UTF-8 (code points past
    // U+10FFFF); each becomes one "?" here, once, so that the record, its
    // database document and later its file hold the same text.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
        makeValidUtf8 (text, false);

    for (auto& sound : sounds)
    {
        sound.setProperty (*field, text);
        sound.changed = true;
        // Channel names touch a second column: iXML is read after prepareBroadcastWaveFields() has
        // run, so that whatever this call leaves there is what gets stored.
        if (editingColumnId == columnChannelNames)
        {
            sound.setProperty (SoundFields::dirty, 1);
            prepareBroadcastWaveFields (sound);
            writeField (sound, columnIXml, sound.getProperty (SoundFields::iXML).toString());
        }
        writeField (sound, editingColumnId, text);
    }

    // Synchronous, so listeners have handled the change before the editor closes and the rows are
    // built anew from the changed sounds.
    changeBroadcaster.sendSynchronousChangeMessage();
    hideEditor();
    rebuildEntries();
}

void MetaDataComponent::textEditorEscapeKeyPressed (juce::TextEditor&) { hideEditor(); }
// Losing the focus throws the typed text away; only Return writes it.
void MetaDataComponent::textEditorFocusLost (juce::TextEditor&) { hideEditor(); }

void MetaDataComponent::hideEditor() { editor.setVisible (false); }

//==============================================================================
void MetaDataComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (! hasCloudSound())
            showImageMenu();
        return;
    }
    hideEditor();
}

void MetaDataComponent::showImageMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Set Image...");
    juce::WeakReference<MetaDataComponent> self (this);
    // Returns at once; the choice comes later, 0 if the menu is dismissed, and by then the panel
    // may be gone.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [self] (int choice)
                        {
        if (choice == 1 && self != nullptr)
            self->owner.addImageToSelectedFiles ({});
    });
}

bool MetaDataComponent::isInterestedInFileDrag (const juce::StringArray&) { return hasSounds; }

void MetaDataComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHighlight.setVisible (true);
    // resized() sizes the highlight only while it is visible, so its bounds are set here as it
    // appears.
    dropHighlight.setBounds (getLocalBounds());
    repaint();
}

void MetaDataComponent::fileDragMove (const juce::StringArray&, int, int) {}

void MetaDataComponent::fileDragExit (const juce::StringArray&)
{
    dropHighlight.setVisible (false);
    repaint();
}

void MetaDataComponent::filesDropped (const juce::StringArray& files, int, int)
{
    dropHighlight.setVisible (false);
    repaint();
    // Only the first dropped file is used; the others are ignored.
    if (! files.isEmpty())
        owner.addImageToSelectedFiles (files[0]);
}
