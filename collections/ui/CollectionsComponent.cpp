#include "collections/ui/CollectionsComponent.h"

#include "cloud/account/VeskAuth.h"
#include "collections/sync/CollectionCache.h"
#include "collections/ui/CollectionSearchScope.h"
#include "collections/ui/SharedCollectionTreeComponent.h"
#include "core/CollectionInfoFields.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"
#include "search/VeskSearchManager.h"
#include "ui/look/ColourIds.h"

#include <set>

namespace F = CollectionInfoFields;

namespace
{
constexpr int allStates = 6;

void logWarning (const juce::String& operation, const juce::String& text) { VeskLogger::getInstance().logWarning ("CollectionTree::" + operation + ":", text); }

bool isValidPair (const juce::String& id, const juce::String& parentId) { return id.isNotEmpty() && parentId.isNotEmpty() && id != parentId; }

void walkDepthFirst (const juce::ValueTree& node, const std::function<void (const juce::ValueTree&)>& visit)
{
    visit (node);
    for (const auto& child : node)
        walkDepthFirst (child, visit);
}

// Puts a node into a parent at an index (-1 appends) and brings the ids up to date.
void insertNode (juce::ValueTree parent, juce::ValueTree child, int index)
{
    parent.addChild (child, index, nullptr);
    CollectionInfo (child).updateUniqueId (true);
    CollectionInfo (parent).updateChildIds();
}
} // namespace

CollectionsComponent::CollectionsComponent (CollectionTreeStore& s, QfnApiClient* apiClient)
    : store (s)
    , tree (apiClient)
    , sharingPage (apiClient)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setHelpEntry ("00000");

    searchAllButton.setIcon ("icons/Collection_Search_Icon.svg", false);
    searchAllButton.setButtonType ("collectionHeader");
    searchAllButton.setTextXOffset (5);
    searchAllButton.setButtonText ("ALL");
    searchAllButton.setIconHeight (12, allStates);
    searchAllButton.setIconJustification (juce::Justification::centredLeft);
    searchAllButton.setTextJustification (juce::Justification::centredLeft, true);
    searchAllButton.setContentColourId (::ColourIds::secondaryText, allStates);
    searchAllButton.setBackgroundColourId (::ColourIds::raisedBackground, allStates);
    searchAllButton.setCornerRadius (0, 12);
    searchAllButton.setCornerRadius (1, 1);

    searchAllArrowButton.setButtonText ({});
    searchAllArrowButton.setIcon ("icons/Small_Arrow_Down_Icon.svg", false);
    searchAllArrowButton.setCornerRadius (0, 1);
    searchAllArrowButton.setCornerRadius (1, 12);
    searchAllArrowButton.setBackgroundColourId (::ColourIds::raisedBackground, allStates);
    searchAllArrowButton.setContentColourId (::ColourIds::secondaryText, allStates);
    searchAllArrowButton.setIconHeight (12, allStates);
    searchAllArrowButton.setIconJustification (juce::Justification::centredLeft);
    searchAllArrowButton.setTextJustification (juce::Justification::centredLeft, false);

    for (auto* b : { &searchAllButton, &searchAllArrowButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setClickingTogglesState (false);
        b->addListener (this);
        b->setHelpEntry ("00004");
    }

    headerStrip.setAlpha (0.0f);
    addAndMakeVisible (headerStrip);
    headerStrip.toBack();
    addAndMakeVisible (searchAllButton);
    addAndMakeVisible (searchAllArrowButton);
    addAndMakeVisible (tree);
    addAndMakeVisible (loadingSpinner);
    bindTreeCallbacks();

    addChildComponent (notificationPopup);
}

CollectionsComponent::~CollectionsComponent()
{
    saveViewState();
    if (cache != nullptr)
        cache->removeChangeListener (this);
    if (database != nullptr)
    {
        database->getCollectionsChanged().removeChangeListener (this);
        database->getSoundCountChanged().removeChangeListener (this);
    }
}

void CollectionsComponent::connect (CollectionCache& c, VeskDatabase* db)
{
    cache = &c;
    cache->addChangeListener (this);
    getCollectionsTree = [this] { return cache->getCollectionsTree(); };
    database = db;
    if (database != nullptr)
    {
        database->getCollectionsChanged().addChangeListener (this);
        database->getSoundCountChanged().addChangeListener (this);
    }
}

juce::String CollectionsComponent::currentUserId() const
{
    if (getUserId)
        return getUserId();
    if (auto* auth = VeskAuth::getInstance())
        return auth->getUser().id;
    return {};
}

