// The sound clean-up of a deleted collection survives the application and
// the server being killed in the middle of it: the next start-up runs the
// recorded jobs to their end, and nothing is left or removed that should
// not be.

#include "CollectionStoreFixture.h"

#include "database/driver/Client.h"
#include "platform/process/LaunchedProcess.h"

#include <cstdlib>

using namespace orvanta::test;

namespace
{
// Kills the application and its database server during a sound clean-up and checks that a later
// start finishes it. One executable plays both roles: the main test fills a server with sounds,
// then starts itself again with a filter for the child test, which deletes the tree. This variable
// hands the child its port and also tells it that it was started for the purpose. The main test
// polls the server until the first job is partly done, kills both processes, restarts the server
// on the same folder and resumes the recorded jobs.
const char* const childPortVariable = "ORVANTA_JOB_CHILD_PORT";
// The number is large so that the first job lasts long enough to be caught between its start and
// its end.
constexpr int soundsOnlyInTheTree = 40000;
constexpr int soundsAlsoElsewhere = 1000;

// The two-second limits let an attempt on a server that is not up yet fail soon, so that polling
// can go on.
std::string uriFor (int port) { return "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=2000&connectTimeoutMS=2000"; }

// Building a client does not prove that a server is there, so a ping is sent; the driver reports
// failure by an exception, which here means "not yet".
bool answers (int port)
{
    try
    {
        driver::Client client (uriFor (port));
        client.runCommand ("admin", driver::DocumentBuilder().append ("ping", 1).build());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Returns true once the server answers, not merely when its process runs. Called twice with the
// same folder, it brings back the data of the first run.
bool startServer (LaunchedProcess& process, const juce::File& folder, int port)
{
    const std::vector<std::string> args { MongodTestServer::findExecutable().getFullPathName().toStdString(),
                                          "--dbpath",
                                          folder.getFullPathName().toStdString(),
                                          "--port",
                                          std::to_string (port),
                                          "--bind_ip",
                                          "127.0.0.1",
                                          "--logpath",
                                          folder.getChildFile ("mongo.log").getFullPathName().toStdString() };
    LaunchedProcess::Options options;
    options.endWithParent = true;
    return process.start (args, options) && pumpUntil ([port] { return answers (port); }, 15000);
}

std::unique_ptr<VeskDatabase> connectTo (int port)
{
    auto db = std::make_unique<VeskDatabase>();
    DatabaseTestEnvironment::configure (*db, testHome().getChildFile ("nowhere/mongod"), 1);
    DatabaseTestEnvironment::signIn (*db, "user1");
    DatabaseTestEnvironment::connect (*db, port, collectionTestDatabase);
    return db;
}

// Opens a client of its own for each count, so the result does not depend on a database object or
// on the application process.
int64_t count (int port, const std::string& collection, const driver::Document& filter)
{
    driver::Client client (uriFor (port));
    return client.database (collectionTestDatabase.toStdString()).collection (collection).countDocuments (filter);
}
} // namespace

// The application side, run as a process of its own by the test below: it
// deletes the collection "tree" and then only waits to be killed.
TEST (PersistedJobsChild, DeletesTheTreeAndWaits)
{
    const char* port = std::getenv (childPortVariable);
    // In an ordinary run of the tests the variable is not set, and the child test must not delete
    // anything.
    if (port == nullptr)
        GTEST_SKIP() << "run by PersistedJobs.SurviveKillingTheApplicationAndTheServerMidJob";

    driverForTests();
    auto db = connectTo (std::atoi (port));
    db->resumeSavedJobs();
    auto tree = db->getUserCollectionById ("tree");
    ASSERT_TRUE (tree.isValid());
    ASSERT_TRUE (db->deleteUserCollection (tree));
    // The condition stays false, so the process lives on while the job works in the background,
    // for two minutes at most if nobody kills it.
    pumpUntil ([] { return false; }, 120000);
}

TEST (PersistedJobs, SurviveKillingTheApplicationAndTheServerMidJob)
{
    driverForTests();
    if (! MongodTestServer::findExecutable().existsAsFile())
        GTEST_SKIP() << "no mongod executable";

    const auto folder = makeTempFolder ("killedjobs");
    const int port = MongodTestServer::findFreePort();
    LaunchedProcess server;
    ASSERT_TRUE (startServer (server, folder, port));

    {
        auto db = connectTo (port);
        prepareCollectionStore (*db);
        auto users = db->getConnection().getMainClient()->database (collectionTestDatabase.toStdString()).collection (db->userCollectionsMongoName ({}));
        // The documents are inserted directly, without entries in the root; the clean-up is about
        // the sounds, which name these two ids in "userLib".
        for (auto* id : { "tree", "keep" })
        {
            CollectionInfo c;
            c.setUserLibId (id);
            c.setUserId ("user1");
            users.insertOne (VeskDatabase::writeCollectionDocument (c));
        }
        auto sounds = db->getConnection().getMainClient()->database (collectionTestDatabase.toStdString()).collection ("sounds");
        std::vector<driver::Document> docs;
        for (int i = 0; i < soundsOnlyInTheTree + soundsAlsoElsewhere; ++i)
        {
            // The first 1000 sounds are also in "keep" and have to survive; the other 40000 have
            // no other collection.
            const bool shared = i < soundsAlsoElsewhere;
            driver::DocumentBuilder b;
            b.append ("veskUUID", (shared ? "shared" : "only") + std::to_string (i)).append ("userId", "user1").openArray ("userLib").push ("tree");
            if (shared)
                b.push ("keep");
            b.close().openArray ("collectionsToSync").close();
            docs.push_back (b.build());
            // 41000 sounds make eight blocks of 5000, and the remaining 1000 are inserted after
            // the loop.
            if (docs.size() == 5000)
            {
                sounds.insertMany (docs);
                docs.clear();
            }
        }
        sounds.insertMany (docs);
        // Ends this connection before the application starts, so that the child is the one working
        // on the data.
        db->shutdown();
    }

    // The application deletes the tree; both processes are killed while the first job runs.
    ::setenv (childPortVariable, std::to_string (port).c_str(), 1);
    LaunchedProcess application;
    LaunchedProcess::Options options;
    options.endWithParent = true;
    // The result is checked after the variable has been removed again; a failed assertion here
    // would otherwise leave it set for later tests in this process.
    const bool started = application.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                              "--gtest_filter=PersistedJobsChild.DeletesTheTreeAndWaits" },
                                            options);
    ::unsetenv (childPortVariable);
    ASSERT_TRUE (started);

