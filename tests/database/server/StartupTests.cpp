// The start-up sequence against the stand-in server: launching, reusing a
// running server, the retries after a failed launch, and shutdown.

#include "DatabaseTestSupport.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/MongodTestServer.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "platform/process/LaunchedProcess.h"
#include "platform/process/ProcessControl.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using orvanta::test::DatabaseTestEnvironment;

namespace
{
// Drives a database object through its start-up against a server copy or a small shell script in
// its place. A test sets a free port range, makes an object on its first port, sets the executable
// and account before the start-up begins, and then runs the start-up to its end or ticks it by
// hand. Results are read from the object's state and port, the log and the number of script runs.
// Tests that start the object twice on one data folder must wait for the first server to end in
// between.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the skip and a failed assertion return from SetUp, and GoogleTest then leaves out
        // the test body, so tests can rely on a prepared environment and a port other than 0.
        if (! env.prepare())
            GTEST_SKIP() << env.getSkipReason();
        firstPort = DatabaseTestEnvironment::findFreePortRange (portsOfTheRange);
        ASSERT_NE (firstPort, 0);
    }

    // The database object's range: its first port and the three after it.
    static constexpr int portsOfTheRange = 4;

    // Shuts the object down and waits until the server it launched has
    // ended: shutdown only tells the server to stop, and one still ending
    // would answer on its port in the next start-up.
    static void shutDownAndWait (VeskDatabase& db)
    {
        // The pid is read before shutdown, so the wait does not depend on what shutdown leaves in
        // the process object. It stays 0 when this object launched nothing, as with a reused
        // server, and then there is nothing to wait for.
        const auto& launched = db.getServerProcess().getLaunchedProcess();
        const auto pid = launched.isStarted() ? launched.getPid() : 0;
        db.shutdown();
        if (pid > 0)
        {
            EXPECT_TRUE (ProcessControl::waitForEnd (pid, 60000));
        }
    }

    // Whether a server answers a ping on the port.
    static bool serverAnswers (int port)
    {
        // Each call makes a new client with a 500 ms limit on server selection, so polling a dead
        // port stays short. Every exception counts as no answer, which lets callers use this
        // directly as a wait condition.
        try
        {
            driver::Client client ("mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=500");
            client.runCommand ("admin", driver::DocumentBuilder().append ("ping", 1).build());
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    std::vector<std::string> indexNames (driver::Collection& collection)
    {
        // The names come in the order the server lists them, so callers search the result instead
        // of comparing it as a whole.
        std::vector<std::string> names;
        for (auto& index : collection.listIndexes())
            names.push_back (index["name"].getString());
        return names;
    }

    DatabaseTestEnvironment env;
    // Set in SetUp to the first port of a free range. The reuse test replaces it when another
    // process takes a port first.
    int firstPort = 0;
};
} // namespace

