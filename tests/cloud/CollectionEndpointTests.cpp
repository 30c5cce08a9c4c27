// The ten collection operations against the stand-in, and the reply checks
// that turn a success into a malformed reply.

#include "CloudTestSupport.h"
#include "cloud/api/QfnApiClient.h"
#include "core/SoundFields.h"
#include "core/ValueTreeJson.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace orvanta::cloudtest;
using orvanta::test::pumpUntil;
using Status = QfnApiClient::ResponseStatus;

namespace
{
// Starts one operation with a callback and waits for it; returns the
// callback's arguments.
template <typename... Args, typename Start>
std::tuple<Args...> answerOf (Start&& start)
{
    // The optional doubles as the "has answered" flag, so argument types need no special value for
    // "nothing yet".
    std::optional<std::tuple<Args...>> got;
    start ([&] (Args... args) { got.emplace (std::move (args)...); });
    // The reply arrives through the message loop, so the wait has to pump messages; a plain sleep
    // would block the delivery.
    pumpUntil ([&] { return got.has_value(); }, 20000);
    EXPECT_TRUE (got.has_value()) << "no reply";
    // After a timeout the test is already marked as failed, and the caller gets value-initialised
    // arguments that it can still unpack.
    return got.has_value() ? *got : std::tuple<Args...> {};
}

// For operations that answer with a status alone. The fixed std::function type gives the generic
// lambdas of the callers a concrete callback type.
Status statusOf (const std::function<void (QfnApiClient::StatusCallback)>& start) { return std::get<0> (answerOf<Status> (start)); }

CollectionInfo newCollection (const juce::String& name)
{
    CollectionInfo c;
    // The service is shared by all tests of the process, so each collection gets its own id: the
    // prefix plus the first 12 characters of a new Uuid.
    c.setId ("col-test-" + juce::Uuid().toString().substring (0, 12));
    c.setName (name);
    c.setDescription ("made by a test");
    return c;
}

// Builds one entry of the Members array. The property names become the JSON keys of the request,
// in the order in which they are set here.
juce::ValueTree memberOperation (const juce::String& action, const juce::String& soundId, const juce::String& libraryId, const juce::String& collectionId)
{
    juce::ValueTree op ("operation");
    op.setProperty ("action", action, nullptr);
    op.setProperty ("soundId", soundId, nullptr);
    op.setProperty ("libraryId", libraryId, nullptr);
    op.setProperty ("collectionId", collectionId, nullptr);
    return op;
}

// Builds a tree one level deep, with every id directly under "myc". An empty list gives a root
// without children.
juce::ValueTree hierarchyRoot (const juce::StringArray& childIds)
{
    juce::ValueTree root ("collections");
    root.setProperty ("id", "myc", nullptr);
    for (const auto& id : childIds)
    {
        juce::ValueTree node ("collections");
        node.setProperty ("id", id, nullptr);
        root.appendChild (node, nullptr);
    }
    return root;
}
} // namespace

class CollectionEndpoints : public ::testing::Test
{
protected:
    // The order matters: the service must run before ada can sign in and before its base URL is
    // known. A failed requirement is a fatal failure in SetUp, so GoogleTest skips the test body
    // and client is never used while null.
    void SetUp() override
    {
        ORV_REQUIRE_SERVICE();
        signInAda();
        client = std::make_unique<QfnApiClient> (service().baseUrl());
    }

    CollectionInfo create (const juce::String& name)
    {
        // Returns the record from the reply and not the one that was sent, so callers see the id
        // and version that the service assigned or confirmed.
        auto [made, status] = answerOf<CollectionInfo, Status> ([&] (auto cb) { client->manageCollection (newCollection (name), cb); });
        EXPECT_EQ (status, Status::success);
        return made;
    }

    std::unique_ptr<QfnApiClient> client;
};

TEST_F (CollectionEndpoints, UserCollectionsCarrySourcesAndTrees)
{
    auto [info, status] = answerOf<UserCollectionsResponseInfo, Status> ([&] (auto cb) { client->getUserCollections (cb); });
    EXPECT_EQ (status, Status::success);
    EXPECT_GT (info.sources.getNumChildren(), 0);
    // The exact count is an assertion because the next line reads child 0; that first entry is the
    // root "myc", under which the hierarchy test places its collection.
    ASSERT_EQ (info.collections.getNumChildren(), 2);
    EXPECT_EQ (info.collections.getChild (0).getProperty ("id").toString(), "myc");
}

