/*
 * Turns exceptions from database work into log lines, a stored last message and flags, and answers
 * a few error codes with a corrective step. Exceptions enter through handle: those not from the
 * driver are only logged, while driver errors are logged in the form the call site chose and then
 * reported as its reaction says. A report with one of the special codes ends in reactToCode, which
 * runs on the message thread and either excludes the current port or raises the server's sort
 * memory limit by one step. The last message has its own mutex, as reports may come from several
 * threads.
 */
#include "database/server/DatabaseFailurePolicy.h"

#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/VeskDatabase.h"

namespace
{
constexpr int hostUnreachableCode = 14;
constexpr int hostNotFoundCode = 15;
constexpr int sortMemoryExceededCode = 96;
} // namespace

// The alive flag is shared with callbacks waiting in the message queue, so it can still be read
// after this object is gone.
DatabaseFailurePolicy::DatabaseFailurePolicy (VeskDatabase& owner)
    : database (owner)
    , alive (std::make_shared<std::atomic<bool>> (true))
{
}

// Callbacks still queued find false and leave the object alone. The check and the reaction run
// together on the message thread, so destruction belongs there too and cannot fall between them.
DatabaseFailurePolicy::~DatabaseFailurePolicy() { alive->store (false); }

juce::String DatabaseFailurePolicy::exceptionText (const std::exception& e)
{
    const juce::String text (e.what());
    return text.isEmpty() ? juce::String ("Unknown exception") : text;
}

// An exception that is not a DriverException touches neither the flags nor the last message.
void DatabaseFailurePolicy::handle (const std::exception& e, const FailureSite& site)
{
    const auto* driverError = dynamic_cast<const driver::DriverException*> (&e);
    if (driverError == nullptr)
    {
        VeskLogger::getInstance().logError (site.prefix, site.message + exceptionText (e));
        return;
    }

    logLine (*driverError, site);
    switch (site.reaction)
    {
        case DriverErrorReaction::report:
            report (*driverError, true);
            break;
        case DriverErrorReaction::reportAsWarning:
            report (*driverError, false);
            break;
        case DriverErrorReaction::reportGeneric:
            reportGeneric();
            break;
        case DriverErrorReaction::logOnly:
            break;
    }
}

// Independent of the reaction: a site can have its own line here and a second one from report.
void DatabaseFailurePolicy::logLine (const driver::DriverException& e, const FailureSite& site) const
{
    auto& log = VeskLogger::getInstance();
    switch (site.line)
    {
        case DriverErrorLine::none:
            break;
        case DriverErrorLine::message:
            log.logError (site.prefix, site.message);
            break;
        case DriverErrorLine::messageAndText:
            log.logError (site.prefix, site.message + exceptionText (e));
            break;
        case DriverErrorLine::codeAndText:
            log.logError (site.prefix, juce::String::formatted ("failure: %ld, %s", (long) e.getErrorCode(), exceptionText (e).toRawUTF8()));
            break;
        case DriverErrorLine::codeDashText:
            log.logError (site.prefix, "failure: " + juce::String (e.getErrorCode()) + " - " + exceptionText (e));
            break;
        case DriverErrorLine::messageCodeAndText:
            log.logError (site.prefix, site.message + juce::String (e.getCategoryMessage()) + "\n...Error: " + exceptionText (e));
            break;
    }
}

// An error "no host" with code 14 gives "Database Failure: no host:14".
void DatabaseFailurePolicy::report (const driver::DriverException& e, bool isFailure)
{
    if (database.getStartup().getState() == InitState::initStateCompleted)
        VeskLogger::getInstance().logWarning ("VeskDatabase::mongoFailure:", "Warning!  Potential race condition detected during database initialization.");

    const int code = e.getErrorCode();
    const auto text = juce::String ("Database ") + (isFailure ? "Failure: " : "Warning: ") + juce::String::fromUTF8 (e.what()) + ":" + juce::String (code);

    // Set for warnings too: checkForClientConnectivity reports its probe as a warning and then
    // tests for failure.
    failureFlag = true;

    if (isFailure)
        reportText (text);
    else
        warnText (text);

    if (code != hostUnreachableCode && code != hostNotFoundCode && code != sortMemoryExceededCode)
        return;

    // The port list, the sort-memory step and the object's own client belong
    // to the message thread: a report from another thread is handed over to it.
    if (DatabaseConnection::isOnMessageThread())
    {
        reactToCode (code);
        return;
    }

    // The lambda needs its own copy of the pointer, because reading the member through a destroyed
    // object would not be possible.
    auto stillAlive = alive;
    juce::MessageManager::callAsync (
        [this, stillAlive, code]
        {
        if (stillAlive->load())
            reactToCode (code);
    });
}

// Must run on the message thread. The step rises by one per report and stops at maxSortMemoryStep;
// this also bounds the recursion when adjusting the memory fails with the same code and is
// reported again.
void DatabaseFailurePolicy::reactToCode (int code)
{
    if (code == hostUnreachableCode || code == hostNotFoundCode)
    {
        auto& server = database.getServerProcess();
        server.excludePort (server.getCurrentPort());
    }
    else if (sortMemoryStep < maxSortMemoryStep)
    {
        ++sortMemoryStep;
        adjustMemoryUsage();
    }
}

void DatabaseFailurePolicy::reportText (const juce::String& text)
{
    VeskLogger::getInstance().logError ("VeskDatabase::mongoFailure:", "Error: " + text);
    {
        std::lock_guard<std::mutex> lock (messageLock);
        lastMessage = text;
    }
    // Raised after the text is stored, so whoever sees the flag finds the message in place.
    lastMessageFlag = true;
}

void DatabaseFailurePolicy::warnText (const juce::String& text)
{
    VeskLogger::getInstance().logWarning ("VeskDatabase::mongoWarning:", "Warning: " + text);
    {
        std::lock_guard<std::mutex> lock (messageLock);
        lastMessage = text;
    }
    lastMessageFlag = true;
}

// Sets a last message without details; unlike report it leaves failureFlag alone and does not
// react to the error code.
void DatabaseFailurePolicy::reportGeneric() { reportText ("Generic Mongo error."); }

juce::String DatabaseFailurePolicy::getLastMessage() const
{
    std::lock_guard<std::mutex> lock (messageLock);
    return lastMessage;
}

// The last message text and the sort memory step are kept; only the flags start afresh.
void DatabaseFailurePolicy::clearFlags()
{
    failureFlag = false;
    lastMessageFlag = false;
}

// Does nothing before the first step or without a main client. In the second case the step stays
// counted, so the next report goes on to the following limit.
void DatabaseFailurePolicy::adjustMemoryUsage()
{
    const juce::String prefix { "VeskDatabase::adjustMemoryUsage:" };
    VeskLogger::getInstance().logDebug (prefix, {});

    const int step = sortMemoryStep;
    auto* client = database.getConnection().getMainClient();
    if (step <= 0 || step > maxSortMemoryStep || client == nullptr)
        return;

    attempt ({ prefix, DriverErrorReaction::report, DriverErrorLine::codeAndText },
             [&]
             {
        // MongoDB takes the first field as the command name, so setParameter has to stay in front.
        // The limit is sent as a 64-bit number of bytes.
        client->runCommand ("admin", driver::DocumentBuilder()
                                         .append ("setParameter", 1)
                                         .appendInt64 ("internalQueryMaxBlockingSortMemoryUsageBytes", getSortMemoryLimit (step))
                                         .build());
    });
}