TEST_F (StartupTest, FirstRunLaunchesTheServerAndCreatesTheDatabase)
{
    // A wrapper records the command line and then runs the real server.
    auto script =
        env.makeScript ("recording", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\nexec '" + env.getServerCopy().getFullPathName() + "' \"$@\"");
    // The script writes one argument per line to a file beside itself. Its exec replaces the
    // shell, so the pid of the launched process is the server's own and can be waited for at the
    // end.
    auto db = env.makeDatabase (firstPort);
    db->getServerProcess().setExecutable (script);
    DatabaseTestEnvironment::signIn (*db, "user1");

    // Collects each distinct state the callback meets. The callback returns false to let the run
    // go on; returning true would end it early, as the sign-in test does.
    juce::Array<int> statesSeen;
    ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000, 100,
                                                      [&]
                                                      {
        statesSeen.addIfNotAlreadyThere ((int) db->getInitState());
        return false;
    }));

    // Probing found nothing, so the server was launched on the first port of the range.
    EXPECT_EQ (db->getCurrentPort(), firstPort);
    // States 4, 5 and 6 may follow one another within one tick.
    for (int state : { 0, 1, 2, 4 })
        EXPECT_TRUE (statesSeen.contains (state)) << state;

    const auto logs = ResourceUtilities::getDiagnosticLogsFolder();
    juce::StringArray expected { script.getFullPathName(),
                                 "--dbpath",
                                 ResourceUtilities::getDatabaseFolder().getFullPathName(),
                                 "--port",
                                 juce::String (firstPort),
                                 "--verbose",
                                 "--bind_ip",
                                 "127.0.0.1",
                                 "--logpath",
                                 logs.getChildFile ("mongo.log").getFullPathName() };
    // The script ends each argument with a newline; trimEnd drops the last one, which would
    // otherwise give an empty extra entry and make the comparison fail.
    juce::StringArray recorded;
    recorded.addLines (script.getSiblingFile ("arguments").loadFileAsString().trimEnd());
    expected.remove (0); // "$@" holds the arguments after the executable
    EXPECT_EQ (recorded, expected);
    // The logged command is the full argument list joined with commas, with the executable first,
    // unlike the recorded list above.
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("command: " + db->getServerProcess().buildDaemonArguments (firstPort).joinIntoString (",")));

    // The first run's database, with its display name and system documents.
    ASSERT_EQ (db->getCatalogue().getDatabaseNames().size(), 1);
    const auto name = db->getDatabaseName();
    EXPECT_TRUE (name.startsWith ("qfnOrvanta_"));
    // The name is the 11 characters of the prefix plus 32 more, 43 in all. Only the length of the
    // second part is checked, as the name is new for each first run.
    EXPECT_EQ (name.length(), juce::String ("qfnOrvanta_").length() + 32);
    EXPECT_EQ (db->getCatalogue().getDatabaseDisplayNames()[0], "LocalDatabase");
    EXPECT_TRUE (db->hasDatabase());

    // This client belongs to the connection. It and the handles made from it are used only before
    // the shutdown below, which lets go of the client.
    auto& client = *db->getConnection().getMainClient();
    auto database = client.database (name.toStdString());
    auto collections = database.listCollectionNames();
    // The last name is built from the id of the signed-in user, so it is there only because signIn
    // came before the start-up.
    for (auto* expectedName : { "system", "dbOpsQueue", "misc", "sounds", "user1_user" })
        EXPECT_NE (std::find (collections.begin(), collections.end(), expectedName), collections.end()) << expectedName;

    // The version document is found by the presence of its field, not by a key. A finished
    // start-up leaves version 13 and the progress flag off.
    auto version = database.collection ("misc").findOne (driver::DocumentBuilder().openDocument ("version").append ("$exists", true).close().build());
    ASSERT_TRUE (version.has_value());
    EXPECT_EQ ((*version)["version"].getInt32(), 13);
    EXPECT_FALSE ((*version)["inprogress"].getBool());

    // The root collection has the string "0" as its unique id, not a number, and carries the id of
    // the user who was signed in.
    auto rootCollection = database.collection ("user1_user").findOne (driver::DocumentBuilder().append ("userLibId", "mongoRootCollection").build());
    ASSERT_TRUE (rootCollection.has_value());
    EXPECT_EQ ((*rootCollection)["name"].getString(), "root");
    EXPECT_EQ ((*rootCollection)["userId"].getString(), "user1");
    EXPECT_EQ ((*rootCollection)["uniqueId"].getString(), "0");

    auto sounds = database.collection ("sounds");
    // MongoDB's default index names join each field and its direction, so "veskUUID_-1_userId_-1"
    // is one index over two descending fields. The server makes "_id_" itself. Further indexes
    // would not fail the test, since each expected name is only searched for.
    const std::vector<std::string> soundIndexes { "_id_",        "filePath_1", "veskUUID_-1_userId_-1", "searchable_text",
                                                  "category_-1", "userLib_-1", "collectionsToSync_-1",  "userId_-1",
                                                  "veskUUID_-1", "soundID_-1", "searchableTokens_1" };
    auto actual = indexNames (sounds);
    for (auto& n : soundIndexes)
        EXPECT_NE (std::find (actual.begin(), actual.end(), n), actual.end()) << n;
    for (auto* collectionName : { "system", "user1_user" })
    {
        auto c = database.collection (collectionName);
        auto names = indexNames (c);
        EXPECT_NE (std::find (names.begin(), names.end(), "syncState_-1"), names.end()) << collectionName;
    }

    // Sort memory is at step 2 after start-up.
    auto parameter =
        client.runCommand ("admin", driver::DocumentBuilder().append ("getParameter", 1).append ("internalQueryMaxBlockingSortMemoryUsageBytes", 1).build());
    // 1342177280 bytes are 1280 MiB. A missing or non-numeric field reads as 0 and so fails the
    // comparison.
    EXPECT_EQ (parameter["internalQueryMaxBlockingSortMemoryUsageBytes"].asInt64Or (0), 1342177280LL);

    EXPECT_TRUE (db->getMongodVersionString().startsWith ("mongod: 4.4"));

    // Shutdown stops the launched server and lets go of the pool.
    const auto pid = db->getServerProcess().getLaunchedProcess().getPid();
    db->shutdown();
    // The client and pool are gone as soon as shutdown returns, while the process may still be
    // ending, so its end is waited for separately.
    EXPECT_FALSE (db->hasClientOrPool());
    EXPECT_TRUE (ProcessControl::waitForEnd (pid, 30000));
    db->shutdown(); // harmless a second time
}

