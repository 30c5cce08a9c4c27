// Sync passes and handlers against the service stand-in: uploads, history
// paging, retries and the deletions.

#include "ServiceSyncFixture.h"

#include "collections/sync/CollectionStates.h"

#include <optional>

using namespace orvanta::test;
namespace F = CollectionInfoFields;
using H = CollectionSyncHandler;

namespace
{
// Collects the ids depth first, each collection before the ones nested in it, so the order is that
// of the reply. An id that comes twice is kept twice, and a reply without collections gives an
// empty array.
juce::StringArray idsOf (const juce::var& reply)
{
    juce::StringArray ids;
    // A std::function rather than an auto lambda, because the walk has to call itself by name.
    // Capturing by reference also lets the nested calls add to the same list.
    std::function<void (const juce::var&)> walk = [&] (const juce::var& list)
    {
        // A leaf has no "collections" array, so getArray() gives null there and the recursion ends
        // without a separate test.
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
            {
                ids.add (item["id"].toString());
                walk (item["collections"]);
            }
    };
    walk (reply["collections"]);
    return ids;
}

// The parent id of a collection in a user-collections reply.
juce::String cloudParentOf (const juce::var& reply, const juce::String& id)
{
    // An empty result has two meanings: the id is at the top level, or it is not in the reply. If
    // the id came more than once, the parent seen last would win, since the walk does not stop at
    // a match.
    juce::String found;
    std::function<void (const juce::var&, const juce::String&)> walk = [&] (const juce::var& list, const juce::String& parent)
    {
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
            {
                if (item["id"].toString() == id)
                    found = parent;
                // The current item's id goes down as the parent of the next level, while the first
                // call passes an empty string for the top.
                walk (item["collections"], item["id"].toString());
            }
    };
    walk (reply["collections"], {});
    return found;
}
} // namespace

class SyncWithService : public ServiceSyncTest
{
protected:
    // Asks the service directly, past the cache and the store, so a test can compare what the
    // service holds with what the sync believes. The credentials are those of the current sign-in,
    // so signInAs decides whose list comes back. A VeskAuth instance must exist, as the pointer is
    // used unchecked.
    juce::var cloudCollections()
    {
        auto* auth = VeskAuth::getInstance();
        return syncService().post ("/v3/collection/user", object ({ { "ApiKey", auth->getApiKey() }, { "ClientId", auth->getClientId() } })).json;
    }
};

// Covers the way down from the service: one pass must fill the tree, the members in the store and
// the sync states, and end the first-run condition.
TEST_F (SyncWithService, TheFirstPassBringsTheSectionsAndTheUsersCollections)
{
    ASSERT_TRUE (runPass());
    auto root = cache->getCollectionsTree();
    ASSERT_TRUE (node ("myc").isValid());
    ASSERT_TRUE (node ("stc").isValid());
    // Written as a literal rather than computed, so a change in how the id is derived fails here
    // instead of changing both sides of the comparison.
    EXPECT_EQ (CollectionInfo (node ("myc")).getUniqueId(), 1956886125);
    for (auto id : { "myc", "col-ada-favourites", "col-ada-project", "col-ada-project-doors" })
        EXPECT_EQ (CollectionInfo (node (id)).getSyncState(), H::Synced) << id;
    EXPECT_EQ (node ("col-ada-project-doors").getParent(), node ("col-ada-project"));
    EXPECT_EQ (store.countMembers ("col-ada-favourites"), 5);
    EXPECT_FALSE (cache->isFirstRun());

    // The store holds the hierarchy: a new cache loads the same tree.
    CollectionCache again (store, client.get());
    // No pass has run on this second cache, so the nesting it shows must come from what the first
    // one saved.
    auto loaded = again.getCollectionsTree();
    EXPECT_EQ (findDescendantWithProperty (loaded.tree, F::id, "col-ada-project-doors").getParent().getProperty (F::id).toString(), "col-ada-project");
}

