// Collection tree repair on collections the tests damage on purpose.

#include "ServerClientTest.h"

#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/CollectionTreeRepair.h"
#include "database/store/VeskDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using driver::DocumentBuilder;

namespace
{
// The tests write damaged documents straight into the "repair" database, run the repair and read
// the documents back with separate queries, so the expectations rest on what is stored and not
// only on the returned flag.
class TreeRepairTest : public orvanta::test::ServerClientTest
{
protected:
    driver::Database database() { return client->database ("repair"); }
    driver::Collection store() { return database().collection ("system"); }
    driver::Collection sounds() { return database().collection ("sounds"); }

    // Child ids are stored as given and not checked against other documents, which lets a test
    // list an id such as "ghost" that no document has. With withId false the document still has
    // its "userLibId" but no "id" field at all.
    void add (const char* id, std::initializer_list<const char*> children, bool withId = true, const char* name = "")
    {
        DocumentBuilder b;
        b.append ("userLibId", id).append ("name", name);
        if (withId)
            b.append ("id", id);
        b.openArray ("children");
        for (auto* child : children)
            b.push (child);
        store().insertOne (b.close().build());
    }

    // The ids in libs become the sound's "userLib" array, the memberships that the repair prunes.
    // The default owner may name signedInUser although it is declared further down, because
    // default arguments are looked up in the complete class.
    void addSound (const char* name, std::initializer_list<const char*> libs, const char* owner = signedInUser)
    {
        DocumentBuilder b;
        b.append ("name", name).append ("userId", owner).openArray ("userLib");
        for (auto* lib : libs)
            b.push (lib);
        b.close().openArray ("collectionsToSync").close();
        sounds().insertOne (b.build());
    }

    bool hasSound (const char* name) { return sounds().countDocuments (DocumentBuilder().append ("name", name).build()) == 1; }

    // Keeps the stored order, so comparisons with the result also check where an adopted child was
    // put. A missing document and one without children both give an empty vector.
    std::vector<std::string> childrenOf (const char* id)
    {
        std::vector<std::string> result;
        if (auto doc = store().findOne (DocumentBuilder().append ("userLibId", id).build()))
            for (auto& child : (*doc)["children"].getArrayElements())
                result.push_back (child.getString());
        return result;
    }

    bool repair()
    {
        auto db = database();
        return CollectionTreeRepair::adoptOrphanedCollections (db, "system", "syc", signedInUser);
    }

    static constexpr const char* signedInUser = "u1";
};
} // namespace

TEST_F (TreeRepairTest, OrphansAreAdoptedAndMissingChildrenDropped)
{
    add ("syc", { "a", "ghost" });
    add ("a", { "b", "ghost" });
    add ("b", {});
    add ("c", {}); // listed by nobody
    add ("d", {}); // listed by two parents below
    add ("e", { "d" });
    add ("f", { "d" });
    // Nobody lists this id either, yet the root's expected list below lacks it: it must not be
    // adopted like an orphan.
    add ("mongoRootCollection", {});
    addSound ("onlyGhost", { "ghost" });
    addSound ("ghostAndA", { "ghost", "a" });

    ASSERT_TRUE (repair());
    // The root keeps "a", loses "ghost" and gains "c", "e" and "f" behind it; "d" stays out
    // because "e" and "f" list it.
    EXPECT_EQ (childrenOf ("syc"), (std::vector<std::string> { "a", "c", "e", "f" }));
    EXPECT_EQ (childrenOf ("a"), (std::vector<std::string> { "b" }));
    // A collection under two parents is neither orphan nor missing.
    EXPECT_EQ (childrenOf ("e"), (std::vector<std::string> { "d" }));
    EXPECT_EQ (childrenOf ("f"), (std::vector<std::string> { "d" }));
    // Losing "ghost" leaves this sound in no collection, so it is deleted; "ghostAndA" keeps one
    // membership and survives.
    EXPECT_EQ (sounds().countDocuments (DocumentBuilder().append ("name", "onlyGhost").build()), 0);
    auto kept = sounds().findOne (DocumentBuilder().append ("name", "ghostAndA").build());
    ASSERT_TRUE (kept);
    EXPECT_EQ ((*kept)["userLib"].getArrayElements().size(), 1u);

    // A second run finds nothing left to do.
    ASSERT_TRUE (repair());
    EXPECT_EQ (childrenOf ("syc"), (std::vector<std::string> { "a", "c", "e", "f" }));
}

TEST_F (TreeRepairTest, DuplicatesKeepOneCopy)
{
    struct Case
    {
        std::vector<bool> withId;
        int expectedLeft;
    };
    // Copies without "id" go when one carries it; when none does, the first stays.
    const std::vector<Case> cases { { { true, false, false }, 1 }, { { false, false, false }, 1 }, { { true, true }, 2 } };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Each case starts from an empty collection; copies of "x" left by the case before would
        // otherwise spoil the count.
        store().drop();
        add ("syc", { "x" });
        int copy = 0;
        for (bool withId : cases[i].withId)
            add ("x", {}, withId, (std::string ("copy") + std::to_string (copy++)).c_str());
        ASSERT_TRUE (repair()) << i;
        EXPECT_EQ (store().countDocuments (DocumentBuilder().append ("userLibId", "x").build()), cases[i].expectedLeft) << i;
        // The first copy survives in all three cases, for different reasons: it alone has an "id",
        // it is the first of equals, or it is one of two that both have an "id".
        EXPECT_EQ (store().countDocuments (DocumentBuilder().append ("name", "copy0").build()), 1) << i;
    }
}

