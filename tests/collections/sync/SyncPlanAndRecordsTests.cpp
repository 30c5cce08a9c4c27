// What a handler plans for a local and a cloud node, how cloud values are
// merged, and the records sent to the service.

#include "collections/sync/CollectionSyncHandler.h"
#include "collections/sync/SyncRecords.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"

#include <gtest/gtest.h>

namespace F = CollectionInfoFields;
using H = CollectionSyncHandler;

namespace
{
// The order of the members matters, because the tests fill it by position: { "c", 2, 0, 1,
// "lib-foley" } is id, state, version, access, source. Trailing values may be left out and keep
// their defaults.
struct Node
{
    juce::String id;
    int state = 0;
    juce::int64 version = 0;
    int access = 4;
    juce::String source = "localDatabaseSource";
};

// An empty id is not set at all, so make ({}) stands for a cloud node that the reply did not
// contain.
CollectionInfo make (const Node& n)
{
    CollectionInfo c;
    if (n.id.isNotEmpty())
        c.setUserLibId (n.id);
    c.setSyncState (n.state);
    c.setVersion (n.version);
    c.setAccess (n.access);
    c.setSource (n.source);
    return c;
}

// Joins the state names in queue order, so that one string comparison checks both which actions
// are planned and their sequence.
juce::String names (const juce::Array<int>& queue)
{
    juce::StringArray out;
    for (auto a : queue)
        out.add (syncStateName (a));
    return out.joinIntoString (",");
}
} // namespace

TEST (SyncPlan, TheQueueFollowsTheLocalAndTheCloudNode)
{
    struct Case
    {
        const char* what;
        Node local, cloud;
        const char* expected;
    };
    // The last three rows differ mainly in version and access. Local 2 against cloud 5 as viewer
    // saves and downloads, with no upload. Local 5 against 3 as admin uploads the info, the
    // permissions and the sounds. At 5 on both sides an editor only uploads sounds. BumpVersion
    // closes all three queues.
    const Case cases[] = {
        { "synced, same version", { "c", 11, 4 }, { "c", 0, 4 }, "Synced" },
        { "deleted locally", { "c", 1, 4 }, { "c", 0, 4 }, "Deleted" },
        { "confirmed before, no longer listed", { "c", 3, 4 }, {}, "Deleted" },
        { "created here", { "c", 0, 0 }, {}, "NeedsToSync,UploadLocalInfo,PermissionChanged,UploadToApi,BumpVersion" },
        { "never confirmed, failed upload", { "c", 12, 0 }, {}, "NeedsToSync,UploadLocalInfo,PermissionChanged,UploadToApi,BumpVersion" },
        { "from the service, editor", { "c", 2, 0, 2 }, { "c", 0, 7, 2 }, "NewFromCloud,NeedsToSync,SaveCloudInfo,DownloadFromApi,UploadToApi,BumpVersion" },
        { "from the service, a library", { "c", 2, 0, 1, "lib-foley" }, { "c", 0, 3 }, "NewFromCloud,SaveCloudInfo,BumpVersion" },
        { "from the service, no id yet", { "", 2, 0, 2 }, { "c", 0, 3 }, "NewFromCloud,SaveCloudInfo,DownloadFromApi,BumpVersion" },
        { "viewer, newer on the service", { "c", 3, 2, 1 }, { "c", 0, 5, 1 }, "NeedsToSync,SaveCloudInfo,DownloadFromApi,BumpVersion" },
        { "admin, local newer", { "c", 3, 5, 3 }, { "c", 0, 3, 3 }, "NeedsToSync,UploadLocalInfo,PermissionChanged,UploadToApi,BumpVersion" },
        { "editor, same version", { "c", 3, 5, 2 }, { "c", 0, 5, 2 }, "NeedsToSync,UploadToApi,BumpVersion" },
    };

    // The description is printed with a failure, since the line number is the same for every row.
    for (const auto& c : cases)
        EXPECT_EQ (names (H::buildActionQueue (make (c.local), make (c.cloud))), c.expected) << c.what;
}

