// The sharing model: levels, member rows, edits of the share record, the
// hand-over, and writing a record into a collection node.

#include "ServiceSyncFixture.h"

#include "collections/sync/PermissionsManager.h"

using namespace orvanta::test;
namespace F = CollectionInfoFields;

namespace
{
juce::var parse (const char* text) { return juce::JSON::parse (juce::String (text)); }

// Signs "ada" (team "Harbor Sound" with bram) in without the service.
void actAsAda()
{
    auto* auth = VeskAuth::getInstance();
    auth->parseAuthResponse (parse (R"({"user":{"id":"user-ada","email":"ada@example.test","displayName":"Ada Lind"},
        "team":{"id":"team-harbor","name":"Harbor Sound","members":{"user-ada":"Ada Lind","user-bram":"Bram Oak"}}})"));
}

// Wraps a manager around an empty collection with no client, so the share record under test comes
// from the given JSON alone and nothing can be fetched over it.
struct Manager
{
    explicit Manager (const char* shareJson)
        : manager (CollectionInfo (juce::ValueTree (F::collections)), nullptr)
    {
        manager.setShareInfo (ShareInfo (parse (shareJson)));
    }
    PermissionsManager manager;
};
} // namespace

TEST (PermissionsManager, LevelsComeFromTheOwnerAndTheLists)
{
    actAsAda();
    // "o" stands both as owner and in admins to show that ownership is looked at first. "tw" is in
    // the team list only, so it has level 0 when asked as type 1 and level 2 when asked as type 2.
    Manager m (R"({"collectionId":"c","ownerId":"o","admins":["o","a"],"writers":["w"],"readers":["r"],"teamWriters":["tw"]})");
    auto& p = m.manager;
    EXPECT_EQ (p.getAccessLevel ("o", 1), 4) << "the owner even when also an admin";
    EXPECT_EQ (p.getAccessLevel ("a", 1), 3);
    EXPECT_EQ (p.getAccessLevel ("w", 1), 2);
    EXPECT_EQ (p.getAccessLevel ("r", 1), 1);
    EXPECT_EQ (p.getAccessLevel ("tw", 1), 0);
    EXPECT_EQ (p.getAccessLevel ("tw", 2), 2);
}

TEST (PermissionsManager, EditsOfTheRecord)
{
    actAsAda();
    // "x" is a writer in its own right and also through the team, so that the removal below can
    // show which of the two lists it touches.
    Manager m (R"({"collectionId":"c","ownerId":"user-ada","isShared":true,"writers":["x"],"teamWriters":["x"]})");
    auto& p = m.manager;

    // Inviting twice leaves one entry.
    p.setPermission ("bob@example.test", 2, 1, false);
    p.setPermission ("bob@example.test", 2, 1, false);
    EXPECT_EQ (p.getShareInfo().getWriters (1), juce::StringArray ({ "x", "bob@example.test" }));

    // Removing a team member touches only the team lists.
    p.setPermission ("x", 0, 2, true);
    EXPECT_EQ (p.getShareInfo().getWriters (2), juce::StringArray());
    EXPECT_TRUE (p.getShareInfo().getWriters (1).contains ("x"));
}

TEST (PermissionsManager, TheFirstEditOfAnUnsharedRecordWritesTheUserFirst)
{
    actAsAda();
    // The record names no owner and gives only the user's own access. Without writing that user in
    // first, the edit would leave a record that lists Bram and nobody who owns it.
    Manager m (R"({"collectionId":"c","isShared":false,"access":4})");
    auto& p = m.manager;
    p.setPermission ("user-bram", 2, 1, false);
    EXPECT_EQ (p.getShareInfo().getOwnerId(), "user-ada") << "the user's own level 4 makes the user the owner";
    EXPECT_TRUE (p.getShareInfo().getWriters (1).contains ("user-bram"));

    // The own row comes first on an unshared record only.
    const auto rows = p.getMembers();
    ASSERT_FALSE (rows.isEmpty());
    EXPECT_TRUE (rows.getReference (0).isCurrentUser);
    EXPECT_EQ (rows.getReference (0).type, 0);
    EXPECT_EQ (rows.getReference (0).desc, "Harbor Sound");

    Manager shared (R"({"collectionId":"c","isShared":true,"ownerId":"user-ada","members":{"user-ada":"Ada Lind"}})");
    const auto sharedRows = shared.manager.getMembers();
    ASSERT_FALSE (sharedRows.isEmpty());
    EXPECT_EQ (sharedRows.getReference (0).type, 1);
    // Team members follow, once per member of the team.
    EXPECT_EQ (sharedRows.getReference (sharedRows.size() - 1).type, 2);
}

TEST (PermissionsManager, TeamAccessMakesTheUserTheOwnerFirst)
{
    actAsAda();
    // The record names another owner, so the test shows that setTeamAccess replaces an existing
    // owner and does not merely fill an empty one.
    Manager m (R"({"collectionId":"c","isShared":true,"ownerId":"someone"})");
    m.manager.setTeamAccess (2);
    EXPECT_EQ (m.manager.getShareInfo().getOwnerId(), "user-ada");
    EXPECT_EQ (m.manager.getShareInfo().getTeamAccess(), 2);
}

