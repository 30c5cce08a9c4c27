/*
 * Supplies the collection tree, the recording store and the ready-made panel that the collection
 * UI tests share. A builder makes a value tree of sections and collections; the panel fixture
 * hands that tree and the user id to a real panel through callbacks, and gives it the fake store
 * for its changes. The store logs each request and returns canned results, but leaves the tree as
 * it is, so a change seen in the tree comes from the code under test. Tree handles are shared:
 * editing a node found through the builder edits the tree the panel shows.
 */
#pragma once

#include "collections/ui/CollectionTreeStore.h"
#include "collections/ui/CollectionsComponent.h"
#include "core/CollectionInfoFields.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <functional>
#include <vector>

namespace orvanta::test::colltree
{
inline const juce::String local { "localDatabaseSource" };

// A collection value tree laid out as the collection cache lays it out:
// the root, the sections under it, their collections below.
struct TreeBuilder
{
    explicit TreeBuilder (const juce::String& userId = "user-1")
    {
        root.setUserLibId (CollectionIds::mongoRootCollection);
        root.setName ("root");
        root.setUserId (userId);
        root.setSource (local);
        root.setAccess (4);
    }

    // The user id of syc is set here, before the section gets children, because add copies the
    // parent's user at the moment of the call. That is how sys-1 ends up owned by the system user
    // while A is owned by "user-1".
    CollectionInfo section (const juce::String& id, const juce::String& name, int access = 4, const juce::String& source = local)
    {
        auto s = add (root, id, name, access, source);
        s.setIsHeading (true);
        if (id == CollectionIds::syc)
            s.setUserId (CollectionInfoFields::system);
        return s;
    }

    // The node gets its properties before it joins the parent, so a listener told of the new child
    // can already read its id, access and source. The source defaults to local, not to that of the
    // parent, which is why S1 names cloud-source again. The result shares the added node and can
    // serve as the parent of the next call.
    CollectionInfo add (CollectionInfo parent, const juce::String& id, const juce::String& name, int access = 4, const juce::String& source = local)
    {
        CollectionInfo c;
        c.setUserLibId (id);
        c.setName (name);
        c.setAccess (access);
        c.setSource (source);
        c.setUserId (parent.getUserId().isNotEmpty() ? parent.getUserId() : root.getUserId());
        parent.addChild (c);
        return c;
    }

    // Sections "syc", "myc" (collections A > A1, A2 and a shared B) and the store "stc".
    static TreeBuilder standard (const juce::String& userId = "user-1")
    {
        TreeBuilder b (userId);
        auto syc = b.section (CollectionIds::syc, "System Collections");
        b.add (syc, "sys-1", "Library");
        auto myc = b.section (CollectionIds::myc, "My Collections");
        auto a = b.add (myc, "A", "Alpha");
        b.add (a, "A1", "Alpha One");
        b.add (a, "A2", "Alpha Two");
        auto shared = b.add (myc, "B", "Beta", 2, "cloud-source");
        shared.setShared (true);
        auto stc = b.section (CollectionIds::stc, "Store", 1, "cloud-source");
        b.add (stc, "S1", "Store One", 1, "cloud-source");
        return b;
    }

    // The standard tree with a watched folder "W" (and its sub-folder "W1")
    // in My Collections.
    static TreeBuilder withWatchedFolder()
    {
        auto b = standard();
        auto w = b.add (CollectionInfo (b.find (CollectionIds::myc)), "W", "Watched");
        w.setWatchedPath ("/tmp/watched");
        b.add (w, "W1", "Sub-folder").setWatchedPath ("/tmp/watched/sub");
        return b;
    }

    // An unknown id gives an invalid tree, on which setProperty must not be called. A valid result
    // is a handle to the live node.
    juce::ValueTree find (const juce::String& id) const
    {
        const auto found = root.findDescendantById (id);
        return found.isValid() ? found.tree : juce::ValueTree();
    }

    CollectionInfo root;
};

// A store that records its calls and what the tree looked like at each.
struct FakeStore : CollectionTreeStore
{
    struct Call
    {
        juce::String what, id, parentId;
        int index = -1;
        // Children of the target parent when the store was called, which tells whether the tree
        // was changed before or after the request. It stays -1 for calls that don't note it.
        int parentChildrenAtCall = -1;
    };

    std::vector<Call> calls;

    void record (const juce::String& what, const juce::String& id, const juce::String& parentId = {}, int index = -1, int count = -1)
    {
        calls.push_back ({ what, id, parentId, index, count });
    }
    // A failing call is still recorded, because each method records before it looks at its flag.
    bool failCreate = false, failMove = false, failCopy = false, failRename = false;
    // Shared by create and copy, so a create followed by a copy yields "new-1" and "copy-2". A
    // failed call uses up no number.
    int nextId = 1;

    juce::StringArray names() const
    {
        juce::StringArray n;
        for (const auto& c : calls)
            n.add (c.what);
        return n;
    }

