#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>

class VeskDatabase;

// The kinds of per-sound work a batch runs.
enum BatchOperationKind
{
    relinkFiles = 1,
    deleteDocuments = 2,
    writeDirtyMetadata = 5,
    embedImage = 6
};

// Hears how far a batch has got and is asked whether to stop it.
class BatchThreadDelegate
{
public:
    virtual ~BatchThreadDelegate() = default;
    virtual void batchProgress (int count) = 0;
    virtual bool shouldCancelBatch() = 0;
};

// The result sounds a batch indexes into; read under its lock.
struct ResultSoundList
{
    juce::CriticalSection lock;
    juce::Array<VeskSound> sounds;
};

// Works through selected result rows one sound at a time: the ranges from
// the last to the first, each from its highest row to its lowest, skipping
// rows outside the list. After each range the log gets a raw line
// "Total: <n>" with the sounds of the range that count. Sends finished when
// it went through every sound, cancelled when it stopped early (asked to
// exit, or the delegate said so before a row).
class BatchThread : public juce::Thread
{
public:
    BatchThread();
    ~BatchThread() override;

    struct Operation
    {
        VeskDatabase* database = nullptr;
        ResultSoundList* sounds = nullptr;
        juce::Array<juce::Range<int>> rows;
        int kind = 0;
        juce::String argument;
        BatchThreadDelegate* delegate = nullptr;
    };

    void setOperation (Operation newOperation);
    void run() override;

    int getFilesFound() const noexcept { return filesFound.load(); }
    int getFilesNotFound() const noexcept { return filesNotFound.load(); }

    juce::ChangeBroadcaster finished, cancelled;

private:
    // The kind's work on one sound; true when the kind counts in the range's total
    // (relinking and writing metadata do; deleting documents and embedding do not).
    bool runStep (VeskSound& sound);
    bool shouldStop();

    Operation operation;
    std::atomic<int> filesFound { 0 }, filesNotFound { 0 };

    JUCE_DECLARE_NON_COPYABLE (BatchThread)
};
