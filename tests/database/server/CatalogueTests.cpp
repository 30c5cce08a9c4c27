// The database catalogue, the indexes and the root collection, on a test
// server that the object is connected to directly.

#include "DatabaseTestSupport.h"

#include "core/CollectionInfoFields.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/MongodTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using orvanta::test::DatabaseTestEnvironment;
using orvanta::test::MongodTestServer;

namespace
{
// Gives each test its own server and a database object connected to it. A skip or failed assertion
// in SetUp keeps the test body from running, but TearDown still runs, so db may be null there. The
// object under test and the direct driver checks share one server, which lets a test prepare data
// behind the object's back and read what it really stored.
class CatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvanta::test::driverForTests();
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();
        db = std::make_unique<VeskDatabase>();
        DatabaseTestEnvironment::configure (*db, orvanta::test::testHome().getChildFile ("nowhere/mongod"), 1);
        // The port is known only after start() has succeeded, so the pool cannot be opened
        // earlier.
        db->openPool (server.getPort());
        ASSERT_TRUE (db->isConnected());
    }

    // Drops the connection while the server is still up; the server member is destroyed only
    // afterwards, with the fixture.
    void TearDown() override { db.reset(); }

    // Goes through the object's own client, so db must be connected and must outlive the use of
    // the handle.
    driver::Database database (const juce::String& name) { return db->getConnection().getMainClient()->database (name.toStdString()); }

    static bool contains (const std::vector<std::string>& list, const std::string& item) { return std::find (list.begin(), list.end(), item) != list.end(); }

    MongodTestServer server;
    std::unique_ptr<VeskDatabase> db;
};

// Counts callbacks as they arrive. The test runs no message loop, so a change sent asynchronously
// would not be counted in time.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (CatalogueTest, OnlyTheApplicationsDatabasesAreListedAndTheFirstBecomesCurrent)
{
    auto& client = *db->getConnection().getMainClient();
    // MongoDB creates a database on its first write, so one insert each is enough to make these
    // three appear. The first lacks the qfnOrvanta_ prefix and must be left out, the second has a
    // name document in misc, and the third has none.
    client.database ("otherApp").collection ("x").insertOne (driver::DocumentBuilder().append ("a", 1).build());
    client.database ("qfnOrvanta_x").collection ("misc").insertOne (driver::DocumentBuilder().append ("key", "name").append ("value", "Mine").build());
    client.database ("qfnOrvanta_y").collection ("sounds").insertOne (driver::DocumentBuilder().append ("a", 1).build());

    EXPECT_FALSE (db->hasDatabase());
    ChangeCounter counter;
    db->getDatabasesChanged().addChangeListener (&counter);
    db->updateDatabaseNames();
    // Removed before the assertions, because a failing ASSERT returns at once and would destroy
    // the counter while it was still registered.
    db->getDatabasesChanged().removeChangeListener (&counter);

    ASSERT_EQ (db->getCatalogue().getDatabaseNames().size(), 2);
    EXPECT_TRUE (db->getCatalogue().getDatabaseNames().contains ("qfnOrvanta_x"));
    EXPECT_TRUE (db->getCatalogue().getDatabaseNames().contains ("qfnOrvanta_y"));
    // Compares with whichever name is listed first, so the test does not depend on the listing
    // order. The display names below are likewise found through indexOf, since both lists share
    // their positions.
    EXPECT_EQ (db->getDatabaseName(), db->getCatalogue().getDatabaseNames()[0]);
    EXPECT_EQ (db->getCatalogue().getDatabaseDisplayNames()[db->getCatalogue().getDatabaseNames().indexOf ("qfnOrvanta_x")], "Mine");
    EXPECT_EQ (db->getCatalogue().getDatabaseDisplayNames()[db->getCatalogue().getDatabaseNames().indexOf ("qfnOrvanta_y")], "Unknown");
    EXPECT_TRUE (db->hasDatabase());
    EXPECT_EQ (counter.count, 2); // the selection and the end of the listing, both synchronous
}