void CollectionsComponent::bindTreeCallbacks()
{
    tree.onCreateCollection = [this] (const juce::String& parentId) { createCollection ("Collection", parentId, {}, -1, true, true, true); };
    tree.onRenameCollection = [this] (const juce::String& id, juce::String name) { renameCollection (id, name); };
    tree.onMoveCollection = [this] (const juce::String& id, const juce::String& parentId, int index) { moveCollection (id, parentId, index); };
    tree.onCopyCollection = [this] (const juce::String& id, const juce::String& parentId, int index, juce::String name)
    { return copyCollection (id, parentId, index, name); };
    tree.onSoundsDropped = [this] (CollectionInfo collection) { addSoundsDroppedOn (collection); };
    tree.onFilesDropped = [this] (CollectionInfo collection, const juce::StringArray& files) { importFiles (collection, files); };
    tree.onSearchedChanged = [this] { searchedChanged(); };
    tree.onLayoutChanged = [this] { resized(); };
    tree.onDeleteCollection = [this] (const juce::String& id, bool skip) { requestDeleteCollection (id, skip); };
    tree.onShowSettings = [this] (SharedCollectionTreeComponent* row, const juce::Rectangle<int>&) { showSettings (row); };
    settingsPresenter.setFadeInMs (0);
    settingsPresenter.setFadeOutMs (300);
    tree.onTargetChanged = [this] { onTargetChanged(); };
    tree.onContextMenu = [this] (CollectionTreeItem* item)
    {
        juce::WeakReference<CollectionTreeItem> weak (item);
        juce::Component::SafePointer<CollectionsComponent> safe (this);
        buildContextMenu (item).showMenuAsync (juce::PopupMenu::Options(),
                                               [safe, weak] (int entry)
                                               {
            if (safe != nullptr && weak != nullptr && entry != 0)
                safe->performContextMenuAction (weak.get(), entry);
        });
    };
}

//==============================================================================
bool CollectionsComponent::passesDeleteTest (const juce::ValueTree& node, int depth)
{
    const auto watched = node.getProperty (F::source).toString() == "localDatabaseSource" && node.getProperty (F::watchedPath).toString().isNotEmpty();
    return (! watched || depth == 2) && (int) node.getProperty (F::access, 0) == 4 && ! (bool) node.getProperty (F::isHeading, false);
}

juce::PopupMenu CollectionsComponent::buildContextMenu (CollectionTreeItem* item)
{
    juce::PopupMenu menu;
    if (item == nullptr)
        return menu;

    menu.addItem (searchCollectionOnly, "Search Collection Only");
    menu.addItem (searchAllCollections, "Search All Collections");
    menu.addItem (clearSearchEntry, "Clear Search");
    if (item->canRename())
        menu.addItem (renameCurrent, "Rename Current");

    const auto deleteText = [&] (const char* text) { return item->isWatchedFolder() ? juce::String ("Remove From Orvanta") : juce::String (text); };
    if (item->isSelected())
    {
        auto all = true;
        for (auto* selected : tree.getSelectedItems())
            all = all && passesDeleteTest (selected->getNode(), selected->getDepth());
        if (all)
            menu.addItem (deleteEntry, deleteText ("Delete Selection"));
    }
    else if (passesDeleteTest (item->getNode(), item->getDepth()))
    {
        menu.addItem (deleteEntry, deleteText ("Delete Current"));
    }
    return menu;
}

void CollectionsComponent::performContextMenuAction (CollectionTreeItem* item, int entry)
{
    if (item == nullptr)
        return;
    switch (entry)
    {
        case searchCollectionOnly:
            item->setSelected (true, true);
            tree.searchSelectedOnly();
            break;
        case searchAllCollections:
            applyEnabledSections();
            break;
        case clearSearchEntry:
            clearSearch();
            break;
        case renameCurrent:
            item->startTitleEdit();
            break;
        case deleteEntry:
        {
            juce::Array<juce::ValueTree> nodes;
            if (item->isSelected())
                for (auto* selected : tree.getSelectedItems())
                    nodes.add (selected->getNode());
            else
                nodes.add (item->getNode());
            confirmDeleteCollections (nodes, false);
            break;
        }
        default:
            break;
    }
}

