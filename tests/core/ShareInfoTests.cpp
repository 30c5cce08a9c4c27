/*
 * Checks the records behind collection sharing: reading them from JSON, moving members between
 * permission lists and writing them back, along with member entries, source records and the parsed
 * collections reply. Plain integers steer much of it. Permission level 0 means none, 1 reader, 2
 * writer, 3 admin and 4 owner, while a separate type argument picks the user lists, the team lists
 * or both. Several records keep their data in a ValueTree, which some tests read or fill directly
 * to reach states the setters don't show.
 */
#include "core/CloudSourceInfo.h"
#include "core/PermissionsMemberInfo.h"
#include "core/ShareInfo.h"
#include "core/UserCollectionsResponseInfo.h"
#include "core/VeskLogger.h"

#include <gtest/gtest.h>

namespace
{
// Malformed text gives a void value and no error, so a typo in a literal shows up only as failed
// expectations further on.
juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }

// Joining checks content and order in one comparison. An empty list becomes "".
juce::String join (const juce::StringArray& a) { return a.joinIntoString (","); }
} // namespace

TEST (ShareInfo, FromJson)
{
    ShareInfo s (parse (R"({"id":"c1","ownerId":"o","isShared":true,"teamAccess":2,
                            "readers":["r1"],"teamWriters":["t1"],"members":{"r1":"Ann","o":"Olga"}})"));
    EXPECT_EQ (s.getCollectionId(), "c1");
    EXPECT_EQ (s.getOwnerId(), "o");
    EXPECT_TRUE (s.isShared());
    EXPECT_EQ (s.getTeamAccess(), 2);
    // "readers" fills the user list, read with type 1, and "teamWriters" the team list, read with
    // type 2.
    EXPECT_EQ (join (s.getReaders (1)), "r1");
    EXPECT_EQ (join (s.getWriters (2)), "t1");
    const auto names = s.getMemberNames();
    EXPECT_EQ (names.size(), 2);
    EXPECT_EQ (names["r1"].toString(), "Ann");
    EXPECT_EQ (names["o"].toString(), "Olga");

    // "collectionId" wins when both keys are present; the record above shows "id" filling in when
    // it is absent.
    ShareInfo withId (parse (R"({"collectionId":"keep","id":"other"})"));
    EXPECT_EQ (withId.getCollectionId(), "keep");

    ShareInfo empty;
    EXPECT_EQ (empty.tree.getType().toString(), "share");
    EXPECT_FALSE (empty.isShared());
    EXPECT_EQ (empty.getTeamAccess(), 0);
}

TEST (ShareInfo, MemberTypes)
{
    ShareInfo s;
    s.setReaders ({ "u1", "u2" }, 1);
    s.setReaders ({ "t1" }, 2);
    // Types 0 and 1 read the user list and 2 and 3 the team list. Type 4 joins them, users first.
    EXPECT_EQ (join (s.getReaders (0)), "u1,u2");
    EXPECT_EQ (join (s.getReaders (3)), "t1");
    EXPECT_EQ (join (s.getReaders (4)), "u1,u2,t1");

    // Writing with type 4 replaces both lists with the same content, so the earlier entries of
    // each are gone.
    s.setReaders ({ "x" }, 4);
    EXPECT_EQ (join (s.getReaders (1)), "x");
    EXPECT_EQ (join (s.getReaders (2)), "x");
}

TEST (ShareInfo, SetPermission)
{
    ShareInfo s;
    s.setWriters ({ "a", "b" }, 1);
    // The arguments are member, level and type. The member leaves its old list as it enters the
    // new one, so "a" is not left among the writers.
    s.setPermission ("a", 1, 1);
    EXPECT_EQ (join (s.getReaders (1)), "a");
    EXPECT_EQ (join (s.getWriters (1)), "b");

    // Giving the same level twice must not list the member twice.
    s.setPermission ("a", 1, 1);
    EXPECT_EQ (join (s.getReaders (1)), "a");

    // "b" is now both writer and admin. Making it owner has to clear both lists, since the owner
    // is held as a single id.
    s.setAdmins ({ "b" }, 1);
    s.setPermission ("b", 4, 1);
    EXPECT_EQ (s.getOwnerId(), "b");
    EXPECT_EQ (join (s.getWriters (1)), "");
    EXPECT_EQ (join (s.getAdmins (1)), "");

    // Level 0 takes the member out and adds it nowhere.
    s.setPermission ("a", 0, 1);
    EXPECT_EQ (join (s.getReaders (1)), "");

    s.setPermission ("t", 3, 2);
    EXPECT_EQ (join (s.getAdmins (2)), "t");
    EXPECT_EQ (join (s.getAdmins (1)), "");
    s.setPermission ("t", 9, 2); // unknown level: removed only
    EXPECT_EQ (join (s.getAdmins (2)), "");
}