TEST_F (CatalogueTest, DatabaseNamesReplaceBlanksAndDots)
{
    struct Case
    {
        const char* base;
        const char* name;
    };
    // Each blank or dot becomes an underscore after the prefix, so different base names can meet:
    // "a b", "a.b" and "a_b" all give qfnOrvanta_a_b.
    for (auto c :
         { Case { "a b.c", "qfnOrvanta_a_b_c" }, Case { "a b", "qfnOrvanta_a_b" }, Case { "a.b", "qfnOrvanta_a_b" }, Case { "a_b", "qfnOrvanta_a_b" } })
        EXPECT_EQ (DatabaseCatalogue::makeDatabaseName (c.base), c.name) << c.base;
}

TEST_F (CatalogueTest, CreateDatabaseMakesTheSystemDocumentsAndSelectsIt)
{
    // Signing in first matters: the user1_user collection and its root document checked below
    // belong to this user.
    DatabaseTestEnvironment::signIn (*db, "user1");
    ASSERT_TRUE (db->createDatabase ("new base", "My Library"));
    EXPECT_EQ (db->getDatabaseName(), "qfnOrvanta_new_base");
    EXPECT_EQ (Options::getValue (OptionKeys::CurrentDatabase), "qfnOrvanta_new_base");

    auto d = database ("qfnOrvanta_new_base");
    auto names = d.listCollectionNames();
    for (auto* n : { "system", "dbOpsQueue", "misc", "user1_user" })
        EXPECT_TRUE (contains (names, n)) << n;
    // The collections must exist although they are empty, which is why the names are checked
    // separately: counting a collection that does not exist also gives 0.
    EXPECT_EQ (d.collection ("system").countDocuments(), 0);
    EXPECT_EQ (d.collection ("dbOpsQueue").countDocuments(), 0);

    std::vector<std::string> systemIndexes;
    for (auto& index : d.collection ("system").listIndexes())
        systemIndexes.push_back (index["name"].getString());
    // MongoDB's default index name joins field and direction, so this is a descending index on
    // syncState.
    EXPECT_TRUE (contains (systemIndexes, "syncState_-1"));

    auto name = d.collection ("misc").findOne (driver::DocumentBuilder().append ("key", "name").build());
    ASSERT_TRUE (name.has_value());
    EXPECT_EQ ((*name)["value"].getString(), "My Library");
    // Both fields must be in the same document for the filter to match.
    EXPECT_EQ (d.collection ("misc").countDocuments (driver::DocumentBuilder().append ("version", 13).append ("inprogress", false).build()), 1);
    EXPECT_EQ (d.collection ("user1_user").countDocuments (driver::DocumentBuilder().append ("userLibId", "mongoRootCollection").build()), 1);

    ASSERT_EQ (db->getCatalogue().getDatabaseNames().size(), 1);
    EXPECT_EQ (db->getCatalogue().getDatabaseDisplayNames()[0], "My Library");

    // An existing database is never created (emptied) again.
    d.collection ("system").insertOne (driver::DocumentBuilder().append ("id", "keep").build());
    // "new.base" becomes qfnOrvanta_new_base, the same name that "new base" gave, so this call
    // meets the existing database. The document inserted just before is the witness: had the
    // collection been emptied, the count would be 0.
    EXPECT_FALSE (db->createDatabase ("new.base", "Again"));
    EXPECT_EQ (d.collection ("system").countDocuments(), 1);
}