void CollectionsComponent::requestDeleteCollection (const juce::String& id, bool skipConfirmation)
{
    if (id.isEmpty())
        return;
    const auto node = tree.findCollection (id);
    if (! node.isValid() || id == CollectionIds::mongoRootCollection)
        return;

    if (node.hasProperty (F::watchedPath))
    {
        if (watchedFolderDialog == nullptr)
            watchedFolderDialog = std::make_unique<MessageDialog>();
        MessageDialog::Options o;
        o.title = "Remove Watched Folder?";
        o.message = "Are you sure you want to remove this watched folder from Orvanta? This will not delete any files from disk.";
        o.primaryButtonText = "Cancel";
        o.onPrimary = [this] { watchedFolderDialog->dismiss(); };
        o.secondaryButtonText = "Remove from Orvanta";
        o.onSecondary = [this, node]
        {
            if (removeWatchedFolder)
                removeWatchedFolder (CollectionInfo (node));
            watchedFolderDialog->dismiss();
        };
        o.presentation = MessageDialog::Presentation::pseudoModalFixed;
        showDialog (*watchedFolderDialog, o, 400, 183);
        return;
    }

    // Shift leaves out the question only: a node the user may not delete
    // stays, as it would after the question.
    auto depth = 0;
    for (auto n = node; n.getParent().isValid(); n = n.getParent())
        ++depth;
    if (skipConfirmation && ! passesDeleteTest (node, depth))
        return;

    confirmDeleteCollections ({ node }, skipConfirmation);
}

void CollectionsComponent::confirmDeleteCollections (const juce::Array<juce::ValueTree>& nodes, bool skipConfirmation)
{
    const auto deleteAll = [this, nodes]
    {
        for (const auto& node : nodes)
            deleteCollection (node.getProperty (F::id).toString());
    };

    if (skipConfirmation)
    {
        deleteAll();
        return;
    }
    if (nodes.isEmpty())
        return;

    const auto& first = nodes.getFirst();
    if (! ((int) first.getProperty (F::access, 0) >= 2 || (bool) first.getProperty (F::isShared, false)))
        return;

    juce::String message;
    if (nodes.size() == 1)
        message << "Are you sure you want to delete the collection: " << first.getProperty (F::name).toString();
    else
        message << "Are you sure you want to delete these " << nodes.size() << " collections";
    message << "? \n(Note: Deleting a Collection does not delete the source sound files from disk.)";

    MessageDialog::Options o;
    o.title = "Delete Collection?";
    o.message = message;
    o.primaryButtonText = "Cancel";
    o.secondaryButtonText = "Delete";
    o.onSecondary = deleteAll;
    showDialog (deleteDialog, o, 400, 183);
}

juce::String CollectionsComponent::colourText (juce::Colour colour) { return juce::String::toHexString ((juce::int64) colour.getARGB()).toLowerCase(); }

juce::String CollectionsComponent::iconNameForPath (const juce::String& iconPath)
{
    return juce::File::createFileWithoutCheckingPath ("/" + iconPath).getFileNameWithoutExtension();
}

void CollectionsComponent::storeColour (CollectionTreeItem* item, juce::Colour colour)
{
    if (item == nullptr || ! (item->isWatchedFolder() || (item->getAccess() >= 3 && ! item->isHeading())))
        return;
    auto collection = item->getCollectionInfo();
    collection.setIconColor (colourText (colour));
    store.saveUserCollection (collection);
}

void CollectionsComponent::storeIcon (CollectionTreeItem* item, const juce::String& iconPath)
{
    if (item == nullptr || item->getAccess() < 3 || item->isWatchedFolder() || item->isHeading())
        return;
    auto collection = item->getCollectionInfo();
    collection.setIcon (iconNameForPath (iconPath));
    store.saveUserCollection (collection);
}

void CollectionsComponent::addSoundsDroppedOn (CollectionInfo collection)
{
    const auto sounds = getSelectedSounds();
    if (sounds.isEmpty() || ! collection.isValid())
        return;
    store.addSoundsToCollection (collection, sounds, collection.getUserId() != CollectionInfoFields::system);

    // Shift makes the drop a move out of the collection being viewed: the
    // tree's anchor row, when it is the only selected one and the user may
    // edit it.
    if (isShiftHeld() && tree.getNumSelectedItems() == 1)
        if (auto* anchor = tree.getAnchorItem())
        {
            const auto source = anchor->getCollectionInfo();
            if (source.getAccess() >= 2 && ! source.isHeading())
            {
                juce::StringArray moved;
                for (const auto& sound : sounds)
                    if (const auto* lists = sound.getProperty (SoundFields::userLib).getArray(); lists != nullptr && lists->contains (source.getId()))
                        moved.add (sound.getProperty (SoundFields::veskUUID).toString());
                if (! moved.isEmpty())
                    store.removeSoundsByIdFromCollection (source, moved, true);
                startSearch();
            }
        }

    showNotification (sounds.size(), collection.getName());
}

