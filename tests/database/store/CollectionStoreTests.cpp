// Collection documents on a test server: their form, creating, saving,
// reading, renaming, moving, copying and deleting collections, the
// membership of sounds and the sync bookkeeping.

#include "CollectionStoreFixture.h"

#include "database/driver/Cursor.h"

using orvanta::test::CollectionStoreTest;
using orvanta::test::DatabaseTestEnvironment;
using orvanta::test::stringsOf;
namespace F = CollectionInfoFields;

namespace
{
// Exercises the database object's collection calls against a test server and checks both what the
// calls return and the raw documents left in the user, system, sounds and queue collections. Tests
// that need a tree hang collections under the root with makeUnder and seed sounds with
// insertSounds, then compare id lists in their stored order, since the order of "children" is part
// of the result. Deleting a tree and removing sounds by id finish in background jobs, so those
// tests wait with waitForJobs before they count sounds. Log checks search the text that readLog
// returns for a fixed phrase.
std::vector<std::string> keysOf (const driver::Document& d)
{
    std::vector<std::string> keys;
    for (auto& e : d.elements())
        keys.push_back (e.getKey());
    return keys;
}
} // namespace

TEST_F (CollectionStoreTest, TheDocumentHoldsItsKeysInOrderAndWatchedPathOnlyForSystemCollections)
{
    // The order counts as well as the content, because the vectors are compared element by
    // element. There are 27 keys here; together with "_id" they give the 28 that the creation test
    // expects of a stored user collection.
    const std::vector<std::string> keys { "id",        "uniqueId", "name",        "userLibId",   "source",         "url",       "imageUrl",
                                          "iconUrl",   "access",   "clientId",    "children",    "childUniqueIds", "icon",      "iconColor",
                                          "isHeading", "isShared", "description", "syncState",   "version",        "userId",    "readers",
                                          "writers",   "admins",   "teamReaders", "teamWriters", "teamAdmins",     "teamAccess" };

    CollectionInfo system;
    system.setUserLibId ("s1");
    system.setUserId (F::system);
    system.setWatchedPath ("/watched");
    // The extra key is expected at the very end, behind the common keys, so a system document is
    // the user form with one key appended.
    auto withPath = keys;
    withPath.push_back ("watchedPath");
    EXPECT_EQ (keysOf (VeskDatabase::writeCollectionDocument (system)), withPath);

    CollectionInfo user = system;
    // Copies of a juce::ValueTree refer to the same node. Without a copy of its own, setting the
    // owner below would also change the system record. The new tree still carries the watched
    // path, which shows that the owner decides whether the key is written, not the presence of a
    // value.
    user.tree = system.tree.createCopy();
    user.setUserId ("user1");
    EXPECT_EQ (keysOf (VeskDatabase::writeCollectionDocument (user)), keys);

    // The bare writer turns a missing owner into "system". Saving through saveUserCollection
    // behaves differently: there a record without owner is stored under the signed-in user, as the
    // test with descendants shows.
    CollectionInfo ownerless;
    ownerless.setUserLibId ("o1");
    EXPECT_EQ (VeskDatabase::writeCollectionDocument (ownerless)["userId"].getString(), "system");
}

