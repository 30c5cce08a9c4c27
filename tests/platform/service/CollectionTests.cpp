// Collections: the user's tree with its uniqueIds, manage, delete,
// unsubscribe, members with the bare version reply, history paging,
// sharing and the hand-over of ownership, with the access rules of each.

#include "CollectionHash.h"
#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

using namespace service::test;
using service::CollectionHash;
using service::Json;

namespace
{
// Checks the error shape used across these tests: the HTTP status, plus a JSON object with status
// "error", a numeric code and a message string. The message wording is left open, so the service
// may reword it without breaking a test.
void expectError (const HttpReply& reply, long status, int code)
{
    EXPECT_EQ (reply.status, status) << reply.body;
    const auto j = reply.json();
    // Stops before the key lookups below, which need an object. An ASSERT returns only from this
    // helper, so the calling test carries on with its next line.
    ASSERT_TRUE (j.is_object()) << reply.body;
    EXPECT_EQ (j["status"], "error");
    EXPECT_EQ (j["code"], code);
    EXPECT_TRUE (j["message"].is_string());
}

// Finds a collection anywhere below the reply's sections (a copy, so that
// temporaries may be searched); null when absent.
Json findIn (const Json& nodes, const std::string& id)
{
    // Depth first, a node before its children, so the first match in reply order wins. An empty or
    // null list gives no iterations and falls through to the null result.
    for (const auto& n : nodes)
    {
        if (n.value ("id", "") == id)
            return n;
        if (n.contains ("collections"))
        {
            auto hit = findIn (n["collections"], id);
            // A null hit only means this branch lacks the id, so the search goes on with the next
            // sibling instead of returning.
            if (! hit.is_null())
                return hit;
        }
    }
    return Json();
}

// Builds one entry for the members call. The tests use the actions "edit", which adds a sound, and
// "rem", which removes one. Ids that do not start with "snd-air" are put in lib-foley, so a sound
// from a third library would need a change here.
Json cloudMember (const std::string& action, const std::string& soundId)
{
    // Catalogue ids read "snd-<library part>-<n>"; the member names its library.
    const bool air = soundId.rfind ("snd-air", 0) == 0;
    // The collection id is the text between the leading "snd-" and the last hyphen, with "lib-"
    // put in front. For "snd-foley-steps-010" the last hyphen is at index 15, so substr (4, 11)
    // gives "foley-steps" and the result is "lib-foley-steps".
    return { { "action", action },
             { "soundId", soundId },
             { "libraryId", air ? "lib-air" : "lib-foley" },
             { "collectionId", soundId.substr (4, soundId.rfind ('-') - 4).insert (0, "lib-") } };
}

// GoogleTest builds a new fixture for each test, so each gets its own service object and three
// sign-ins. The tests depend on that: one deletes col-ada-favourites while others expect it with
// its initial content. Ada and bram share a team; cleo is outside it.
class CollectionTest : public ::testing::Test
{
protected:
    // Must stay declared before the users: members are initialised in declaration order and each
    // SignedIn takes the service. Destruction runs in reverse, so the users go first.
    ServiceProcess service;
    SignedIn ada { service, "ada" };
    SignedIn bram { service, "bram" };
    SignedIn cleo { service, "cleo" };

    // Fetches the whole tree as seen by one user; the same collection can show a different access
    // level, parent or uniqueId per user. EXPECT is used because GoogleTest's ASSERT macros need a
    // function returning void.
    Json collections (const SignedIn& who)
    {
        const auto reply = who.post ("/v3/collection/user");
        EXPECT_EQ (reply.status, 200) << reply.body;
        return reply.json();
    }

    // Creates the collection when the id is new and updates it otherwise, giving back the version
    // after the change. A reply object without a version yields -1, which matches no version the
    // tests expect.
    long long manage (const SignedIn& who, const std::string& id, const std::string& name)
    {
        const auto reply = who.post ("/v1/collection/manage", { { "CollectionId", id }, { "Name", name }, { "Description", "" } });
        EXPECT_EQ (reply.status, 200) << reply.body;
        return reply.json().value ("version", -1LL);
    }

