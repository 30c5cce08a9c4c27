/*
 * Sets up database objects that run a private copy of the server executable, or a counting shell
 * script in its place, and drives them through start-up without the application's own timer.
 * prepare has to succeed before makeDatabase is used, because the copy it makes is the executable
 * handed to each new object. After that a test either steps the sequence with runStartup or goes
 * straight to a running server with connect, and flushes the message queue before checking effects
 * that were posted.
 */
#include "DatabaseTestSupport.h"

#include "core/VeskLogger.h"
#include "database/driver/MongodTestServer.h"
#include "support/TestSupport.h"

namespace orvanta::test
{

DatabaseTestEnvironment::DatabaseTestEnvironment()
{
    driverForTests();
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
}

DatabaseTestEnvironment::~DatabaseTestEnvironment() = default;

bool DatabaseTestEnvironment::prepare()
{
    const auto executable = MongodTestServer::findExecutable();
    if (! executable.existsAsFile())
    {
        skipReason = "no database server executable at " + executable.getFullPathName();
        return false;
    }

    auto folder = testHome().getChildFile ("servers");
    folder.createDirectory();
    jassert (! folder.getFullPathName().contains ("Orvanta"));
    serverCopy = folder.getChildFile ("mongod");
    if (! executable.copyFileTo (serverCopy) || ! serverCopy.setExecutePermission (true))
    {
        skipReason = "could not copy the server executable";
        return false;
    }
    return true;
}

juce::File DatabaseTestEnvironment::makeScript (const juce::String& folderName, const juce::String& body) const
{
    auto folder = testHome().getChildFile ("scripts").getChildFile (folderName);
    folder.createDirectory();
    auto script = folder.getChildFile ("mongod");
    const auto counter = folder.getChildFile ("runs").getFullPathName();
    // The script counts before it runs the body: on the first run cat finds no file, so COUNT is 0
    // and 1 is written; on the second COUNT is 1. The text has no byte-order mark and plain "\n"
    // endings, since a mark or a carriage return would break the "#!" line.
    script.replaceWithText ("#!/bin/sh\n"
                            "COUNT=$(cat '"
                                + counter
                                + "' 2>/dev/null || echo 0)\n"
                                  "echo $((COUNT + 1)) > '"
                                + counter + "'\n" + body + "\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

// A script that never ran has no counter file, which reads as empty text and so as 0.
int DatabaseTestEnvironment::getScriptRuns (const juce::File& script) { return script.getSiblingFile ("runs").loadFileAsString().trim().getIntValue(); }

int DatabaseTestEnvironment::findFreePortRange (int count) { return orvanta::test::findFreePortRange (count); }

void DatabaseTestEnvironment::configure (VeskDatabase& db, const juce::File& executable, int firstPort)
{
    auto& server = db.getServerProcess();
    server.setExecutable (executable);
    server.setProductProcessWord ({});
    server.setPortRange (firstPort, firstPort + 3);
    db.getConnection().setTimeouts (3000, 3000);
}

std::unique_ptr<VeskDatabase> DatabaseTestEnvironment::makeDatabase (int firstPort) const
{
    auto db = std::make_unique<VeskDatabase>();
    configure (*db, serverCopy, firstPort);
    return db;
}

std::shared_ptr<SettableDatabaseAccount> DatabaseTestEnvironment::signIn (VeskDatabase& db, const juce::String& userId)
{
    auto account = std::make_shared<SettableDatabaseAccount>();
    account->set (userId, DatabaseAccount::signedInBit);
    db.setAccount (account);
    return account;
}

bool DatabaseTestEnvironment::runStartup (VeskDatabase& db, int timeoutMs, int tickMs, const std::function<bool()>& stop)
{
    auto ended = [&db]
    {
        const auto state = db.getInitState();
        return state == InitState::initStateCompleted || state == InitState::initStateFailed;
    };

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // The state is checked before each step, so an object that is already done gets no further
        // tick.
        if (ended())
            break;
        if (stop && stop())
            break;

        if (! db.hasInitializationStarted())
            db.beginInitialization();
        else
            db.timerTick();

        // The next tick comes after tickMs, or as soon as a delayed launch check ended the sequence.
        pumpUntil (ended, tickMs);
    }
    // Judged by the state alone, so a timeout or a stop before completion returns false just like
    // a failed start.
    return db.getInitState() == InitState::initStateCompleted;
}

void DatabaseTestEnvironment::connect (VeskDatabase& db, int port, const juce::String& databaseName)
{
    db.openPool (port);
    db.setCurrentDatabase (databaseName);
    db.getStartup().setState (InitState::initStateCompleted);
}

void DatabaseTestEnvironment::deliverPendingMessages()
{
    // Messages are delivered in the order posted: once this one has arrived,
    // every message posted before it has been delivered too.
    auto delivered = std::make_shared<bool> (false);
    // The flag is shared with the callback, so it still exists if the wait gives up after 10
    // seconds and the message arrives later.
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    pumpUntil ([delivered] { return *delivered; }, 10000);
}

juce::String DatabaseTestEnvironment::readLog() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }
} // namespace orvanta::test