TEST_F (CollectionStoreTest, TheReaderFollowsItsRules)
{
    // One document and the check of the record read from it. The check takes the record by const
    // reference, so it can look but not alter.
    struct Case
    {
        const char* json;
        std::function<void (const CollectionInfo&)> check;
    };
    // Each row isolates one rule. "userLibId" wins over "id"; an empty "source" or "imageUrl"
    // gives way to "sourceId" or "artworkUrl". A version is taken from a 64-bit integer, which
    // extended JSON writes as $numberLong, while a plain 7 leaves the default in place. A stored
    // uniqueId is read from its string, sign included, but not for the root collection. One
    // element of the wrong type empties the whole readers list.
    const std::vector<Case> cases {
        { R"({"id": "a", "userLibId": "b"})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getId(), "b"); } },
        { R"({"id": "a", "source": "", "sourceId": "cloudX"})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getSource(), "cloudX"); } },
        { R"({"id": "a", "imageUrl": "", "artworkUrl": "http://art"})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getImageUrl(), "http://art"); } },
        { R"({"id": "a", "access": 2.0})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getAccess(), 4); } },
        { R"({"id": "a", "version": 7})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getVersion(), CollectionInfo().getVersion()); } },
        { R"({"id": "a", "version": {"$numberLong": "7"}})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getVersion(), 7); } },
        { R"({"id": "mongoRootCollection", "uniqueId": "123"})", [] (const CollectionInfo& c) { EXPECT_NE (c.getUniqueId(), 123); } },
        { R"({"id": "a", "uniqueId": "-123"})", [] (const CollectionInfo& c) { EXPECT_EQ (c.getUniqueId(), -123); } },
        { R"({"id": "a", "readers": ["u1", 5]})", [] (const CollectionInfo& c) { EXPECT_TRUE (c.getReaders (1).isEmpty()); } },
        { R"({"id": "a", "children": ["c1", "c2"]})", [] (const CollectionInfo& c)
          {
        // Child ids are kept as a plain list and no child nodes are made for them. A record read
        // from a document can therefore name children while its tree has none, a difference the
        // saving code has to respect.
        EXPECT_EQ (c.getChildIds(), juce::StringArray ({ "c1", "c2" }));
        EXPECT_EQ (c.tree.getNumChildren(), 0);
         } },
        };
    for (auto& c : cases)
    {
        // The rows share one assertion site, so the JSON text is what tells which of them failed.
        SCOPED_TRACE (c.json);
        c.check (db->readCollectionDocument (driver::Document::fromJson (c.json)));
    }
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("VeskDatabase::getStringArrayForElement:"));
}

TEST_F (CollectionStoreTest, CreatedCollectionsHangUnderTheRootOfTheirStore)
{
    // A default-constructed record as parent stands for "no parent given": the collection then
    // lands in the children of the root of the user store.
    auto made = db->createNewUserCollection ("Doors", CollectionInfo(), {});
    ASSERT_TRUE (made.isValid());
    EXPECT_EQ (made.getId().length(), 32);
    EXPECT_EQ (made.getUserId(), "user1");
    // The parent is not part of the new document. The link between the two is kept in the parent's
    // "children", which is checked next.
    EXPECT_EQ (keysOf (*userDoc (made.getId())).size(), 28u); // "_id" and the keys of a user collection
    EXPECT_TRUE (stringsOf (*userDoc ("mongoRootCollection"), "children").contains (made.getId()));

    CollectionInfo systemParent;
    systemParent.setUserLibId ("folderParent");
    systemParent.setUserId (F::system);
    // The node under which system collections hang has to exist before the call, because the new
    // id is added to its children. The parent passed in is not stored at all; its system owner is
    // what leads the new folder into the system store and under "syc".
    systemStore().insertOne (driver::DocumentBuilder().append ("userLibId", "syc").append ("id", "syc").build());
    auto folder = db->createNewUserCollection ("Folder", systemParent, "/media/sfx");
    ASSERT_TRUE (folder.isValid());
    // The lookup goes by "userLibId" straight in the system store, so a folder written to the user
    // store by mistake would not be found here.
    auto stored = systemStore().findOne (driver::DocumentBuilder().append ("userLibId", folder.getId().toStdString()).build());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ ((*stored)["watchedPath"].getString(), "/media/sfx");
    EXPECT_EQ ((*stored)["userId"].getString(), "system");
    auto syc = systemStore().findOne (driver::DocumentBuilder().append ("userLibId", "syc").build());
    EXPECT_TRUE (stringsOf (*syc, "children").contains (folder.getId()));

    // Read back, one and several, from both stores.
    EXPECT_EQ (db->getUserCollectionById (made.getId()).getName(), "Doors");
    EXPECT_FALSE (db->getUserCollectionById ("nothing").isValid());
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Did not find user collection with id: nothing"));
    // The ids are asked for as folder, made, unknown and come back as made, folder: user
    // collections precede system ones whatever the order of the request, and an unknown id is left
    // out without an empty entry in its place.
    auto both = db->getCollectionsByIds ({ folder.getId(), made.getId(), "unknown" });
    ASSERT_EQ (both.size(), 2);
    EXPECT_EQ (both[0].getId(), made.getId());
    EXPECT_EQ (both[1].getId(), folder.getId());
    EXPECT_TRUE (db->getCollectionsByIds ({}).isEmpty());
    // The two are the "syc" node inserted above and the new folder; user collections do not count.
    EXPECT_EQ (db->getSystemCollections().size(), 2);
    EXPECT_EQ (db->getRootCollection().getId(), "mongoRootCollection");
}

TEST_F (CollectionStoreTest, SavingARecordWithoutChildNodesKeepsItsStoredChildren)
{
    auto root = db->getRootCollection();
    auto parent = makeUnder (root, "Parent");
    auto child = makeUnder (parent, "Child");
    // Makes sure the child is really stored in the parent before the save, otherwise the later
    // comparison would prove nothing.
    ASSERT_EQ (stringsOf (*userDoc (parent.getId()), "children"), juce::StringArray (child.getId()));

    // A record read back from its document is a stand-alone node.
    auto readBack = db->getUserCollectionById (parent.getId());
    readBack.setDescription ("edited");
    // The record has no child nodes although its document lists one. Were the children written
    // from the nodes, this save would store an empty list and cut the child off from its parent.
    ASSERT_TRUE (db->saveUserCollection (readBack, false, true));
    auto stored = *userDoc (parent.getId());
    EXPECT_EQ (juce::String ((stored)["description"].getString()), "edited");
    EXPECT_EQ (stringsOf (stored, "children"), juce::StringArray (child.getId()));
    // The ids and the unique ids are parallel lists, so both have to survive the save with the
    // same length.
    EXPECT_EQ (stringsOf (stored, "childUniqueIds").size(), 1);
}

TEST_F (CollectionStoreTest, SavingWithDescendantsAndWithoutOwner)
{
    CollectionInfo top;
    top.setUserLibId ("top");
    top.setUserId ("user1");
    CollectionInfo kid;
    // The child gets an id but no owner, so that the save has to find one for it.
    kid.setUserLibId ("kid");
    top.addChild (kid);

    // The first flag asks for the descendants to be stored too: one call has to produce a document
    // for "top" and another for "kid".
    ASSERT_TRUE (db->saveUserCollection (top, true, true));
    EXPECT_TRUE (userDoc ("top").has_value());
    ASSERT_TRUE (userDoc ("kid").has_value());
    EXPECT_EQ (stringsOf (*userDoc ("top"), "children"), juce::StringArray ("kid"));
    // The signed-in user is filled in on the way to the document. The record in memory keeps its
    // empty owner, so callers can't rely on a save to complete their record.
    EXPECT_EQ (juce::String ((*userDoc ("kid"))["userId"].getString()), "user1");
    EXPECT_TRUE (kid.getUserId().isEmpty());
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("CollectionId: kid: collection has no userId but is being saved!"));

    // A default record is refused, and the second check makes sure that the refusal comes before
    // anything is written.
    EXPECT_FALSE (db->saveUserCollection (CollectionInfo(), false, false));
    EXPECT_FALSE (userDoc ("").has_value());
}

TEST_F (CollectionStoreTest, MovingPlacesTheCollectionAtItsPosition)
{
    auto root = db->getRootCollection();
    auto parent = makeUnder (root, "Parent");
    auto a = makeUnder (parent, "A");
    auto b = makeUnder (parent, "B");
    // C starts under the root, not under the parent, so the move has to take it out of one list
    // and put it into another.
    auto c = db->createNewUserCollection ("C", root, {});

    // Position 0 puts C before the existing entries: A, B becomes C, A, B.
    ASSERT_TRUE (db->moveUserCollection (c, parent, 0));
    EXPECT_EQ (stringsOf (*userDoc (parent.getId()), "children"), juce::StringArray (juce::Array<juce::String> { c.getId(), a.getId(), b.getId() }));
    EXPECT_FALSE (stringsOf (*userDoc ("mongoRootCollection"), "children").contains (c.getId()));
    // The unique id depends on the parent, so a move changes it. The same number has to end up in
    // the record passed in, in the collection's own document and in the parent's "childUniqueIds"
    // at the index of the child.
    EXPECT_EQ (c.getUniqueId(), parent.getUniqueIdForChild (c.getId()));
    EXPECT_EQ (juce::String ((*userDoc (c.getId()))["uniqueId"].getString()), juce::String (c.getUniqueId()));
    EXPECT_EQ (stringsOf (*userDoc (parent.getId()), "childUniqueIds")[0], juce::String (c.getUniqueId()));

    auto d = db->createNewUserCollection ("D", root, {});
    // A position past the end means append: the parent holds three children, so 99 becomes index
    // 3.
    ASSERT_TRUE (db->moveUserCollection (d, parent, 99));
    EXPECT_EQ (stringsOf (*userDoc (parent.getId()), "children").indexOf (d.getId()), 3);

    // A collection can't become its own child; that would make a loop in the tree.
    EXPECT_FALSE (db->moveUserCollection (parent, parent, 0));

    // A parent that is not stored: nothing changes, the collection stays where it was.
    CollectionInfo gone;
    gone.setUserLibId ("vanished");
    // D lies in the parent at this point. Comparing the parent's whole document shows that D was
    // not taken out of it before the missing target was noticed.
    const auto before = userDoc (parent.getId())->toLegacyJson();
    EXPECT_FALSE (db->moveUserCollection (d, gone, 0));
    EXPECT_EQ (userDoc (parent.getId())->toLegacyJson(), before);
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("No new parent with id vanished"));
}

TEST_F (CollectionStoreTest, HostileNamesAreStoredAsTheyStandAndTouchNothingElse)
{
    auto root = db->getRootCollection();
    auto target = makeUnder (root, "Target");
    auto other = makeUnder (root, "Other");
    // The neighbour is compared as a whole document later, so a stray change to any of its fields
    // shows up, not just one to its name.
    const auto otherBefore = userDoc (other.getId())->toLegacyJson();

    // The names hold quotes, an operator, dots and a leading dollar sign. Pasted into JSON text or
    // taken for a field path they would change the meaning of a query or update; as plain values
    // they have none. The last one, of 10000 characters, tests length.
    for (const auto& name :
         { juce::String ("say \"hi\" $set {\"$gt\": 1}"), juce::String ("a.b.c"), juce::String ("$where"), juce::String::repeatedString ("x", 10000) })
    {
        ASSERT_TRUE (db->renameUserCollection (target, name));
        // The driver hands out UTF-8 bytes, so they are converted explicitly before the comparison
        // with the juce::String.
        EXPECT_EQ (juce::String::fromUTF8 ((*userDoc (target.getId()))["name"].getString().c_str()), name);
        auto made = db->createNewUserCollection (name, root, {});
        ASSERT_TRUE (made.isValid());
        EXPECT_EQ (juce::String::fromUTF8 ((*userDoc (made.getId()))["name"].getString().c_str()), name);
    }
    EXPECT_EQ (userDoc (other.getId())->toLegacyJson(), otherBefore);
}

TEST_F (CollectionStoreTest, CopyingToAnotherOwnerMergesTheSounds)
{
    auto root = db->getRootCollection();
    auto source = makeUnder (root, "Source");
    auto kid1 = makeUnder (source, "Kid1");
    auto kid2 = makeUnder (source, "Kid2");
    // These are s0 to s4. The single sound inserted next for user2 shares the id s0, which gives
    // the copy one sound to merge and four to add.
    insertSounds ("s", 5, { source.getId() });

    // The other owner already holds one of the sounds.
    insertSounds ("s", 1, { "theirs" }, {}, "user2");

    CollectionInfo otherParent;
    otherParent.setUserLibId ("otherParent");
    otherParent.setUserId ("user2");
    // The new parent must be stored first, since the copy is entered into the children of its
    // document.
    ASSERT_TRUE (db->saveUserCollection (otherParent, false, true));

    CollectionInfo copyTree;
    // The copied tree comes back through the third argument, the new id as the return value.
    // Position 0 puts the copy first in the new parent, and the last flag marks its sounds for
    // syncing.
    const auto newId = db->copyUserCollection (source, otherParent, copyTree, 0, "Copy", true);
    ASSERT_FALSE (newId.empty());
    EXPECT_EQ (copyTree.getId().toStdString(), newId);
    ASSERT_EQ (copyTree.tree.getNumChildren(), 2);
    EXPECT_EQ (copyTree.getName(), "Copy");
    EXPECT_EQ (CollectionInfo (copyTree.tree.getChild (0)).getName(), "Kid1");
    // The stored child list has to name the same ids as the returned tree, in the same order, or a
    // caller working with that tree would address other collections than the stored ones.
    const auto copyChildren = stringsOf (*userDoc (juce::String (newId)), "children");
    EXPECT_EQ (copyChildren.size(), 2);
    EXPECT_EQ (copyChildren[0], copyTree.tree.getChild (0).getProperty (F::id).toString());
    EXPECT_EQ (stringsOf (*userDoc ("otherParent"), "children")[0], juce::String (newId));

    auto theirs = driver::DocumentBuilder().append ("userId", "user2").build();
    // Four new sounds and the merged s0 make 5; a sound copied without looking for an existing one
    // would make it 6.
    EXPECT_EQ (sounds().countDocuments (theirs), 5);
    auto existing = sounds().findOne (driver::DocumentBuilder().append ("userId", "user2").append ("veskUUID", "s0").build());
    // Merging appends to the sound's collections and keeps the earlier entry in front.
    EXPECT_EQ (stringsOf (*existing, "userLib"), juce::StringArray (juce::Array<juce::String> { juce::String ("theirs"), juce::String (newId) }));
    EXPECT_EQ (soundsIn (source.getId()), 5); // the source keeps its own
    // The merged sound is marked too, so the count is 5 and not 4.
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("collectionsToSync", newId).build()), 5);
    juce::ignoreUnused (kid1, kid2);
}

TEST_F (CollectionStoreTest, CopyingWithinOneOwnerAddsTheCopyToTheSameSounds)
{
    auto root = db->getRootCollection();
    auto source = makeUnder (root, "Source");
    auto parent = makeUnder (root, "Parent");
    insertSounds ("s", 4, { source.getId() });

    CollectionInfo copyTree;
    // An empty name keeps that of the source. The last flag is false here, so no sound is marked
    // for syncing.
    const auto newId = juce::String (db->copyUserCollection (source, parent, copyTree, -1, {}, false));
    ASSERT_TRUE (newId.isNotEmpty());
    EXPECT_EQ (copyTree.getName(), "Source");
    // With one owner no sound is duplicated: there are still 4 documents, now listed in two
    // collections.
    EXPECT_EQ (sounds().countDocuments(), 4);
    EXPECT_EQ (soundsIn (newId), 4);
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("collectionsToSync", newId.toStdString()).build()), 0);
}

