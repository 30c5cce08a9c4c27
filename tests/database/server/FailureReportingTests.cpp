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
// Puts the code in the server error category. Tests pick the code to choose the reaction (11000,
// 14, 15, 96) and the text only to find it again in messages.
driver::DriverException serverError (int code, const char* text = "something failed")
{
    return driver::DriverException (std::error_code (code, driver::DriverErrorCategory::server()), text);
}

// The database object starts out unconnected, with an executable path under a folder named
// "nowhere" and the port range 27017 to 27020. Tests that need a live server start it themselves
// or through connectToServer, and skip when that fails.
class FailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvanta::test::driverForTests();
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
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

    // Asks the server itself, so the value shows what was really sent and not what the policy
    // believes; 0 stands for a reply without a usable number.
    juce::int64 sortMemoryLimit()
    {
        auto reply =
            db->getConnection()
                .getMainClient()
                ->runCommand ("admin", driver::DocumentBuilder().append ("getParameter", 1).append ("internalQueryMaxBlockingSortMemoryUsageBytes", 1).build());
        return reply["internalQueryMaxBlockingSortMemoryUsageBytes"].asInt64Or (0);
    }

    // Declared before db so that db, which is destroyed first, is gone while the server still
    // runs.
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
        db->getFailures().clearFlags();
        db->mongoFailure (serverError (11000, "boom"), c.isFailure);
        EXPECT_TRUE (db->getFailures().hasFailed());
        EXPECT_TRUE (db->getFailures().hasLastMessage());
        EXPECT_EQ (db->getFailures().getLastMessage(), c.text);
    }
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("VeskDatabase::mongoFailure:\tError: Database Failure: boom:11000"));
    EXPECT_TRUE (log.contains ("VeskDatabase::mongoWarning:\tWarning: Database Warning: boom:11000"));
    // Must come before the state is set to completed below: readLog returns the whole file, so
    // once the text has been logged its absence can no longer be checked.
    EXPECT_FALSE (log.contains ("Potential race condition"));

    // The text form leaves the flag alone.
    db->getFailures().clearFlags();
    db->reportGenericMongoError();
    EXPECT_FALSE (db->getFailures().hasFailed());
    EXPECT_EQ (db->getFailures().getLastMessage(), "Generic Mongo error.");

    // After start-up completed, a report is flagged as a possible race first.
    db->getStartup().setState (InitState::initStateCompleted);
    db->mongoFailure (serverError (1), true);
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Warning!  Potential race condition detected during database initialization."));
}

TEST_F (FailureTest, Codes14And15ExcludeTheCurrentPort)
{
    db->getServerProcess().setCurrentPort (27018);
    db->mongoFailure (serverError (15), true);
    db->mongoFailure (serverError (14), true);
    // Both codes exclude the current port, and the second report for 27018 adds no second entry.
    EXPECT_EQ (db->getServerProcess().getExcludedPorts(), juce::Array<int> ({ 27018 }));
    EXPECT_EQ (db->getFirstViablePort(), 27017);

    db->getServerProcess().excludePort (27017);
    db->getServerProcess().excludePort (27019);
    // 27017, 27018 and 27019 are now excluded, which leaves the last port of the range.
    EXPECT_EQ (db->getFirstViablePort(), 27020);

    // From another thread the exclusion arrives through the message thread.
    db->getServerProcess().setCurrentPort (27016);
    std::thread worker ([this] { db->mongoFailure (serverError (15), true); });
    worker.join();
    // The worker has ended, but the message it posted has not been handled, because the test has
    // not run the message loop since; pumpUntil below does that.
    EXPECT_FALSE (db->getServerProcess().getExcludedPorts().contains (27016));
    EXPECT_TRUE (orvanta::test::pumpUntil ([this] { return db->getServerProcess().getExcludedPorts().contains (27016); }, 5000));
}

