#pragma once

#include "core/CollectionInfo.h"
#include "core/SoundFieldInfo.h"
#include "core/VeskSound.h"
#include "ui/look/ClippedImageComponent.h"
#include "ui/look/FontResizeLabel.h"
#include "ui/look/Icon.h"
#include "ui/look/RectangleContainer.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/look/StyledTextEditor.h"
#include "ui/look/ViewportWithFade.h"
#include "ui/metadata/MetadataEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class LookAndFeelCache;
class ImageRequestJob;
class QfnApiClient;
class VeskDatabase;

// The "File Info" panel: the artwork of a single selected sound and one row
// (MetadataEntry) per sound field with the field's value. A field whose value
// differs between the shown sounds reads "Multiple N Files".
//
// The panel holds its own copies of the shown records, so the selection it
// shows stays valid whatever happens to the result list. A double-click on
// an editable value opens an inline editor; Return writes the typed text
// into that field of every shown record and of its database document (not
// when the text is left as it was), then sends one change message, after
// which the owner may refresh what it shows of those sounds. Writing the
// values into the audio files is a later step (the database's write-back).
// After that message getSounds() holds the edited records. Dropping an
// image file onto the panel hands the first path to the owner.
//
// Message thread only.
class MetaDataComponent : public juce::Component, public juce::TextEditor::Listener, public juce::FileDragAndDropTarget, public SettableHelpInfoClient
{
public:
    // What the panel asks of the main component that owns it.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // The client that fetches cloud artwork; null while there is none.
        virtual QfnApiClient* getApiClient() = 0;
        // Every collection of the collection tree, descendants included; an
        // edit is refused when a shown sound lies in one below editor access.
        virtual juce::Array<CollectionInfo> getAllCollections() = 0;
        // The show-all switch: every schema field, internal ones at half opacity.
        virtual bool isShowingAllFields() = 0;
        // Embeds an image into the selected files; an empty path asks the user.
        virtual void addImageToSelectedFiles (const juce::String& imagePath) = 0;
    };

    MetaDataComponent (VeskDatabase& database, Owner& owner, LookAndFeelCache& lookAndFeels);
    ~MetaDataComponent() override;

    // Shows these sounds (the selected rows), keeping the scroll position.
    void setSounds (std::vector<VeskSound> soundsToShow);
    // Shows nothing ("No file loaded.").
    void clearSounds();
    // Detaches the panel from its sounds: the rows stay on screen, but
    // editing, the artwork menu and file drops are off until the next
    // setSounds or clearSounds.
    void resetShownFlag() noexcept { hasSounds = false; }
    // The local artwork file of the shown sound (empty for none).
    void setImagePath (const juce::String& path);
    void refreshArtwork();
    // Rebuilds the rows; call it when the owner's show-all switch changes.
    void rebuildEntries();

    // One synchronous message after every committed edit.
    juce::ChangeBroadcaster changeBroadcaster;

    const std::vector<VeskSound>& getSounds() const noexcept { return sounds; }
    bool isShowingSounds() const noexcept { return hasSounds; }
    int getNumEntries() const noexcept { return rows.size(); }
    MetadataEntry* getEntry (int index) const noexcept { return rows[index]; }
    // The row of a column id, or null.
    MetadataEntry* findEntryForColumn (int columnId) const;
    StyledTextEditor& getEditor() noexcept { return editor; }
    int getEditingColumnId() const noexcept { return editingColumnId; }
    bool isShowingNoArtworkIcon() const { return noArtworkIcon.isVisible(); }
    bool isShowingArtwork() const { return artworkView.isVisible(); }
    const juce::Image& getShownArtwork() const { return artworkView.getImage(); }
    bool isShowingEmptyLabel() const { return emptyLabel.isVisible(); }

    // The value text of a field for the shown sounds (before time and
    // duration formatting).
    juce::String getFieldValueText (const juce::Identifier& field) const;
    bool fieldValuesDiffer (const juce::Identifier& field) const;
    bool hasCloudSound() const;

    // Opens the inline editor over a row, when editing is allowed.
    void beginEditing (MetadataEntry* row);
    void artworkArrived (juce::Image image, juce::String, int status);

    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The maker's web address, shown in the "url" row of the maker's sounds.
    static const juce::String makerWebAddress;
    static const juce::String makerPublisher; // "Quillfen"
    static constexpr const char* multipleFilesFormat = "Multiple %ld Files";
    static constexpr int columnChannelNames = 28;
    static constexpr int columnIXml = 69;

protected:
    // Writes one field of one sound into its database document.
    virtual void writeField (VeskSound& sound, int columnId, const juce::String& value);

private:
    juce::String valueTextOf (const juce::Identifier& field, bool valuesDiffer) const;
    juce::String rowValueText (const SoundFieldInfo& field) const;
    void hideEditor();
    void showImageMenu();
    juce::Array<SoundFieldInfo> shownFields() const;

    juce::String imagePath;
    juce::Image artwork;
    Icon noArtworkIcon { "icons/NoMetadataImage.svg", -1 };
    ClippedImageComponent artworkView;
    FontResizeLabel emptyLabel;
    VeskDatabase& database;
    Owner& owner;
    bool hasSounds = false;
    std::vector<VeskSound> sounds;
    juce::Array<SoundFieldInfo> visibleFields;
    LookAndFeelCache& lookAndFeels;
    StyledTextEditor editor { false };
    int editingColumnId = 0;
    juce::String editingFieldName;
    juce::String editingOriginalText; // what the editor showed when the edit began
    ViewportWithFade viewport;
    juce::OwnedArray<MetadataEntry> rows;
    RectangleContainer dropHighlight;
    ImageRequestJob* artworkJob = nullptr;
    juce::Path artworkClip;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MetaDataComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetaDataComponent)
};