TEST (ShareInfo, SetPermissionForBothFamiliesKeepsThemApart)
{
    ShareInfo s;
    s.setReaders ({ "u1", "m" }, 1);
    s.setReaders ({ "t1", "m" }, 2);
    // Each family must be edited on its own. Reading the joined list and writing it back with type
    // 4 would put "u1" among the teams and "t1" among the users.
    s.setPermission ("m", 2, 4);
    EXPECT_EQ (join (s.getReaders (1)), "u1");
    EXPECT_EQ (join (s.getReaders (2)), "t1");
    EXPECT_EQ (join (s.getWriters (1)), "m");
    EXPECT_EQ (join (s.getWriters (2)), "m");

    s.setPermission ("m", 0, 4);
    EXPECT_EQ (join (s.getWriters (4)), "");
    EXPECT_EQ (join (s.getReaders (1)), "u1");
    EXPECT_EQ (join (s.getReaders (2)), "t1");
}

TEST (ShareInfo, MemberNames)
{
    ShareInfo s;
    // Names are matched to ids by position. The second "a" has no name of its own and must not
    // wipe out "Ann", while "b" stays in the result with an empty name.
    s.tree.setProperty ("memberIds", juce::Array<juce::var> { "a", "b", "a" }, nullptr);
    s.tree.setProperty ("memberNames", juce::Array<juce::var> { "Ann" }, nullptr);
    const auto names = s.getMemberNames();
    EXPECT_EQ (names.size(), 2);
    EXPECT_EQ (names["a"].toString(), "Ann");
    EXPECT_EQ (names["b"].toString(), "");
}

TEST (ShareInfo, ToJsonKeyOrder)
{
    ShareInfo s;
    s.setCollectionId ("c");
    s.setReaders ({ "r" }, 1);
    s.setAdmins ({ "ta" }, 2);
    s.setPermission ("o", 4, 1);
    s.setTeamAccess (1);
    juce::NamedValueSet members;
    members.set ("r", "Rita");
    s.setMembers (members);

    // Key order is part of what is checked, and empty lists are written out, not dropped.
    EXPECT_EQ (juce::JSON::toString (s.toJson (false), true),
               R"({"collectionId": "c", "overwrite": false, "readers": ["r"], "writers": [], "admins": [], )"
               R"("ownerId": "o", "teamReaders": [], "teamWriters": [], "teamAdmins": ["ta"], "teamAccess": 1})");
    EXPECT_EQ (s.toJson (false).getDynamicObject()->getProperties().size(), 10);

    s.setOverwrite (true);
    // The members object comes after the ten fixed keys, so it sits at index 10. The result is
    // kept in a variable because props refers into its object.
    const auto withMembers = s.toJson (true);
    const auto& props = withMembers.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 11);
    EXPECT_EQ (props.getName (10).toString(), "members");
    EXPECT_EQ (juce::JSON::toString (withMembers["members"], true), R"({"r": "Rita"})");
    EXPECT_TRUE ((bool) withMembers["overwrite"]);
}

TEST (MemberInfo, FieldsAndInitials)
{
    // Initials come from the first and last words, in upper case, with tabs and line breaks also
    // separating words. A single word supplies both letters, so "blue" gives "BB", but the
    // trailing space in "blue " leaves an empty last word and only "B".
    const std::pair<const char*, const char*> cases[] = {
        { "", "" }, { "blue river", "BR" }, { "blue", "BB" }, { "blue ", "B" }, { "anna maria\tlopez", "AL" }, { "x\ny", "XY" },
    };
    for (auto [name, initials] : cases)
    {
        PermissionsMemberInfo::MemberInfo m ({}, name, 0, 1, 0, {}, {}, 0, false);
        EXPECT_EQ (m.initials, juce::String (initials)) << name;
    }

    // Of the types 0 to 3, only 3 marks a group.
    for (int type = 0; type <= 3; ++type)
    {
        PermissionsMemberInfo::MemberInfo m ({}, "n", type, 1, 0, {}, {}, 0, false);
        EXPECT_EQ (m.group, type == 3);
    }

    // The numbers all differ, so two swapped constructor arguments would show up in the checks
    // below.
    PermissionsMemberInfo::MemberInfo m ("id", "Ann Lee", 1, 2, 3, "a@example.invalid", "d", 4, true);
    EXPECT_EQ (m.id, "id");
    EXPECT_EQ (m.email, "a@example.invalid");
    EXPECT_EQ (m.level, 2);
    EXPECT_EQ (m.teamAccess, 3);
    EXPECT_EQ (m.tier, 4);
    EXPECT_TRUE (m.isCurrentUser);
}

