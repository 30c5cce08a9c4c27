#pragma once

#include "scan/VeskScanner.h"

#include <atomic>

// A scan listener that keeps what the end of the last run reported. It is
// called on the scanner's thread; tests read it from the message thread.
class ScanEndRecorder : public VeskScanListener
{
public:
    void scanStarted (VeskBroadcaster*) override {}
    void progress (VeskBroadcaster*, const juce::String&, int) override {}
    bool shouldCancel (VeskBroadcaster*) override { return false; }
    void finished (VeskBroadcaster*, const juce::StringArray& skippedFiles, const juce::String&) override
    {
        const juce::ScopedLock sl (lock);
        skipped = skippedFiles;
        ++finishes;
    }

    juce::StringArray getSkipped() const
    {
        const juce::ScopedLock sl (lock);
        return skipped;
    }

    std::atomic<int> finishes { 0 };

private:
    juce::CriticalSection lock;
    juce::StringArray skipped;
};