// One long scenario in which each step builds on what the service kept from the step before: the
// sound added as a member shows up in the history, the writer who was added is read back, and the
// hand-over comes before the unsubscribe. Moving a step changes what the later ones find.
TEST_F (CollectionEndpoints, ManageMembersHistoryShareOwnerHierarchyUnsubscribeAndDelete)
{
    // Manage: a new collection is created at version 1.
    const auto col = create ("Test collection");
    ASSERT_TRUE (col.getId().startsWith ("col-test-"));
    EXPECT_EQ (col.getVersion(), 1);

    // Members: the reply is the bare new version.
    const auto [version, membersStatus] = answerOf<juce::int64, Status> (
        [&] (auto cb) { client->modifyCollectionMembers (col, { memberOperation ("edit", "snd-foley-steps-001", "lib-foley", "lib-foley-steps") }, cb); });
    EXPECT_EQ (membersStatus, Status::success);
    EXPECT_EQ (version, 2);

    // History: the added sound comes back as a member of this collection only.
    const auto [history, sounds, removed, token, historyStatus] = answerOf<CollectionInfo, juce::Array<VeskSound>, juce::StringArray, juce::String, Status> (
        [&] (auto cb) { client->getCollectionHistory (col, {}, cb); });
    EXPECT_EQ (historyStatus, Status::success);
    EXPECT_EQ (history.getId(), col.getId());
    ASSERT_EQ (sounds.size(), 1);
    EXPECT_EQ (sounds[0].getProperty (SoundFields::veskUUID).toString(), "snd-foley-steps-001");
    // The operation named "lib-foley-steps" as its collection, yet userLib must hold just the id
    // of the collection whose history was asked for.
    const auto userLib = sounds[0].getProperty (SoundFields::userLib);
    ASSERT_EQ (userLib.size(), 1);
    EXPECT_EQ (userLib[0].toString(), col.getId());
    EXPECT_TRUE (removed.isEmpty());
    EXPECT_TRUE (token.isEmpty());

    // Share with bram as an editor.
    ShareInfo share;
    share.setCollectionId (col.getId());
    share.setWriters ({ "user-bram" }, 1);
    const auto [shared, shareReply, shareStatus] = answerOf<CollectionInfo, ShareInfo, Status> ([&] (auto cb) { client->shareCollection (share, cb); });
    EXPECT_EQ (shareStatus, Status::success);
    EXPECT_EQ (shared.getId(), col.getId());
    EXPECT_EQ (shareReply.getCollectionId(), col.getId());
    // The list is read with the same second argument, 1, that it was written with.
    EXPECT_TRUE (shareReply.getWriters (1).contains ("user-bram"));

    // Share info, read back with a GET.
    const auto [read, readStatus] = answerOf<ShareInfo, Status> ([&] (auto cb) { client->getShareInfo (col, cb); });
    EXPECT_EQ (readStatus, Status::success);
    EXPECT_EQ (read.getOwnerId(), "user-ada");
    EXPECT_TRUE (read.getWriters (1).contains ("user-bram"));

    // Hierarchy: the collection placed under "myc".
    EXPECT_EQ (statusOf ([&] (auto cb) { client->updateCollectionHierarchy (hierarchyRoot ({ col.getId() }), cb); }), Status::success);

    // Hand-over to bram; ada stays as an admin and may then unsubscribe.
    ShareInfo handOver;
    handOver.setCollectionId (col.getId());
    // This record carries only the collection id and the new owner, set directly on the tree;
    // readers and writers are left out.
    handOver.tree.setProperty ("ownerId", "user-bram", nullptr);
    const auto [owned, ownerStatus] = answerOf<ShareInfo, Status> ([&] (auto cb) { client->setCollectionOwner (handOver, cb); });
    EXPECT_EQ (ownerStatus, Status::success);
    EXPECT_EQ (owned.getOwnerId(), "user-bram");

    EXPECT_EQ (statusOf ([&] (auto cb) { client->unsubscribe (col, cb); }), Status::success);

    // Delete a collection of ada's own.
    const auto other = create ("To delete");
    EXPECT_EQ (statusOf ([&] (auto cb) { client->deleteCollection (other, cb); }), Status::success);
}

// Delete, unsubscribe and hierarchy allow empty replies; still only an
// empty 2xx reply is a success.
TEST_F (CollectionEndpoints, FailuresOfRequestsWithEmptyRepliesAllowedKeepTheirStatus)
{
    CollectionInfo foreign;
    // This collection is not ada's, so the service refuses the delete even though the request
    // itself is well formed.
    foreign.setId ("col-bram-ideas");
    EXPECT_EQ (statusOf ([&] (auto cb) { client->deleteCollection (foreign, cb); }), Status::refused);

    // The body is empty just as in a valid reply, so only the code 500 can tell the failure apart.
    service().failNext ("/v1/collection/unsubscribe", 500, "");
    EXPECT_EQ (statusOf ([&] (auto cb) { client->unsubscribe (foreign, cb); }), Status::httpError);

    // Here the failing reply has a body, which must not change the outcome either.
    service().failNext ("/v1/collection/tree", 503, "down");
    EXPECT_EQ (statusOf ([&] (auto cb) { client->updateCollectionHierarchy (hierarchyRoot ({}), cb); }), Status::httpError);

    // An empty 2xx reply is a success.
    ORV_REQUIRE_SHAPER();
    QfnApiClient shaped (shaper().url (""));
    EXPECT_EQ (statusOf ([&] (auto cb) { shaped.deleteCollection (foreign, cb); }), Status::success);
}

