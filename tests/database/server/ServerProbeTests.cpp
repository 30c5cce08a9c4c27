// How the connection probe judges a server by its data path and version
// (a small fake server plays the answers).

#include "DatabaseTestSupport.h"
#include "FakeMongoServer.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/MongodTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using orvanta::test::DatabaseTestEnvironment;
using orvanta::test::FakeMongoServer;

// Runs the connection probe against a fresh fake server and database per table row, then compares
// its verdict with the excluded ports, the client pool and the log. The data path must match this
// program's own folder before the version counts. A refused port must end up excluded with no pool
// made.
TEST (ServerProbe, DataPathAndVersionDecideWhetherTheServerIsUsed)
{
    orvanta::test::driverForTests();
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);

    struct Case
    {
        const char* name;
        const char* version;
        std::optional<std::string> dbPath;
        bool accepted;
        // Separate from accepted because the two vary independently: 4.4.29 is accepted with a
        // warning, 4.2.0 refused with one, and a foreign path refused without one.
        bool warned;
    };
    const std::string ours = ResourceUtilities::getDatabaseFolder().getFullPathName().toStdString();
    for (const auto& c :
         { Case { "supported", "4.4.18", ours, true, false }, Case { "newer", "4.4.29", ours, true, true }, Case { "older", "4.2.0", ours, false, true },
           Case { "no version", "", ours, false, true }, Case { "foreign data path", "4.4.18", std::string ("C:\\data\\db"), false, false },
           Case { "another home's data path", "4.4.18", std::string ("/home/u/.local/share/Quillfen/Orvanta/data/db"), false, false },
           Case { "no data path", "4.4.18", std::nullopt, false, false } })
    {
        SCOPED_TRACE (c.name);
        FakeMongoServer server ({ c.version, c.dbPath });
        // A failed start ends the whole test, so later rows do not run.
        ASSERT_TRUE (server.start());
        const int port = server.getPort();

        VeskDatabase db;
        DatabaseTestEnvironment::configure (db, orvanta::test::testHome().getChildFile ("nowhere/mongod"), port);
        // Marks where this row's log output begins, so warnings from earlier rows cannot satisfy
        // or spoil the check below.
        const auto logBefore = DatabaseTestEnvironment::readLog().length();

        EXPECT_EQ (db.checkForClientConnectivity (port), c.accepted);
        EXPECT_EQ (db.getServerProcess().getExcludedPorts().contains (port), ! c.accepted);
        EXPECT_EQ (db.getClientPool() != nullptr, c.accepted);

        const auto log = DatabaseTestEnvironment::readLog().substring (logBefore);
        // The match is exact, so an empty version leaves two spaces before "minimum".
        EXPECT_EQ (log.contains ("Warning!  Mongo service at port: " + juce::String (port) + " may not be a supported version: " + c.version
                                 + " minimum (required) version : 4.4.18"),
                   c.warned);
        if (c.accepted)
        {
            EXPECT_EQ (db.getMongodVersionString(), juce::String ("mongod: ") + c.version);
        }
        db.shutdown();
    }
}