// The false passed to buildActionQueue marks a reply whose gaps prove nothing. With the default, a
// confirmed node missing from the reply is planned as "Deleted", as the table above shows. The
// checks only rule that plan out and leave open which other one is chosen.
TEST (SyncPlan, NoLocalDeletionFromAReplyThatCannotBeTrustedOrForSections)
{
    // Confirmed before, but the reply was empty or lacked its sections.
    EXPECT_NE (names (H::buildActionQueue (make ({ "c", 11, 4 }), make ({}), false)), "Deleted");

    // Sections and headings are never deleted because a reply lacks them.
    CollectionInfo root;
    // The section is tested in its place below the root, whereas the heading further down has no
    // parent and is kept because of its flag alone.
    root.setUserLibId ("mongoRootCollection");
    auto section = make ({ "myc", 11, 4 });
    root.addChild (section);
    EXPECT_NE (names (H::buildActionQueue (section, make ({}))), "Deleted");

    auto heading = make ({ "h", 11, 4 });
    heading.setIsHeading (true);
    EXPECT_NE (names (H::buildActionQueue (heading, make ({}))), "Deleted");
}

// Local and cloud values differ in each compared field, for example unique id 77 against 99, so
// that the outcome shows which side won.
TEST (SyncMerge, CloudValuesReplaceLocalOnesButNeverAnExistingIdentity)
{
    auto local = make ({ "local-id", 3, 2 });
    local.setUniqueId (77);
    local.setIcon ("Folder_Icon");
    auto cloud = make ({ "cloud-id", 0, 9, 2, "col" });
    cloud.setName ("Cloud name");
    cloud.setUniqueId (99);
    cloud.setShared (true);

    // The third argument decides about the version alone: with false the local 2 stays, with true
    // in the second call it becomes 9.
    H::mergeCloudInfo (cloud, local, false, nullptr);
    EXPECT_EQ (local.getName(), "Cloud name");
    EXPECT_EQ (local.getId(), "local-id");
    EXPECT_EQ (local.tree.getProperty (F::userLibId).toString(), "local-id");
    EXPECT_EQ (local.getUniqueId(), 77);
    EXPECT_EQ (local.getSource(), "localDatabaseSource");
    EXPECT_TRUE (local.isShared());
    EXPECT_EQ (local.getIcon(), "Folder_Icon") << "the icon is the local one";
    EXPECT_EQ (local.getVersion(), 2) << "no version without asking";

    H::mergeCloudInfo (cloud, local, true, nullptr);
    EXPECT_EQ (local.getVersion(), 9);

    // A node without an identity takes the cloud's, so the id and unique id are protected only
    // where they already exist.
    CollectionInfo blank;
    H::mergeCloudInfo (cloud, blank, false, nullptr);
    EXPECT_EQ (blank.getId(), "cloud-id");
    EXPECT_EQ (blank.getUniqueId(), 99);
}

//==============================================================================
namespace
{
// userLib lists the ids of the collections the sound belongs to. makeMemberRecord compares it with
// the collection at hand, so this argument decides between "edit" and "rem". The path is built
// from the uuid: "uuid-1" gives "/s/uuid-1.wav".
VeskSound localSound (const juce::String& soundId, const juce::String& uuid, juce::StringArray userLib)
{
    VeskSound s;
    s.setProperty (SoundFields::soundID, soundId);
    s.setProperty (SoundFields::veskUUID, uuid);
    s.setProperty (SoundFields::filePath, "/s/" + uuid + ".wav");
    s.setProperty (SoundFields::filename, uuid + ".wav");
    s.setProperty (SoundFields::sampleRate, 48000);
    juce::Array<juce::var> lib;
    for (auto& l : userLib)
        lib.add (l);
    s.setProperty (SoundFields::userLib, lib);
    return s;
}

// Turns the member tree into the JSON for the service, so that the checks apply to the field names
// and types sent and not to those of the tree.
juce::var wire (const juce::ValueTree& member) { return createCollectionOperationJson (member); }
} // namespace