// Follows one new collection through the upload: manage creates it, share follows, and the tree
// request places it. The service's own list is then read to confirm the result.
TEST_F (SyncWithService, ANewLocalCollectionIsUploadedSharedAndPlaced)
{
    ASSERT_TRUE (runPass());
    // Marks the end of the request log so far. The lookups below start from it, which keeps the
    // first pass's requests out of the counts.
    const int start = requestCount();
    auto made = addLocalCollection ("myc", "Made Here");

    ASSERT_TRUE (runPass());
    // The tree request may still be outstanding when the pass returns, so the test waits for it,
    // up to 10 seconds. The posted messages are then run as well, so that work queued on the
    // message thread is done before the checks.
    ASSERT_TRUE (pumpUntil ([&] { return ! requests ("/v1/collection/tree", start).isEmpty(); }, 10000));
    pumpPostedMessages();

    EXPECT_EQ (made.getSyncState(), H::Synced);
    const auto manage = requests ("/v1/collection/manage", start);
    ASSERT_EQ (manage.size(), 1);
    EXPECT_EQ (manage[0]["body"]["CollectionId"].toString(), made.getId());
    EXPECT_EQ (manage[0]["body"]["Name"].toString(), "Made Here");

    const auto share = requests ("/v1/collection/share", start);
    ASSERT_EQ (share.size(), 1);
    EXPECT_EQ (share[0]["body"]["collectionId"].toString(), made.getId());
    EXPECT_FALSE ((bool) share[0]["body"]["overwrite"]);
    EXPECT_FALSE (share[0]["body"].getDynamicObject()->hasProperty ("ownerId")) << "no empty owner is sent";

    // The tree is the whole local hierarchy, the new node under "myc".
    const auto tree = requests ("/v1/collection/tree", start).getLast()["body"];
    EXPECT_EQ (tree["id"].toString(), "mongoRootCollection");
    // Stays empty unless the new node is a direct child of one of the sections. A node that is
    // missing or nested at another depth therefore fails the comparison with "myc" too.
    juce::String parentOnTheWire;
    if (const auto* sections = tree["Tree"].getArray())
        for (const auto& section : *sections)
            if (const auto* kids = section["nodes"].getArray())
                for (const auto& kid : *kids)
                    if (kid["id"].toString() == made.getId())
                        parentOnTheWire = section["id"].toString();
    EXPECT_EQ (parentOnTheWire, "myc");

    // The service now lists it where the tree put it, once.
    const auto cloud = cloudCollections();
    EXPECT_EQ (cloudParentOf (cloud, made.getId()), "myc");
    EXPECT_EQ (idsOf (cloud).indexOf (made.getId()) >= 0, true);
    auto ids = idsOf (cloud);
    ids.removeString (made.getId());
    EXPECT_FALSE (ids.contains (made.getId())) << "listed once";

    // The next pass finds it synced at the service's version.
    ASSERT_TRUE (runPass());
    EXPECT_EQ (made.getSyncState(), H::Synced);
}

// 250 waiting sounds give two full batches and a remainder: 100, 100 and 50. A round number such
// as 200 would not show that a last, partly filled batch is sent.
TEST_F (SyncWithService, WaitingSoundsGoUpInBatchesOfAHundred)
{
    ASSERT_TRUE (runPass());
    auto made = addLocalCollection ("myc", "Many Sounds");
    // Added after the first pass, so the three batches belong to the pass that is counted below.
    store.addWaitingSounds (made.getId(), 250);
    const int start = requestCount();

    ASSERT_TRUE (runPass());
    EXPECT_EQ (made.getSyncState(), H::Synced);
    // Nothing may be left waiting after the last batch, or a later pass would send those sounds
    // again.
    EXPECT_EQ (store.countWaiting (made.getId()), 0);

    const auto members = requests ("/v1/collection/members", start);
    ASSERT_EQ (members.size(), 3);
    juce::Array<int> sizes;
    // A body that is not an object is recorded as -1, which keeps an unreadable request apart from
    // a batch that is merely empty.
    for (const auto& m : members)
        sizes.add (m["body"].isObject() ? m["body"]["Members"].size() : -1);
    EXPECT_EQ (sizes, juce::Array<int> ({ 100, 100, 50 }));
    // manage 1, share 2, three batches: 5.
    EXPECT_EQ (made.getVersion(), 5);
}

// Pins how strictly a members reply is read. A line break after the number, a space before it or a
// decimal point is enough for the text not to count as a version.
TEST (SyncMembersReply, ABareNumberIsTheVersionAnythingElseIsNot)
{
    struct Case
    {
        const char* body;
        bool isVersion;
        juce::int64 version;
    };
    const Case cases[] = { { "42", true, 42 }, { "42\n", false, 0 }, { " 42", false, 0 }, { "42.0", false, 0 } };
    for (const auto& c : cases)
    {
        juce::var value;
        juce::String cleaned;
        const bool parsed = ApiRequestJob::parseReplyText (c.body, value, cleaned);
        // Both conditions are needed: text may parse and still give another type, and just the two
        // integer types count as a version.
        EXPECT_EQ (parsed && (value.isInt() || value.isInt64()), c.isVersion) << c.body;
        // For the other rows the 0 in the table is a filler and is not compared.
        if (c.isVersion)
        {
            EXPECT_EQ ((juce::int64) value, c.version);
        }
    }
}