TEST_F (CollectionStoreTest, DeletingATreeCleansParentsAndThenTheSounds)
{
    auto root = db->getRootCollection();
    auto top = makeUnder (root, "Top");
    auto child = makeUnder (top, "Child");
    auto keep = makeUnder (root, "Keep");
    auto cloud = makeUnder (root, "Cloud");

    // Four groups, 47 sounds in total, one for each outcome: in the deleted tree and nowhere else,
    // also in a kept collection, still waiting for a sync, and in no collection from the start.
    insertSounds ("only", 30, { top.getId(), child.getId() });
    insertSounds ("shared", 10, { child.getId(), keep.getId() });
    // Still to be sent to another collection's cloud copy: deleted only once synced.
    insertSounds ("pending", 5, { child.getId() }, { cloud.getId() });
    insertSounds ("orphan", 2, {});

    ASSERT_TRUE (db->deleteUserCollection (top));
    // Checked before waiting: the collection documents and the entry in the root are gone when the
    // call returns, whereas the sounds follow later.
    EXPECT_FALSE (userDoc (top.getId()).has_value());
    EXPECT_FALSE (userDoc (child.getId()).has_value());
    EXPECT_FALSE (stringsOf (*userDoc ("mongoRootCollection"), "children").contains (top.getId()));

    // From here on the counts depend on the jobs having ended.
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("veskUUID", driver::DocumentBuilder().append ("$regex", "^only").build()).build()),
               0);
    EXPECT_EQ (soundsIn (keep.getId()), 10);
    EXPECT_EQ (soundsIn (child.getId()), 0);
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("collectionsToSync", cloud.getId().toStdString()).build()), 5);
    // The 10 shared and the 5 pending sounds remain. The 30 of the tree are gone, and so are the 2
    // orphans, because the clean-up takes any sound without a collection and without a pending
    // sync.
    EXPECT_EQ (sounds().countDocuments(), 15);
}

