/*
 * Records database errors and warnings, and reacts to a few error codes that start-up can recover
 * from. A driver exception sets mongoFailureFlag, is stored as the last message under messageLock,
 * and may then exclude a port or raise the sort memory limit. timerTick clears the flags before a
 * step and reads mongoFailureFlag after it, so the flag is how a failed step is noticed. Reports
 * that carry only text store a message but leave mongoFailureFlag alone.
 */
#include "database/store/VeskDatabase.h"

#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"

void VeskDatabase::mongoFailure (const driver::DriverException& e, bool isFailure)
{
    if (initState == initStateCompleted)
        VeskLogger::getInstance().logWarning ("VeskDatabase::mongoFailure:", "Warning!  Potential race condition detected during database initialization.");

    const int code = e.getErrorCode();
    const auto text = juce::String ("Database ") + (isFailure ? "Failure: " : "Warning: ") + juce::String::fromUTF8 (e.what()) + ":" + juce::String (code);

    // Set for warnings as well as failures, and on the calling thread, so a caller that tests the
    // flag straight afterwards sees it even when the reaction below is posted.
    mongoFailureFlag = true;

    if (isFailure)
        mongoFailure (text);
    else
        mongoWarning (text);

    if (code != 14 && code != 15 && code != 96)
        return;

    // The port list, the sort-memory step and mainClient belong to the
    // message thread: a report from another thread is handed over to it.
    auto react = [this, code]
    {
        if (code == 14 || code == 15)
        {
            excludePort (currentPort);
        }
        else if (sortMemoryStep < maxSortMemoryStep)
        {
            // adjustMemoryUsage reports its own failures back here, so code 96 can recur within
            // one call. Each pass raises the step first, and maxSortMemoryStep ends the recursion.
            ++sortMemoryStep;
            adjustMemoryUsage();
        }
    };

    if (isOnMessageThread())
    {
        react();
    }
    else
    {
        auto stillAlive = alive;
        juce::MessageManager::callAsync (
            [stillAlive, react]
            {
            if (stillAlive->load())
                react();
        });
    }
}

void VeskDatabase::mongoFailure (const juce::String& text)
{
    VeskLogger::getInstance().logError ("VeskDatabase::mongoFailure:", "Error: " + text);
    {
        std::lock_guard<std::mutex> lock (messageLock);
        lastMongoMessage = text;
    }
    // Raised only after the text is stored, so code that sees the flag finds a message already in
    // place.
    hasLastMongoMessage = true;
}

void VeskDatabase::mongoWarning (const juce::String& text)
{
    VeskLogger::getInstance().logWarning ("VeskDatabase::mongoWarning:", "Warning: " + text);
    {
        std::lock_guard<std::mutex> lock (messageLock);
        lastMongoMessage = text;
    }
    hasLastMongoMessage = true;
}

juce::String VeskDatabase::getLastMongoMessage() const
{
    std::lock_guard<std::mutex> lock (messageLock);
    return lastMongoMessage;
}

void VeskDatabase::reportGenericMongoError() { mongoFailure (juce::String ("Generic Mongo error.")); }

void VeskDatabase::excludePort (int port) { excludedPorts.addIfNotAlreadyThere (port); }

void VeskDatabase::adjustMemoryUsage()
{
    const juce::String prefix { "VeskDatabase::adjustMemoryUsage:" };
    VeskLogger::getInstance().logDebug (prefix, {});

    // A step of zero or less means no larger limit has been asked for: the server keeps its
    // setting and no failure is recorded.
    const int step = sortMemoryStep;
    if (step <= 0 || step > maxSortMemoryStep || ! mainClient.has_value())
        return;

    try
    {
        auto command =
            driver::DocumentBuilder().append ("setParameter", 1).appendInt64 ("internalQueryMaxBlockingSortMemoryUsageBytes", getSortMemoryLimit (step)).build();
        (*mainClient)->runCommand ("admin", command);
    }
    catch (const driver::DriverException& e)
    {
        const juce::String what (e.what());
        VeskLogger::getInstance().logError (prefix, juce::String::formatted ("failure: %ld, %s", (long) e.getErrorCode(),
                                                                             (what.isEmpty() ? juce::String ("Unknown exception") : what).toRawUTF8()));
        mongoFailure (e, true);
    }
}