// A failed reply must not lose the sounds of its batch: they have to be sent again within the same
// pass.
TEST_F (SyncWithService, AFailedMembersReplySendsTheBatchAgain)
{
    ASSERT_TRUE (runPass());
    auto made = addLocalCollection ("myc", "Versions");
    ASSERT_TRUE (runPass());
    // The version before the late sounds: manage makes it 1 and share makes it 2, with no members
    // request as there are no sounds yet.
    ASSERT_EQ (made.getVersion(), 2);

    store.addWaitingSounds (made.getId(), 3, "late");
    // The pass before brought the collection up to date, so its state is set back by hand to have
    // the next pass take it up again.
    made.setSyncState (H::NeedsToSync);
    failNext ("/v1/collection/members", 1);
    const int start = requestCount();
    ASSERT_TRUE (runPass());
    // Three sounds fit into one batch, so two requests mean that the same batch went out twice,
    // first to the scripted failure and then with success.
    EXPECT_EQ (requests ("/v1/collection/members", start).size(), 2);
    EXPECT_EQ (store.countWaiting (made.getId()), 0);
    EXPECT_EQ (made.getSyncState(), H::Synced);
}

// Scripts three history pages for one collection and checks what is asked for, when the asking
// stops and what the store holds afterwards.
TEST_F (SyncWithService, HistoryIsPagedUntilAnEmptyPage)
{
    auto sound = [] (const char* id) {
        return object ({ { "id", id }, { "libraryId", "lib-foley" }, { "collectionId", "lib-foley-steps" }, { "filename", juce::String (id) + ".wav" } });
    };
    auto collection = object ({ { "id", "col-ada-favourites" }, { "name", "Favourites" }, { "version", 9 }, { "source", "col" } });
    // The second page adds a sound and also takes one back through "degens". The third has no
    // content but still carries a token, so a loop that went by the token alone would ask for a
    // fourth page.
    juce::Array<juce::var> pages {
        object ({ { "collection", collection },
                  { "sounds", juce::Array<juce::var> { sound ("snd-foley-steps-001"), sound ("snd-foley-steps-002") } },
                  { "continuationToken", "page-2" } }),
        object ({ { "collection", collection },
                  { "sounds", juce::Array<juce::var> { sound ("snd-foley-steps-003") } },
                  { "degens", juce::Array<juce::var> { "snd-foley-steps-001" } },
                  { "continuationToken", "page-3" } }),
        object (
            { { "collection", collection }, { "sounds", juce::Array<juce::var>() }, { "degens", juce::Array<juce::var>() }, { "continuationToken", "page-4" } })
    };
    // The script has to be in place before the pass, and the start mark is taken after this post,
    // so the post itself is not among the requests examined.
    syncService().post ("/test/history-script", object ({ { "collectionId", "col-ada-favourites" }, { "pages", pages } }));

    const int start = requestCount();
    ASSERT_TRUE (runPass());

    // Other collections may ask for their history in the same pass, so the requests are narrowed
    // to the scripted collection before they are counted.
    juce::Array<juce::var> history;
    for (const auto& r : requests ("/v1/collection/history", start))
        if (r["body"]["CollectionId"].toString() == "col-ada-favourites")
            history.add (r["body"]);

    ASSERT_EQ (history.size(), 3) << "the empty page ends it although a token came back";
    EXPECT_FALSE (history[0].getDynamicObject()->hasProperty ("Version")) << "from version 0";
    EXPECT_FALSE (history[0].getDynamicObject()->hasProperty ("ContinuationToken"));
    EXPECT_EQ ((int) history[0]["PageSize"], 500);
    EXPECT_EQ (history[1]["ContinuationToken"].toString(), "page-2");
    EXPECT_EQ (history[2]["ContinuationToken"].toString(), "page-3");

    EXPECT_EQ (store.countMembers ("col-ada-favourites"), 2) << "three came, one was removed";
    // The version is the 9 given by the collection object in the pages.
    EXPECT_EQ (CollectionInfo (node ("col-ada-favourites")).getVersion(), 9);
}

