// Failure reporting and the sort-memory adjustment, and the server log checks.

#include "DatabaseTestSupport.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/DriverErrorCategory.h"
#include "database/driver/MongodTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using orvanta::test::DatabaseTestEnvironment;
using orvanta::test::MongodTestServer;

namespace
{
driver::DriverException serverError (int code, const char* text = "something failed")
{
    return driver::DriverException (std::error_code (code, driver::DriverErrorCategory::server()), text);
}

class FailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvanta::test::driverForTests();
        VeskLogger::getInstance().setLevel (3);
        db = std::make_unique<VeskDatabase>();
        DatabaseTestEnvironment::configure (*db, orvanta::test::testHome().getChildFile ("nowhere/mongod"), 27017);
    }

    bool connectToServer()
    {
        if (! server.start())
            return false;
        db->openPool (server.getPort());
        return db->isConnected();
    }

    juce::int64 sortMemoryLimit()
    {
        auto reply =
            db->mainClient->getClient()
                .runCommand ("admin", driver::DocumentBuilder().append ("getParameter", 1).append ("internalQueryMaxBlockingSortMemoryUsageBytes", 1).build());
        return reply["internalQueryMaxBlockingSortMemoryUsageBytes"].asInt64Or (0);
    }

    MongodTestServer server;
    std::unique_ptr<VeskDatabase> db;
};
} // namespace

TEST_F (FailureTest, AReportSetsTheFlagAndKeepsTheMessage)
{
    struct Case
    {
        bool isFailure;
        const char* text;
    };
    for (auto c : { Case { true, "Database Failure: boom:11000" }, Case { false, "Database Warning: boom:11000" } })
    {
        db->mongoFailureFlag = false;
        db->mongoFailure (serverError (11000, "boom"), c.isFailure);
        EXPECT_TRUE (db->mongoFailureFlag.load());
        EXPECT_TRUE (db->hasLastMongoMessage.load());
        EXPECT_EQ (db->getLastMongoMessage(), c.text);
    }
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("VeskDatabase::mongoFailure:\tError: Database Failure: boom:11000"));
    EXPECT_TRUE (log.contains ("VeskDatabase::mongoWarning:\tWarning: Database Warning: boom:11000"));
    EXPECT_FALSE (log.contains ("Potential race condition"));

    // The text form leaves the flag alone.
    db->mongoFailureFlag = false;
    db->reportGenericMongoError();
    EXPECT_FALSE (db->mongoFailureFlag.load());
    EXPECT_EQ (db->getLastMongoMessage(), "Generic Mongo error.");

    // After start-up completed, a report is flagged as a possible race first.
    db->initState = VeskDatabase::initStateCompleted;
    db->mongoFailure (serverError (1), true);
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Warning!  Potential race condition detected during database initialization."));
}

TEST_F (FailureTest, Codes14And15ExcludeTheCurrentPort)
{
    db->currentPort = 27018;
    db->mongoFailure (serverError (15), true);
    db->mongoFailure (serverError (14), true);
    EXPECT_EQ (db->excludedPorts, juce::Array<int> ({ 27018 }));
    EXPECT_EQ (db->getFirstViablePort(), 27017);

    db->excludedPorts.addArray ({ 27017, 27019 });
    EXPECT_EQ (db->getFirstViablePort(), 27020);

    // From another thread the exclusion arrives through the message thread.
    db->currentPort = 27016;
    std::thread worker ([this] { db->mongoFailure (serverError (15), true); });
    worker.join();
    EXPECT_FALSE (db->excludedPorts.contains (27016));
    orvanta::test::pumpFor (50);
    EXPECT_TRUE (db->excludedPorts.contains (27016));
}

TEST_F (FailureTest, Code96RaisesTheSortMemoryStepUpTo7)
{
    if (! connectToServer())
        GTEST_SKIP() << server.getSkipReason();

    db->adjustMemoryUsage();
    EXPECT_EQ (sortMemoryLimit(), 1342177280LL);

    db->sortMemoryStep = 6;
    db->mongoFailure (serverError (96), true);
    EXPECT_EQ (db->sortMemoryStep.load(), 7);
    EXPECT_EQ (sortMemoryLimit(), 4697620480LL);

    // At the top nothing more is sent.
    db->mainClient->getClient()
        .runCommand ("admin", driver::DocumentBuilder().append ("setParameter", 1).appendInt64 ("internalQueryMaxBlockingSortMemoryUsageBytes", 1000).build());
    db->mongoFailure (serverError (96), true);
    EXPECT_EQ (db->sortMemoryStep.load(), 7);
    EXPECT_EQ (sortMemoryLimit(), 1000);

    // A report from a worker thread is applied on the message thread.
    db->sortMemoryStep = 3;
    std::thread worker ([this] { db->mongoFailure (serverError (96), true); });
    worker.join();
    EXPECT_EQ (db->sortMemoryStep.load(), 3);
    orvanta::test::pumpFor (100);
    EXPECT_EQ (db->sortMemoryStep.load(), 4);
    EXPECT_EQ (sortMemoryLimit(), 2684354560LL);

    for (int step = 2; step <= 7; ++step)
        EXPECT_EQ (VeskDatabase::getSortMemoryLimit (step), (juce::int64) step * 671088640LL);
}