    // Hands back the raw reply because success is a bare number while refusals are JSON objects,
    // and callers check both. The list is passed on as given, so malformed ones can be sent too.
    HttpReply members (const SignedIn& who, const std::string& id, const Json& list)
    {
        return who.post ("/v1/collection/members", { { "CollectionId", id }, { "Members", list } });
    }
};
} // namespace

TEST_F (CollectionTest, UserCollectionsHaveTheSectionsAndUniqueIds)
{
    const auto j = collections (ada);
    // The size checks are ASSERTs because the fixed indexes 0 and 1 below rely on them.
    ASSERT_EQ (j["sources"].size(), 2u);
    // Source addresses must start with the address of the running service itself, so a client
    // following them stays on this instance.
    for (const auto& s : j["sources"])
        EXPECT_EQ (s["url"].get<std::string>().rfind (service.baseUrl(), 0), 0u);
    ASSERT_EQ (j["collections"].size(), 2u);
    const auto& myc = j["collections"][0];
    const auto& stc = j["collections"][1];
    EXPECT_EQ (myc["id"], "myc");
    EXPECT_EQ (stc["id"], "stc");
    // A uniqueId is the hash of the path from the node up to the root, with "|" after every id
    // including the last. Moving a collection therefore changes its uniqueId while its id stays
    // the same.
    EXPECT_EQ (myc["uniqueId"], CollectionHash::hashText ("myc|mongoRootCollection|"));
    EXPECT_EQ (stc["uniqueId"], CollectionHash::hashText ("stc|mongoRootCollection|"));

    const auto project = findIn (myc["collections"], "col-ada-project");
    ASSERT_FALSE (project.is_null());
    EXPECT_EQ (project["source"], "col");
    // Access levels seen in these tests: 4 for the owner, 3 for an admin, 2 for a writer and 1 for
    // the read level given through the team.
    EXPECT_EQ (project["access"], 4);
    EXPECT_EQ (project["isShared"], true);
    EXPECT_EQ (project["uniqueId"], CollectionHash::hashText ("col-ada-project|myc|mongoRootCollection|"));
    // Searching inside the project rather than the whole tree also proves the nesting, which the
    // longer hash path then confirms.
    const auto doors = findIn (project["collections"], "col-ada-project-doors");
    ASSERT_FALSE (doors.is_null());
    EXPECT_EQ (doors["uniqueId"], CollectionHash::hashText ("col-ada-project-doors|col-ada-project|myc|mongoRootCollection|"));
    EXPECT_FALSE (findIn (myc["collections"], "col-ada-favourites").is_null());
    // Collections of others appear only with a role, and ada has none on this one.
    EXPECT_TRUE (findIn (myc["collections"], "col-cleo-rain").is_null());

    const auto library = findIn (stc["collections"], "lib-air-city");
    ASSERT_FALSE (library.is_null());
    // Library collections name their library as source, where the user's own collections have
    // "col". The library is also a level of its own in the hash path, between the collection and
    // "stc".
    EXPECT_EQ (library["source"], "lib-air");
    EXPECT_EQ (library["uniqueId"], CollectionHash::hashText ("lib-air-city|lib-air|stc|mongoRootCollection|"));

    // The other team member sees the shared one with the Editor role.
    const auto forBram = collections (bram);
    // Index 0 is the "myc" section, so a collection shared with bram is listed there and not under
    // a separate section.
    const auto shared = findIn (forBram["collections"][0]["collections"], "col-ada-project");
    ASSERT_FALSE (shared.is_null());
    EXPECT_EQ (shared["access"], 2);
    EXPECT_TRUE (findIn (collections (cleo)["collections"][0]["collections"], "col-ada-project").is_null());
}