TEST_F (TreeRepairTest, AChildThatIsNotTextFailsTheRead)
{
    store().insertOne (DocumentBuilder().append ("userLibId", "syc").openArray ("children").push (5).close().build());
    EXPECT_FALSE (repair());
}

TEST_F (TreeRepairTest, TheDatabaseObjectRepairsItsCurrentDatabaseOnlyWhenConnected)
{
    VeskDatabase unconnected;
    EXPECT_FALSE (unconnected.adoptOrphanedCollections ("system", "syc"));
}

TEST_F (TreeRepairTest, ACollectionWithAReadableIdIsPresentWhateverItsOtherFields)
{
    add ("syc", { "a", "damaged" });
    add ("a", {});
    // "userLibId" stored as a number; "id" still names the collection.
    store().insertOne (
        DocumentBuilder().append ("id", "damaged").append ("userLibId", 7).append ("name", "Damaged").openArray ("children").push ("a").close().build());
    addSound ("inDamaged", { "damaged" });
    addSound ("alsoInDamaged", { "damaged" });
    // Both memberships must survive: had "damaged" been taken for missing, this sound would shrink
    // to one id and the two sounds listing only "damaged" would be deleted.
    addSound ("inBoth", { "damaged", "a" });
    addSound ("inA", { "a" });

    ASSERT_TRUE (repair());
    EXPECT_EQ (childrenOf ("syc"), (std::vector<std::string> { "a", "damaged" }));
    EXPECT_EQ (sounds().countDocuments(), 4);
    auto inBoth = sounds().findOne (DocumentBuilder().append ("name", "inBoth").build());
    ASSERT_TRUE (inBoth);
    EXPECT_EQ ((*inBoth)["userLib"].getArrayElements().size(), 2u);
}

TEST_F (TreeRepairTest, OnlySoundsOfTheSignedInUserThatThisRunEmptiedAreDeleted)
{
    add ("syc", { "a", "ghost" });
    add ("a", {});
    struct Case
    {
        const char* name;
        std::vector<const char*> libs;
        const char* owner;
        bool kept;
    };
    const std::vector<Case> cases {
        { "emptiedHere", { "ghost" }, signedInUser, false },
        { "stillInA", { "ghost", "a" }, signedInUser, true },
        { "emptyBefore", {}, signedInUser, true }, // in no collection before the repair: not its doing
        { "anotherUsers", { "ghost" }, "someoneElse", true },
        { "systems", { "ghost" }, "system", true },
    };
    // The sounds are built here and not through addSound because a vector cannot be passed as its
    // initializer_list parameter.
    for (auto& c : cases)
    {
        DocumentBuilder b;
        b.append ("name", c.name).append ("userId", c.owner).openArray ("userLib");
        for (auto* lib : c.libs)
            b.push (lib);
        b.close().openArray ("collectionsToSync").close();
        sounds().insertOne (b.build());
    }

    ASSERT_TRUE (repair());
    // A sound may lose its "ghost" entry and still stay: those of "someoneElse" and "system" end
    // up with an empty "userLib" but are not deleted.
    for (auto& c : cases)
        EXPECT_EQ (hasSound (c.name), c.kept) << c.name;
    // The missing id is gone from every sound that stays.
    EXPECT_EQ (sounds().countDocuments (DocumentBuilder().append ("userLib", "ghost").build()), 0);
}

TEST_F (TreeRepairTest, ADetachedRingIsAttachedUnderTheRootOnce)
{
    add ("syc", { "a" });
    add ("a", {});
    // r1 and r2 list each other, r2 also lists r3; nobody else lists any of them.
    add ("r1", { "r2" });
    add ("r2", { "r1", "r3" });
    add ("r3", {});
    // It has a parent, itself, so a search for collections that nobody lists would miss it, just
    // as it would miss r1; what counts is whether the root can reach it.
    add ("self", { "self" }); // a collection that lists only itself

    ASSERT_TRUE (repair());
    // Attaching r1 makes r2 and r3 reachable through it, so one entry serves the whole ring.
    EXPECT_EQ (childrenOf ("syc"), (std::vector<std::string> { "a", "r1", "self" }));
    EXPECT_EQ (childrenOf ("r2"), (std::vector<std::string> { "r1", "r3" }));

    // Reachable now: a second run attaches nothing more.
    ASSERT_TRUE (repair());
    EXPECT_EQ (childrenOf ("syc"), (std::vector<std::string> { "a", "r1", "self" }));
}