TEST_F (FailureTest, TheProbeFailsQuietlyWhereNoServerListens)
{
    const int port = DatabaseTestEnvironment::findFreePortRange (1);
    EXPECT_FALSE (db->checkForClientConnectivity (port));
    EXPECT_FALSE (db->excludedPorts.contains (port));
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("could not establish client connection at port: " + juce::String (port)));
    EXPECT_EQ (db->getProbeUri (27017), "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=3000&connectTimeoutMS=3000");

    VeskDatabase defaults;
    defaults.productProcessWord = {};
    defaults.mongodExecutable = orvanta::test::testHome().getChildFile ("nowhere/mongod");
    EXPECT_EQ (defaults.getProbeUri (27017), "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=10000&connectTimeoutMS=12000");
    EXPECT_EQ (defaults.getPoolUri (27017), "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=10000&connectTimeoutMS=12000&minPoolSize=10");
    EXPECT_EQ (defaults.getMongodVersionString(), "mongod: ");
}

TEST_F (FailureTest, TheLogIsRotatedOnlyAboveItsLimit)
{
    auto logs = ResourceUtilities::getDiagnosticLogsFolder();
    auto mongoLog = logs.getChildFile ("mongo.log");
    if (! server.start ({ "--logpath", mongoLog.getFullPathName() }))
        GTEST_SKIP() << server.getSkipReason();

    // Without a client nothing is checked, whatever the size.
    ASSERT_EQ (::truncate (mongoLog.getFullPathName().toRawUTF8(), VeskDatabase::maximumMongoLogSize + 1), 0);
    db->checkLogSize();
    EXPECT_TRUE (logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*").isEmpty());

    db->openPool (server.getPort());
    ASSERT_TRUE (db->isConnected());

    ASSERT_EQ (::truncate (mongoLog.getFullPathName().toRawUTF8(), VeskDatabase::maximumMongoLogSize), 0);
    db->checkLogSize();
    EXPECT_TRUE (logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*").isEmpty());

    logs.getChildFile ("mongo.log.2020-01-01T00-00-00").replaceWithText ("old");
    ASSERT_EQ (::truncate (mongoLog.getFullPathName().toRawUTF8(), VeskDatabase::maximumMongoLogSize + 1), 0);
    db->checkLogSize();
    auto rotated = logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*");
    ASSERT_EQ (rotated.size(), 1); // the new rotated copy; the older one was removed
    EXPECT_NE (rotated[0].getFileName(), "mongo.log.2020-01-01T00-00-00");
    EXPECT_LT (mongoLog.getSize(), VeskDatabase::maximumMongoLogSize);
}

TEST_F (FailureTest, OnlyTheNewestRotatedLogsAreKept)
{
    auto logs = ResourceUtilities::getDiagnosticLogsFolder();
    EXPECT_FALSE (db->removeOldMongoLogs (7));

    for (int i = 1; i <= 9; ++i)
        logs.getChildFile ("mongo.log.2026-01-0" + juce::String (i)).replaceWithText ("x");
    logs.getChildFile ("mongo.log").replaceWithText ("live");
    logs.getChildFile ("mongo.log.folder").createDirectory();

    EXPECT_TRUE (db->removeOldMongoLogs (7));
    EXPECT_FALSE (logs.getChildFile ("mongo.log.2026-01-01").exists());
    EXPECT_FALSE (logs.getChildFile ("mongo.log.2026-01-02").exists());
    EXPECT_TRUE (logs.getChildFile ("mongo.log.2026-01-03").exists());
    EXPECT_TRUE (logs.getChildFile ("mongo.log").exists());
    EXPECT_TRUE (logs.getChildFile ("mongo.log.folder").isDirectory());
    EXPECT_EQ (logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*").size(), 7);
    EXPECT_FALSE (db->removeOldMongoLogs (7));
}