TEST_F (StartupTest, TheNextStartLoadsTheSearchHistoryOfTheSelectedDatabase)
{
    {
        // The inner scope destroys the first object before the second is made. Only what was
        // written to the data folder can carry the history across.
        auto db = env.makeDatabase (firstPort);
        DatabaseTestEnvironment::signIn (*db, "user1");
        ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));
        for (auto* text : { "wind", "door slam", "rain" })
            db->addToSearchHistory (text);
        shutDownAndWait (*db);
    }

    auto db = env.makeDatabase (firstPort);
    DatabaseTestEnvironment::signIn (*db, "user1");
    // The history is empty before the start-up and filled after it, which shows that the start-up
    // loads it and not the constructor or the sign-in.
    EXPECT_TRUE (db->getSearchHistory().isEmpty());
    ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));
    // The texts were added as "wind", "door slam", "rain", and the newest comes first.
    EXPECT_EQ (db->getSearchHistory(), juce::StringArray ({ "rain", "door slam", "wind" }));
    shutDownAndWait (*db);
}

TEST_F (StartupTest, ARunningServerOfTheApplicationIsReusedAndKilledByTheScan)
{
    // A server left running by an earlier run (started outside the object),
    // on the second port of the range. It comes up slowly, as on a loaded
    // machine; the start-up begins once it answers. When another process of
    // the machine takes its port first, the server ends at once and a fresh
    // range is taken.
    const auto slowStart = env.makeScript ("slowstart", "sleep 1\nexec '" + env.getServerCopy().getFullPathName() + "' \"$@\"");
    LaunchedProcess earlier;
    int earlierPort = 0;
    // The port can be taken between finding it free and the server binding it, so up to five tries
    // are made. The first uses the range from SetUp, and earlierPort stays 0 until a server keeps
    // running.
    for (int attempt = 0; attempt < 5 && earlierPort == 0; ++attempt)
    {
        if (attempt > 0)
            firstPort = DatabaseTestEnvironment::findFreePortRange (portsOfTheRange);
        ASSERT_NE (firstPort, 0);
        // This object serves only to build the arguments a real launch would use, here for the
        // second port. Element 0 is the executable and is replaced by the slow script.
        auto first = env.makeDatabase (firstPort);
        std::vector<std::string> argv;
        for (auto& a : first->getServerProcess().buildDaemonArguments (firstPort + 1))
            argv.push_back (a.toStdString());
        argv[0] = slowStart.getFullPathName().toStdString();
        ASSERT_TRUE (earlier.start (argv));
        first->getServerProcess().setExecutable (orvanta::test::testHome().getChildFile ("nowhere/mongod")); // its shutdown must not find the server
        first.reset();
        // The wait ends either when the server answers or when the process has ended, and the
        // check below tells the two apart. An ended process is waited for before the same object
        // is started again.
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! earlier.isRunning() || serverAnswers (firstPort + 1); }, 60000));
        if (earlier.isRunning())
            earlierPort = firstPort + 1;
        else
            earlier.waitForExit (-1);
    }
    ASSERT_NE (earlierPort, 0) << "no server could be started on a free port";

    auto db = env.makeDatabase (firstPort);
    DatabaseTestEnvironment::signIn (*db, "user1");
    ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));

    // The probe goes past the silent first port and settles on the second, where the earlier
    // server answers.
    EXPECT_EQ (db->getCurrentPort(), earlierPort);
    EXPECT_FALSE (db->getServerProcess().getLaunchedProcess().isStarted()); // nothing launched
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("...using existing Mongod service found at port: " + juce::String (earlierPort)));

    ASSERT_TRUE (db->findProductMongodProcess().has_value());
    // The scan finds the server although this object did not launch it. That is how killDaemon can
    // stop it with no launched process of its own.
    EXPECT_EQ (*db->findProductMongodProcess(), earlier.getPid());
    db->killDaemon();
    // The process must have ended before the scan is repeated, or it could still be found.
    EXPECT_TRUE (earlier.waitForExit (30000));
    EXPECT_FALSE (db->findProductMongodProcess().has_value());
}