//==============================================================================
void CollectionsComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    headerStrip.setBounds (8, 0, juce::jmax (0, w - 8), juce::jmin (h, 40));
    searchAllButton.setBounds (12, 8, 55, 24);
    searchAllArrowButton.setBounds (68, 8, 24, 24);
    if (loadingSpinner.isVisible())
        loadingSpinner.setBounds (8 + (w - 8 - 48) / 2, 40 + (h - 40 - 48) / 2, 48, 48);
    tree.setBounds (8, 40, juce::jmax (0, w - 8), juce::jmax (0, h - 40));
}

void CollectionsComponent::buttonClicked (juce::Button* b)
{
    if (b == &searchAllButton)
        applyEnabledSections();
    else if (b == &searchAllArrowButton)
        toggleDropDown();
}

void CollectionsComponent::toggleDropDown()
{
    if (searchAllDropDown.isShowingNow())
    {
        searchAllDropDown.dismiss();
        return;
    }

    auto* window = PseudoModalPresenter::getFirstTopLevelWindow();
    if (window == nullptr)
        return;
    const auto panelOnScreen = getScreenBounds();
    const auto button = searchAllButton.getScreenBounds();
    const auto x = juce::jlimit (panelOnScreen.getX(), juce::jmax (panelOnScreen.getX(), panelOnScreen.getRight() - 216), button.getX());
    const auto topLeft = window->getLocalPoint (nullptr, juce::Point<int> (x, button.getBottom() + 4));
    searchAllDropDown.showAt (topLeft.x, topLeft.y);
    searchAllDropDown.grabKeyboardFocus();
}

void CollectionsComponent::applyEnabledSections() { tree.setEnabledSections (searchAllDropDown.getEnabledSections()); }

void CollectionsComponent::clearSearch()
{
    tree.clearSearch();
    searchAllButton.setToggleState (true, juce::dontSendNotification);
}

void CollectionsComponent::searchedChanged()
{
    if (auto* root = tree.getRootCollectionItem())
    {
        if (CollectionSearchScope::getSearchedCollections (root->getNode()).size() == 1)
            searchAllButton.setToggleState (true, juce::dontSendNotification);
        if (CollectionSearchScope::getExcludedCollections (root->getNode()).isEmpty())
            searchAllButton.setToggleState (false, juce::dontSendNotification);
    }
    updateSearchFilters();
}

void CollectionsComponent::showSettings (SharedCollectionTreeComponent* row)
{
    auto* item = row != nullptr ? row->getItem() : nullptr;
    if (item == nullptr)
        return;

    juce::Component::SafePointer<SharedCollectionTreeComponent> safeRow (row);
    auto& p = collectionSettings;
    p.onDuplicate = [this] (const juce::String& id, const juce::String& parentId, int index, const juce::String& name)
    { copyCollection (id, parentId.isEmpty() ? defaultParentId() : parentId, index, name); };
    p.onNewCollection = [this] (const juce::String& parentId, int index, const juce::String& name)
    { createCollection (name, parentId.isEmpty() ? defaultParentId() : parentId, {}, index, true, true, true); };
    p.onDelete = [this] (const juce::String& id, bool shift) { requestDeleteCollection (id, shift); };
    p.onToggleTarget = [this] (CollectionTreeItem* i, bool target)
    {
        settingsPresenter.dismiss();
        tree.setTargetItem (target ? i : nullptr);
    };
    p.onIconChanged = [this] (CollectionTreeItem* i, const juce::String& path) { storeIcon (i, path); };
    p.onColourChanged = [this] (CollectionTreeItem* i, juce::Colour colour) { storeColour (i, colour); };
    p.onOpenSharing = [this] (CollectionTreeItem* i) { openSharing (i); };
    p.onIncludeInSearch = [safeRow]
    {
        if (safeRow != nullptr)
            safeRow->notifySearchToggled (true);
    };
    p.onExcludeFromSearch = [safeRow]
    {
        if (safeRow != nullptr)
            safeRow->notifySearchToggled (false);
    };
    p.onRescan = [this] (CollectionTreeItem* i)
    {
        if (i != nullptr && i->isWatchedFolder())
            rescanWatchedCollection (i->getCollectionInfo());
    };
    p.onDismiss = [this] (CollectionTreeItem*) { settingsPresenter.dismiss(); };

    p.setItem (item);
    p.setSize (260, 630);
    p.resized();

    AccessoryPopup::Options options;
    options.width = 260;
    options.height = p.getContentHeight();
    options.indicatorInset = 0;
    settingsPresenter.showPopup (&p, row->getPopupAnchor(), options);
}

