#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvanta::test
{
// Runs the message loop until cond() is true or timeoutMs has passed.
// Returns cond()'s final value.
bool pumpUntil (const std::function<bool()>& cond, int timeoutMs);

// Runs the message loop until everything posted to it before the call has
// been delivered: a marker posted last has run. Shows that something queued
// did not happen without waiting a fixed time. Messages that a delivery
// posts in turn come after the marker. Returns false on timeout.
bool pumpPostedMessages (int timeoutMs = 5000);

// Runs the message loop for the given time (delivers pending async calls).
void pumpFor (int milliseconds);

// The temporary home folder of this test process (HOME points at it).
juce::File testHome();

// Serialises tests of different processes that share something of the
// machine (the X clipboard of the virtual display, say): holds an exclusive
// lock on a file named after the resource while it exists.
class ScopedMachineLock
{
public:
    explicit ScopedMachineLock (const char* resource);
    ~ScopedMachineLock();

private:
    int fd = -1;
};

// A fresh, empty sub-folder of the test home.
juce::File makeTempFolder (const juce::String& prefix = "tmp");

// The first of count consecutive ports of 127.0.0.1 that nothing listens
// on (picked at random above 30000, so that parallel tests rarely meet);
// 0 when none was found.
int findFreePortRange (int count = 3);
} // namespace orvanta::test