// A running server is used only when it serves this application's own data
// folder: one on a folder without the product word, or on another home's
// folder of this application, is passed over and left running.
TEST_F (StartupTest, AServerOfAnotherDataFolderIsExcludedAndLeftRunning)
{
    orvanta::test::driverForTests();
    struct Case
    {
        const char* folderWord;
        const char* logged;
    };
    // The first folder name lacks the product word; the second has it but is not this home's data
    // folder. The two are refused for different reasons, so each case expects its own log text.
    for (const auto& c : { Case { "foreign", "does not belong to Orvanta! dbPath: " }, Case { "Orvanta-otherhome", "serves another data folder: " } })
    {
        SCOPED_TRACE (c.folderWord);
        auto foreignData = orvanta::test::makeTempFolder (c.folderWord);
        // Each case takes a range of its own and puts the foreign server on its first port, which
        // leaves the next port free for the object's own server.
        const int port = DatabaseTestEnvironment::findFreePortRange (portsOfTheRange);
        ASSERT_NE (port, 0);
        LaunchedProcess foreign;
        ASSERT_TRUE (foreign.start ({ env.getServerCopy().getFullPathName().toStdString(), "--dbpath", foreignData.getFullPathName().toStdString(), "--port",
                                      std::to_string (port), "--bind_ip", "127.0.0.1" }));
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return serverAnswers (port); }, 60000));

        auto db = env.makeDatabase (port);
        // The check does more than return false: it also excludes the port, and that is why the
        // first viable port moves up by one.
        EXPECT_FALSE (db->checkForClientConnectivity (port));
        EXPECT_TRUE (db->getServerProcess().getExcludedPorts().contains (port));
        EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Error!  Mongod service at port: " + juce::String (port) + " " + c.logged));
        EXPECT_EQ (db->getFirstViablePort(), port + 1);

        // The start-up then launches its own server on the next port.
        DatabaseTestEnvironment::signIn (*db, "user1");
        ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));
        EXPECT_EQ (db->getCurrentPort(), port + 1);
        shutDownAndWait (*db);

        EXPECT_TRUE (foreign.isRunning()); // another server is left alone
        // The foreign server is not the database object's to stop, so the test ends it and waits
        // before the next case begins.
        foreign.terminate();
        foreign.waitForExit (30000);
    }
}