TEST_F (CollectionEndpoints, HistoryPagesFollowTheirTokensAndKeepOnlyStringDegens)
{
    const auto col = create ("History");
    // Builds one reply page as JSON text. degens is inserted raw so that a case can pass something
    // other than an array, and a null token leaves out the continuationToken key, which marks the
    // last page.
    auto page = [&] (const char* token, const char* degens)
    {
        return juce::JSON::parse (juce::String (R"({"collection":{"id":")") + col.getId()
                                  + R"(","version":3},"sounds":[{"id":"snd-a","userLib":["elsewhere"]}],"degens":)" + degens
                                  + (token != nullptr ? juce::String (R"(,"continuationToken":")") + token + "\"" : juce::String()) + "}");
    };
    auto* script = new juce::DynamicObject();
    // The var takes a counted reference to the new DynamicObject, so the object is released with
    // it.
    juce::var scriptHolder (script);
    script->setProperty ("collectionId", col.getId());
    // The first page mixes a number into its degens array and names "page-2" as the next token;
    // the second has a plain string where the array belongs and no token.
    script->setProperty ("pages", juce::Array<juce::var> { page ("page-2", R"([1,"gone-1","gone-2"])"), page (nullptr, "\"none\"") });
    service().post ("/test/history-script", scriptHolder);

    auto fetch = [&] (const juce::String& from)
    {
        return answerOf<CollectionInfo, juce::Array<VeskSound>, juce::StringArray, juce::String, Status> ([&] (auto cb)
                                                                                                          { client->getCollectionHistory (col, from, cb); });
    };

    const auto [first, sounds, removed, token, status] = fetch ({});
    EXPECT_EQ (status, Status::success);
    // From [1,"gone-1","gone-2"] the number 1 is dropped and both strings are kept in order.
    EXPECT_EQ (removed.joinIntoString (","), "gone-1,gone-2");
    EXPECT_EQ (token, "page-2");
    ASSERT_EQ (sounds.size(), 1);
    // The reply said ["elsewhere"]; the client replaces that list with the id of the requested
    // collection.
    EXPECT_EQ (juce::JSON::toString (sounds[0].getProperty (SoundFields::userLib), true), "[\"" + col.getId() + "\"]");

    // Passing the returned token on is what makes the service hand out the second page.
    const auto [second, moreSounds, moreRemoved, lastToken, secondStatus] = fetch (token);
    EXPECT_EQ (secondStatus, Status::success);
    // degens was the string "none", which is not an array, so nothing counts as removed and the
    // reply is still a success.
    EXPECT_TRUE (moreRemoved.isEmpty());
    EXPECT_TRUE (lastToken.isEmpty());

    // The second request carried the token and the page size 500.
    const auto requests = service().requests();
    // The last recorded request is the second history call, since nothing has been sent after it.
    const auto body = requests.getLast().getProperty ("body", {});
    EXPECT_EQ (body.getProperty ("ContinuationToken", {}).toString(), "page-2");
    EXPECT_EQ ((int) body.getProperty ("PageSize", 0), 500);
}

TEST_F (CollectionEndpoints, RepliesLackingWhatTheyMustHoldAreMalformed)
{
    ORV_REQUIRE_SHAPER();
    // The shaper answers with an empty 2xx reply. That is enough for a delete, but these three
    // operations need content, so each one reports a malformed reply.
    QfnApiClient shaped (shaper().url (""));
    const auto [version, membersStatus] = answerOf<juce::int64, Status> ([&] (auto cb) { shaped.modifyCollectionMembers (newCollection ("x"), {}, cb); });
    EXPECT_EQ (membersStatus, Status::malformedReply);
    // With no version in the reply the callback gets -1, which cannot be mistaken for a real
    // version such as 1.
    EXPECT_EQ (version, -1);

    EXPECT_EQ (std::get<1> (answerOf<CollectionInfo, Status> ([&] (auto cb) { shaped.manageCollection (newCollection ("x"), cb); })), Status::malformedReply);
    EXPECT_EQ (std::get<1> (answerOf<UserCollectionsResponseInfo, Status> ([&] (auto cb) { shaped.getUserCollections (cb); })), Status::malformedReply);
}

TEST (CollectionReplies, AManagedCollectionWithAnIconLosesItsImageUrl)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());
    auto c = newCollection ("Icon");
    // The icon is set before sending, and the returned record must keep it while its image URL is
    // empty.
    c.setIcon ("Star");
    CollectionInfo made;
    bool done = false;
    client.manageCollection (c,
                             [&] (CollectionInfo r, Status)
                             {
        made = r;
        done = true;
    });
    // made and done are locals captured by reference, so the test waits for the callback before it
    // reads them.
    ASSERT_TRUE (pumpUntil ([&] { return done; }, 20000));
    EXPECT_EQ (made.getIcon(), "Star");
    EXPECT_TRUE (made.getImageUrl().isEmpty());
}