    // The new node is returned without being attached to the parent; placing it in the tree is
    // left to the caller. Failure is reported as an invalid tree.
    CollectionInfo createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath) override
    {
        record ("create", {}, parent.getId(), -1, parent.tree.getNumChildren());
        if (failCreate)
            return CollectionInfo (juce::ValueTree());
        CollectionInfo c;
        c.setUserLibId ("new-" + juce::String (nextId++));
        c.setName (name);
        c.setSource (local);
        c.setUserId (parent.isSystemCollection() ? CollectionInfoFields::system : parent.getUserId());
        c.setAccess (4);
        if (watchedPath.isNotEmpty())
            c.setWatchedPath (watchedPath);
        return c;
    }

    bool moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int index) override
    {
        record ("move", collection.getId(), newParent.getId(), index, newParent.tree.getNumChildren());
        return ! failMove;
    }

    // Fills the caller's node and returns its new id. On failure the id is empty and the node is
    // left untouched.
    juce::String copyUserCollection (const CollectionInfo& collection, const CollectionInfo& newParent, CollectionInfo& copy, int index,
                                     const juce::String& name, bool) override
    {
        record ("copy", collection.getId(), newParent.getId(), index, newParent.tree.getNumChildren());
        if (failCopy)
            return {};
        copy.setUserLibId ("copy-" + juce::String (nextId++));
        copy.setName (name);
        copy.setSource (local);
        copy.setUserId (newParent.getUserId());
        copy.setAccess (4);
        return copy.getId();
    }

    bool renameUserCollection (const CollectionInfo& collection, const juce::String& newName) override
    {
        record ("rename:" + newName, collection.getId());
        return ! failRename;
    }

    void deleteUserCollection (const CollectionInfo& collection) override { record ("deleteStore", collection.getId()); }
    void saveUserCollection (const CollectionInfo& collection) override { record ("save", collection.getId()); }
    void removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray&) override
    {
        record ("removeSounds", collection.getId());
    }
    void removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync) override
    {
        // The arguments are folded into the call name: ids s1 and s2 with markForSync give
        // "removeSoundsById:s1,s2:sync".
        record ("removeSoundsById:" + soundIds.joinIntoString (",") + (markForSync ? ":sync" : ""), collection.getId());
    }
    void addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>&) override { record ("addOrUpdate", collection.getId()); }
    void addSoundsToCollection (const CollectionInfo& collection, const juce::Array<VeskSound>&, bool) override { record ("addSounds", collection.getId()); }
    void deleteCloudCollection (juce::ValueTree node) override
    {
        // The last value is a flag here, not a child count: 1 if the node was still in its parent
        // when the store was called, 0 if already detached.
        record ("deleteCloud", node.getProperty (CollectionInfoFields::id).toString(), {}, -1, node.getParent().isValid() ? 1 : 0);
    }
};

// A panel on a fake store showing a tree, laid out and with its rows made.
struct PanelFixture
{
    // Without keepSavedState the user's saved view state (another test's)
    // is cleared first.
    explicit PanelFixture (TreeBuilder b = TreeBuilder::standard(), bool openEverything = true, bool keepSavedState = false)
        : builder (std::move (b))
        , panel (store)
    {
        // Taken from the tree before the options are cleared, so that the state removed is that of
        // the user the panel will show.
        userId = builder.root.getUserId();
        if (! keepSavedState)
            for (auto key : { OptionKeys::UnsearchedItemIds, OptionKeys::ExpandedItemIds, OptionKeys::SelectedItemIds, OptionKeys::CollectionsViewPosition })
                Options::removeOption (key, userId);
        panel.getUserId = [this] { return userId; };
        panel.getCollectionsTree = [this] { return builder.root; };
        panel.setSize (400, 900);
        panel.reload (true);
        if (openEverything)
            openAll();
        settle();
    }

    void openAll()
    {
        auto* root = panel.getTree().getRootCollectionItem();
        // Each pass opens one closed item and then searches afresh, because the pointers already
        // collected may not survive the rebuild. The loop ends with a pass that finds nothing
        // closed, so an item that refused to open would keep it running.
        for (auto opened = true; opened && root != nullptr;)
        {
            opened = false;
            for (auto* item : root->findItems ([] (CollectionTreeItem* i) { return i->mightContainSubItems() && ! i->isExpanded(); }))
            {
                item->setExpanded (true);
                opened = true;
                break; // opening rebuilds: look again
            }
        }
        settle();
    }

    void settle() { pumpPostedMessages(); }

    // Gives null for a collection whose parent is closed, since no item exists for it. The tree
    // must already have a root item.
    CollectionTreeItem* item (const juce::String& id) { return panel.getTree().getRootCollectionItem()->findItemById (id); }

    juce::String userId { "user-1" };
    TreeBuilder builder;
    // Declared before the panel, so it exists when the panel's constructor receives it and is
    // destroyed after the panel.
    FakeStore store;
    CollectionsComponent panel;
};

inline juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }
} // namespace orvanta::test::colltree
