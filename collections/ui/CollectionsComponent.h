#pragma once

#include "collections/ui/CollectionItemCustomizer.h"
#include "collections/ui/CollectionTree.h"
#include "collections/ui/CollectionTreeStore.h"
#include "collections/ui/SearchAllDropDown.h"
#include "collections/ui/SharingInvitePage.h"
#include "core/VeskSound.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/NotificationPopup.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/look/Spinner.h"

#include <functional>
#include <utility>
#include <vector>

class CollectionCache;
class QfnApiClient;
class VeskDatabase;
class VeskSearchManager;

// The collections panel: the collection tree with its header ("ALL" and
// the sections arrow), the loading spinner and the sound-count
// notification; the operations that change collections (store first, then
// the collection value tree); and the tree's view state, saved per user.
//
// What the embedding component gives it:
//   - a CollectionTreeStore (DatabaseCollectionTreeStore for the database);
//   - connect (cache, database): the collection cache, whose tree the panel
//     shows and whose change messages reload it, and the database, whose
//     collection changes relayout it (or, without a cache, getCollectionsTree);
//   - optionally getSelectedSounds (sounds dropped from the results table),
//     importFiles (files dropped on a collection), scanWatchedCollection
//     (a new watched folder's collection) and getUserId (the signed-in user).
// Everything runs on the message thread.
class CollectionsComponent : public juce::Component, public juce::ChangeListener, public juce::Button::Listener, public SettableHelpInfoClient
{
public:
    explicit CollectionsComponent (CollectionTreeStore& store, QfnApiClient* apiClient = nullptr);
    ~CollectionsComponent() override;

    std::function<CollectionInfo()> getCollectionsTree = [] { return CollectionInfo (juce::ValueTree()); };
    std::function<juce::Array<VeskSound>()> getSelectedSounds = [] { return juce::Array<VeskSound>(); };
    std::function<void (CollectionInfo, const juce::StringArray&)> importFiles = [] (CollectionInfo, const juce::StringArray&) {};
    std::function<void (CollectionInfo)> scanWatchedCollection = [] (CollectionInfo) {};
    std::function<juce::String()> getUserId;
    // Called after the collection filters of the search may have changed.
    std::function<void()> onSearchFiltersChanged = [] {};
    // Runs the search the panel handed to the search manager (the main
    // component's startSearch).
    std::function<void()> startSearch = [] {};
    // Whether Shift is held at a drop (a drop of sounds with Shift moves them).
    std::function<bool()> isShiftHeld = [] { return juce::ModifierKeys::getCurrentModifiers().isShiftDown(); };

    // The search manager whose query carries the collection filters (may be null).
    void setSearchManager (VeskSearchManager* manager) { searchManager = manager; }

    // Shows the cache's tree and follows its change messages and those of the
    // database's collections broadcaster (the database may be null).
    void connect (CollectionCache& cache, VeskDatabase* database);

    //==============================================================================
    void reload (bool fromCache);
    void updateSearchFilters();
    // The "ALL" action: the ticked sections of the drop-down become searched.
    void applyEnabledSections();
    // "Clear Search": nothing searched, the "ALL" button on.
    void clearSearch();
    void saveViewState();
    void restoreViewState (CollectionTree* view = nullptr);
    void showNotification (int soundCount, const juce::String& collectionName);
    CollectionTreeItem* getTargetedItem() const;

    // The key under which a collection's view state is saved.
    static juce::String itemKeyFor (const juce::ValueTree& node);
    // The two lines of the sound-count notification.
    static std::pair<juce::String, juce::String> notificationText (int soundCount, const juce::String& collectionName);

