#pragma once

#include "database/store/BatchThread.h"

#include <juce_events/juce_events.h>

class VeskDatabase;

// The batch commands over selected result rows: relinking files that moved,
// deleting sound documents, writing metadata into files and embedding a
// picture. The hand-over and the end messages (re-sent on the database
// object's batchFinished and batchCancelled) run on the message thread; the
// per-sound steps run on the batch thread with pooled clients.
class SoundBatchOperations : private juce::ChangeListener
{
public:
    explicit SoundBatchOperations (VeskDatabase& owner);
    ~SoundBatchOperations() override;

    // Starts the batch; the caller's rows are emptied.
    void startBatchOperation (juce::Array<juce::Range<int>>& rows, int kind, BatchThreadDelegate* delegate, const juce::String& argument,
                              ResultSoundList* sounds);
    int getBatchOperationKind() const noexcept { return lastKind; }

    // True when the sound's file is where it was, or was found under folder
    // (by the file name after the last "/" or "\" of its stored path).
    bool relinkSound (VeskSound& sound, const juce::File& folder);
    // Deletes the sound's document of the record's owner.
    void deleteSoundDocument (VeskSound* sound);

    // The part of a path after its last "/" or "\" (the whole path when it has neither).
    static juce::String fileNameOf (const juce::String& path);

    BatchThread& getThread() noexcept { return thread; }
    void signalStop() { thread.signalThreadShouldExit(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    VeskDatabase& database;
    BatchThread thread;
    int lastKind = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundBatchOperations)
};
