#pragma once

#include "core/SoundFields.h"
#include "core/VeskSound.h"
#include "search/LocalSearchStore.h"
#include "search/SearchApiClient.h"
#include "search/SearchResultsUpdater.h"
#include "search/VeskSearchListener.h"
#include "search/VeskSearchManager.h"
#include "search/VeskSearchSource.h"

#include <memory>
#include <vector>

namespace orvanta::test
{
// An empty uuid leaves the id property unset. Without a name the file is named after the uuid:
// "a0" gives a0.wav in /sounds/.
inline VeskSound makeSound (const juce::String& uuid, const juce::String& name = {})
{
    VeskSound s;
    if (uuid.isNotEmpty())
        s.setProperty (SoundFields::veskUUID, uuid);
    s.setProperty (SoundFields::filename, name.isEmpty() ? uuid + ".wav" : name);
    s.setProperty (SoundFields::filePath, "/sounds/" + (name.isEmpty() ? uuid + ".wav" : name));
    return s;
}

// Ids are the prefix plus a running number: ("a", 50, 20) gives a50 to a69, so it continues a page
// made with ("a", 0, 50) without a repeated id.
inline juce::Array<VeskSound> makeSounds (const juce::String& prefix, int first, int count)
{
    juce::Array<VeskSound> sounds;
    for (int i = first; i < first + count; ++i)
        sounds.add (makeSound (prefix + juce::String (i)));
    return sounds;
}

inline juce::StringArray uuidsOf (const juce::Array<VeskSound>& sounds)
{
    juce::StringArray ids;
    for (const auto& s : sounds)
        ids.add (s.getProperty (SoundFields::veskUUID).toString());
    return ids;
}

// A source that keeps every request's callback, to be answered by the test.
class ScriptedSource : public VeskSearchSource
{
public:
    explicit ScriptedSource (const juce::String& id, bool isEnabled = true)
    {
        sourceId = id;
        enabled = isEnabled;
    }

    void getNextBlock (int count, BlockCallback callback) override
    {
        counts.push_back (count);
        pending.push_back (std::move (callback));
    }

    void cancelSearch() override { ++cancels; }

    // Answers the oldest waiting request.
    void answer (int status, juce::Array<VeskSound> block)
    {
        // The callback leaves the queue before it runs, so a request made from within it is queued
        // behind the others and not mixed up with this one. A request must be waiting, since
        // front() on an empty vector is undefined.
        auto cb = pending.front();
        pending.erase (pending.begin());
        cb (status, std::move (block));
    }

    std::vector<BlockCallback> pending;
    std::vector<int> counts;
    int cancels = 0;
};

// Records what listeners are told.
class RecordingListener : public VeskSearchListener
{
public:
    void searchStarted (const SearchQuery& q) override
    {
        ++starts;
        lastStartedQueryText = searchQueryToText (q);
    }

    void resultsReceived (juce::Array<VeskSound> results, VeskSearchManager&) override { received.push_back (std::move (results)); }

    int starts = 0;
    juce::String lastStartedQueryText;
    std::vector<juce::Array<VeskSound>> received;
};

class RecordingUpdater : public SearchResultsUpdater
{
public:
    void resetForNewSearch() override { ++resets; }
    void startUpdating (ResultList* list, int firstRow, int count) override
    {
        lastList = list;
        windows.push_back ({ firstRow, count });
    }
    void detachResults (const ResultList* list) override { detached.push_back (list); }

    int resets = 0;
    ResultList* lastList = nullptr;
    std::vector<std::pair<int, int>> windows;
    std::vector<const ResultList*> detached;
};

// A sound store whose pages are answered by the test.
class ScriptedStore : public LocalSearchStore
{
public:
    bool getNextBlock (const SearchQuery& query, int count, PageCallback callback) override
    {
        queries.push_back (query);
        counts.push_back (count);
        if (refuseNext)
        {
            // Cleared before the callback runs, so a request made from within it is queued as
            // usual. The refused request still appears in queries and counts, but not in pending.
            refuseNext = false;
            callback (1, {});
            return false;
        }
        pending.push_back (std::move (callback));
        return true;
    }

    void cancelSearch() override { ++cancels; }

    void answer (int status, juce::Array<VeskSound> page)
    {
        auto cb = pending.front();
        pending.erase (pending.begin());
        cb (status, std::move (page));
    }

    bool refuseNext = false;
    std::vector<PageCallback> pending;
    std::vector<SearchQuery> queries;
    std::vector<int> counts;
    int cancels = 0;
};

// Runs no work. It gives each request its own pointer to compare and carries the exit flag that a
// cancelling source sets.
class FakeJob : public juce::ThreadPoolJob
{
public:
    FakeJob()
        : juce::ThreadPoolJob ("FakeJob")
    {
    }
    JobStatus runJob() override { return jobHasFinished; }
};

// An API client whose replies are given by the test.
class FakeApiClient : public SearchApiClient
{
public:
    struct SearchCall
    {
        juce::String sourceId, url, queryText, token;
        int count = 0;
        SearchReply reply;
        juce::ThreadPoolJob* job = nullptr;
    };

    struct UpdateCall
    {
        juce::Array<VeskSound> sounds;
        UpdateReply reply;
        juce::ThreadPoolJob* job = nullptr;
    };

    juce::ThreadPoolJob* search (const juce::String& sourceId, const juce::String& url, const SearchQuery& query, int count, SearchReply reply,
                                 const juce::String& token) override
    {
        // Nothing is recorded on this path: the reply runs before search() returns, and the caller
        // gets null because there is no job to cancel.
        if (answerAtOnceWithStatus >= 0)
        {
            reply (answerAtOnceWithStatus, {}, {});
            return nullptr;
        }
        // The client owns the jobs and keeps them even after removeJob(), so the raw pointers in
        // the recorded calls stay valid as long as it lives.
        jobs.push_back (std::make_unique<FakeJob>());
        searches.push_back ({ sourceId, url, searchQueryToText (query), token, count, std::move (reply), jobs.back().get() });
        return jobs.back().get();
    }

    juce::ThreadPoolJob* updateSounds (const juce::Array<VeskSound>& sounds, UpdateReply reply) override
    {
        jobs.push_back (std::make_unique<FakeJob>());
        updates.push_back ({ sounds, std::move (reply), jobs.back().get() });
        return jobs.back().get();
    }

    void removeJob (juce::ThreadPoolJob* job) override { removed.push_back (job); }

    int answerAtOnceWithStatus = -1;
    std::vector<std::unique_ptr<FakeJob>> jobs;
    std::vector<SearchCall> searches;
    std::vector<UpdateCall> updates;
    std::vector<juce::ThreadPoolJob*> removed;
};
} // namespace orvanta::test
