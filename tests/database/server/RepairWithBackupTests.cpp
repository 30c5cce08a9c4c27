// The collection-tree repair with its safety copy, against a server the test
// stops and starts itself: the copy is taken with the server stopped and
// checked, a failing pass brings the copy back, and a copy that cannot be
// made stops the repair before it touches anything.

#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/CollectionTreeRepair.h"
#include "database/server/RepairWithBackup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using orvanta::test::MongodTestServer;

namespace
{
using driver::DocumentBuilder;

// The short timeouts let a probe of a stopped server fail after about two seconds instead of the
// driver's usual, much longer wait.
std::string uriFor (int port) { return "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=2000&connectTimeoutMS=2000"; }

// The ping makes the server reply, so true means that it really serves requests. Any standard
// exception on the way counts as no answer.
bool answers (int port)
{
    try
    {
        driver::Client client (uriFor (port));
        client.runCommand ("admin", DocumentBuilder().append ("ping", 1).build());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// The fixture owns the server and hands its own start() and stop() to RepairWithBackup through
// steps(), counting the calls. The counts show in which phases the server was down, and the
// "system" collection shows whether the repair took effect or the old data came back.
class RepairWithBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvanta::test::driverForTests();
        if (! MongodTestServer::findExecutable().existsAsFile())
            GTEST_SKIP() << "no mongod executable";
        home = orvanta::test::makeTempFolder ("repairbackup");
        dataFolder = home.getChildFile ("db");
        dataFolder.createDirectory();
        // The port is chosen once and used for every restart, so uriFor (port) stays right
        // throughout a test.
        port = MongodTestServer::findFreePort();
        // This call already counts: a test body begins with starts at 1 and stops at 0.
        ASSERT_TRUE (start());

        // Two copies of "twin" without an id (the repair keeps one) and one
        // collection that lists a child without a document.
        auto store = collection();
        for (int i = 0; i < 2; ++i)
            store.insertOne (DocumentBuilder().append ("userLibId", "twin").append ("name", "Twin").build());
        // "twin" has documents, "ghost" has none. The document "syc" itself is complete, so its
        // disappearance and return can be counted.
        store.insertOne (
            DocumentBuilder().append ("userLibId", "syc").append ("id", "syc").openArray ("children").push ("twin").push ("ghost").close().build());
    }

    // The data folder is read at each call, so a test that assigns another folder to dataFolder
    // serves that one at the next start.
    bool start()
    {
        ++starts;
        server.useDataFolder (dataFolder, port);
        return server.start();
    }

    bool stop()
    {
        ++stops;
        server.stop();
        return ! server.isRunning();
    }

    // Every call makes a new client, because the server may have been restarted since the last
    // one. The member keeps it alive after the return, until the next call replaces it.
    driver::Collection collection()
    {
        client = std::make_unique<driver::Client> (uriFor (port));
        return client->database ("repair").collection ("system");
    }

    int64_t count (const char* id) { return collection().countDocuments (DocumentBuilder().append ("userLibId", id).build()); }

    // Builds the full set of steps for one run. The backups go beside the data folder, not into
    // it, and a folder that has been replaced is simply deleted. Tests change single steps on the
    // returned value.
    RepairWithBackup::Steps steps (std::function<bool()> repair)
    {
        RepairWithBackup::Steps s;
        s.stopServer = [this] { return stop(); };
        s.startServer = [this] { return start(); };
        s.repair = std::move (repair);
        s.databaseFolder = dataFolder;
        s.backupParent = home.getChildFile ("backups");
        s.version = "test";
        s.dispose = [] (const juce::File& replaced) { return replaced.deleteRecursively(); };
        return s;
    }

    // Uses a client of its own, made when the repair is called, so it connects to the server as
    // restarted after the copy. The result decides whether run() keeps the repair or restores.
    bool repairPasses()
    {
        driver::Client repairClient (uriFor (port));
        auto database = repairClient.database ("repair");
        return CollectionTreeRepair::adoptOrphanedCollections (database, "system", "syc", "user1");
    }

    juce::File home, dataFolder;
    int port = 0;
    int starts = 0, stops = 0;
    MongodTestServer server;
    std::unique_ptr<driver::Client> client;
};
} // namespace

TEST_F (RepairWithBackupTest, TheRepairRunsAfterAVerifiedCopyTakenWithTheServerStopped)
{
    juce::File backup;
    const auto outcome = RepairWithBackup::run (steps ([this] { return repairPasses(); }), backup);
    EXPECT_EQ (outcome, RepairWithBackup::Outcome::repaired);
    // One stop for the copy. The two starts are the one in SetUp and the one after the copy.
    EXPECT_EQ (stops, 1);
    EXPECT_EQ (starts, 2);
    EXPECT_TRUE (backup.getChildFile ("storage.sqlite").existsAsFile());
    EXPECT_TRUE (backup.isAChildOf (home.getChildFile ("backups")));
    EXPECT_EQ (count ("twin"), 1); // the first of the copies without an id stays
    EXPECT_TRUE (answers (port));

    // The copy is the database as it was before the repair: served from its
    // own folder it still holds both copies.
    server.stop();
    // start() takes the folder from this member, so the next start serves the backup on the same
    // port. The server before it has to be stopped first.
    dataFolder = backup;
    ASSERT_TRUE (start());
    EXPECT_EQ (count ("twin"), 2);
}

