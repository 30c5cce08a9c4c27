/*
 * Replaces the database under the collection cache, so that tests can seed it, let the sync run
 * and then look at what was stored. Tests fill it with put, setChildren and addWaitingSounds,
 * children before the parents that list them. The cache reads copies of the documents and writes
 * back through saveCollection, which updates the stored document in place. Sounds are handed out
 * in batches by a cursor kept for each collection, while the add, remove and sync-state calls
 * change only the two lists on each sound. Public counters record saves, deletes and readiness
 * checks for the tests to compare.
 */
#pragma once

// An in-memory store for the collection cache: flat documents (the node's
// properties, never its children) keyed by id, in the order first saved,
// and sounds with their "userLib" and "collectionsToSync" lists. Like the
// database, a heading saved without a parent joins the root's children.

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/ValueTreeJson.h"
#include "database/store/CollectionCacheSaver.h"

#include <map>
#include <vector>

namespace orvanta::test
{
class FakeCollectionStore : public CollectionCacheSaver
{
public:
    FakeCollectionStore() { putRoot(); }

    // The documents. Each is a parentless copy of a node's properties.
    juce::ValueTree document (const juce::String& id) const
    {
        // Looks up by userLibId, not id, since the root has "0" as its id. The returned tree
        // shares its data with the stored one, so setting a property on it changes the store; an
        // unknown id gives an invalid tree.
        for (const auto& d : docs)
            if (d.getProperty (CollectionInfoFields::userLibId).toString() == id)
                return d;
        return {};
    }

    // A document with the given properties, listing the given children (by
    // their documents' ids and uniqueIds).
    juce::ValueTree put (const juce::String& id, const juce::String& name, juce::int64 uniqueId, int syncState, const juce::StringArray& childIds = {})
    {
        juce::ValueTree d (CollectionInfoFields::collections);
        d.setProperty (CollectionInfoFields::id, id, nullptr);
        d.setProperty (CollectionInfoFields::userLibId, id, nullptr);
        d.setProperty (CollectionInfoFields::name, name, nullptr);
        d.setProperty (CollectionInfoFields::uniqueId, uniqueId, nullptr);
        d.setProperty (CollectionInfoFields::syncState, syncState, nullptr);
        d.setProperty (CollectionInfoFields::source, "localDatabaseSource", nullptr);
        d.setProperty (CollectionInfoFields::userId, "user-ada", nullptr);
        // Stored before setChildren, which looks the document up again by its id. If the id was
        // already there, the old document takes over these properties and the returned tree is a
        // separate one.
        store (d);
        setChildren (id, childIds);
        return d;
    }

    // The document must already exist. Both lists are written in the same order, so position i in
    // one belongs to position i in the other. A child without a document gets an empty uniqueId.
    void setChildren (const juce::String& id, const juce::StringArray& childIds)
    {
        auto d = document (id);
        juce::Array<juce::var> ids, uniqueIds;
        for (const auto& child : childIds)
        {
            ids.add (child);
            uniqueIds.add (document (child).getProperty (CollectionInfoFields::uniqueId).toString());
        }
        d.setProperty (CollectionInfoFields::children, ids, nullptr);
        d.setProperty (CollectionInfoFields::childUniqueIds, uniqueIds, nullptr);
    }

    // Sounds waiting to sync for a collection.
    void addWaitingSounds (const juce::String& collectionId, int count, const juce::String& prefix = "snd")
    {
        for (int i = 0; i < count; ++i)
        {
            VeskSound s;
            s.setProperty (SoundFields::veskUUID, prefix + "-" + juce::String (i));
            s.setProperty (SoundFields::filePath, "/sounds/" + prefix + juce::String (i) + ".wav");
            s.setProperty (SoundFields::filename, prefix + juce::String (i) + ".wav");
            juce::Array<juce::var> lib { collectionId };
            s.setProperty (SoundFields::userLib, lib);
            s.setProperty (SoundFields::collectionsToSync, lib);
            sounds.push_back (s);
        }
    }

    // Falls as updateMetadataSyncState marks sounds as done, while countMembers stays the same.
    int countWaiting (const juce::String& collectionId) const
    {
        int n = 0;
        for (const auto& s : sounds)
            if (listHas (s.getProperty (SoundFields::collectionsToSync), collectionId))
                ++n;
        return n;
    }

    int countMembers (const juce::String& collectionId) const
    {
        int n = 0;
        for (const auto& s : sounds)
            if (listHas (s.getProperty (SoundFields::userLib), collectionId))
                ++n;
        return n;
    }