TEST (PermissionsManager, OnlyTheOwnerIsOfferedTheHandOver)
{
    actAsAda();
    // Ada is an admin here, which is level 3, one short of the owner's 4.
    Manager admin (R"({"collectionId":"c","isShared":true,"ownerId":"user-bram","admins":["user-ada"]})");
    EXPECT_FALSE (admin.manager.canTransferOwnership()) << "managing is not owning";
    bool called = false;
    // The refusal leaves the record as it was and drops the callback, so a caller must not wait
    // for an answer without asking canTransferOwnership first.
    admin.manager.transferOwnership ("user-cleo", [&] (ShareInfo, PermissionsManager::MemberList) { called = true; });
    EXPECT_EQ (admin.manager.getShareInfo().getOwnerId(), "user-bram") << "nothing changed";
    EXPECT_FALSE (called);

    Manager owner (R"({"collectionId":"c","isShared":true,"ownerId":"user-ada","writers":["user-bram"]})");
    EXPECT_TRUE (owner.manager.canTransferOwnership());
}

TEST (PermissionsManager, ApplyingARecordReachesTheDescendantsUnlessSwitchedOff)
{
    ShareInfo share (parse (R"({"collectionId":"p","isShared":true,"readers":["r"],"teamAccess":1})"));

    for (bool propagate : { true, false })
    {
        Options::setBool (OptionKeys::PropagatePermissions, propagate);
        // Made anew in each round, since readers written with propagation on would still be in the
        // child when it is off.
        CollectionInfo parent, child;
        parent.setUserLibId ("p");
        child.setUserLibId ("c");
        parent.addChild (child);

        PermissionsManager::applyShareInfo (parent, share, nullptr);
        EXPECT_EQ (parent.getReaders (1), juce::StringArray ({ "r" }));
        EXPECT_TRUE (parent.isShared());
        // The child is checked through the handle it was added with, which still refers to the
        // node inside the parent.
        EXPECT_EQ (child.getReaders (1).contains ("r"), propagate);
        EXPECT_EQ (child.isShared(), propagate);
    }
    // The option outlives this test, so it goes back to true for the tests that follow in the same
    // process.
    Options::setBool (OptionKeys::PropagatePermissions, true);
}

TEST (PermissionsManager, AnExcludedListenerHearsNothingOfTheSharedFlag)
{
    struct Heard : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override
        {
            // Counts this one property, because applying a record may write others too, and the
            // exclusion is tested for the shared flag only.
            if (p == F::isShared)
                ++count;
        }
        int count = 0;
    } excluded, other;

    CollectionInfo node;
    node.setUserLibId ("n");
    node.tree.addListener (&excluded);
    node.tree.addListener (&other);
    // The flag goes from unset to true, so it is a real change that listeners would hear. The
    // count of 1 for the other listener shows that it was written, and written once.
    PermissionsManager::applyShareInfo (node, ShareInfo (parse (R"({"collectionId":"n","isShared":true})")), &excluded);
    EXPECT_EQ (excluded.count, 0);
    EXPECT_EQ (other.count, 1);
    node.tree.removeListener (&excluded);
    node.tree.removeListener (&other);
}

class PermissionsWithService : public ServiceSyncTest
{
};

TEST_F (PermissionsWithService, TheOwnerHandsOverAndStaysAnAdmin)
{
    CollectionInfo favourites;
    favourites.setUserLibId ("col-ada-favourites");
    PermissionsManager manager (favourites, client.get());
    // The manager fetches the record itself, and until the reply is delivered there is no owner to
    // compare with. Asking canTransferOwnership earlier would test an empty record.
    ASSERT_TRUE (pumpUntil ([&] { return manager.getShareInfo().getCollectionId() == "col-ada-favourites"; }, 10000));
    ASSERT_TRUE (manager.canTransferOwnership());

    // Marks the end of the requests made so far, so only those of the hand-over are examined
    // below.
    const int start = requestCount();
    bool replied = false;
    manager.transferOwnership ("user-bram", [&] (ShareInfo, PermissionsManager::MemberList) { replied = true; });
    ASSERT_TRUE (pumpUntil ([&] { return replied; }, 10000));
    // The manager holds the new record once the callback has run. Ada moves from owner to admin,
    // which is why the same manager no longer offers the hand-over.
    EXPECT_EQ (manager.getShareInfo().getOwnerId(), "user-bram");
    EXPECT_TRUE (manager.getShareInfo().getAdmins (1).contains ("user-ada"));
    EXPECT_FALSE (manager.canTransferOwnership());

    const auto sent = requests ("/v1/collection/highlander", start);
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0]["body"]["CollectionId"].toString(), "col-ada-favourites");
    EXPECT_EQ (sent[0]["body"]["Owner"].toString(), "user-bram");
}
