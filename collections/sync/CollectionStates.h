#pragma once

#include "core/StatusBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <map>
#include <string>

class CollectionCache;

// The one sync status of all collections for the status bar: idle, syncing
// (with a count), finished or error, sent as the status source of type 2.
//
// It watches the collection cache's tree from the cache's first change
// message on (the end of the first sync pass, or the first offline attempt)
// and records the last "syncState" seen per collection id. States below 11
// are still syncing, 11 is synced, 12 failed. An error stays until
// tryAgain (the status bar's button) empties the record and syncs again.
//
// isSyncing answers the quit guard ("Sync In Progress!").
//
// One process-wide instance (getInstance, deleted at shutdown); tests may
// construct their own. Threads: message thread, except getInstance.
class CollectionStates : public StatusBroadcaster, public juce::DeletedAtShutdown, public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    enum SyncStatus : int
    {
        error = -1,
        finished = 0,
        syncing = 1,
        idle = 2
    };

    CollectionStates();
    ~CollectionStates() override;

    // Null once deleted at shutdown.
    static CollectionStates* getInstance();

    bool isSyncing() const;
    int getStatus() const noexcept { return status; }
    // The text of a status code ("Syncing: " + count + " collections..." for 1).
    juce::String getStatusText (int code) const;

    // The cache whose change messages count and whose sync tryAgain starts;
    // the cache registers itself and forgets itself when it goes.
    void setCache (CollectionCache* cache);
    void forgetCache (CollectionCache* cache);

    void tryAgain() override;
    SourceType getSourceType() const override { return SourceType::collectionStates; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

private:
    int computeStatus() const;
    int countSyncing() const;

    std::map<std::string, int> states;
    int status = idle;
    juce::ValueTree watchedTree;
    CollectionCache* cache = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CollectionStates)
};