    //==============================================================================
    bool moveCollection (CollectionInfo, CollectionInfo&) override { return true; }

    // Whatever is not owned by "system" counts as the user's, including the root and documents
    // without a userId. The copies keep the caller's edits out of the store until they are saved.
    juce::Array<CollectionInfo> getUserCollections() override
    {
        juce::Array<CollectionInfo> out;
        for (const auto& d : docs)
            if (d.getProperty (CollectionInfoFields::userId).toString() != "system")
                out.add (CollectionInfo (d.createCopy()));
        return out;
    }

    juce::Array<CollectionInfo> getSystemCollections() override
    {
        juce::Array<CollectionInfo> out;
        for (const auto& d : docs)
            if (d.getProperty (CollectionInfoFields::userId).toString() == "system")
                out.add (CollectionInfo (d.createCopy()));
        return out;
    }

    bool deleteCollection (CollectionInfo& collection) override
    {
        // Counts the call even when no document matches, so a test that expects zero also catches
        // a delete of something unknown.
        ++deletes;
        for (auto it = docs.begin(); it != docs.end(); ++it)
            if (it->getProperty (CollectionInfoFields::userLibId).toString() == collection.getId())
            {
                // Erasing invalidates the iterator, so the loop must end here. The id stays in the
                // children list of any parent document.
                docs.erase (it);
                return true;
            }
        return false;
    }

    void saveCollection (CollectionInfo& collection) override
    {
        ++saves;
        auto copy = juce::ValueTree (CollectionInfoFields::collections);
        // Copies the properties alone; the children of the node are left out and live in documents
        // of their own.
        copy.copyPropertiesFrom (collection.tree, nullptr);
        store (copy);

        if (collection.isHeading() && ! collection.tree.getParent().isValid())
        {
            auto root = document ("mongoRootCollection");
            auto ids = getStringArrayProperty (root, CollectionInfoFields::children);
            // Removing before adding keeps the id single and moves it to the end: with children a,
            // b, saving a leaves b, a. The uniqueIds are then rebuilt from the documents to match,
            // which works for a new heading because it was stored above.
            ids.removeString (collection.getId());
            ids.add (collection.getId());
            juce::Array<juce::var> list, uniqueIds;
            for (const auto& id : ids)
            {
                list.add (id);
                uniqueIds.add (document (id).getProperty (CollectionInfoFields::uniqueId).toString());
            }
            root.setProperty (CollectionInfoFields::children, list, nullptr);
            root.setProperty (CollectionInfoFields::childUniqueIds, uniqueIds, nullptr);
        }
    }

    // Hands out at most 100 waiting sounds per call and says whether more follow. With 250 waiting
    // the calls give 100, 100 and 50, and only the third is marked last. With none waiting, the
    // callback still runs, with an empty batch marked last.
    void getNextBatchOfSoundsToSync (juce::String collectionId, std::function<void (juce::Array<VeskSound>, bool)> callback) override
    {
        auto& cursor = cursors[collectionId];
        juce::Array<VeskSound> batch;
        while (cursor < (int) sounds.size() && batch.size() < 100)
        {
            // The cursor moves past sounds that are not waiting as well, so no sound is looked at
            // twice in one run.
            const auto& s = sounds[(size_t) cursor++];
            if (listHas (s.getProperty (SoundFields::collectionsToSync), collectionId))
                batch.add (s);
        }
        bool last = true;
        // Looks ahead from the cursor, so that exactly 100 waiting sounds make one last batch and
        // no empty one after it.
        for (int i = cursor; i < (int) sounds.size(); ++i)
            if (listHas (sounds[(size_t) i].getProperty (SoundFields::collectionsToSync), collectionId))
                last = false;
        if (last)
            cursors.erase (collectionId);
        // Runs before this method returns, with the cursor already settled, so the callback may
        // ask for the next batch itself.
        callback (batch, last);
    }

    void resetSyncBatch (juce::String collectionId) override { cursors.erase (collectionId); }

    void addOrUpdateSounds (CollectionInfo collection, juce::Array<VeskSound> added, bool) override
    {
        for (auto& s : added)
        {
            VeskSound copy (s);
            // A sound already stored keeps its own properties and only gains the membership;
            // collectionsToSync is left alone.
            auto* existing = find (s.getId());
            if (existing == nullptr)
            {
                sounds.push_back (copy);
                // Taken after the push_back, which may move the whole vector and leave older
                // pointers invalid.
                existing = &sounds.back();
            }
            addTo (*existing, SoundFields::userLib, collection.getId());
        }
    }