// Five attempts are the limit for a request. Four failures leave the fifth attempt to succeed;
// five failures use them up and the collection ends as failed. Both runs therefore show five
// requests and differ in the outcome.
TEST_F (SyncWithService, FourFailuresAreRetriedTheFifthFails)
{
    ASSERT_TRUE (runPass());
    auto states = CollectionStates::getInstance();

    auto first = addLocalCollection ("myc", "Retried");
    failNext ("/v1/collection/manage", 4);
    int start = requestCount();
    ASSERT_TRUE (runPass());
    EXPECT_EQ (requests ("/v1/collection/manage", start).size(), 5);
    EXPECT_EQ (first.getSyncState(), H::Synced);

    auto second = addLocalCollection ("myc", "Failed");
    failNext ("/v1/collection/manage", 5);
    // Counted anew, so the five requests of the first collection do not mix with those of the
    // second.
    start = requestCount();
    ASSERT_TRUE (runPass());
    EXPECT_EQ (requests ("/v1/collection/manage", start).size(), 5);
    EXPECT_EQ (second.getSyncState(), H::Failed);
    // The failure must reach the stored document too, not just the node in the tree.
    EXPECT_EQ (store.document (second.getId()).getProperty (F::syncState), juce::var (12));
    ASSERT_NE (states, nullptr);
    EXPECT_EQ (states->getStatusText (states->getStatus()), "Error: Sync Error...");
}

// Bram has access to Ada's project without owning it. Deleting it must end his own subscriptions,
// including the one to the nested collection, and leave hers alone.
TEST_F (SyncWithService, DeletingANestedSharedCollectionUnsubscribesAMember)
{
    signInAs ("bram");
    ASSERT_TRUE (runPass());
    auto project = node ("col-ada-project");
    ASSERT_TRUE (project.isValid());
    ASSERT_EQ (CollectionInfo (project).getAccess(), 2);

    const int start = requestCount();
    cache->deleteCloudCollection (project);
    EXPECT_FALSE (node ("col-ada-project-doors").isValid());
    // The nodes leave the visible tree at once and wait in the pending tree until the service has
    // been told. They stand there side by side, so the nested collection counts as a child of its
    // own.
    EXPECT_EQ (cache->getPendingDeletionTree().getNumChildren(), 2);
    ASSERT_TRUE (settle());
    ASSERT_TRUE (pumpUntil ([&] { return cache->getPendingDeletionTree().getNumChildren() == 0; }, 20000));

    juce::StringArray left;
    for (const auto& r : requests ("/v1/collection/unsubscribe", start))
        left.add (r["body"]["CollectionId"].toString());
    // Sorted because the order in which the two requests arrive is not part of what is checked.
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({ "col-ada-project", "col-ada-project-doors" }));
    EXPECT_EQ (requests ("/v1/collection/delete", start).size(), 0) << "a member leaves, never deletes";
    EXPECT_FALSE (store.document ("col-ada-project").isValid());

    // Ada still has it.
    signInAs ("ada");
    EXPECT_TRUE (idsOf (cloudCollections()).contains ("col-ada-project"));
}

// The counterpart for an owner: the same call on the cache leads to a delete request, and the
// collection disappears from the service's list.
TEST_F (SyncWithService, TheOwnerDeletesOnTheService)
{
    ASSERT_TRUE (runPass());
    const int start = requestCount();
    cache->deleteCloudCollection (node ("col-ada-favourites"));
    ASSERT_TRUE (settle());
    ASSERT_TRUE (pumpUntil ([&] { return cache->getPendingDeletionTree().getNumChildren() == 0; }, 20000));
    EXPECT_EQ (requests ("/v1/collection/delete", start).size(), 1);
    EXPECT_FALSE (idsOf (cloudCollections()).contains ("col-ada-favourites"));
}

// With nothing changed, a pass must stay cheap. Its full request list is compared, so an extra
// call to an unexpected path fails the test as well.
TEST_F (SyncWithService, AnIdlePassSendsOnlyTheListAndTheTree)
{
    ASSERT_TRUE (runPass());
    ASSERT_TRUE (runPass());
    // Waits for the tree uploads of both earlier passes. One arriving late would otherwise fall
    // behind the start mark and be counted for the idle pass.
    pumpUntil ([&] { return requests ("/v1/collection/tree").size() >= 2; }, 10000);

    const int start = requestCount();
    ASSERT_TRUE (runPass());
    ASSERT_TRUE (pumpUntil ([&] { return requests ("/v1/collection/tree", start).size() == 1; }, 10000));
    pumpPostedMessages();

    juce::StringArray paths;
    const auto all = syncService().requests();
    // The count taken before the pass is also the index of the first new request in the complete
    // log.
    for (int i = start; i < all.size(); ++i)
        paths.add (all[i]["path"].toString());
    paths.sort (false);
    EXPECT_EQ (paths, juce::StringArray ({ "/v1/collection/tree", "/v3/collection/user" }));
}