TEST_F (RepairWithBackupTest, AFailingPassPutsTheCopyBackWithTheServerStopped)
{
    juce::File backup;
    const auto outcome = RepairWithBackup::run (steps (
                                                    [this]
                                                    {
        // A pass that changed the collections and then failed.
        collection().deleteMany (DocumentBuilder().append ("userLibId", "syc").build());
        return false;
    }),
                                                backup);
    EXPECT_EQ (outcome, RepairWithBackup::Outcome::restored);
    // The first stop is for the copy and the second for putting it back. With SetUp's start, the
    // one for the repair and the one after the restore, starts comes to 3.
    EXPECT_EQ (stops, 2);
    EXPECT_EQ (starts, 3);
    // The pass deleted "syc", so finding it again proves that the data came from the copy.
    EXPECT_EQ (count ("syc"), 1);
    EXPECT_EQ (count ("twin"), 2);
    // Restoring does not use up the backup; its folder is still there afterwards.
    EXPECT_TRUE (backup.isDirectory());
}

TEST_F (RepairWithBackupTest, NoCopyMeansNoRepair)
{
    // The backups' parent is a file: no folder can be made under it.
    home.getChildFile ("backups").replaceWithText ("in the way");
    // Set only inside the repair step, so it shows whether that step was called at all.
    bool repaired = false;
    juce::File backup;
    const auto outcome = RepairWithBackup::run (steps (
                                                    [&]
                                                    {
        repaired = true;
        return true;
    }),
                                                backup);
    EXPECT_EQ (outcome, RepairWithBackup::Outcome::backupFailed);
    EXPECT_FALSE (repaired);
    EXPECT_EQ (backup, juce::File());
    EXPECT_TRUE (answers (port)); // the server runs again
    EXPECT_EQ (count ("twin"), 2);
}

TEST_F (RepairWithBackupTest, AServerThatDoesNotStopIsNotCopied)
{
    auto s = steps ([] { return true; });
    // Reports failure without touching the server, which therefore still runs for the count at the
    // end.
    s.stopServer = [] { return false; };
    juce::File backup;
    EXPECT_EQ (RepairWithBackup::run (s, backup), RepairWithBackup::Outcome::serverFailed);
    EXPECT_FALSE (home.getChildFile ("backups").exists());
    EXPECT_EQ (count ("twin"), 2);
}

TEST (RepairWithBackupContents, FoldersMatchOnlyWithTheSameFilesAndBytes)
{
    const auto base = orvanta::test::makeTempFolder ("samecontents");
    // Gives both folders the same tree, with a file in a subfolder and a hidden file, so that the
    // cases cover a recursive comparison and one that includes hidden files.
    auto fill = [] (const juce::File& folder)
    {
        folder.getChildFile ("sub").createDirectory();
        folder.getChildFile ("a.bin").replaceWithText ("alpha");
        folder.getChildFile ("sub/b.bin").replaceWithText ("beta");
        folder.getChildFile (".hidden").replaceWithText ("h");
    };
    // A case changes only the second of two equal folders. "beta" against "bets" keeps the length,
    // so that difference shows only in the bytes, not in the sizes.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        bool same;
    };
    const std::vector<Case> cases = {
        { "identical", [] (const juce::File&) {}, true },
        { "one byte differs", [] (const juce::File& f) { f.getChildFile ("sub/b.bin").replaceWithText ("bets"); }, false },
        { "a file more", [] (const juce::File& f) { f.getChildFile ("c.bin").replaceWithText ("c"); }, false },
        { "a file less", [] (const juce::File& f) { f.getChildFile ("a.bin").deleteFile(); }, false },
        { "a hidden file differs", [] (const juce::File& f) { f.getChildFile (".hidden").replaceWithText ("H"); }, false },
        { "shorter", [] (const juce::File& f) { f.getChildFile ("a.bin").replaceWithText ("alph"); }, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The declarators are evaluated in order, so both folders get the same number and n grows
        // only after that: "a0" with "b0", then "a1" with "b1".
        const auto a = base.getChildFile ("a" + juce::String (n)), b = base.getChildFile ("b" + juce::String (n++));
        fill (a);
        fill (b);
        c.change (b);
        EXPECT_EQ (RepairWithBackup::sameContents (a, b), c.same);
        // Compared in the other direction too: a file that is extra on one side is missing on the
        // other, and both must be noticed.
        EXPECT_EQ (RepairWithBackup::sameContents (b, a), c.same);
    }
    // "a0" exists from the first case, while no case creates "missing".
    EXPECT_FALSE (RepairWithBackup::sameContents (base.getChildFile ("a0"), base.getChildFile ("missing")));
}