TEST_F (CollectionTest, PostedTreeDecidesPlacementAndUniqueIds)
{
    // The top level sits under "Tree" and deeper levels under "nodes". The tree moves the
    // favourites below the project, leaves out the doors collection and names col-new-later before
    // it exists; the checks below take up these three cases in turn.
    const Json tree = {
        { "id", "mongoRootCollection" },
        { "Tree", Json::array (
                      { { { "id", "syc" } },
                        { { "id", "myc" },
                          { "nodes", Json::array ({ { { "id", "col-ada-project" },
                                                      { "nodes", Json::array ({ { { "id", "col-ada-favourites" } }, { { "id", "col-new-later" } } }) } } }) } },
                        { { "id", "stc" } } }) }
    };
    const auto posted = ada.post ("/v1/collection/tree", tree);
    ASSERT_EQ (posted.status, 200) << posted.body;
    // Passes when the code is 0 and also when the reply has none.
    EXPECT_EQ (posted.json().value ("code", 0), 0);

    const auto j = collections (ada);
    const auto fav = findIn (j["collections"], "col-ada-favourites");
    ASSERT_FALSE (fav.is_null());
    EXPECT_EQ (fav["uniqueId"], CollectionHash::hashText ("col-ada-favourites|col-ada-project|myc|mongoRootCollection|"));
    // The doors collection is no longer in the tree: it falls back to "myc".
    const auto doors = findIn (j["collections"][0]["collections"], "col-ada-project-doors");
    // The search covers only section 0, and the hash below has no project level, so doors must now
    // be a direct child of "myc".
    ASSERT_FALSE (doors.is_null());
    EXPECT_EQ (doors["uniqueId"], CollectionHash::hashText ("col-ada-project-doors|myc|mongoRootCollection|"));

    // A collection created after the tree named it lands where the tree put it.
    const auto created = ada.post ("/v1/collection/manage", { { "CollectionId", "col-new-later" }, { "Name", "Later" } });
    ASSERT_EQ (created.status, 200);
    EXPECT_EQ (created.json()["uniqueId"], CollectionHash::hashText ("col-new-later|col-ada-project|myc|mongoRootCollection|"));

    // Other users keep their own placement.
    const auto forBram = findIn (collections (bram)["collections"], "col-ada-project-doors");
    ASSERT_FALSE (forBram.is_null());
    // Bram's path still runs through the project although ada's tree has dropped it: placement is
    // kept per user, not on the collection.
    EXPECT_EQ (forBram["uniqueId"], CollectionHash::hashText ("col-ada-project-doors|col-ada-project|myc|mongoRootCollection|"));

    // A root without children is a valid tree; loops are broken at "myc".
    EXPECT_EQ (ada.post ("/v1/collection/tree", { { "id", "mongoRootCollection" } }).status, 200);
    // Here the project holds doors, which holds the project again. Following parents without a
    // stop would go round forever when the tree or the hash paths are built.
    const Json loop = { { "id", "mongoRootCollection" },
                        { "Tree", Json::array ({ { { "id", "col-ada-project" },
                                                   { "nodes", Json::array ({ { { "id", "col-ada-project-doors" },
                                                                               { "nodes", Json::array ({ { { "id", "col-ada-project" } } }) } } }) } } }) } };
    EXPECT_EQ (ada.post ("/v1/collection/tree", loop).status, 200);
    const auto afterLoop = collections (ada);
    // The three are the project, now directly under "myc", and the favourites and col-new-later,
    // which this tree does not name and which fall back there. Doors is not counted, as it stays
    // below the project.
    EXPECT_EQ (afterLoop["collections"][0]["collections"].size(), 3u);
    EXPECT_EQ (findIn (afterLoop["collections"], "col-ada-project-doors")["uniqueId"],
               CollectionHash::hashText ("col-ada-project-doors|col-ada-project|myc|mongoRootCollection|"));
}