TEST_F (StartupTest, ExitCode100RetriesTheSamePortWithOneAttemptLess)
{
    auto script = env.makeScript ("exit100", "exit 100");
    auto db = env.makeDatabase (firstPort);
    db->getServerProcess().setExecutable (script);
    // The delay before a launch is checked must be set before startDaemon. All three launches have
    // to be checked within the ten seconds waited below.
    db->getServerProcess().setLaunchCheckDelay (200);

    juce::Array<std::pair<bool, int>> results;
    // The callback writes into a local array, so the test has to wait for it before returning. The
    // second argument is the number of attempts.
    db->startDaemon (firstPort, 3, [&] (bool ok, int port) { results.add ({ ok, port }); });
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! results.isEmpty(); }, 10000));

    // Three attempts give three runs, counting down 3, 2, 1. The port handed to the callback is
    // still the first one, so this exit code never moves the port.
    EXPECT_EQ (DatabaseTestEnvironment::getScriptRuns (script), 3);
    EXPECT_FALSE (results[0].first);
    EXPECT_EQ (results[0].second, firstPort);
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("Exit code: 100, killing mongo daemon..."));
    EXPECT_TRUE (log.contains ("Maximum number of attempts tried with no success."));
}

TEST_F (StartupTest, ExitCode100ThenASuccessfulLaunchGoesOnWithTheSamePort)
{
    // COUNT is 0 on the first run, which exits with 100. The second run becomes the real server,
    // which makes two runs in all on one port.
    auto script = env.makeScript ("exit100once", "if [ \"$COUNT\" = 0 ]; then exit 100; fi\nexec '" + env.getServerCopy().getFullPathName() + "' \"$@\"");
    auto db = env.makeDatabase (firstPort);
    db->getServerProcess().setExecutable (script);
    db->getServerProcess().setLaunchCheckDelay (300);
    DatabaseTestEnvironment::signIn (*db, "user1");

    ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));
    EXPECT_EQ (DatabaseTestEnvironment::getScriptRuns (script), 2);
    EXPECT_EQ (db->getCurrentPort(), firstPort);
    shutDownAndWait (*db);
}

TEST_F (StartupTest, ExitCode48MovesToTheNextPortWithTheSameAttempts)
{
    auto script = env.makeScript ("exit48", "exit 48");
    auto db = env.makeDatabase (firstPort);
    db->getServerProcess().setExecutable (script);
    db->getServerProcess().setLaunchCheckDelay (200);

    // The sequence is begun and ticked by hand, so the state can be checked right after the first
    // launch and before its exit code is dealt with.
    db->beginInitialization();
    db->timerTick(); // probes the three ports, then launches on the first
    EXPECT_EQ (db->getInitState(), InitState::initStateWaitingForDaemonLaunch);

    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return db->getInitState() == InitState::initStateFailed; }, 10000));
    // Every run exits with 48, so each port gets one launch. With a first port of 27000 the
    // launches are on 27000, 27001 and 27002, and the failure message names 27003, the port after
    // the last one tried.
    EXPECT_EQ (DatabaseTestEnvironment::getScriptRuns (script), 3);
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("Launching Mongod failed with exit code: 48"));
    EXPECT_TRUE (log.contains ("Trying next port: " + juce::String (firstPort + 1)));
    EXPECT_TRUE (log.contains ("Failed to launch Mongod! Last port tried was: " + juce::String (firstPort + 3)));
    // Moving to another port does not use up attempts, so the message about the maximum number of
    // attempts must not appear.
    EXPECT_FALSE (log.contains ("Maximum number of attempts tried with no success."));
}