TEST_F (CatalogueTest, NothingHappensWithoutABaseNameOrAConnection)
{
    EXPECT_FALSE (db->createDatabase ({}, "x"));
    EXPECT_TRUE (db->getDatabaseName().isEmpty());

    // No pool is opened on this object, so each call has to cope without a connection: the ones
    // that return a result give false, and the listing stays empty.
    VeskDatabase offline;
    offline.getServerProcess().setProductProcessWord ({});
    offline.getServerProcess().setExecutable (orvanta::test::testHome().getChildFile ("nowhere/mongod"));
    EXPECT_FALSE (offline.createDatabase ("a", "b"));
    EXPECT_FALSE (offline.setDatabaseDisplayName ("b"));
    offline.updateDatabaseNames();
    EXPECT_TRUE (offline.getCatalogue().getDatabaseNames().isEmpty());
    EXPECT_FALSE (offline.ensureCollectionsExist());
    EXPECT_FALSE (offline.createRootCollections());
    offline.checkForDatabaseAvailability();
    // Being offline is reported through the return values alone and leaves no failure recorded.
    EXPECT_FALSE (offline.getFailures().hasFailed());
}

TEST_F (CatalogueTest, UserCollectionNamesAcceptOnlySafeUserIds)
{
    // An empty argument stands for the signed-in user, and nobody is signed in yet, so there is no
    // name to build.
    EXPECT_EQ (db->userCollectionsMongoName ({}), "");
    EXPECT_EQ (db->userCollectionsMongoName ("abc-1_2"), "abc-1_2_user");

    struct Case
    {
        const char* id;
        bool ok;
    };
    // Letters, digits, hyphen and underscore pass. An empty id, a dot, a dollar sign, a blank and
    // characters outside ASCII are refused. The id becomes part of a collection name, as
    // "abc-1_2_user" above shows.
    for (auto c : { Case { "u1", true }, Case { "A-b_9", true }, Case { "", false }, Case { "a.b", false }, Case { "a$b", false }, Case { "a b", false },
                    Case { "system.x", false }, Case { "\xc3\xa9t\xc3\xa9", false } })
        EXPECT_EQ (DatabaseCatalogue::isAcceptableUserId (juce::String::fromUTF8 (c.id)), c.ok) << c.id;
    // The length limit is inclusive: 64 characters pass and 65 do not.
    EXPECT_TRUE (DatabaseCatalogue::isAcceptableUserId (juce::String::repeatedString ("a", 64)));
    EXPECT_FALSE (DatabaseCatalogue::isAcceptableUserId (juce::String::repeatedString ("a", 65)));

    // A signed-in user with an unusable id has no collections collection.
    DatabaseTestEnvironment::signIn (*db, "bad.id$");
    EXPECT_EQ (db->userCollectionsMongoName ({}), "");
    EXPECT_EQ (db->getSignedInUserId(), "");
    // With a database selected, the refusal below cannot come from a missing selection.
    db->setCurrentDatabase ("qfnOrvanta_t");
    EXPECT_FALSE (db->ensureCollectionsExist());
}

TEST_F (CatalogueTest, EnsureCollectionsCreatesIndexesAndRootCollectionsAccumulate)
{
    db->setCurrentDatabase ("qfnOrvanta_t");
    EXPECT_FALSE (db->ensureCollectionsExist()); // nobody signed in
    EXPECT_FALSE (db->createRootCollections());
    // Either form of report is enough; the test does not fix which one the failed calls leave
    // behind.
    EXPECT_TRUE (db->getFailures().hasFailed() || db->getFailures().hasLastMessage());

    DatabaseTestEnvironment::signIn (*db, "u7");
    ASSERT_TRUE (db->ensureCollectionsExist());
    auto d = database ("qfnOrvanta_t");
    EXPECT_TRUE (d.hasCollection ("u7_user"));
    EXPECT_TRUE (d.hasCollection ("sounds"));
    EXPECT_EQ (d.collection ("sounds").listIndexes().size(), 11u);

    ASSERT_TRUE (db->ensureSoundsCollectionIndexes (d, "sounds")); // again: no error
    // The same count as before shows that the second call added no index under another name.
    EXPECT_EQ (d.collection ("sounds").listIndexes().size(), 11u);

    // The sign-in's step made one root; each further call inserts one more.
    const auto roots = [&] { return d.collection ("u7_user").countDocuments (driver::DocumentBuilder().append ("userLibId", "mongoRootCollection").build()); };
    EXPECT_EQ (roots(), 1);
    // createRootCollections() does not look for an existing root, so two calls take the count from
    // 1 to 3. Callers that want a single root must check first.
    EXPECT_TRUE (db->createRootCollections());
    EXPECT_TRUE (db->createRootCollections());
    EXPECT_EQ (roots(), 3);

    // The unique index keeps one document per sound and user.
    auto sounds = d.collection ("sounds");
    // Inserted through the driver directly, so the refusal of the second insert comes from the
    // server's index and not from application code. Neither document sets an _id, so that cannot
    // be what clashes.
    sounds.insertOne (driver::DocumentBuilder().append ("veskUUID", "s1").append ("userId", "u7").build());
    EXPECT_THROW (sounds.insertOne (driver::DocumentBuilder().append ("veskUUID", "s1").append ("userId", "u7").build()), driver::DriverException);
}