// One collection is taken through create, rename, member edit and share, giving versions 1 to 4.
// The refused call must leave no gap, so the next manage has to answer 5. The order of the calls
// matters to each expected number.
TEST_F (CollectionTest, VersionsCountEverySuccessfulChange)
{
    EXPECT_EQ (manage (ada, "col-fresh", "Fresh"), 1);
    EXPECT_EQ (manage (ada, "col-fresh", "Fresh, renamed"), 2);

    const auto added = members (ada, "col-fresh", Json::array ({ cloudMember ("edit", "snd-foley-steps-010") }));
    ASSERT_EQ (added.status, 200);
    EXPECT_EQ (added.body, "3"); // bare digits, nothing else
    // A bare 3 would also parse as JSON, so the header is checked separately to make sure that the
    // reply is not labelled as such.
    EXPECT_EQ (added.header ("content-type").find ("json"), std::string::npos);

    const auto shared =
        ada.post ("/v1/collection/share",
                  { { "collectionId", "col-fresh" }, { "overwrite", false }, { "readers", Json::array ({ "user-cleo" }) }, { "teamAccess", 0 } });
    ASSERT_EQ (shared.status, 200) << shared.body;
    EXPECT_EQ (shared.json()["version"], 4);

    // Failed calls change nothing.
    expectError (members (cleo, "col-fresh", Json::array ({ cloudMember ("edit", "snd-foley-steps-011") })), 403, 8);
    // Doubles as the check that cleo's refused edit was not counted: had it been, the version here
    // would be 6.
    const auto fields =
        ada.post ("/v1/collection/manage",
                  { { "CollectionId", "col-fresh" }, { "Name", "Fresh" }, { "Description", "d" }, { "Icon", "Drum" }, { "IconColor", "0xff00ff00" } });
    const auto j = fields.json();
    EXPECT_EQ (j["version"], 5);
    EXPECT_EQ (j["id"], "col-fresh");
    EXPECT_EQ (j["source"], "col");
    EXPECT_EQ (j["icon"], "Drum");
    EXPECT_EQ (j["iconColor"], "0xff00ff00");
    EXPECT_EQ (j["access"], 4);
    // Success is told apart from failure by the missing "code", the field that error replies
    // carry.
    EXPECT_FALSE (j.contains ("code"));
}

// The same requests are tried at rising levels: bram as Editor, cleo without a role, then bram as
// Admin. Refusals for lack of rights are 403 with code 8.
TEST_F (CollectionTest, RolesDecideWhoMayDoWhat)
{
    // bram is an Editor of ada's project.
    const std::string id = "col-ada-project";
    const Json manageBody = { { "CollectionId", id }, { "Name", "Renamed" } };
    // Names cleo as a writer, so it must be refused in the Editor round for cleo to be still
    // without a role in the checks after it. It takes effect only once bram is an Admin.
    const Json shareBody = { { "collectionId", id }, { "overwrite", false }, { "writers", Json::array ({ "user-cleo" }) } };
    const std::string shareQuery = "/v1/collection/share?collectionId=" + id;

    expectError (bram.post ("/v1/collection/manage", manageBody), 403, 8);
    expectError (bram.post ("/v1/collection/share", shareBody), 403, 8);
    // Reading the sharing list needs the same role as changing it, so the GET form is refused to
    // an Editor as well.
    expectError (HttpsClient::get (service.url (shareQuery + "&apiKey=" + bram.apiKey() + "&clientId=" + bram.clientId())), 403, 8);
    expectError (bram.post ("/v1/collection/delete", manageBody), 403, 8);
    expectError (bram.post ("/v1/collection/highlander", { { "CollectionId", id }, { "Owner", "user-bram" } }), 403, 8);
    // What an Editor may do: change the members and read the history.
    EXPECT_EQ (members (bram, id, Json::array ({ cloudMember ("edit", "snd-foley-props-020") })).status, 200);
    EXPECT_EQ (bram.post ("/v1/collection/history", { { "CollectionId", id }, { "PageSize", 500 } }).status, 200);

    // cleo has no role at all.
    expectError (members (cleo, id, Json::array()), 403, 8);
    expectError (cleo.post ("/v1/collection/history", { { "CollectionId", id }, { "PageSize", 500 } }), 403, 8);

    // As an Admin bram may manage and share, but still not delete or hand over.
    ASSERT_EQ (ada.post ("/v1/collection/share", { { "collectionId", id }, { "overwrite", false }, { "admins", Json::array ({ "user-bram" }) } }).status, 200);
    EXPECT_EQ (bram.post ("/v1/collection/manage", manageBody).status, 200);
    EXPECT_EQ (bram.post ("/v1/collection/share", shareBody).status, 200);
    // The same query that was refused above now succeeds, so the difference comes from the new
    // role alone.
    EXPECT_EQ (HttpsClient::get (service.url (shareQuery + "&apiKey=" + bram.apiKey() + "&clientId=" + bram.clientId())).status, 200);
    expectError (bram.post ("/v1/collection/delete", manageBody), 403, 8);

    // Unknown collections are not found, for every operation.
    for (const char* path : { "/v1/collection/delete", "/v1/collection/unsubscribe", "/v1/collection/history", "/v1/collection/members" })
    {
        SCOPED_TRACE (path);
        // One body carries the fields of the four calls together, so the expected 404 comes from
        // the unknown id and not from a missing field.
        expectError (ada.post (path, { { "CollectionId", "col-missing" }, { "Name", "" }, { "Members", Json::array() }, { "PageSize", 500 } }), 404, 2);
    }
}