TEST_F (FailureTest, Code96RaisesTheSortMemoryStepUpTo7)
{
    if (! connectToServer())
        GTEST_SKIP() << server.getSkipReason();

    db->adjustMemoryUsage();
    // Two steps of 640 MiB each: 2 * 671088640 = 1342177280.
    EXPECT_EQ (sortMemoryLimit(), 1342177280LL);

    db->getFailures().setSortMemoryStep (6);
    db->mongoFailure (serverError (96), true);
    EXPECT_EQ (db->getFailures().getSortMemoryStep(), 7);
    // The top step: 7 * 671088640 = 4697620480.
    EXPECT_EQ (sortMemoryLimit(), 4697620480LL);

    // At the top nothing more is sent.
    db->getConnection()
        .getMainClient()
        ->runCommand ("admin", driver::DocumentBuilder().append ("setParameter", 1).appendInt64 ("internalQueryMaxBlockingSortMemoryUsageBytes", 1000).build());
    // The server now holds 1000, a value that no step gives; finding it unchanged afterwards shows
    // that the report sent nothing.
    db->mongoFailure (serverError (96), true);
    EXPECT_EQ (db->getFailures().getSortMemoryStep(), 7);
    EXPECT_EQ (sortMemoryLimit(), 1000);

    // A report from a worker thread is applied on the message thread.
    db->getFailures().setSortMemoryStep (3);
    std::thread worker ([this] { db->mongoFailure (serverError (96), true); });
    worker.join();
    // Still the old step: join waits for the worker, not for the message it posted. Once the loop
    // runs, step 4 gives 4 * 671088640 = 2684354560.
    EXPECT_EQ (db->getFailures().getSortMemoryStep(), 3);
    EXPECT_TRUE (orvanta::test::pumpUntil ([this] { return db->getFailures().getSortMemoryStep() == 4; }, 5000));
    EXPECT_EQ (sortMemoryLimit(), 2684354560LL);

    for (int step = 2; step <= 7; ++step)
        EXPECT_EQ (DatabaseFailurePolicy::getSortMemoryLimit (step), (juce::int64) step * 671088640LL);
}

TEST_F (FailureTest, TheProbeFailsQuietlyWhereNoServerListens)
{
    const int port = DatabaseTestEnvironment::findFreePortRange (1);
    EXPECT_FALSE (db->checkForClientConnectivity (port));
    // An unanswered probe does not exclude the port, unlike a report with code 14 or 15.
    EXPECT_FALSE (db->getServerProcess().getExcludedPorts().contains (port));
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("could not establish client connection at port: " + juce::String (port)));
    EXPECT_EQ (db->getConnection().getProbeUri (27017), "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=3000&connectTimeoutMS=3000");

    // configure is not used here, because it would replace the built-in timeouts that the next
    // checks compare; the process word and the executable are still set by hand.
    VeskDatabase defaults;
    defaults.getServerProcess().setProductProcessWord ({});
    defaults.getServerProcess().setExecutable (orvanta::test::testHome().getChildFile ("nowhere/mongod"));
    EXPECT_EQ (defaults.getConnection().getProbeUri (27017), "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=10000&connectTimeoutMS=12000");
    EXPECT_EQ (defaults.getConnection().getPoolUri (27017), "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=10000&connectTimeoutMS=12000&minPoolSize=10");
    EXPECT_EQ (defaults.getMongodVersionString(), "mongod: ");
}

