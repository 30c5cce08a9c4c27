#pragma once

#include "database/driver/DriverException.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

class VeskDatabase;

// What a database operation does with a driver error it caught.
enum class DriverErrorReaction
{
    report, // the full failure report: flag, message, and the port and sort-memory codes
    reportAsWarning, // the same, logged as a warning (a probe that expects no server)
    reportGeneric, // the text report "Generic Mongo error." only; the flag stays clear
    logOnly // the operation's own error line only
};

// The error line an operation writes for a driver error before its reaction.
enum class DriverErrorLine
{
    none,
    message, // the site's message alone
    messageAndText, // the site's message followed by the error's text
    codeAndText, // "failure: <code>, <text>"
    codeDashText, // "failure: <code> - <text>"
    messageCodeAndText // the site's message, the code's text, "\n...Error: " and the error's text
};

// One place in the database code that catches what its driver calls throw.
struct FailureSite
{
    juce::String prefix; // the operation's log prefix
    DriverErrorReaction reaction = DriverErrorReaction::report;
    DriverErrorLine line = DriverErrorLine::none;
    // Leads the error line of a driver error (where its line has one) and
    // that of any other exception, which is always logged and never reported.
    juce::String message {};
};

// The one failure policy of the database object. Every operation hands what
// it caught to handle() (or runs its work through attempt()), naming its
// site; the site says which line is logged and how the error is reported.
// The exception report sets the failure flag that the start-up reads, keeps
// the last message, excludes the current port on codes 14 and 15, and raises
// the server's sort-memory limit one step on code 96.
//
// Threads: reports arrive from any thread. The reactions that touch the port
// list or the object's own client are handed to the message thread.
class DatabaseFailurePolicy
{
public:
    explicit DatabaseFailurePolicy (VeskDatabase& owner);
    ~DatabaseFailurePolicy();

    // Handles an exception caught at the site.
    void handle (const std::exception& e, const FailureSite& site);

    // Runs work; what it throws is handled as the site says. True when the
    // work ran to its end.
    template <typename Work>
    bool attempt (const FailureSite& site, Work&& work)
    {
        try
        {
            work();
            return true;
        }
        catch (const std::exception& e)
        {
            handle (e, site);
        }
        return false;
    }

    // The exception report (isFailure false: logged as a warning).
    void report (const driver::DriverException& e, bool isFailure);
    // The text reports: the error or warning line and the last message; the flag stays as it is.
    void reportText (const juce::String& text);
    void warnText (const juce::String& text);
    void reportGeneric();

    // The failure flag and the last message; the start-up clears both before each check.
    bool hasFailed() const noexcept { return failureFlag.load(); }
    bool hasLastMessage() const noexcept { return lastMessageFlag.load(); }
    juce::String getLastMessage() const;
    void clearFlags();

    // Sets the server's sort-memory limit for the current step (message thread).
    void adjustMemoryUsage();
    int getSortMemoryStep() const noexcept { return sortMemoryStep.load(); }
    void setSortMemoryStep (int step) noexcept { sortMemoryStep = step; }
    static constexpr int maxSortMemoryStep = 7;
    static juce::int64 getSortMemoryLimit (int step) { return (juce::int64) step * 671088640LL; }

    // An exception's text, "Unknown exception" when it has none.
    static juce::String exceptionText (const std::exception& e);

private:
    void logLine (const driver::DriverException& e, const FailureSite& site) const;
    void reactToCode (int code);

    VeskDatabase& database;
    std::atomic<bool> failureFlag { false };
    std::atomic<bool> lastMessageFlag { false };
    mutable std::mutex messageLock;
    juce::String lastMessage;
    std::atomic<int> sortMemoryStep { 2 };
    std::shared_ptr<std::atomic<bool>> alive; // cleared at destruction; guards posted reactions

    JUCE_DECLARE_NON_COPYABLE (DatabaseFailurePolicy)
};
