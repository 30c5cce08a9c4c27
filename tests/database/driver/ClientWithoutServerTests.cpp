// The parts of the driver layer that need no server: bad connection
// strings, a port nobody listens on, and bulk writes that are never sent.

#include "MongodTestServer.h"

#include "database/driver/Client.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverException.h"
#include "database/driver/DriverInstance.h"
#include "database/driver/Pool.h"

#include <gtest/gtest.h>

using driver::DocumentBuilder;

namespace
{
// The port is looked up on each call, so two calls may give different URIs. The short timeouts let
// a failing connection end after about half a second. The URI already has a query part, so callers
// add options with "&".
std::string uriForUnusedPort()
{
    return "mongodb://127.0.0.1:" + std::to_string (orvanta::test::MongodTestServer::findFreePort()) + "/?serverSelectionTimeoutMS=500&connectTimeoutMS=500";
}
} // namespace

TEST (DriverWithoutServer, InvalidConnectionStringsThrow)
{
    orvanta::test::driverForTests();
    EXPECT_TRUE (driver::DriverInstance::isActive());

    // In turn: no text, a foreign scheme, no host, and an option value that is not a number.
    // Client and Pool both have to refuse them in the constructor, before a connection is tried.
    for (const char* uri : { "", "http://127.0.0.1", "mongodb://", "mongodb://127.0.0.1:27017/?connectTimeoutMS=abc&" })
    {
        SCOPED_TRACE (uri);
        EXPECT_THROW (driver::Client c (uri), driver::DriverException);
        EXPECT_THROW (driver::Pool p (uri), driver::DriverException);
    }
}

TEST (DriverWithoutServer, NoServerOnThePortIsAClientError)
{
    orvanta::test::driverForTests();
    // Creating a client does not connect yet. The missing server shows when the first command has
    // to select one.
    driver::Client client (uriForUnusedPort());
    try
    {
        client.runCommand ("admin", DocumentBuilder().append ("ismaster", 1).build());
        FAIL() << "the command reached a server";
    }
    catch (const driver::DriverException& e)
    {
        // No server answered, so the failure counts as the client's own. 13053 is libmongoc's code
        // for a failed server selection.
        EXPECT_FALSE (e.isServerError());
        EXPECT_EQ (e.getErrorCode(), 13053) << e.what();
        EXPECT_EQ (e.getCategoryMessage(), "server selection failed");
        EXPECT_STRNE (e.what(), "");
    }

    driver::Pool pool (uriForUnusedPort() + "&minPoolSize=10");
    // Taking a client from the pool succeeds without a server; the first call that needs an answer
    // throws.
    auto entry = pool.acquire();
    EXPECT_THROW (entry->listDatabaseNames(), driver::DriverException);
}

TEST (DriverWithoutServer, AnEmptyBulkWriteIsNeverSent)
{
    orvanta::test::driverForTests();
    driver::Client client (uriForUnusedPort());
    auto collection = client.database ("db").collection ("sounds");

    auto bulk = collection.createBulkWrite (true);
    EXPECT_TRUE (bulk.empty());
    // An empty result means that nothing was run. Had the bulk been sent, the dead port would have
    // led to an exception.
    EXPECT_FALSE (bulk.execute().has_value()) << "no server was asked, so no error either";

    // Operations libmongoc refuses are reported when they are added.
    auto refusing = collection.createBulkWrite (false);
    // An update document needs operators such as $set, so this one is refused at once. The refused
    // operation is not kept, and the bulk still counts as empty afterwards.
    EXPECT_THROW (refusing.updateOne (DocumentBuilder().append ("a", 1).build(), DocumentBuilder().append ("notAnOperator", 1).build()),
                  driver::DriverException);
    EXPECT_TRUE (refusing.empty());
    EXPECT_FALSE (refusing.execute().has_value());
}

TEST (DriverWithoutServer, IndexNamesFollowTheKeys)
{
    struct Case
    {
        driver::Document keys;
        const char* name;
    };
    // Each key is followed by its value and all parts are joined with "_", in key order. A text
    // index carries its string value, which gives searchable_text.
    const Case cases[] = {
        { DocumentBuilder().append ("filePath", 1).build(), "filePath_1" },
        { DocumentBuilder().append ("veskUUID", -1).append ("userId", -1).build(), "veskUUID_-1_userId_-1" },
        { DocumentBuilder().append ("searchable", "text").build(), "searchable_text" },
        { DocumentBuilder().append ("syncState", -1).build(), "syncState_-1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (driver::Collection::indexNameForKeys (c.keys), c.name);
}

TEST (DriverWithoutServer, PoolHandsOutClientsUpToItsSize)
{
    orvanta::test::driverForTests();
    driver::Pool pool (uriForUnusedPort() + "&maxPoolSize=2");
    EXPECT_NE (pool.getUri().find ("maxPoolSize=2"), std::string::npos);

    // tryAcquire does not wait: with both clients handed out, the third call comes back empty.
    auto first = pool.tryAcquire();
    auto second = pool.tryAcquire();
    ASSERT_TRUE (first.has_value());
    ASSERT_TRUE (second.has_value());
    EXPECT_NE ((*first)->get(), (*second)->get()) << "every entry is a client of its own";
    EXPECT_FALSE (pool.tryAcquire().has_value()) << "both clients are taken";

    // Destroying the entry is what returns its client; there is no separate release call here.
    first.reset();
    auto again = pool.tryAcquire();
    ASSERT_TRUE (again.has_value()) << "a released entry goes back to the pool";

    // Moving an entry moves the client; only the last owner gives it back.
    driver::PoolEntry moved = std::move (*again);
    // Destroys the entry that was moved from, which no longer owns a client. With moved and second
    // still holding theirs, the pool has to stay exhausted; a double return would show here.
    again.reset();
    EXPECT_FALSE (pool.tryAcquire().has_value());
}