TEST_F (CollectionStoreTest, MembershipAddsOnceAndRemovesInTheBackground)
{
    auto root = db->getRootCollection();
    auto target = makeUnder (root, "Target");
    insertSounds ("m", 250, {});

    juce::Array<VeskSound> records;
    juce::StringArray ids;
    for (int i = 0; i < 250; ++i)
    {
        VeskSound s;
        s.tree.setProperty (SoundFields::veskUUID, "m" + juce::String (i), nullptr);
        s.tree.setProperty (SoundFields::userId, "user1", nullptr);
        // The record already lists the target while its stored document does not. Adding must
        // therefore reach the document and yet not enter the id a second time in the record.
        s.tree.setProperty (SoundFields::userLib, juce::Array<juce::var> { target.getId() }, nullptr);
        records.add (s);
        ids.add ("m" + juce::String (i));
    }
    // The flag asks for the sounds to be marked for syncing, which matters below: the mark
    // protects them from the deletion of unused sounds.
    db->addSoundsToCollection (target, records, true);
    EXPECT_EQ (soundsIn (target.getId()), 250);
    EXPECT_EQ (records[0].tree.getProperty (SoundFields::userLib).getArray()->size(), 1);
    auto one = sounds().findOne (driver::DocumentBuilder().append ("veskUUID", "m0").build());
    EXPECT_EQ (stringsOf (*one, "userLib"), juce::StringArray (target.getId()));
    EXPECT_EQ (stringsOf (*one, "collectionsToSync"), juce::StringArray (target.getId()));

    // More than one pass of 100: every processed sound stops matching, so the job ends.
    db->removeSoundsByIdFromCollectionAsync (target, ids);
    ASSERT_TRUE (waitForJobs (20000));
    EXPECT_EQ (soundsIn (target.getId()), 0);
    // 250 sounds in passes of 100 leave 50 for the last one.
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Updating N sounds: 50"));

    db->deleteUnusedSoundsPermanently();
    EXPECT_EQ (sounds().countDocuments(), 250); // still pending sync
    // Clears the mark for this collection. With the last flag true, sounds left without collection
    // and mark are gone when the call returns.
    db->updateMetadataSyncState (records, target, 1, true);
    EXPECT_EQ (sounds().countDocuments(), 0);
}