void CollectionsComponent::openSharing (CollectionTreeItem* item)
{
    if (item == nullptr)
        return;
    sharingPage.heightBroadcaster.addChangeListener (this);
    sharingPage.setCollection (*item);

    MessageDialog::Options o;
    o.title = "Sharing '" + item->getCollectionInfo().getName() + "'";
    o.content = &sharingPage;
    o.presentation = MessageDialog::Presentation::pseudoModal;
    o.onDismiss = [this] { sharingPage.heightBroadcaster.removeChangeListener (this); };
    showDialog (sharingDialog, o, 400, sharingDialogHeight (sharingPage.getPreferredHeight()));
}

void CollectionsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &sharingPage.heightBroadcaster)
    {
        const auto bounds = sharingDialog.getBounds();
        sharingDialog.setBounds (bounds.withHeight (sharingDialogHeight (sharingPage.getPreferredHeight())));
        return;
    }
    if (source == cache)
        reload (true);
    else if (database != nullptr && source == &database->getCollectionsChanged())
        reload (false);
}

void CollectionsComponent::reload (bool fromCache)
{
    auto wasInitialised = true;
    if (fromCache)
    {
        wasInitialised = tree.getRootItem() != nullptr;
        const auto root = getCollectionsTree();
        if (root.tree.isValid())
            tree.setRootCollection (root);
        else
            wasInitialised = true;
    }

    if (fromCache)
    {
        searchAllDropDown.clearSections();
        for (const auto& name : tree.getSectionNames())
            searchAllDropDown.addSection (name);
    }

    if (loadingSpinner.isVisible() && tree.getNumRowsInTree() > 0)
        loadingSpinner.setVisible (false);

    resized();
    repaint();

    if (fromCache && ! wasInitialised)
        restoreViewState (&tree);
}

void CollectionsComponent::updateSearchFilters()
{
    auto* root = tree.getRootCollectionItem();
    if (searchManager != nullptr && root != nullptr)
    {
        auto query = searchManager->getQuery();
        for (auto kind : { SearchFilter::searchFields, SearchFilter::collections, SearchFilter::transaction })
            query.removeFiltersOfKind (kind);

        auto scope = CollectionSearchScope::makeScope (root->getNode());
        if (scope.allSources)
        {
            searchManager->enableAllSources();
        }
        else
        {
            for (auto& filter : scope.filters)
                query.filters.push_back (filter);
            searchManager->setEnabledSources (scope.sources);
        }

        searchManager->search (query);
        startSearch();
    }
    onSearchFiltersChanged();
}

//==============================================================================
juce::String CollectionsComponent::itemKeyFor (const juce::ValueTree& node)
{
    return node.getProperty (F::source).toString() + "_" + juce::String ((juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0));
}

void CollectionsComponent::saveViewState()
{
    auto* root = tree.getRootCollectionItem();
    const auto userId = currentUserId();
    if (root == nullptr || userId.isEmpty())
        return;

    juce::StringArray unsearched, expanded, selected;
    walkDepthFirst (root->getNode(),
                    [&] (const juce::ValueTree& node)
                    {
        const auto key = itemKeyFor (node);
        if (! (bool) node.getProperty (F::searched, true))
            unsearched.add (key);
        auto* item = root->findItemByUniqueId ((juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0));
        if (item != nullptr && item != root)
        {
            if (item->isExpanded())
                expanded.add (key);
            if (item->isSelected())
                selected.add (key);
        }
    });

    Options::setValue (OptionKeys::UnsearchedItemIds, unsearched.joinIntoString (","), userId);
    Options::setValue (OptionKeys::ExpandedItemIds, expanded.joinIntoString (","), userId);
    Options::setValue (OptionKeys::SelectedItemIds, selected.joinIntoString (","), userId);
    Options::setInt (OptionKeys::CollectionsViewPosition, tree.getViewport()->getViewPositionY(), userId);
}

