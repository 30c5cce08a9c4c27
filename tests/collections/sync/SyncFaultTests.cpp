// Faults of the sync that lost or reverted the user's collections, or never
// ended, each shown against the service stand-in.

#include "ServiceSyncFixture.h"

#include <thread>
#include <utility>

using namespace orvanta::test;
namespace F = CollectionInfoFields;
using H = CollectionSyncHandler;

class SyncFaults : public ServiceSyncTest
{
protected:
    // Waits, without delivering any message, until the service has answered
    // a call of the path: its reply then waits in the message queue.
    bool serviceAnswered (const juce::String& path, int from)
    {
        // Up to 2000 rounds with a 2 ms sleep, so it gives up after four seconds or a little more.
        // Pumping messages here would deliver the very reply that the test wants to hold back.
        for (int i = 0; i < 2000; ++i)
        {
            if (! requests (path, from).isEmpty())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    // Lists the ids parent first and depth first, starting at the root. Comparing two such lists
    // catches a changed order as well as a lost or added node.
    juce::StringArray localIds()
    {
        juce::StringArray ids;
        std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& n)
        {
            ids.add (n.getProperty (F::id).toString());
            for (const auto& c : n)
                walk (c);
        };
        walk (cache->getCollectionsTree().tree);
        return ids;
    }
};

TEST_F (SyncFaults, AnEmptyOrPartialReplyDeletesNothingLocally)
{
    ASSERT_TRUE (runPass());
    const auto before = localIds();
    // Makes sure there is something to lose; otherwise two nearly empty trees could compare as
    // equal.
    ASSERT_TRUE (before.contains ("col-ada-favourites"));

    // One reply has no collections at all, the other only a heading. Both are reported as
    // successful, so the status alone does not warn the sync that the list is incomplete.
    const juce::StringArray replies { R"({"sources":[],"collections":[]})",
                                      R"({"sources":[],"collections":[{"id":"stc","name":"Store","isHeading":true,"source":""}]})" };
    for (const auto& reply : replies)
    {
        // The reply as the client hands it over.
        const int start = requestCount();
        cache->startSyncRound (UserCollectionsResponseInfo (juce::JSON::parse (reply)), QfnApiClient::ResponseStatus::success);
        ASSERT_TRUE (settle());
        EXPECT_EQ (localIds(), before) << reply;
        EXPECT_EQ (store.deletes, 0) << reply;
        EXPECT_TRUE (requests ("/v1/collection/delete", start).isEmpty());
    }
}

TEST_F (SyncFaults, ACollectionWhoseFirstUploadFailedIsUploadedAgainNotDeleted)
{
    ASSERT_TRUE (runPass());
    auto made = addLocalCollection ("myc", "Unlucky");
    // Five failures use up the retries and leave the collection Failed. Three, as in the pause
    // test below, are retried until the upload succeeds.
    failNext ("/v1/collection/manage", 5);
    ASSERT_TRUE (runPass());
    ASSERT_EQ (made.getSyncState(), H::Failed);

    // The service has never heard of this collection, so its list lacks it. The pass must take
    // that as an upload still to be done and not as a deletion made elsewhere.
    ASSERT_TRUE (runPass());
    EXPECT_TRUE (node (made.getId()).isValid());
    EXPECT_EQ (made.getSyncState(), H::Synced);
    EXPECT_TRUE (store.document (made.getId()).isValid());
}

TEST_F (SyncFaults, AnEditorsUploadEndsWhenSomeoneElseChangedTheCollection)
{
    signInAs ("bram");
    ASSERT_TRUE (runPass());
    CollectionInfo project (node ("col-ada-project"));
    ASSERT_TRUE (project.isValid());
    ASSERT_EQ (project.getAccess(), 2);

    // Three sounds fit into a single batch of the store, so one members request is the right
    // number.
    store.addWaitingSounds ("col-ada-project", 3, "bram");
    project.setSyncState (H::NeedsToSync);
    // Puts the service's version ahead of the local one, as if someone else had edited the
    // collection in the meantime.
    syncService().post ("/test/version-offset", object ({ { "offset", 5 } }));

    const int start = requestCount();
    ASSERT_TRUE (runPass (20000)) << "the upload must end";
    EXPECT_EQ (project.getSyncState(), H::Synced);
    EXPECT_EQ (requests ("/v1/collection/members", start).size(), 1) << "the batch went once";
    EXPECT_EQ (store.countWaiting ("col-ada-project"), 0);
    EXPECT_FALSE (requests ("/v1/collection/history", start).isEmpty()) << "the other changes were fetched";

    // The local version is the service's.
    ASSERT_TRUE (runPass());
    EXPECT_EQ (project.getSyncState(), H::Synced);
    // Counts from the same start as before, so the second pass must not have sent the batch again
    // either.
    EXPECT_TRUE (requests ("/v1/collection/members", start).size() == 1);
}

TEST_F (SyncFaults, ACancelledHandlerAppliesNoLateReply)
{
    ASSERT_TRUE (runPass());
    auto made = addLocalCollection ("myc", "First name");
    ASSERT_TRUE (runPass());

    // Renamed again as soon as the service has answered the post of the
    // first rename, before its reply is delivered: the handler that sent it
    // is cancelled, and its reply comes late.
    struct RenameWhenPosted : juce::ValueTree::Listener
    {
        std::function<void()> onUploadStep;
        void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
        {
            // Runs inside the property change, so the work is posted and the handler can go on to
            // send its request. The exchange empties the function, so the upload of the third name
            // does not trigger another rename.
            if (property == F::syncState && (int) node.getProperty (property) == H::UploadLocalInfo && onUploadStep)
                juce::MessageManager::callAsync (std::exchange (onUploadStep, nullptr));
        }
    } renamer;

    // Taken after the second pass, which leaves the first upload out of the count below.
    const int start = requestCount();
    bool renamedAgain = false;
    renamer.onUploadStep = [&]
    {
        // The post is on its way: wait (delivering nothing) for its answer.
        if (serviceAnswered ("/v1/collection/manage", start))
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        // Still on the message thread, which has been blocked since the post, so the reply to the
        // second name is queued but not yet delivered when this rename cancels its handler.
        made.setName ("Third name");
        renamedAgain = true;
    };
    made.tree.addListener (&renamer);
    made.setName ("Second name");

    ASSERT_TRUE (pumpUntil ([&] { return renamedAgain; }, 10000));
    ASSERT_TRUE (settle());
    // The listener is destroyed before the collection, so it has to be taken off the tree first.
    made.tree.removeListener (&renamer);

    EXPECT_EQ (made.getName(), "Third name");
    EXPECT_EQ (made.getSyncState(), H::Synced);
    const auto manage = requests ("/v1/collection/manage", start);
    // One post for each rename. The late reply must neither bring back the second name nor cause a
    // further upload.
    ASSERT_EQ (manage.size(), 2);
    EXPECT_EQ (manage[0]["body"]["Name"].toString(), "Second name");
    EXPECT_EQ (manage.getLast()["body"]["Name"].toString(), "Third name");
}

TEST_F (SyncFaults, ACancelledHandlerReportsSoTheCollectionSyncsAgain)
{
    ASSERT_TRUE (runPass());
    auto made = addLocalCollection ("myc", "Paused");
    ASSERT_TRUE (settle());

    // A rename whose upload is retried a few times: its handler is busy
    // long enough to be seen.
    failNext ("/v1/collection/manage", 3);
    made.setName ("Paused, renamed");
    ASSERT_TRUE (pumpUntil ([&] { return cache->getActiveHandler (made.getId()) != nullptr; }, 10000));

    cache->pauseSyncing (true);
    // A cancelled handler that never reported would stay in the active list, and the collection
    // could not be synced again after the pause.
    EXPECT_TRUE (pumpUntil ([&] { return cache->getNumActiveHandlers() == 0; }, 5000)) << "the cancelled handler reported";

    cache->pauseSyncing (false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (made.getSyncState(), H::Synced);
    EXPECT_EQ (made.getName(), "Paused, renamed");
    cache->stopTimer();
}

TEST_F (SyncFaults, AFailedDeleteStaysPendingUntilTheServiceConfirms)
{
    ASSERT_TRUE (runPass());
    failNext ("/v1/collection/delete", 5);
    // The node leaves the visible tree for the pending one, where it waits for the service's
    // answer.
    cache->deleteCloudCollection (node ("col-ada-favourites"));
    ASSERT_TRUE (settle());

    auto pending = findDescendantWithProperty (cache->getPendingDeletionTree(), F::id, "col-ada-favourites");
    ASSERT_TRUE (pending.isValid()) << "still pending after five failures";
    EXPECT_EQ ((int) pending.getProperty (F::syncState), H::Deleted);
    // The stored document stays as well, marked with state 1, and goes only when the delete is
    // confirmed.
    EXPECT_EQ (store.document ("col-ada-favourites").getProperty (F::syncState), juce::var (1));

    // The next pass does not bring it back; it deletes it on the service.
    ASSERT_TRUE (runPass());
    EXPECT_FALSE (node ("col-ada-favourites").isValid());
    EXPECT_FALSE (findDescendantWithProperty (cache->getPendingDeletionTree(), F::id, "col-ada-favourites").isValid());
    EXPECT_FALSE (store.document ("col-ada-favourites").isValid());
}

TEST_F (SyncFaults, AMoveDuringAFailedPassIsKept)
{
    ASSERT_TRUE (runPass());
    auto project = node ("col-ada-project");
    auto favourites = node ("col-ada-favourites");

    // A single failure, which hits the list request of the next pass and leaves the later passes
    // alone.
    failNext ("/v3/collection/user", 1);
    cache->syncWithCloud();
    // No message has been pumped since the call, so the move below happens while the reply is
    // still outstanding.
    ASSERT_TRUE (cache->isPassPending());

    // The user moves a collection while the pass's request is out.
    favourites.getParent().removeChild (favourites, nullptr);
    project.appendChild (favourites, nullptr);
    // The uniqueId depends on the parent, so it has to be renewed once the node is in its new
    // place.
    CollectionInfo (favourites).updateUniqueId (true);
    ASSERT_TRUE (settle());
    EXPECT_FALSE (cache->isPassPending()) << "a failed reply ends the pass";

    ASSERT_TRUE (runPass());
    // The handle still refers to the moved node, so this compares its actual parent and not a copy
    // found under the same id.
    EXPECT_EQ (favourites.getParent(), project) << "the next pass keeps the move";
    EXPECT_EQ (CollectionInfo (favourites).getSyncState(), H::Synced);

    // And the service follows it.
    ASSERT_TRUE (runPass());
    EXPECT_EQ (node ("col-ada-favourites").getParent(), project);
}

TEST_F (SyncFaults, AMovedCollectionIsMatchedByItsIdNotCopied)
{
    ASSERT_TRUE (runPass());
    auto myc = node ("myc");
    auto project = node ("col-ada-project");
    auto favourites = node ("col-ada-favourites");

    // The move as the collections panel makes it.
    myc.removeChild (favourites, nullptr);
    project.appendChild (favourites, nullptr);
    CollectionInfo (favourites).updateUniqueId (true);
    // Both parents list their children by id, so the old and the new one must be refreshed after
    // the move.
    CollectionInfo (myc).updateChildIds();
    CollectionInfo (project).updateChildIds();
    const int start = requestCount();
    ASSERT_TRUE (settle());
    ASSERT_TRUE (runPass());

    // First and last position agree only if the id occurs once. They would also agree if it were
    // missing, which the next check rules out.
    EXPECT_EQ (localIds().joinIntoString (",").indexOf ("col-ada-favourites"), localIds().joinIntoString (",").lastIndexOf ("col-ada-favourites"))
        << "one node";
    EXPECT_EQ (node ("col-ada-favourites").getParent(), project);
    EXPECT_EQ ((juce::int64) store.document ("col-ada-favourites").getProperty (F::uniqueId), CollectionInfo (favourites).getUniqueId())
        << "the stored node is the moved one";
    // A move must reach the service as a change of parent. A delete or unsubscribe would mean it
    // was treated as a removal followed by a new collection.
    EXPECT_TRUE (requests ("/v1/collection/delete", start).isEmpty());
    EXPECT_TRUE (requests ("/v1/collection/unsubscribe", start).isEmpty());
}