TEST_F (CollectionTest, OwnerHandsOverOwnership)
{
    const auto reply = ada.post ("/v1/collection/highlander", { { "CollectionId", "col-ada-project" }, { "Owner", "user-bram" } });
    ASSERT_EQ (reply.status, 200) << reply.body;
    const auto j = reply.json();
    EXPECT_EQ (j["collectionId"], "col-ada-project");
    EXPECT_EQ (j["ownerId"], "user-bram");
    // The former owner is kept as an admin, which is why the access in the reply, that of the
    // caller ada, drops from 4 to 3.
    EXPECT_EQ (j["admins"], Json::array ({ "user-ada" }));
    // The writers end up empty, so the new owner is not listed there as well.
    EXPECT_EQ (j["writers"], Json::array());
    EXPECT_EQ (j["access"], 3);

    // Admin rights are not enough to delete. This has to run before bram's delete, after which the
    // collection would be gone.
    expectError (ada.post ("/v1/collection/delete", { { "CollectionId", "col-ada-project" }, { "Name", "" } }), 403, 8);
    EXPECT_EQ (bram.post ("/v1/collection/delete", { { "CollectionId", "col-ada-project" }, { "Name", "" } }).status, 200);
    EXPECT_TRUE (findIn (collections (ada)["collections"], "col-ada-project").is_null());

    // Uses the favourites because ada still owns them. The collection exists and the caller may
    // hand it over, so the 404 is about the unknown new owner.
    expectError (ada.post ("/v1/collection/highlander", { { "CollectionId", "col-ada-favourites" }, { "Owner", "nobody" } }), 404, 2);
}