void CollectionsComponent::restoreViewState (CollectionTree* view)
{
    auto& target = view != nullptr ? *view : tree;
    auto* root = target.getRootCollectionItem();
    const auto userId = currentUserId();
    if (root == nullptr || userId.isEmpty())
        return;

    const auto split = [&] (const juce::Identifier& key)
    {
        std::set<juce::String> keys;
        for (const auto& k : juce::StringArray::fromTokens (Options::getValue (key, {}, userId), ",", {}))
            if (k.isNotEmpty())
                keys.insert (k);
        return keys;
    };
    const auto unsearched = split (OptionKeys::UnsearchedItemIds);
    const auto expanded = split (OptionKeys::ExpandedItemIds);
    const auto selected = split (OptionKeys::SelectedItemIds);

    // Expanding builds sub-items, so the walk finds the items of what it opened.
    std::function<void (juce::ValueTree)> visit = [&] (juce::ValueTree node)
    {
        const auto key = itemKeyFor (node);
        if (unsearched.count (key) > 0)
            node.setProperty (F::searched, false, nullptr);
        if (auto* item = root->findItemByUniqueId ((juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0)))
        {
            if (item != root && expanded.count (key) > 0)
                item->setExpanded (true);
            if (item != root && selected.count (key) > 0 && item->canBeSelected() && ! item->isSelected())
                item->setSelected (true, false);
        }
        for (auto child : node)
            visit (child);
    };
    visit (root->getNode());

    target.onSearchedChanged();

    const auto position = Options::getInt (OptionKeys::CollectionsViewPosition, 0, userId);
    juce::Component::SafePointer<CollectionTree> safe (&target);
    juce::MessageManager::callAsync (
        [safe, position]
        {
        if (safe != nullptr)
            safe->getViewport()->setViewPosition (0, position);
    });
}

std::pair<juce::String, juce::String> CollectionsComponent::notificationText (int soundCount, const juce::String& collectionName)
{
    const auto n = std::abs (soundCount);
    const auto singular = soundCount >= -1 && soundCount <= 1;
    return { juce::String (n) + (singular ? " Sound " : " Sounds ") + (soundCount >= 0 ? "added to Collection" : "removed from Collection"), collectionName };
}

void CollectionsComponent::showNotification (int soundCount, const juce::String& collectionName)
{
    const auto [first, second] = notificationText (soundCount, collectionName);
    notificationPopup.setCaption (first);
    notificationPopup.setMessage (second);
    const auto w = getWidth(), h = getHeight();
    const auto pw = juce::jmin (juce::jmax (w - 48, 0), 280), ph = juce::jmin (juce::jmax (h - 48, 0), 58);
    notificationPopup.setSize (pw, ph);
    notificationPopup.toFront (false);
    notificationPopup.showAt ({ 24, h - 24 - ph });
}

CollectionTreeItem* CollectionsComponent::getTargetedItem() const
{
    auto* root = tree.getRootCollectionItem();
    if (root == nullptr)
        return nullptr;
    return root->findItem ([] (CollectionTreeItem* i) { return i->isTargeted(); });
}

//==============================================================================
juce::String CollectionsComponent::defaultParentId()
{
    // The system section is in the tree while offline, or when the service
    // lists it; otherwise the new collection is the user's own.
    return tree.findCollection (CollectionIds::syc).isValid() ? CollectionIds::syc : CollectionIds::myc;
}

void CollectionsComponent::reportMissingParent (const juce::String& name)
{
    logWarning ("reportMissingParent", "No parent collection for: " + name);
    MessageDialog::Options o;
    o.title = "Parent collection missing";
    o.message =
        "\"" + name + "\" could not be placed: the collection it belongs in is not there. " + "Wait until your collections have loaded, then try again.";
    o.secondaryButtonText = "Got it";
    showDialog (problemDialog, o, 400, 183);
}

CollectionInfo CollectionsComponent::createCollection (const juce::String& name, const juce::String& parentIdIn, const juce::String& watchedPath, int index,
                                                       bool selectAndRename, bool refreshParent, bool updateFilters)
{
    const auto parentId = parentIdIn.isEmpty() ? defaultParentId() : parentIdIn;
    const auto newId = addCollection (parentId, index, name, watchedPath);
    if (newId.isEmpty())
        return CollectionInfo (juce::ValueTree());

    if (refreshParent)
        if (auto* parent = findItem (parentId, {}))
            parent->rebuildSubItems();

    if (auto* item = findItem (newId, watchedPath))
    {
        if (selectAndRename)
        {
            tree.scrollToKeepItemVisible (item);
            item->startTitleEdit();
        }
        return item->getCollectionInfo();
    }

    if (updateFilters)
        updateSearchFilters();
    return CollectionInfo (juce::ValueTree());
}

juce::String CollectionsComponent::addCollection (juce::String parentId, int index, const juce::String& name, const juce::String& watchedPath)
{
    if (parentId.isEmpty())
        parentId = defaultParentId();

    auto parent = tree.findCollection (parentId);
    if (! parent.isValid())
    {
        reportMissingParent (name);
        return {};
    }
    if ((int) parent.getProperty (F::access, 0) < 2)
        return {};

    const auto record = database_add (name, CollectionInfo (parent), index, watchedPath);
    if (record.getId().isEmpty())
    {
        VeskLogger::getInstance().logError ("CollectionTree::addCollection:", "Failed to add collection: " + name);
        return {};
    }

    insertNode (parent, record.tree, index);
    return record.getId();
}

