/*
 * Runs the shutdown as a state machine that moves only forward, from running through
 * waitingForImports to stopped.
 */
#include "app/ShutdownSequence.h"

#include "core/VeskLogger.h"

ShutdownSequence::ShutdownSequence (Steps stepsToUse, int importWaitBoundMs)
    : steps (std::move (stepsToUse))
    , boundMs (importWaitBoundMs)
{
}

void ShutdownSequence::begin()
{
    if (state != State::running)
        return;
    state = State::waitingForImports;
    startedMs = juce::Time::getMillisecondCounter();
    steps.showShutdownScreen();
    steps.signalImportThreads();
    // Without running imports, this first poll already stops everything.
    poll();
}

bool ShutdownSequence::poll()
{
    if (state != State::waitingForImports)
        return state == State::stopped;

    if (steps.importThreadsRunning())
    {
        // Unsigned subtraction survives the counter's wrap: from 4294967000 to 204 gives 500 ms.
        if (juce::Time::getMillisecondCounter() - startedMs < (juce::uint32) boundMs)
            return false;
        VeskLogger::getInstance().logError ("ShutdownSequence::poll:",
                                            "An import thread is still running after " + juce::String (boundMs) + " ms; stopping the database without it");
    }
    stopTheRest();
    return true;
}

void ShutdownSequence::stopTheRest()
{
    // Set before the steps run, so a poll made from inside one returns true instead of stopping
    // everything again.
    state = State::stopped;
    steps.stopFolderWatcher();
    steps.shutdownDatabase();
    if (steps.autoLogoutOnShutdown())
        steps.logout();
}