TEST_F (FailureTest, TheLogIsRotatedOnlyAboveItsLimit)
{
    auto logs = ResourceUtilities::getDiagnosticLogsFolder();
    auto mongoLog = logs.getChildFile ("mongo.log");
    // The server has to log to the very file whose size is checked, so that rotating it leaves a
    // fresh live log behind.
    if (! server.start ({ "--logpath", mongoLog.getFullPathName() }))
        GTEST_SKIP() << server.getSkipReason();

    // Without a client nothing is checked, whatever the size.
    ASSERT_EQ (::truncate (mongoLog.getFullPathName().toRawUTF8(), DatabaseServerProcess::maximumMongoLogSize + 1), 0);
    db->checkLogSize();
    EXPECT_TRUE (logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*").isEmpty());

    db->openPool (server.getPort());
    ASSERT_TRUE (db->isConnected());

    // truncate can also lengthen a file, filling the gap with zero bytes, so a huge log is made
    // without writing one. Exactly the limit is still allowed; one byte more, further down, causes
    // the rotation.
    ASSERT_EQ (::truncate (mongoLog.getFullPathName().toRawUTF8(), DatabaseServerProcess::maximumMongoLogSize), 0);
    db->checkLogSize();
    EXPECT_TRUE (logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*").isEmpty());

    // A stale rotated copy is planted to show two effects at once: the rotation adds a copy and
    // the clean-up removes this one, which leaves one file with another name.
    logs.getChildFile ("mongo.log.2020-01-01T00-00-00").replaceWithText ("old");
    ASSERT_EQ (::truncate (mongoLog.getFullPathName().toRawUTF8(), DatabaseServerProcess::maximumMongoLogSize + 1), 0);
    db->checkLogSize();
    auto rotated = logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*");
    ASSERT_EQ (rotated.size(), 1); // the new rotated copy; the older one was removed
    EXPECT_NE (rotated[0].getFileName(), "mongo.log.2020-01-01T00-00-00");
    EXPECT_LT (mongoLog.getSize(), DatabaseServerProcess::maximumMongoLogSize);
}

TEST_F (FailureTest, OnlyTheNewestRotatedLogsAreKept)
{
    auto logs = ResourceUtilities::getDiagnosticLogsFolder();
    EXPECT_FALSE (db->removeOldMongoLogs (7));

    for (int i = 1; i <= 9; ++i)
        logs.getChildFile ("mongo.log.2026-01-0" + juce::String (i)).replaceWithText ("x");
    logs.getChildFile ("mongo.log").replaceWithText ("live");
    // Neither the live log nor a folder counts: nine rotated files less the seven to keep leaves
    // two to delete, the oldest by name, 01 and 02.
    logs.getChildFile ("mongo.log.folder").createDirectory();

    EXPECT_TRUE (db->removeOldMongoLogs (7));
    EXPECT_FALSE (logs.getChildFile ("mongo.log.2026-01-01").exists());
    EXPECT_FALSE (logs.getChildFile ("mongo.log.2026-01-02").exists());
    EXPECT_TRUE (logs.getChildFile ("mongo.log.2026-01-03").exists());
    EXPECT_TRUE (logs.getChildFile ("mongo.log").exists());
    EXPECT_TRUE (logs.getChildFile ("mongo.log.folder").isDirectory());
    EXPECT_EQ (logs.findChildFiles (juce::File::findFiles, false, "mongo.log.*").size(), 7);
    // Seven files are left, so nothing is removed and the result is false, as it was at the start.
    EXPECT_FALSE (db->removeOldMongoLogs (7));
}

TEST_F (FailureTest, EverySiteReactsAsItsReactionAndLineSay)
{
    // One driver error (code 11000, text "boom") handed to the policy by
    // sites that differ only in reaction and line.
    struct Case
    {
        // Decides what happens to the flag and the last message; line only decides what the site
        // itself writes to the log.
        DriverErrorReaction reaction;
        DriverErrorLine line;
        const char* siteLine; // the site's own error line; "" for none
        // Not the same as having a report: the generic one leaves a message but no flag.
        bool setsFlag;
        const char* lastMessage; // "" when no report is made
    };
    for (auto c : { Case { DriverErrorReaction::report, DriverErrorLine::none, "", true, "Database Failure: boom:11000" },
                    Case { DriverErrorReaction::reportAsWarning, DriverErrorLine::none, "", true, "Database Warning: boom:11000" },
                    Case { DriverErrorReaction::reportGeneric, DriverErrorLine::messageAndText, "Site message: boom", false, "Generic Mongo error." },
                    Case { DriverErrorReaction::logOnly, DriverErrorLine::message, "Site message: ", false, "" },
                    Case { DriverErrorReaction::report, DriverErrorLine::codeAndText, "failure: 11000, boom", true, "Database Failure: boom:11000" },
                    Case { DriverErrorReaction::report, DriverErrorLine::codeDashText, "failure: 11000 - boom", true, "Database Failure: boom:11000" } })
    {
        // Reaction and line are packed into one number, 10 * reaction + line, so a failed check
        // shows which case it was.
        SCOPED_TRACE ((int) c.reaction * 10 + (int) c.line);
        auto& failures = db->getFailures();
        failures.clearFlags();
        // The log grows through the whole test, so each case remembers the length and searches
        // only what was added after it.
        const auto logBefore = DatabaseTestEnvironment::readLog().length();

        const bool completed = failures.attempt ({ "Test::site:", c.reaction, c.line, "Site message: " }, [] { throw serverError (11000, "boom"); });

        EXPECT_FALSE (completed);
        EXPECT_EQ (failures.hasFailed(), c.setsFlag);
        EXPECT_EQ (failures.hasLastMessage(), juce::String (c.lastMessage).isNotEmpty());
        if (failures.hasLastMessage())
        {
            EXPECT_EQ (failures.getLastMessage(), c.lastMessage);
        }
        const auto log = DatabaseTestEnvironment::readLog().substring ((int) logBefore);
        // Checks presence and absence alike: with DriverErrorLine::none the site's prefix must not
        // appear in the new text.
        EXPECT_EQ (log.contains ("Test::site:\t"), juce::String (c.siteLine).isNotEmpty());
        if (juce::String (c.siteLine).isNotEmpty())
        {
            EXPECT_TRUE (log.contains ("Test::site:\t" + juce::String (c.siteLine)));
        }
    }

    // Any other exception is logged by the site with its message and never reported.
    auto& failures = db->getFailures();
    failures.clearFlags();
    // The exception is logged although line is none, and not reported although the reaction is
    // report: both settings apply to driver errors only.
    EXPECT_FALSE (
        failures.attempt ({ "Test::other:", DriverErrorReaction::report, DriverErrorLine::none, "Other: " }, [] { throw std::runtime_error ("bad"); }));
    EXPECT_FALSE (failures.hasFailed());
    EXPECT_FALSE (failures.hasLastMessage());
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Test::other:\tOther: bad"));

    // Work that throws nothing completes.
    EXPECT_TRUE (failures.attempt ({ "Test::fine:" }, [] {}));
}