CollectionInfo CollectionsComponent::database_add (const juce::String& name, const CollectionInfo& parent, int index, const juce::String& watchedPath)
{
    auto document = store.createNewUserCollection (name, parent, watchedPath);
    if (document.getId().isEmpty())
    {
        logWarning ("database_add", "Failed to create item: " + name);
        return CollectionInfo (juce::ValueTree());
    }

    if (! database_move (document, parent, index))
        logWarning ("database_add", "Failed to move item: " + name);
    return document;
}

void CollectionsComponent::moveCollection (const juce::String& id, const juce::String& newParentId, int index)
{
    if (! isValidPair (id, newParentId))
    {
        logWarning ("moveCollection", "Invalid item or parent! id:" + id + " : " + newParentId);
        return;
    }

    auto node = tree.findCollection (id);
    auto parent = tree.findCollection (newParentId);
    if (node.isValid() && ! parent.isValid())
    {
        reportMissingParent (node.getProperty (F::name).toString());
        return;
    }
    CollectionInfo collection (node), parentInfo (parent);

    if (collection.getUserId() != parentInfo.getUserId() && id != CollectionIds::syc)
    {
        // Another owner's collections live in another store: copy, then delete.
        const auto copy = copyCollection (id, newParentId, index, collection.getName());
        if (copy.getId().isNotEmpty())
            deleteCollection (id);
        return;
    }

    if (database_move (collection, parentInfo, index))
    {
        node.getParent().removeChild (node, nullptr);
        insertNode (parent, node, index);
    }
}

bool CollectionsComponent::database_move (CollectionInfo collection, const CollectionInfo& newParent, int index)
{
    if (! isValidPair (collection.getId(), newParent.getId()))
    {
        logWarning ("database_move", "Invalid item or parent! id:" + collection.getId() + " : " + newParent.getId());
        return false;
    }

    if (store.moveUserCollection (collection, newParent, index))
    {
        reload (false);
        return true;
    }

    logWarning ("database_move", "Failed to move item: id:" + collection.getId() + " : " + newParent.getId());
    return false;
}

CollectionInfo CollectionsComponent::copyCollection (const juce::String& id, const juce::String& newParentId, int index, const juce::String& name)
{
    if (! isValidPair (id, newParentId))
    {
        logWarning ("copyCollection", "Invalid item or parent!" + id + " parent:" + newParentId);
        return CollectionInfo (juce::ValueTree());
    }

    auto parent = tree.findCollection (newParentId);
    const auto node = tree.findCollection (id);
    if (! parent.isValid() || ! node.isValid())
    {
        logWarning ("copyCollection", "Invalid item or parent!" + id + " parent:" + newParentId);
        if (node.isValid())
            reportMissingParent (name.isEmpty() ? node.getProperty (F::name).toString() + " copy" : name);
        return CollectionInfo (juce::ValueTree());
    }

    auto copy = database_copy (CollectionInfo (node), CollectionInfo (parent), index, name);
    if (copy.getId().isNotEmpty())
    {
        insertNode (parent, copy.tree, index);
        copy.triggerListeners();
    }
    return copy;
}

CollectionInfo CollectionsComponent::database_copy (const CollectionInfo& collection, const CollectionInfo& newParent, int index, const juce::String& nameIn)
{
    if (! isValidPair (collection.getId(), newParent.getId()))
    {
        logWarning ("database_copy", "Invalid item or parent!" + collection.getId() + " parent:" + newParent.getId());
        return CollectionInfo (juce::ValueTree());
    }

    const auto name = nameIn.isEmpty() ? collection.getName() + " copy" : nameIn;
    CollectionInfo copy;
    const auto newId = store.copyUserCollection (collection, newParent, copy, index, name, ! newParent.isSystemCollection());
    if (newId.isEmpty())
    {
        logWarning ("database_copy", "Failed to copy item: " + name);
        return CollectionInfo (juce::ValueTree());
    }
    return copy;
}

void CollectionsComponent::renameCollection (const juce::String& id, const juce::String& newName)
{
    auto node = tree.findCollection (id);
    if (node.getProperty (F::name).toString() == newName)
    {
        logWarning ("renameCollection", "Name has not changed:" + newName);
        return;
    }

    if (renameInDatabase (id, newName))
        node.setProperty (F::name, newName, nullptr);
}