TEST (SyncRecords, MemberRecordsOfLocalAndCloudSounds)
{
    CollectionInfo collection;
    collection.setUserLibId ("col-1");

    // A local sound without soundID sends its veskUUID in both places.
    auto member = SyncRecords::makeMemberRecord (collection, localSound ({}, "uuid-1", { "col-1" }));
    auto json = wire (member);
    // An "edit", because the sound's userLib contains "col-1". The two records further down lack
    // that id, one with another collection and one with an empty list, and the first of them is
    // checked to be a "rem".
    EXPECT_EQ (json["action"].toString(), "edit");
    EXPECT_EQ (json["soundId"].toString(), "uuid-1");
    EXPECT_EQ (json["LocalSound"]["id"].toString(), "uuid-1");
    EXPECT_EQ (json["LocalSound"]["localPath"].toString(), "/s/uuid-1.wav");
    EXPECT_EQ ((int) json["LocalSound"]["SampleRate"], 48000) << "numbers stay numbers";
    EXPECT_TRUE (json["LocalSound"]["Microphone"].isVoid()) << "a missing field is null";
    // Reading an absent key also gives a void value, so the check above cannot tell null from
    // missing. This one proves that the key is there.
    EXPECT_TRUE (json["LocalSound"].getDynamicObject()->hasProperty ("Microphone"));
    EXPECT_FALSE (json.getDynamicObject()->hasProperty ("libraryId"));

    // Taken out of the collection but still waiting to sync for it.
    EXPECT_EQ (wire (SyncRecords::makeMemberRecord (collection, localSound ("sid", "uuid-2", { "other" })))["action"].toString(), "rem");
    // Once a soundID exists it is sent in place of the veskUUID: "sid" and not "uuid-2".
    EXPECT_EQ (wire (SyncRecords::makeMemberRecord (collection, localSound ("sid", "uuid-2", {})))["soundId"].toString(), "sid");

    // A cloud sound with its library.
    auto cloud = localSound ("snd-foley-steps-001", "u3", { "col-1" });
    // The path "Cloud" is what makes this a cloud sound: its record names the library and
    // collection it comes from and carries no file details.
    cloud.setProperty (SoundFields::filePath, "Cloud");
    cloud.setProperty (SoundFields::libraryId, "lib-foley");
    cloud.setProperty (SoundFields::collectionId, "lib-foley-steps");
    json = wire (SyncRecords::makeMemberRecord (collection, cloud));
    EXPECT_EQ (json["libraryId"].toString(), "lib-foley");
    EXPECT_EQ (json["collectionId"].toString(), "lib-foley-steps");
    EXPECT_FALSE (json.getDynamicObject()->hasProperty ("LocalSound"));

    // A cloud sound without library and collection: "LocalSound" null.
    auto bare = localSound ("snd-x", "u4", { "col-1" });
    bare.setProperty (SoundFields::filePath, "Cloud");
    json = wire (SyncRecords::makeMemberRecord (collection, bare));
    // Both checks are needed: the key must be present and its value null, unlike the record above,
    // where the key is left out altogether.
    EXPECT_TRUE (json.getDynamicObject()->hasProperty ("LocalSound"));
    EXPECT_TRUE (json["LocalSound"].isVoid());
}

TEST (SyncRecords, TheShareRecordOfANodeHasNoOwnerAndNoMembers)
{
    CollectionInfo c;
    c.setUserLibId ("col-1");
    // The second argument selects the list: names set with 1 appear under "readers" and "writers",
    // while the admins set with 2 appear under "teamAdmins".
    c.setReaders ({ "r" }, 1);
    c.setWriters ({ "w" }, 1);
    c.setAdmins ({ "ta" }, 2);
    c.setTeamAccess (2);

    const auto share = SyncRecords::makeShareInfo (c);
    const auto json = share.toJson (false);
    EXPECT_EQ (json["collectionId"].toString(), "col-1");
    EXPECT_FALSE ((bool) json["overwrite"]);
    EXPECT_EQ (json["readers"][0].toString(), "r");
    EXPECT_EQ (json["writers"][0].toString(), "w");
    EXPECT_EQ (json["teamAdmins"][0].toString(), "ta");
    EXPECT_EQ ((int) json["teamAccess"], 2);
    // The record is made from the node alone, which supplies neither an owner nor member names, so
    // both are expected to be empty.
    EXPECT_TRUE (share.getOwnerId().isEmpty());
    EXPECT_EQ (share.getMemberNames().size(), 0);

    // On the wire an empty owner is left out.
    const auto body = juce::JSON::parse (QfnApiClient::createShareCollectionRequestJson (share));
    EXPECT_FALSE (body.getDynamicObject()->hasProperty ("ownerId"));
}