TEST_F (CollectionTest, SharingRoundTrip)
{
    const std::string id = "col-ada-favourites";
    // Invitations may name members by e-mail address.
    const auto posted = ada.post ("/v1/collection/share", { { "collectionId", id },
                                                            { "overwrite", false },
                                                            { "readers", Json::array() },
                                                            { "writers", Json::array ({ "cleo@example.test" }) },
                                                            { "admins", Json::array() },
                                                            { "ownerId", "" },
                                                            { "teamReaders", Json::array() },
                                                            { "teamWriters", Json::array() },
                                                            { "teamAdmins", Json::array() },
                                                            { "teamAccess", 0 } });
    ASSERT_EQ (posted.status, 200) << posted.body;
    auto j = posted.json();
    // The address is resolved on posting: the reply lists the user id, so clients compare ids
    // only.
    EXPECT_EQ (j["writers"], Json::array ({ "user-cleo" }));
    EXPECT_EQ (j["isShared"], true);
    // The "members" object maps user ids to display names, so a client can show the list without
    // another lookup.
    EXPECT_EQ (j["members"]["user-cleo"], "Cleo Marchetti");
    EXPECT_EQ (j["ownerId"], "user-ada");

    // The GET form takes the collection id and both credentials from the query. Reading back
    // separately shows that the share was stored and not just echoed.
    const auto got = HttpsClient::get (
        service.url ("/v1/collection/share?collectionId=" + id + "&apiKey=" + HttpsClient::urlEncode (ada.apiKey()) + "&clientId=" + ada.clientId()));
    ASSERT_EQ (got.status, 200) << got.body;
    EXPECT_EQ (got.json()["writers"], Json::array ({ "user-cleo" }));
    EXPECT_EQ (got.json()["collectionId"], id);

    const auto forCleo = findIn (collections (cleo)["collections"], id);
    ASSERT_FALSE (forCleo.is_null());
    // Being listed under "writers" gives level 2, the same that bram has on the project.
    EXPECT_EQ (forCleo["access"], 2);

    // The team default reaches the owner's team only.
    ASSERT_EQ (ada.post ("/v1/collection/share", { { "collectionId", id }, { "overwrite", true }, { "teamAccess", 1 } }).status, 200);
    const auto forBram = findIn (collections (bram)["collections"], id);
    ASSERT_FALSE (forBram.is_null());
    // Bram was not named in any list, so level 1 can only come from teamAccess.
    EXPECT_EQ (forBram["access"], 1);
    EXPECT_TRUE (findIn (collections (cleo)["collections"], id).is_null()); // overwrite dropped cleo

    // Overwriting with nothing unshares.
    j = ada.post ("/v1/collection/share", { { "collectionId", id }, { "overwrite", true }, { "teamAccess", 0 } }).json();
    // Overwriting with no lists and team access 0 leaves just the owner, and isShared follows from
    // that.
    EXPECT_EQ (j["isShared"], false);
    EXPECT_TRUE (findIn (collections (bram)["collections"], id).is_null());

    // Missing parameters of the GET form.
    expectError (HttpsClient::get (service.url ("/v1/collection/share?apiKey=" + ada.apiKey() + "&clientId=" + ada.clientId())), 400, 1);
    // The id is present but the credentials are not, which is answered with 401 and code 7. The
    // line above is the reverse case, a signed-in caller without an id, and gets 400.
    expectError (HttpsClient::get (service.url ("/v1/collection/share?collectionId=" + id)), 401, 7);
}

TEST_F (CollectionTest, MembersLeaveSharedCollections)
{
    EXPECT_EQ (bram.post ("/v1/collection/unsubscribe", { { "CollectionId", "col-ada-project" } }).status, 200);
    EXPECT_TRUE (findIn (collections (bram)["collections"], "col-ada-project").is_null());
    // Leaving takes away only the caller's own role; the collection itself stays with its owner.
    EXPECT_FALSE (findIn (collections (ada)["collections"], "col-ada-project").is_null());
    // The owner cannot leave, as the collection would have no owner. That is a conflict, 409 with
    // code 12, and not a lack of rights.
    expectError (ada.post ("/v1/collection/unsubscribe", { { "CollectionId", "col-ada-project" } }), 409, 12);
    // Listed again, the member is back.
    ASSERT_EQ (ada.post ("/v1/collection/share", { { "collectionId", "col-ada-project" }, { "readers", Json::array ({ "user-bram" }) } }).status, 200);
    // The share call gave no "overwrite" and bram was still added, so the field is optional.
    // Having left earlier does not block a new invitation.
    EXPECT_FALSE (findIn (collections (bram)["collections"], "col-ada-project").is_null());
}

TEST_F (CollectionTest, OwnerDeletes)
{
    EXPECT_EQ (ada.post ("/v1/collection/delete", { { "CollectionId", "col-ada-favourites" }, { "Name", "Favourites" } }).status, 200);
    EXPECT_TRUE (findIn (collections (ada)["collections"], "col-ada-favourites").is_null());
    // A deleted collection answers like one that never existed, with 404, even to its former
    // owner.
    expectError (ada.post ("/v1/collection/history", { { "CollectionId", "col-ada-favourites" }, { "PageSize", 500 } }), 404, 2);
}