TEST_F (StartupTest, StartupFailsAtOnceWhenEveryPortIsExcludedOrTheServerIsMissing)
{
    struct Case
    {
        const char* name;
        bool excludeAll;
        bool missingExecutable;
    };
    for (auto c : { Case { "all ports excluded", true, false }, Case { "missing executable", false, true } })
    {
        SCOPED_TRACE (c.name);
        auto db = env.makeDatabase (firstPort);
        // Three excluded ports are enough to make the start-up fail: the fourth port of the range
        // is named in the message but never launched on.
        if (c.excludeAll)
            for (int port : { firstPort, firstPort + 1, firstPort + 2 })
                db->getServerProcess().excludePort (port);
        if (c.missingExecutable)
            db->getServerProcess().setExecutable (orvanta::test::testHome().getChildFile ("nowhere/mongod"));

        // The run returns false when the sequence ends in the failed state; the state is checked
        // as well, because an early stop by a callback also returns false.
        EXPECT_FALSE (DatabaseTestEnvironment::runStartup (*db, 60000, 50));
        EXPECT_EQ (db->getInitState(), InitState::initStateFailed);
        EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("VeskDatabase::startMongoDaemon:\tError: "));
        if (c.excludeAll)
        {
            EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Failed to launch Mongod! Last port tried was: " + juce::String (firstPort + 3)));
        }
    }
}

TEST_F (StartupTest, ANewerSchemaVersionEndsStartupWithoutAnUpdater)
{
    auto db = env.makeDatabase (firstPort);
    DatabaseTestEnvironment::signIn (*db, "user1");
    // Stop at state 4 on the first run, then mark the database as newer.
    ASSERT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));
    // The start-up has run to its end, so the database exists with its version document and the
    // client is connected.
    auto database = db->getConnection().getMainClient()->database (db->getDatabaseName().toStdString());
    // Only the version field is set, from 13 to 14, one above what this application writes. The
    // rest of the document stays as it was.
    database.collection ("misc").updateOne (driver::DocumentBuilder().openDocument ("version").append ("$exists", true).close().build(),
                                            driver::DocumentBuilder().openDocument ("$set").append ("version", 14).close().build());

    db->getStartup().clearUpdaters();
    // The version check is called directly on the running object, so no second start-up is needed.
    // It turns a finished start-up into a failed one and leaves no updater behind.
    db->updateDatabasesIfNeeded();
    EXPECT_EQ (db->getInitState(), InitState::initStateFailed);
    EXPECT_FALSE (db->hasUpdater());
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Tried to open older orvanta version on a newer database version."));
    shutDownAndWait (*db);
}

TEST_F (StartupTest, StartupWaitsInState5UntilTheUserSignsIn)
{
    auto db = env.makeDatabase (firstPort);
    // The account starts without a user, which holds the sequence at the login state. The test
    // keeps its own pointer so that it can sign the user in later.
    auto account = std::make_shared<SettableDatabaseAccount>();
    db->setAccount (account);

    // The callback stops the run once the login state is reached, and a run stopped this way
    // returns false. The state is asserted next, since a failed start-up would return false too.
    EXPECT_FALSE (DatabaseTestEnvironment::runStartup (*db, 60000, 100, [&] { return db->getInitState() == InitState::initStateWaitingForUserLogin; }));
    ASSERT_EQ (db->getInitState(), InitState::initStateWaitingForUserLogin);
    db->timerTick();
    EXPECT_EQ (db->getInitState(), InitState::initStateWaitingForUserLogin);

    // The offline sign-in bit is enough to let the sequence go on, and the second run then
    // finishes on the same object.
    account->set ("user2", DatabaseAccount::signedInOfflineBit);
    EXPECT_TRUE (DatabaseTestEnvironment::runStartup (*db, 60000));
    EXPECT_TRUE (db->isConnected());
    db->shutdown();
    // The server is told to stop; shutdown does not wait for it.
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return ! db->isDaemonRunning(); }, 30000));
}