TEST_F (CollectionStoreTest, SyncBatchesComeFromOneCursorWithoutGapsOrRepeats)
{
    insertSounds ("u", 250, { "cloudCol" }, { "cloudCol" });
    std::set<juce::String> seen;
    std::vector<int> sizes;
    bool done = false;
    // The limit of ten rounds keeps a cursor that does not finish from hanging the test. The loop
    // reads "done" right after each call, so the callback has to run before the call returns.
    while (! done && sizes.size() < 10)
    {
        db->getNextBatchOfSoundsToSync ("cloudCol",
                                        [&] (juce::Array<VeskSound> batch, bool finished)
                                        {
            sizes.push_back (batch.size());
            for (auto& s : batch)
                EXPECT_TRUE (seen.insert (s.tree.getProperty (SoundFields::veskUUID).toString()).second);
            done = finished;
            // Marking the batch synced meanwhile moves nothing under the cursor.
            CollectionInfo c;
            c.setUserLibId ("cloudCol");
            c.setUserId ("user1");
            // The update takes the batch out of the set of sounds still to be synced. Were each
            // batch a fresh query that skips the number already seen, it would pass over 100
            // sounds that had moved up.
            db->updateMetadataSyncState (batch, c, 1, false);
        });
    }
    EXPECT_EQ (sizes, (std::vector<int> { 100, 100, 50 }));
    EXPECT_EQ (seen.size(), 250u);
    // The cursor is kept between calls under the collection's id and has to be released with the
    // last batch.
    EXPECT_FALSE (db->getCollections().hasSyncCursor ("cloudCol"));

    bool emptyDone = false;
    // An empty collection id is answered with an empty, finished batch, so a caller waiting for
    // the end is not left hanging.
    db->getNextBatchOfSoundsToSync ({}, [&] (juce::Array<VeskSound> batch, bool finished) { emptyDone = finished && batch.isEmpty(); });
    EXPECT_TRUE (emptyDone);
}