    // Ends the membership only. The sound stays stored, and unknown ids are skipped.
    void removeSoundsFromCollection (CollectionInfo collection, juce::StringArray ids) override
    {
        for (auto& id : ids)
            if (auto* s = find (id))
                removeFrom (*s, SoundFields::userLib, collection.getId());
    }

    void updateMetadataSyncState (juce::Array<VeskSound> batch, CollectionInfo collection, int mode, bool) override
    {
        for (auto& b : batch)
            if (auto* s = find (b.getId()))
            {
                // Mode 1 takes the collection off the waiting list; any other mode puts it back
                // on. Sounds that are not stored are ignored.
                if (mode == 1)
                    removeFrom (*s, SoundFields::collectionsToSync, collection.getId());
                else
                    addTo (*s, SoundFields::collectionsToSync, collection.getId());
            }
    }

    bool isReady() override
    {
        // Counted before the answer, so asks are seen even while ready is false.
        ++readyChecks;
        return ready;
    }

    CollectionInfo getRootCollection() override
    {
        auto d = document ("mongoRootCollection");
        return d.isValid() ? CollectionInfo (d.createCopy()) : CollectionInfo (juce::ValueTree (CollectionInfoFields::collections));
    }

    bool createRootCollections() override
    {
        putRoot();
        return true;
    }

    std::vector<juce::ValueTree> docs;
    std::vector<VeskSound> sounds;
    // The index in sounds to look at next, for each collection. A missing entry starts at 0.
    std::map<juce::String, int> cursors;
    bool ready = true;
    int saves = 0;
    int deletes = 0;
    int readyChecks = 0; // each sync the cache asks for starts here

private:
    void putRoot()
    {
        // Makes repeated calls harmless: createRootCollections never adds a second root or resets
        // the first.
        if (document ("mongoRootCollection").isValid())
            return;
        juce::ValueTree root (CollectionInfoFields::collections);
        root.setProperty (CollectionInfoFields::id, "0", nullptr);
        root.setProperty (CollectionInfoFields::userLibId, "mongoRootCollection", nullptr);
        root.setProperty (CollectionInfoFields::name, "root", nullptr);
        root.setProperty (CollectionInfoFields::uniqueId, (juce::int64) 0, nullptr);
        root.setProperty (CollectionInfoFields::userId, "user-ada", nullptr);
        docs.insert (docs.begin(), root);
    }

    // Matches the new id against the stored userLibId. A match is updated in place, so it keeps
    // its position and trees obtained earlier see the change; properties missing from the new
    // document are dropped. A document without an id is appended.
    void store (const juce::ValueTree& d)
    {
        const auto id = d.getProperty (CollectionInfoFields::id).toString();
        for (auto& existing : docs)
            if (existing.getProperty (CollectionInfoFields::userLibId).toString() == id && id.isNotEmpty())
            {
                existing.copyPropertiesFrom (d, nullptr);
                return;
            }
        docs.push_back (d);
    }

    // A missing property or one that is no array counts as an empty list.
    static bool listHas (const juce::var& list, const juce::String& value)
    {
        if (const auto* a = list.getArray())
            for (const auto& v : *a)
                if (v.toString() == value)
                    return true;
        return false;
    }

    // The pointer leads into the vector and holds only until a sound is added.
    VeskSound* find (const juce::String& id)
    {
        for (auto& s : sounds)
            if (s.getId() == id)
                return &s;
        return nullptr;
    }

    // Builds a new list and sets it whole instead of changing the stored array. A missing list
    // becomes one with a single entry, and a value already there is not repeated.
    static void addTo (VeskSound& s, const juce::Identifier& field, const juce::String& value)
    {
        juce::Array<juce::var> list;
        if (const auto* a = s.getProperty (field).getArray())
            list = *a;
        if (! list.contains (value))
            list.add (value);
        s.setProperty (field, list);
    }

    static void removeFrom (VeskSound& s, const juce::Identifier& field, const juce::String& value)
    {
        juce::Array<juce::var> list;
        if (const auto* a = s.getProperty (field).getArray())
            for (const auto& v : *a)
                if (v.toString() != value)
                    list.add (v);
        s.setProperty (field, list);
    }
};
} // namespace orvanta::test
