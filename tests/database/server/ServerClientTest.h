#pragma once

#include "database/driver/Client.h"
#include "database/driver/MongodTestServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvanta::test
{
// A fixture with a stand-in server and a driver client on it; skips when
// there is no server executable.
class ServerClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driverForTests();
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();
        client = std::make_unique<driver::Client> (server.getUri());
    }

    void TearDown() override { client.reset(); }

    MongodTestServer server;
    std::unique_ptr<driver::Client> client;
};
} // namespace orvanta::test