bool CollectionsComponent::renameInDatabase (const juce::String& id, const juce::String& newName)
{
    // Renames are Admin work: the sync uploads a new name only for an Admin
    // or Owner, so an Editor's rename would be reverted by the next pass.
    const auto node = tree.findCollection (id);
    if (id.isEmpty() || ! node.isValid() || (int) node.getProperty (F::access, 0) < 3 || (bool) node.getProperty (F::isHeading, false))
        return false;
    return store.renameUserCollection (CollectionInfo (node), newName);
}

bool CollectionsComponent::deleteCollection (const juce::String& id)
{
    // Only collections are deleted: never the root, a section or a heading.
    if (id.isEmpty() || id == CollectionIds::mongoRootCollection)
        return false;
    auto node = tree.findCollection (id);
    const auto parent = node.getParent();
    if (! node.isValid() || ! parent.isValid() || ! parent.getParent().isValid() || (bool) node.getProperty (F::isHeading, false))
        return false;

    CollectionInfo collection (node);
    node.getParent().removeChild (node, nullptr);

    if (collection.isSystemCollection())
        store.deleteUserCollection (collection);
    else
        store.deleteCloudCollection (node);
    return true;
}

void CollectionsComponent::deleteWatchedCollection (const juce::String& id)
{
    if (! deleteCollection (id))
        logWarning ("deleteWatchedCollection", "Failed to delete collection: " + id);
    updateSearchFilters();
}

void CollectionsComponent::createWatchedFolderCollection (const juce::File& folder, juce::String parentId)
{
    const auto path = folder.getFullPathName();
    auto name = path.fromLastOccurrenceOf ("\\", false, false);
    if (name.containsChar ('/'))
        name = path.fromLastOccurrenceOf ("/", false, false);
    if (parentId.isEmpty())
        parentId = CollectionIds::syc;

    auto index = -1;
    if (auto* root = tree.getRootCollectionItem())
    {
        const auto found = CollectionInfo (root->getNode()).findDescendantById (parentId);
        const auto parent = found.isValid() ? found.tree : juce::ValueTree();
        for (int i = 0; i < parent.getNumChildren(); ++i)
            if (parent.getChild (i).getProperty (F::name).toString().toLowerCase() > name.toLowerCase())
            {
                index = i;
                break;
            }
    }

    const auto newId = addCollection (parentId, index, name, path);
    if (newId.isEmpty())
        return;
    auto* item = findItem (newId, path);
    if (item == nullptr)
        return;

    auto collection = item->getCollectionInfo();
    collection.tree.setProperty (F::expanded, false, nullptr);
    collection.setWatchedPath (path);
    store.saveUserCollection (collection);
    scanWatchedCollection (collection);
}

void CollectionsComponent::deleteSounds (const CollectionInfo& collection, const juce::StringArray& soundIds)
{
    if (collection.getId().isEmpty())
    {
        logWarning ("deleteSounds", "Invalid collection!");
        return;
    }
    store.removeSoundsByIdFromCollectionAsync (collection, juce::StringArray (soundIds));
}

void CollectionsComponent::addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds)
{
    if (collection.getId().isEmpty())
    {
        logWarning ("addOrUpdateSounds", "Invalid collection!");
        return;
    }
    store.addOrUpdateSounds (collection, sounds);
}

CollectionTreeItem* CollectionsComponent::findItem (const juce::String& id, const juce::String& watchedPath)
{
    auto* root = tree.getRootCollectionItem();

    // An entry answers only while its item lives, belongs to this tree's
    // current root, and still stands for that id.
    const auto isCurrent = [&] (CollectionTreeItem* item)
    {
        return item != nullptr && root != nullptr && item->getOwnerView() == &tree && (item == root || item->getNode().isAChildOf (root->getNode()))
               && item->getId() == id;
    };

    for (auto it = itemCache.rbegin(); it != itemCache.rend(); ++it)
    {
        if (it->first != id)
            continue;
        auto* item = it->second.get();
        if (isCurrent (item))
            return item;
        itemCache.erase (std::next (it).base());
        break;
    }

    if (root == nullptr)
        return nullptr;

    CollectionTreeItem* found = nullptr;
    if (watchedPath.isNotEmpty())
        found = root->findItem ([&] (CollectionTreeItem* i) { return i->isWatchedFolder() && i->getWatchedPath() == watchedPath; });
    else
        found = root->findItemById (id);

    if (found != nullptr)
        itemCache.emplace_back (id, found);
    return found;
}