// Builds a small known history first: version 1 is the empty collection, version 2 adds six
// sounds, version 3 removes one and adds another. The paging and "since" checks are all worked out
// from those three steps.
TEST_F (CollectionTest, HistoryPagesThroughChangesSinceAVersion)
{
    const std::string id = "col-history";
    ASSERT_EQ (manage (ada, id, "History"), 1);
    Json batch = Json::array();
    // The fixed "00" prefix gives ids 001 to 005 and fits single digits only.
    for (int i = 1; i <= 5; ++i)
        batch.push_back (cloudMember ("edit", "snd-foley-steps-00" + std::to_string (i)));
    // A sound that is not in the catalogue brings its own data in LocalSound. The null fields
    // check that absent values are accepted.
    batch.push_back ({ { "action", "edit" },
                       { "soundId", "local-1234" },
                       { "LocalSound",
                         { { "id", "local-1234" },
                           { "collectionId", nullptr },
                           { "localPath", "/home/ada/rec/take1.wav" },
                           { "Description", "Kettle whistle" },
                           { "Category", "Kitchen" },
                           { "Microphone", nullptr },
                           { "DurationSeconds", 2.5 } } } });
    // Six entries in one call raise the version by one: it counts calls, not sounds.
    ASSERT_EQ (members (ada, id, batch).body, "2");
    ASSERT_EQ (members (ada, id, Json::array ({ cloudMember ("rem", "snd-foley-steps-002"), cloudMember ("edit", "snd-air-city-001") })).body, "3");

    // From nothing: every current sound, in pages of two.
    std::vector<std::string> ids;
    // No Version is given, which asks for the full content and not for changes.
    Json body = { { "CollectionId", id }, { "PageSize", 2 } };
    // Six sounds at two a page need at least three requests. The limit of ten keeps the test from
    // hanging if the service went on sending tokens.
    for (int guard = 0; guard < 10; ++guard)
    {
        const auto reply = ada.post ("/v1/collection/history", body);
        ASSERT_EQ (reply.status, 200) << reply.body;
        const auto j = reply.json();
        EXPECT_EQ (j["collection"]["id"], id);
        EXPECT_EQ (j["collection"]["version"], 3);
        // Sounds and removed ids share the page limit, so a page may hold two of one kind or one
        // of each.
        EXPECT_LE (j["sounds"].size() + j["degens"].size(), 2u);
        for (const auto& s : j["sounds"])
            ids.push_back (s["id"]);
        // The last page is marked by the missing token, not by a short or empty list.
        if (! j.contains ("continuationToken"))
            break;
        // The next request repeats the same id and page size and adds only the token.
        body["ContinuationToken"] = j["continuationToken"];
    }
    // Six added, one removed and one added again leaves six. A sound repeated or lost at a page
    // boundary would change this count.
    EXPECT_EQ (ids.size(), 6u);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), "snd-foley-steps-002"), 0);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), "local-1234"), 1);

    // Since version 2: the one added sound and the one removed.
    const auto since = ada.post ("/v1/collection/history", { { "CollectionId", id }, { "Version", 2 }, { "PageSize", 500 } }).json();
    // The given version is the one the client already has, so only the changes of version 3 count;
    // the six sounds from version 2 are not sent again.
    ASSERT_EQ (since["sounds"].size(), 1u);
    EXPECT_EQ (since["sounds"][0]["id"], "snd-air-city-001");
    // Removed sounds come as plain ids, since the client needs no more to drop them.
    EXPECT_EQ (since["degens"], Json::array ({ "snd-foley-steps-002" }));
    EXPECT_FALSE (since.contains ("continuationToken"));

    // The local sound comes back under the names the client reads.
    const auto all = ada.post ("/v1/collection/history", { { "CollectionId", id }, { "PageSize", 500 } }).json();
    // The loop checks nothing if the sound is absent; its presence was already established by the
    // count over the pages.
    for (const auto& s : all["sounds"])
        if (s["id"] == "local-1234")
        {
            EXPECT_EQ (s["description"], "Kettle whistle");
            EXPECT_EQ (s["category"], "Kitchen");
            EXPECT_EQ (s["durationSeconds"], 2.5);
        }
    // Up to date: nothing.
    const auto none = ada.post ("/v1/collection/history", { { "CollectionId", id }, { "Version", 3 }, { "PageSize", 500 } }).json();
    EXPECT_TRUE (none["sounds"].empty());
    EXPECT_TRUE (none["degens"].empty());

    // A token that the service did not hand out is a bad request; it does not restart the paging
    // from the beginning.
    expectError (ada.post ("/v1/collection/history", { { "CollectionId", id }, { "PageSize", 2 }, { "ContinuationToken", "bogus" } }), 400, 1);
}