TEST (MemberInfo, PrintUserLine)
{
    auto& logger = VeskLogger::getInstance();
    // The constructor writes the log line itself, so the logger must be set up before a member is
    // built.
    logger.setLevel (VeskLogger::Level::info);
    const auto logFile = logger.getLogFile();
    const auto before = logFile.loadFileAsString();

    // A member with an empty id must leave the log untouched.
    PermissionsMemberInfo::MemberInfo silent ({}, "No Id", 1, 1, 0, {}, {}, 0, false);
    EXPECT_EQ (logFile.loadFileAsString(), before);

    PermissionsMemberInfo::MemberInfo m ("u7", "Ann Lee", 3, 2, 0, "e", "d", 5, false);
    // Cutting off the earlier text by its length makes sure the match comes from this member and
    // not from an older line.
    const auto added = logFile.loadFileAsString().substring (before.length());
    EXPECT_TRUE (added.contains ("MemberInfo:printUser: id: u7 name: Ann Lee email: e desc: d initials: AL "
                                 "level 2 type: 3 group: 1 tier: 5"))
        << added;
}

TEST (CloudSourceInfo, NewRecord)
{
    CloudSourceInfo c;
    EXPECT_EQ (c.tree.getType().toString(), "sources");
    // A new record already holds all three properties in this order. supportedOps must be an empty
    // array, which a size of 0 alone would not prove.
    ASSERT_EQ (c.tree.getNumProperties(), 3);
    EXPECT_EQ (c.tree.getPropertyName (0).toString(), "id");
    EXPECT_EQ (c.tree.getPropertyName (1).toString(), "url");
    EXPECT_EQ (c.tree.getPropertyName (2).toString(), "supportedOps");
    EXPECT_TRUE (c.tree["supportedOps"].isArray());
    EXPECT_EQ (c.tree["supportedOps"].size(), 0);
    c.setId ("qfn");
    EXPECT_EQ (c.getId(), "qfn");
    EXPECT_EQ (c.getUrl(), "");
}

TEST (UserCollectionsResponseInfo, FromReply)
{
    UserCollectionsResponseInfo emptyCollections (parse (R"({"collections":[]})"));
    ASSERT_EQ (emptyCollections.response.getNumChildren(), 1);
    // ValueTree equality compares the underlying node, so this shows that collections is the very
    // child held by response, not a copy.
    EXPECT_TRUE (emptyCollections.response.getChild (0) == emptyCollections.collections);
    EXPECT_EQ (emptyCollections.sources.getNumChildren(), 0);
    // With no "sources" in the reply, the member can still be queried but is not attached to
    // response.
    EXPECT_FALSE (emptyCollections.sources.getParent().isValid());

    UserCollectionsResponseInfo full (parse (R"({"sources":[{"id":"qfn","url":"u"}],
                                               "collections":[{"id":"a","collections":[{"id":"b"}]}],
                                               "sources2":1})"));
    ASSERT_EQ (full.response.getNumChildren(), 2);
    EXPECT_EQ (full.response.getChild (0).getType().toString(), "sources");
    EXPECT_EQ (full.response.getChild (1).getType().toString(), "collections");
    EXPECT_EQ (full.sources.getChild (0)["id"].toString(), "qfn");
    // A nested collection becomes a direct child of its parent: "b" sits right under "a", with no
    // node for the inner array. The unknown key "sources2" adds nothing.
    EXPECT_EQ (full.collections.getChild (0).getChild (0)["id"].toString(), "b");

    UserCollectionsResponseInfo none;
    EXPECT_EQ (none.response.getNumChildren(), 0);
    // An object or a string where an array is expected is ignored, just as if the key were absent.
    UserCollectionsResponseInfo wrongKinds (parse (R"({"sources":{"id":"x"},"collections":"no"})"));
    EXPECT_EQ (wrongKinds.response.getNumChildren(), 0);
}