TEST_F (StartupTest, TwentyOneFailedAvailabilityChecksRestartTheSequence)
{
    auto db = env.makeDatabase (firstPort);
    // Short timeouts keep the test quick: two rounds of 21 checks make 42 checks that all run into
    // a silent port.
    db->getConnection().setTimeouts (50, 50);

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE (round);
        // A pool on a port where nothing answers, as after a launch.
        db->beginInitialization();
        db->getServerProcess().setCurrentPort (firstPort);
        db->openPool (firstPort);
        // The state is set by hand after the port and pool are in place, so that the next tick
        // goes straight to the availability check without launching a process.
        db->getStartup().setState (InitState::initStateWaitingForDatabaseToBecomeAvailable);

        // Twenty failures are still tolerated: the counter reads 20 and the state is unchanged.
        // The tick after the loop is number 21, which resets the counter to 0 and sends the
        // sequence back to the launch state.
        for (int i = 1; i <= 20; ++i)
            db->timerTick();
        EXPECT_EQ (db->getInitState(), InitState::initStateWaitingForDatabaseToBecomeAvailable);
        EXPECT_EQ (db->getStartup().getAvailabilityErrorCount(), 20);

        db->timerTick();
        EXPECT_EQ (db->getInitState(), InitState::initStateWaitingForDaemonLaunch);
        EXPECT_EQ (db->getStartup().getAvailabilityErrorCount(), 0);
        EXPECT_FALSE (db->hasInitializationStarted());
        // The port is remembered across beginInitialization. Round 1 only records it; round 2
        // reaches the threshold on the same port and therefore excludes it.
        EXPECT_EQ (db->getStartup().getLastThresholdPort(), firstPort);
        // The port is excluded only when the threshold is reached twice in a row on it.
        EXPECT_EQ (db->getServerProcess().getExcludedPorts().contains (firstPort), round == 2);
    }
}

TEST (DatabaseShutdown, RunningJobsAreToldToStopAndAbandonedAfterASecond)
{
    orvanta::test::driverForTests();
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);

    // A job that runs for at most 1500 ms, longer than the second that shutdown grants. The
    // cooperative form looks at shouldExit every 5 ms and ends early; the stubborn form ignores it
    // and outlasts the wait.
    struct Job : juce::ThreadPoolJob
    {
        explicit Job (bool stubborn)
            : juce::ThreadPoolJob ("job")
            , ignoresExit (stubborn)
        {
        }
        JobStatus runJob() override
        {
            started = true;
            const auto end = juce::Time::getMillisecondCounter() + 1500;
            while (juce::Time::getMillisecondCounter() < end && (ignoresExit || ! shouldExit()))
                juce::Thread::sleep (5);
            return jobHasFinished;
        }
        bool ignoresExit;
        // Written by the pool's thread and read by the test's thread, hence atomic.
        std::atomic<bool> started { false };
    };

    for (bool stubborn : { false, true })
    {
        SCOPED_TRACE (stubborn ? "stubborn job" : "cooperative job");
        VeskDatabase db;
        DatabaseTestEnvironment::configure (db, orvanta::test::testHome().getChildFile ("nowhere/mongod"), 1);
        auto* job = new Job (stubborn);
        // Passing true makes the pool delete the job when it finishes, so the pointer is used only
        // until the job is seen to have started.
        db.getOperationsPool().addJob (job, true);
        // Shutdown has to meet a job that is already running, since one still in the queue would
        // not show how a running job is stopped.
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return job->started.load(); }, 5000));
        EXPECT_TRUE (db.hasPendingWork());
        EXPECT_TRUE (db.isBusy());

        // Only text logged after this point is searched, so a message from an earlier shutdown
        // cannot be taken for this one's.
        const auto logBefore = DatabaseTestEnvironment::readLog().length();
        db.shutdown();
        EXPECT_EQ (DatabaseTestEnvironment::readLog().substring (logBefore).contains ("Quitting app without letting dbOps finish up"), stubborn);
        EXPECT_FALSE (db.hasClientOrPool());
    }
}