// A first run creates its database before anyone has signed in; the
// sign-in's step gives the user the root and sections every later run has.
TEST_F (CatalogueTest, ADatabaseMadeBeforeTheSignInGetsTheUsersRootAndSectionsOnceTheSignInIsDone)
{
    // Nobody is signed in here, yet creation must succeed; the user's own documents have to wait
    // for the sign-in.
    ASSERT_TRUE (db->createDatabase ("first", "LocalDatabase"));
    EXPECT_FALSE (db->getFailures().hasLastMessage()) << "nobody to own a root yet is no failure";
    auto d = database ("qfnOrvanta_first");

    DatabaseTestEnvironment::signIn (*db, "ada");
    // The counts must still be 1 after the second pass, which shows that ensureCollectionsExist()
    // can be repeated without adding roots or sections.
    for (int run = 0; run < 2; ++run) // the second finds everything there
    {
        ASSERT_TRUE (db->ensureCollectionsExist());
        auto user = d.collection ("ada_user");
        const auto count = [&] (driver::Collection& c, const char* id)
        { return c.countDocuments (driver::DocumentBuilder().append ("userLibId", id).build()); };
        EXPECT_EQ (count (user, "mongoRootCollection"), 1) << run;
        EXPECT_EQ (count (user, "myc"), 1) << run;
        EXPECT_EQ (count (user, "stc"), 1) << run;
        // The syc section is kept in the system collection, while myc and stc are in the user's
        // own.
        auto system = d.collection ("system");
        EXPECT_EQ (count (system, "syc"), 1) << run;

        // The root lists the sections once each, with the positions the
        // service gives them.
        const auto read = [&] (driver::Collection& c, const char* id)
        { return db->readCollectionDocument (*c.findOne (driver::DocumentBuilder().append ("userLibId", id).build())); };
        const auto root = read (user, "mongoRootCollection");
        // The comparison covers order as well as content, and syc must not be among the root's
        // children.
        EXPECT_EQ (root.getChildIds(), juce::StringArray ({ "myc", "stc" })) << run;
        const auto myc = read (user, "myc");
        EXPECT_TRUE (myc.isHeading());
        EXPECT_EQ (myc.getUserId(), "ada");
        // The unique id is a hash of the section's id and its parent's id, each followed by a bar,
        // so it comes out the same on every run.
        EXPECT_EQ (myc.getUniqueId(), (juce::int64) CollectionInfo::hashPath ("myc|mongoRootCollection|"));
        // The root's list of unique ids runs parallel to its child ids: entry 0 belongs to myc.
        // The values are compared as text.
        EXPECT_EQ (root.tree.getProperty (CollectionInfoFields::childUniqueIds)[0].toString(), juce::String (myc.getUniqueId()));
        const auto syc = read (system, "syc");
        EXPECT_TRUE (syc.isSystemCollection());
        // The hashed path names the root as parent even though the root does not list syc.
        EXPECT_EQ (syc.getUniqueId(), (juce::int64) CollectionInfo::hashPath ("syc|mongoRootCollection|"));
    }
}
