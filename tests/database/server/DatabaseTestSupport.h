#pragma once

#include "database/store/VeskDatabase.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvanta::test
{
// Helpers for tests of the database object against the stand-in server.
//
// Every test gives its database object a private copy of the server
// executable (in a folder whose path lacks the product word) and switches
// the product-word match off, so that killDaemon only ever finds this
// test's own servers, never those of parallel tests or of a running
// application.
class DatabaseTestEnvironment
{
public:
    DatabaseTestEnvironment();
    ~DatabaseTestEnvironment();

    // Copies the server executable; false (see getSkipReason) when there is none.
    bool prepare();
    const juce::String& getSkipReason() const noexcept { return skipReason; }

    // The private copy: <test home>/servers/mongod.
    juce::File getServerCopy() const { return serverCopy; }
    // A shell script named "mongod" in its own folder; "$COUNT" is the
    // number of earlier runs (read from a counter file beside it).
    juce::File makeScript (const juce::String& folderName, const juce::String& body) const;
    // How many times a script made by makeScript ran.
    static int getScriptRuns (const juce::File& script);

    // Three consecutive free ports of 127.0.0.1 (the first is returned).
    static int findFreePortRange (int count = 3);

    // A database object that uses the private copy and the given port range.
    std::unique_ptr<VeskDatabase> makeDatabase (int firstPort) const;
    static void configure (VeskDatabase& db, const juce::File& executable, int firstPort);

    // Signs a user in (status "signed in").
    static std::shared_ptr<SettableDatabaseAccount> signIn (VeskDatabase& db, const juce::String& userId);

    // Plays the main component's start-up timer: beginInitialization, then
    // timerTick every tickMs until the state is 6 or 7 or stop() holds.
    static bool runStartup (VeskDatabase& db, int timeoutMs, int tickMs = 100, const std::function<bool()>& stop = {});

    // Connects the object to a running server without the start-up sequence.
    static void connect (VeskDatabase& db, int port, const juce::String& databaseName);

    // Delivers every message posted so far (change messages, posted calls).
    static void deliverPendingMessages();

    // The text of the application's log file.
    static juce::String readLog();

private:
    juce::File serverCopy;
    juce::String skipReason;
};
} // namespace orvanta::test
