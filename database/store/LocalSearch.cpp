#include "database/store/LocalSearch.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/FindSoundsAsyncJob.h"
#include "database/store/LocalSearchFilter.h"
#include "database/store/VeskDatabase.h"
#include "search/SearchLog.h"

namespace
{
juce::String indentedJson (const std::string& legacyJson) { return juce::JSON::toString (juce::JSON::parse (juce::String (legacyJson)), false); }

// Whether the filter asks the text index: one of its top-level clauses is a
// "$text" condition. (Looking for the text "$text" in its JSON would also
// find a user's search for that word inside a pattern, and a score sort
// without a text condition is refused by the server.)
bool usesTextIndex (const driver::Document& filter)
{
    const auto clauses = filter["$and"];
    if (! clauses.isValid() || ! clauses.isArray())
        return false;

    for (const auto& clause : clauses.getArrayElements())
        if (clause.isDocument() && clause.getDocument().has ("$text"))
            return true;
    return false;
}

// The pool lets go of a job only after its run has returned, which may be a
// moment after the block was delivered. A request made in that moment is
// queued as soon as the pool has let go.
void queueWhenIdle (juce::WeakReference<FindSoundsAsyncJob> weakJob, TimerDeleteThreadPool* pool, int attempt)
{
    auto* job = weakJob.get();
    if (job == nullptr || ! job->requestPending)
        return;

    if (job->cancelled)
        return; // exitSignalSent answers the waiting request

    if (pool->resubmitJob (job))
        return;

    if (! pool->ownsJob (job))
    {
        job->answerPendingRequestAsCancelled();
        return;
    }

    juce::Timer::callAfterDelay (1, [weakJob, pool, attempt] { queueWhenIdle (weakJob, pool, attempt + 1); });
}
} // namespace

LocalSearch::LocalSearch (VeskDatabase& owner)
    : database (owner)
{
}

LocalSearch::~LocalSearch() { cancelSearch(); }

bool LocalSearch::isSearchBusy() const { return currentSearchJob != nullptr || searchPool.getNumOwnedJobs() > 0; }

driver::Document LocalSearch::buildSearchDocument (SearchQuery query)
{
    VeskLogger::getInstance().logDebug ("VeskDatabase::buildSearchDocument:", "query: " + query.filtersToString(), true);

    driver::Document filter;
    const bool built = database.getFailures().attempt ({ "VeskDatabase::buildSearchDocument:", DriverErrorReaction::report, DriverErrorLine::none,
                                                         "could not build the search filter\n...Error: " },
                                                       [&]
                                                       {
        filter = LocalSearchFilter::build (std::move (query), LocalSearchFilter::settingsFromOptions (database.getSignedInUserId()));
        appendToSearchLog (juce::String (filter.toLegacyJson()));
    });
    return built ? filter : driver::Document();
}

juce::String LocalSearch::getSearchQueryJson (SearchQuery query)
{
    const auto filter = buildSearchDocument (std::move (query));
    return filter.empty() ? juce::String() : juce::String (filter.toLegacyJson());
}

void LocalSearch::appendToSearchLog (const juce::String& json) { SearchLog::append (json); }

FindSoundsAsyncJob* LocalSearch::getNextBlock (SearchQuery* query, int count, BlockCallback callback)
{
    auto refuse = [&callback]
    {
        if (callback)
            callback (1, {});
        return nullptr;
    };

    if ((int) database.getStartup().getState() <= (int) InitState::initStateWaitingMemoryAdjustment || database.getDatabaseName().isEmpty() || query == nullptr)
        return refuse();

    if (currentSearchJob != nullptr && (! currentSearchJob->resultHandedOver || currentSearchJob->requestPending))
        return refuse();

    FindSoundsAsyncJob::Callback wrapped = [callback] (juce::Array<VeskSound> sounds, bool exhausted, bool cancelled)
    {
        juce::ignoreUnused (exhausted);
        if (! callback)
            return;
        if (cancelled)
            callback (1, {});
        else
            callback (0, std::move (sounds));
    };

    if (currentSearchJob == nullptr)
    {
        const auto& sortSpec = query->sort;
        const int direction = sortSpec.ascending ? 1 : -1;

        auto filter = buildSearchDocument (*query);
        auto pool = database.getClientPool();
        if (filter.empty() || pool == nullptr)
            return refuse();

        const auto json = filter.toLegacyJson();

        driver::Document sort;
        if (usesTextIndex (filter) && Options::getScoreTextSearchResults() && sortSpec.field.isEmpty())
            sort = driver::DocumentBuilder().openDocument ("score").append ("$meta", "textScore").close().build();
        else if (sortSpec.field.isNotEmpty())
            sort = driver::DocumentBuilder().appendInt32 (sortSpec.field.toStdString(), direction).build();

        auto* job = new FindSoundsAsyncJob (pool, &database, DatabaseCatalogue::soundsCollectionName(), wrapped);
        job->filter = std::move (filter);
        job->limit = FindSoundsAsyncJob::maximumResults;
        job->pageSize = juce::jmax (1, count);
        job->sort = std::move (sort);
        job->requestPending = true;

        currentSearchJob = job;
        searchPool.addTimerDeleteJob (job);

        VeskLogger::getInstance().logDebug ("VeskDatabase::getNextBlock:", "Local Search Query: " + indentedJson (json), true);
        return currentSearchJob;
    }

    // The next block of the running search: the stored filter, sort and
    // cursor stay; the query given here does not change the search.
    auto* job = currentSearchJob;
    job->setCallback (wrapped);
    job->requestPending = true;

    if (! searchPool.resubmitJob (job))
        queueWhenIdle (job->getWeakReference(), &searchPool, 0);

    return currentSearchJob;
}

bool LocalSearch::finishSearches (int timeoutMs)
{
    cancelSearch();
    return searchPool.getThreadPool().removeAllJobs (true, timeoutMs);
}

void LocalSearch::cancelSearch()
{
    if (currentSearchJob == nullptr)
        return;

    auto* job = currentSearchJob;
    currentSearchJob = nullptr;
    job->signalJobShouldExit();
}