    //==============================================================================
    // Collection operations.
    // The parent of a new collection that names none: "System Collections"
    // when the tree shows that section, else the user's "My Collections".
    juce::String defaultParentId();
    // Tells the user that the collection could not be made or moved because
    // the collection it was to go under is not in the tree.
    void reportMissingParent (const juce::String& name);
    MessageDialog& getProblemDialog() { return problemDialog; }
    CollectionInfo createCollection (const juce::String& name, const juce::String& parentId, const juce::String& watchedPath, int index, bool selectAndRename,
                                     bool refreshParent, bool updateFilters);
    juce::String addCollection (juce::String parentId, int index, const juce::String& name, const juce::String& watchedPath);
    CollectionInfo database_add (const juce::String& name, const CollectionInfo& parent, int index, const juce::String& watchedPath);
    void moveCollection (const juce::String& id, const juce::String& newParentId, int index);
    bool database_move (CollectionInfo collection, const CollectionInfo& newParent, int index);
    CollectionInfo copyCollection (const juce::String& id, const juce::String& newParentId, int index, const juce::String& name);
    CollectionInfo database_copy (const CollectionInfo& collection, const CollectionInfo& newParent, int index, const juce::String& name);
    void renameCollection (const juce::String& id, const juce::String& newName);
    bool renameInDatabase (const juce::String& id, const juce::String& newName);
    bool deleteCollection (const juce::String& id);
    void deleteWatchedCollection (const juce::String& id);
    void createWatchedFolderCollection (const juce::File& folder, juce::String parentId);
    void deleteSounds (const CollectionInfo& collection, const juce::StringArray& soundIds);
    void addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds);
    CollectionTreeItem* findItem (const juce::String& id, const juce::String& watchedPath);

    //==============================================================================
    // Menus and dialogs.
    enum ContextMenuEntry
    {
        searchCollectionOnly = 1,
        searchAllCollections = 2,
        clearSearchEntry = 3,
        renameCurrent = 4,
        deleteEntry = 5
    };
    juce::PopupMenu buildContextMenu (CollectionTreeItem* item);
    void performContextMenuAction (CollectionTreeItem* item, int entry);
    // A delete asked for by the Delete key (skip false) or the settings popup
    // (skip = Shift held). Skipping leaves out the question, never the
    // access check.
    void requestDeleteCollection (const juce::String& id, bool skipConfirmation);
    void confirmDeleteCollections (const juce::Array<juce::ValueTree>& nodes, bool skipConfirmation);
    // Whether a collection may be deleted (the rule of the delete entries).
    static bool passesDeleteTest (const juce::ValueTree& node, int depth);
    void storeColour (CollectionTreeItem* item, juce::Colour colour);
    void storeIcon (CollectionTreeItem* item, const juce::String& iconPath);
    // "iconColor" text: lower-case hexadecimal ARGB without leading zeros.
    static juce::String colourText (juce::Colour colour);
    // "icon" value of an icon file path (its file name without extension).
    static juce::String iconNameForPath (const juce::String& iconPath);

    // Shows a dialog: setOptions, then show at the size. Tests replace it.
    std::function<void (MessageDialog&, const MessageDialog::Options&, int, int)> showDialog =
        [] (MessageDialog& d, const MessageDialog::Options& o, int w, int h)
    {
        d.setOptions (o);
        d.show (w, h);
    };
    // The settings popup for a row (its more button).
    void showSettings (SharedCollectionTreeComponent* row);
    CollectionItemCustomizer& getSettingsPopup() { return collectionSettings; }
    // Runs a watched folder's scan again (the folder watcher's scanCollection).
    std::function<void (CollectionInfo)> rescanWatchedCollection = [] (CollectionInfo) {};

    // The sharing dialog of a collection ("Sharing '<name>'", the sharing page).
    void openSharing (CollectionTreeItem* item);
    // Its height for a page height: the page's preferred height + 78, within 388..572.
    static int sharingDialogHeight (int pagePreferredHeight) { return juce::jlimit (388, 572, pagePreferredHeight + 78); }
    SharingInvitePage& getSharingPage() { return sharingPage; }
    MessageDialog& getSharingDialog() { return sharingDialog; }

    // The main component's target-changed function.
    std::function<void()> onTargetChanged = [] {};
    // Removes a watched folder (the folder watcher's deleteCollection).
    std::function<void (CollectionInfo)> removeWatchedFolder;

    //==============================================================================
    CollectionTree& getTree() { return tree; }
    Spinner& getSpinner() { return loadingSpinner; }
    ColouredButton& getSearchAllButton() { return searchAllButton; }
    ColouredButton& getSearchAllArrowButton() { return searchAllArrowButton; }
    NotificationPopup& getNotificationPopup() { return notificationPopup; }
    SearchAllDropDown& getSearchAllDropDown() { return searchAllDropDown; }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

private:
    juce::String currentUserId() const;
    void bindTreeCallbacks();
    void addSoundsDroppedOn (CollectionInfo collection);
    void searchedChanged();
    void toggleDropDown();

    CollectionTreeStore& store;
    CollectionCache* cache = nullptr;
    VeskDatabase* database = nullptr;
    VeskSearchManager* searchManager = nullptr;
    CollectionTree tree;
    Spinner loadingSpinner;
    juce::Component headerStrip;
    ColouredButton searchAllButton { "ALL" };
    ColouredButton searchAllArrowButton { "searchAllArrow" };
    SearchAllDropDown searchAllDropDown;
    MessageDialog deleteDialog;
    CollectionItemCustomizer collectionSettings;
    PseudoModalPresenter settingsPresenter;
    MessageDialog sharingDialog;
    SharingInvitePage sharingPage;
    std::unique_ptr<MessageDialog> watchedFolderDialog;
    MessageDialog problemDialog;
    NotificationPopup notificationPopup;
    std::vector<std::pair<juce::String, juce::WeakReference<CollectionTreeItem>>> itemCache;

    JUCE_DECLARE_NON_COPYABLE (CollectionsComponent)
};