TEST_F (CollectionStoreTest, ARecordedJobWithoutFilterIsSkippedAndKept)
{
    // The record lacks "filter". An empty filter matches every document, so running this delete
    // would empty the sounds collection.
    queue().insertOne (driver::DocumentBuilder()
                           .append ("uuid", "nofilter")
                           .append ("mongoCollectionName", "sounds")
                           .append ("userId", "user1")
                           .append ("type", "delete")
                           .appendInt32 ("batchSize", 10)
                           .build());
    insertSounds ("safe", 3, {});

    db->resumeSavedJobs();

    EXPECT_TRUE (orvanta::test::pumpUntil ([this] { return db->getOperationsPool().getNumJobs() == 0; }, 5000));
    EXPECT_EQ (sounds().countDocuments(), 3);
    // The record stays in the queue: skipping a job does not count as finishing it.
    EXPECT_EQ (queue().countDocuments(), 1);
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Skipping a recorded job that cannot be run safely"));
}

TEST_F (CollectionStoreTest, TheCacheReadsFlatListsAndPlacesHeadingsAndMoves)
{
    // Two collections share a source and the third has the local one. The result is a single
    // entry: duplicates are folded together and the local source is left out.
    for (auto* source : { "cloudA", "cloudA", "localDatabaseSource" })
    {
        CollectionInfo c;
        c.setUserLibId (juce::Uuid().toString());
        c.setUserId ("user1");
        c.setSource (source);
        ASSERT_TRUE (db->saveUserCollection (c, false, true));
    }
    const auto sources = db->getCloudSourceInfo();
    ASSERT_EQ (sources.size(), 1);
    EXPECT_EQ (sources[0].getId(), "cloudA");
    EXPECT_EQ (db->getUserCollections().size(), 4); // the root is an ordinary record

    CollectionInfo heading;
    heading.setUserLibId ("heading");
    heading.setUserId ("user1");
    heading.setIsHeading (true);
    db->saveCollection (heading);
    // A heading without a given parent goes to the end of the root's children.
    EXPECT_EQ (stringsOf (*userDoc ("mongoRootCollection"), "children").strings.getLast(), "heading");

    auto root = db->getRootCollection();
    auto parent = makeUnder (root, "Parent");
    auto first = makeUnder (parent, "First");
    CollectionInfo moved;
    moved.setUserLibId ("moved");
    moved.setUserId ("user1");
    // The collection was not stored before, so the move has to save it as well. It goes to the
    // front, ahead of First, as no position is given.
    ASSERT_TRUE (db->moveCollection (moved, parent));
    EXPECT_EQ (stringsOf (*userDoc (parent.getId()), "children"), juce::StringArray (juce::Array<juce::String> { juce::String ("moved"), first.getId() }));
    EXPECT_TRUE (userDoc ("moved").has_value());

    // The documents are still on the server. Outside the ready state the getters nevertheless
    // answer with invalid or empty results, so callers must not take an empty list for an empty
    // store.
    db->getStartup().setState (InitState::initStateWaitingMemoryAdjustment);
    EXPECT_FALSE (db->getRootCollection().isValid());
    EXPECT_TRUE (db->getSystemCollections().isEmpty());
    EXPECT_TRUE (db->getUserCollections().isEmpty());
    EXPECT_FALSE (db->isReady());
}