    const auto inTree = driver::DocumentBuilder().append ("userLib", "tree").build();
    const auto total = (int64_t) (soundsOnlyInTheTree + soundsAlsoElsewhere);
    // Both jobs must be recorded and the first one partly done: fewer than 41000 sounds still name
    // the tree, but more than 0.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
        const auto left = count (port, "sounds", inTree);
        return count (port, "dbOpsQueue", {}) == 2 && left > 0 && left < total;
        },
        60000))
        << "the clean-up never was in the middle of its first job";
    // Both are killed before either is waited for, which leaves the application little time to go
    // on.
    application.kill();
    server.kill();
    // The processes must be gone before the restart, since the new server uses the same port and
    // data folder.
    application.waitForExit (-1);
    server.waitForExit (-1);

    // The next start-up finishes the recorded jobs.
    ASSERT_TRUE (startServer (server, folder, port));
    // Both records outlived the kill, so the half-done first job is repeated with its filter;
    // sounds already handled no longer match it.
    EXPECT_EQ (count (port, "dbOpsQueue", {}), 2);
    auto db = connectTo (port);
    db->resumeSavedJobs();
    // An empty pool alone would not be enough: the records must have been removed as well.
    ASSERT_TRUE (pumpUntil ([&] { return db->getOperationsPool().getNumJobs() == 0 && count (port, "dbOpsQueue", {}) == 0; }, 120000));

    EXPECT_EQ (count (port, "sounds", inTree), 0);
    // Together with the next count this shows that exactly the 1000 shared sounds are left and
    // that they are still in "keep".
    EXPECT_EQ (count (port, "sounds", {}), soundsAlsoElsewhere);
    EXPECT_EQ (count (port, "sounds", driver::DocumentBuilder().append ("userLib", "keep").build()), soundsAlsoElsewhere);
    db->shutdown();
    server.terminate();
    server.waitForExit (10000);
}