TEST_F (CollectionTest, RefusesBadMembers)
{
    const std::string id = "col-ada-favourites";
    // One refused member list together with the status and error code it must produce.
    struct Case
    {
        Json members;
        long status;
        int code;
    };
    // In order: not a list, an entry that is no object, an unknown action, a missing soundId, a
    // catalogue id that does not exist, a local sound without data, and a local id with path
    // characters. Only the unknown catalogue id is well formed, hence 404 with code 2 where the
    // others get 400 with code 1.
    const std::vector<Case> cases = {
        { "not a list", 400, 1 },
        { Json::array ({ 5 }), 400, 1 },
        { Json::array ({ { { "action", "add" }, { "soundId", "snd-foley-steps-001" } } }), 400, 1 },
        { Json::array ({ { { "action", "edit" } } }), 400, 1 },
        { Json::array ({ { { "action", "edit" }, { "soundId", "snd-nope" }, { "libraryId", "lib-foley" } } }), 404, 2 },
        { Json::array ({ { { "action", "edit" }, { "soundId", "local-x" }, { "LocalSound", nullptr } } }), 400, 1 },
        { Json::array ({ { { "action", "edit" }, { "soundId", "../etc" }, { "LocalSound", Json::object() } } }), 400, 1 },
    };
    for (const auto& c : cases)
    {
        // Prints the member list with a failure, as the cases share the same check line.
        SCOPED_TRACE (c.members.dump());
        expectError (members (ada, id, c.members), c.status, c.code);
    }
    // Nothing of a refused call was applied: the version is unchanged.
    const auto history = ada.post ("/v1/collection/history", { { "CollectionId", id }, { "PageSize", 500 } }).json();
    // Version 1 and the five sounds below are the state that the collection starts with, so this
    // number depends on the service's initial data.
    EXPECT_EQ (history["collection"]["version"], 1);
    EXPECT_EQ (history["sounds"].size(), 5u);
}

TEST_F (CollectionTest, ManageRefusesReservedAndBadIds)
{
    // Section ids and library ids belong to the service, so using them is a conflict, 409,
    // although they are well formed.
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "myc" }, { "Name", "x" } }), 409, 12);
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "lib-foley" }, { "Name", "x" } }), 409, 12);
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "a/b" }, { "Name", "x" } }), 400, 1);
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "" }, { "Name", "x" } }), 400, 1);
    // Name is required even for a new collection, while Description and the icon fields may be
    // left out.
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "col-ok" } }), 400, 1);
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", 12 }, { "Name", "x" } }), 400, 1);
    // The id and name are valid here, so the refusal comes from the icon being a number instead of
    // a string.
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "col-ok" }, { "Name", "x" }, { "Icon", 3 } }), 400, 1);
    // Someone else's collection cannot be taken over by managing its id.
    expectError (ada.post ("/v1/collection/manage", { { "CollectionId", "col-cleo-rain" }, { "Name", "Mine now" } }), 403, 8);
}
