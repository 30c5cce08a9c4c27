/*
 * Brings a list of sound databases up to the current schema version on a background thread, one
 * version at a time. run() reads the version stored in each database and calls runStep for each
 * higher one; runStep finds the step in a table, times it and turns an exception into a failure.
 * The steps wrap their work in runFramed, which stores the new version with an in-progress mark
 * first and clears the mark last, so that an interrupted step runs again on the next start. Steps
 * must therefore cope with data that they have already partly changed. Progress goes from
 * setProgress through reportProgress to a callback on the calling thread and to a view on the
 * message thread, by way of shared state that both sides hold. The first failed step ends the
 * whole run, including the databases still waiting.
 */
#include "database/server/VeskDatabaseUpdater.h"
#include "database/server/SchemaUpdateProgress.h"

#include "core/CollectionInfo.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/store/CollectionStore.h"
#include "database/store/VeskDatabase.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace
{
const char* const runPrefix = "VeskDatabaseUpdater::run:";

juce::String seconds (double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// {"$trim": {"input": {"$ifNull": ["$field", ""]}}} as the next element of an array level.
void pushTrimmed (driver::DocumentBuilder& builder, const char* field)
{
    // The $ifNull matters because $concat gives null as soon as one operand is null: without it, a
    // sound lacking a single field would lose its whole search text.
    builder.pushDocument()
        .openDocument ("$trim")
        .openDocument ("input")
        .openArray ("$ifNull")
        .push (std::string ("$") + field)
        .push ("")
        .close()
        .close()
        .close()
        .close();
}

// {"searchable": {"$regexFindAll": {"input": {"$concat": [T(f1), " ", T(f2), ...]}, "regex": "[ -~]+"}}}
driver::DocumentBuilder printableRunsOf (std::initializer_list<const char*> fields, bool regexAsBson)
{
    // The regex matches runs of the characters from space to tilde, so a control character or an
    // accented letter ends a run: "Café bar" gives "Caf" and " bar". The stage leaves an array of
    // match objects in "searchable", not a string, so a joinedMatches stage has to follow it.
    driver::DocumentBuilder builder;
    builder.openDocument ("searchable").openDocument ("$regexFindAll").openDocument ("input").openArray ("$concat");
    // A blank goes between two fields but not before the first, so that the last word of one field
    // does not run into the first word of the next.
    bool first = true;
    for (auto* field : fields)
    {
        if (! first)
            builder.push (" ");
        first = false;
        pushTrimmed (builder, field);
    }
    builder.close().close();
    // Both forms hold the same pattern; the flag only chooses whether it is sent as a BSON regex
    // or as a plain string.
    if (regexAsBson)
        builder.appendRegex ("regex", "[ -~]+");
    else
        builder.append ("regex", "[ -~]+");
    builder.close().close();
    return builder;
}

// {"searchable": {"$reduce": {"input": "$searchable", "initialValue": "", "in": {"$concat": ["$$value", "$$this.match", (" ")]}}}}
driver::Document joinedMatches (bool blankAfterEach)
{
    // Folds the match array back into one string, starting from "", so an empty array gives an
    // empty string. The matches "Caf" and " bar" become "Caf bar" without the flag and "Caf  bar "
    // with it, where a blank follows the last match too.
    driver::DocumentBuilder builder;
    builder.openDocument ("searchable")
        .openDocument ("$reduce")
        .append ("input", "$searchable")
        .append ("initialValue", "")
        .openDocument ("in")
        .openArray ("$concat")
        .push ("$$value")
        .push ("$$this.match");
    if (blankAfterEach)
        builder.push (" ");
    builder.close().close().close().close();
    return builder.build();
}

driver::Document renameAll (std::initializer_list<std::pair<const char*, const char*>> renames)
{
    // $rename leaves a document alone when it lacks the old field, so a second run over documents
    // that are already renamed changes nothing.
    driver::DocumentBuilder builder;
    builder.openDocument ("$rename");
    for (auto& [from, to] : renames)
        builder.append (from, to);
    return builder.close().build();
}

// Matches the version document by the presence of the field, whatever its number, so the same
// filter serves for reading and for overwriting an older version.
driver::Document versionExists() { return driver::DocumentBuilder().openDocument ("version").append ("$exists", true).close().build(); }
} // namespace

// State shared by the updater thread and the callbacks queued on the message thread. It is held
// through shared_ptr, so a callback that runs after the updater is gone still finds it alive.
struct VeskDatabaseUpdater::ProgressView
{
    std::shared_ptr<SchemaUpdateProgress> view;
    // True while a refresh is queued and has not yet begun, which keeps a fast step from flooding
    // the message queue.
    std::atomic<bool> refreshPending { false };
    std::atomic<double> progress { 1.0 };
    // Guards status, which is written on the updater's side and read on the message thread; the
    // two atomics need no lock.
    juce::CriticalSection lock;
    juce::String status;

    template <typename Call>
    static void post (const std::shared_ptr<ProgressView>& state, Call&& call)
    {
        // The lambda copies the shared pointer, which keeps both the state and the view alive
        // until the call has run. Without a view the call is dropped.
        if (state->view != nullptr)
            juce::MessageManager::callAsync ([state, call = std::forward<Call> (call)] { call (*state->view); });
    }

    juce::String getStatus() const
    {
        const juce::ScopedLock sl (lock);
        return status;
    }
};

// Building the object does not start the thread; startUpdate does that, so callbacks can be
// attached in between.
VeskDatabaseUpdater::VeskDatabaseUpdater (VeskDatabase* owner, const juce::StringArray& names, driver::Client* client, const juce::String& sounds,
                                          const juce::String& version, const juce::String& system, const juce::String& users)
    : juce::Thread ("DatabaseUpdater")
    , databaseNames (names)
    , driverClient (client)
    , soundsCollection (sounds)
    , versionCollection (version)
    , systemCollection (system)
    , userCollections (users)
    , ownerDatabase (owner)
{
    progressView = std::make_shared<ProgressView>();
    // make() may yield no view; post and reportProgress both check for that, and the update then
    // runs without one.
    progressView->view = SchemaUpdateProgress::make();
}

// A timeout of -1 waits without limit. run() looks at the exit request between two steps, so
// destruction can block until the current step has ended.
VeskDatabaseUpdater::~VeskDatabaseUpdater() { stopThread (-1); }

// Publishes a progress value and text. The callback runs at once on the calling thread, which is
// the updater thread during a run, so a handler that touches the interface has to switch threads
// itself.
void VeskDatabaseUpdater::reportProgress (double progress, const juce::String& status)
{
    if (onProgress)
        onProgress (progress, status);
    auto state = progressView;
    // The new values are stored before the pending flag is tested: if a refresh is already queued,
    // it will pick them up when it runs.
    state->progress = progress;
    {
        const juce::ScopedLock sl (state->lock);
        state->status = status;
    }
    // exchange returns the previous flag. If it was already true, a queued callback is still to
    // come and no second one is posted.
    if (state->view == nullptr || state->refreshPending.exchange (true))
        return;
    ProgressView::post (state,
                        [state] (SchemaUpdateProgress& view)
                        {
        // Cleared before the values are read. A report that arrives after the read then queues a
        // new refresh; clearing the flag afterwards could swallow the last report.
        state->refreshPending = false;
        view.refreshProgress (state->progress.load(), state->getStatus());
    });
}

std::shared_ptr<SchemaUpdater> VeskDatabaseUpdater::create (const Setup& setup)
{
    // The version document lives in the collection that the setup calls miscCollection. Several
    // neighbouring arguments are plain strings, so a swapped pair would still compile; keep the
    // order in line with the constructor.
    return std::make_shared<VeskDatabaseUpdater> (setup.database, setup.databaseNames, setup.client, setup.soundsCollection, setup.miscCollection,
                                                  setup.systemCollection, setup.userCollection);
}

driver::Collection VeskDatabaseUpdater::collection (const juce::String& databaseName, const juce::String& collectionName)
{
    // Inside a step this exception ends up in runFramed, which logs it and reports the step as
    // failed.
    if (driverClient == nullptr)
        throw std::runtime_error ("no database client");
    return driverClient->database (databaseName.toStdString()).collection (collectionName.toStdString());
}

std::optional<driver::Document> VeskDatabaseUpdater::findVersionDocument (const juce::String& name)
{
    // Missing name, missing client, failed read and absent document all give nullopt, so callers
    // need no exception handling, but they cannot tell these cases apart.
    if (name.isEmpty() || driverClient == nullptr)
        return std::nullopt;
    try
    {
        return collection (name, versionCollection).findOne (versionExists());
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("VeskDatabaseUpdater::getDatabaseVersion:",
                                            juce::String ("failure reading the version of ") + name + ": " + e.what());
    }
    return std::nullopt;
}

// Gives 0 when there is no version document or its "version" is not a number, which places the
// database below each registered step.
int VeskDatabaseUpdater::getDatabaseVersion (const juce::String& name)
{
    auto found = findVersionDocument (name);
    if (! found)
        return 0;
    auto version = (*found)["version"];
    // The number may be stored in any of the three BSON number types, so each is accepted; a
    // double is cut off, so 12.0 reads as 12.
    if (version.isInt32())
        return version.getInt32();
    if (version.isInt64())
        return (int) version.getInt64();
    if (version.isDouble())
        return (int) version.getDouble();
    return 0;
}

bool VeskDatabaseUpdater::isUpdateInProgress (const juce::String& name)
{
    auto found = findVersionDocument (name);
    if (! found)
        return false;
    auto marker = (*found)["inprogress"];
    // A missing mark, or one that is not a boolean, counts as a finished step.
    return marker.isBool() && marker.getBool();
}

bool VeskDatabaseUpdater::needsUpdate (const juce::String& name)
{
    // The version alone is not enough, because a step stores its number before doing its work: a
    // database at the current version with the mark still set has an unfinished last step. The
    // mark is read only when the version is already high enough.
    return name.isNotEmpty() && (getDatabaseVersion (name) < currentVersion || isUpdateInProgress (name));
}

bool VeskDatabaseUpdater::needsUpdate()
{
    for (auto& name : databaseNames)
        if (needsUpdate (name))
            return true;
    return false;
}

bool VeskDatabaseUpdater::isDatabaseNewer()
{
    // The first name that is not empty decides; the names after it are not looked at.
    for (auto& name : databaseNames)
        if (name.isNotEmpty())
            return getDatabaseVersion (name) > currentVersion;
    return false;
}

void VeskDatabaseUpdater::startUpdate()
{
    // Set before the thread starts, so a run that finds nothing to do counts as successful.
    lastStepSucceeded = true;
    startThread();
}

juce::String VeskDatabaseUpdater::getStatusText() const
{
    // The text is copied under the lock because run() replaces it on the updater thread while
    // others may be reading it.
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

void VeskDatabaseUpdater::setProgress (int version, double fraction)
{
    // Each version takes an equal share of the bar. If the minimum were 5 and the current version
    // 13, version 7 at 0.5 would give (7 - 5 - 1 + 0.5) / 8 = 0.1875. The value covers a single
    // database, so it falls back when the next one begins.
    overallProgress = (version - minimumVersion - 1 + fraction) / (double) (currentVersion - minimumVersion);
    reportProgress (overallProgress.load(), getStatusText());
}

// Stores the version before the step's work is done, so the number means "finished" only together
// with a cleared mark. run() relies on this to repeat a step that was cut short.
void VeskDatabaseUpdater::markStepStarted (const juce::String& name, int version)
{
    setProgress (version, 0.0);
    auto update = driver::DocumentBuilder().openDocument ("$set").appendInt32 ("version", version).append ("inprogress", true).close().build();
    // The upsert creates the version document in a database that has none yet.
    collection (name, versionCollection).updateOne (versionExists(), update, true);
}

void VeskDatabaseUpdater::markStepFinished (const juce::String& name, int version)
{
    // The filter names the exact version because markStepStarted has just written that number for
    // the same step; runFramed keeps the two calls paired.
    auto filter = driver::DocumentBuilder().appendInt32 ("version", version).build();
    auto update = driver::DocumentBuilder().openDocument ("$set").appendInt32 ("version", version).append ("inprogress", false).close().build();
    collection (name, versionCollection).updateOne (filter, update, true);
    setProgress (version, 1.0);
}

// Rethrows the stored exception to get at its message. Nothing leaves this method, so it can be
// called from any catch block; a null pointer is ignored.
void VeskDatabaseUpdater::handle_eptr (std::exception_ptr e)
{
    if (e == nullptr)
        return;
    try
    {
        std::rethrow_exception (e);
    }
    catch (const std::exception& error)
    {
        VeskLogger::getInstance().logError ("VeskDatabaseUpdater::handle_eptr:", juce::String ("Database Updater failed with error: ") + error.what());
    }
    catch (...)
    {
        VeskLogger::getInstance().logError ("VeskDatabaseUpdater::handle_eptr:", "Database Updater failed with error: unknown exception");
    }
}

// Runs a step's work between its start and finish marks. If any of the three calls throws,
// markStepFinished does not complete, the mark stays set in the database, and the step is repeated
// on the next run.
bool VeskDatabaseUpdater::runFramed (const juce::String& name, int version, const std::function<void()>& work)
{
    try
    {
        markStepStarted (name, version);
        work();
        markStepFinished (name, version);
        return true;
    }
    catch (...)
    {
        handle_eptr (std::current_exception());
    }
    return false;
}

void VeskDatabaseUpdater::registerSteps()
{
    // Runs once per object, so a step replaced through setStep after the first call is not
    // overwritten when run() calls this again.
    if (stepsRegistered)
        return;
    stepsRegistered = true;
    stepFunctions.clearQuick();
    stepDurations.clearQuick();
    // The tables are indexed by version number itself, so they have currentVersion + 1 slots and
    // slot 0 stays empty. A new schema version needs both a higher currentVersion and a setStep
    // line below.
    for (int v = 0; v <= currentVersion; ++v)
    {
        stepFunctions.add ({});
        stepDurations.add (0.0);
    }
    setStep (6, [this] (juce::String name) { return updateToVersion6 (name); });
    setStep (7, [this] (juce::String name) { return updateToVersion7 (name); });
    setStep (8, [this] (juce::String name) { return updateToVersion8 (name); });
    setStep (9, [this] (juce::String name) { return updateToVersion9 (name); });
    setStep (10, [this] (juce::String name) { return updateToVersion10 (name); });
    setStep (11, [this] (juce::String name) { return updateToVersion11 (name); });
    setStep (12, [this] (juce::String name) { return updateToVersion12 (name); });
    setStep (13, [this] (juce::String name) { return updateToVersion13 (name); });
}

void VeskDatabaseUpdater::setStep (int version, Step step)
{
    // A version outside the table is ignored without a message, so registerSteps has to have
    // filled the table before this is called.
    if (juce::isPositiveAndBelow (version, stepFunctions.size()))
        stepFunctions.set (version, std::move (step));
}

// A juce::Array gives a default value for an index out of range, so an unknown version has a
// duration of 0.
double VeskDatabaseUpdater::getStepDuration (int version) const { return stepDurations[version]; }

// Runs one step and records its duration, whether it succeeds or fails. An empty slot below
// minimumVersion counts as success, which lets run() walk up from a very old or missing version
// without special cases.
bool VeskDatabaseUpdater::runStep (int version, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (version, stepFunctions.size()))
        return false;

    auto& step = stepFunctions.getReference (version);
    if (! step)
    {
        // Versions below the oldest supported one have nothing to do; a
        // supported version without its step cannot be reached.
        if (version < minimumVersion)
            return true;
        VeskLogger::getInstance().logError ("VeskDatabaseUpdater::runStep:", "no step registered for version " + juce::String (version));
        return false;
    }

    stepDurations.set (version, 0.0);
    const auto start = juce::Time::getHighResolutionTicks();
    bool ok = false;
    // The steps here already catch their own errors in runFramed; this second net is for a
    // function given to setStep that throws directly. In that case ok stays false.
    try
    {
        ok = step (name);
    }
    catch (...)
    {
        handle_eptr (std::current_exception());
    }
    stepDurations.set (version, juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start));
    return ok;
}

void VeskDatabaseUpdater::run()
{
    // Has to come first, since the loop below reads both step tables.
    registerSteps();
    auto& log = VeskLogger::getInstance();
    log.logWarning (runPrefix, "Starting the database updater for version: " + juce::String (currentVersion));
    ProgressView::post (progressView, [] (SchemaUpdateProgress& view) { view.showProgress(); });

    double total = 0.0;
    const int count = databaseNames.size();
    for (int i = 0; i < count; ++i)
    {
        const auto& name = databaseNames[i];
        {
            const juce::ScopedLock sl (statusLock);
            // The position counts empty names too, so the text can jump from "1 of 3" to "3 of 3"
            // at once when the second name is empty.
            statusText = juce::String (i + 1) + " of " + juce::String (count);
        }
        log.logWarning (runPrefix, "Optimizing Database: " + getStatusText());
        reportProgress (overallProgress.load(), getStatusText());
        if (name.isEmpty())
            continue;

        // Example with 13 as the current version: a stored 11 with its mark still set becomes 10,
        // so 11, 12 and 13 run; a stored 11 without the mark runs 12 and 13. A version above the
        // current one leaves the loop below untouched.
        int v = getDatabaseVersion (name);
        // A step whose marker is still set did not finish: it runs again.
        if (v >= 1 && v <= currentVersion && isUpdateInProgress (name))
            --v;

        while (v < currentVersion)
        {
            ++v;
            const bool ok = runStep (v, name);
            lastStepSucceeded = ok;
            if (! ok)
            {
                const auto line = "Error: Failed to update db version: " + juce::String (v) + " to: " + juce::String (currentVersion);
                {
                    // The lock covers just the assignment and is free again before the callback in
                    // reportProgress runs, so a handler may wait for another thread that reads the
                    // status.
                    const juce::ScopedLock sl (statusLock);
                    statusText = line;
                }
                log.logError (runPrefix, line);
                reportProgress (overallProgress.load(), line);
                ProgressView::post (progressView, [] (SchemaUpdateProgress& view) { view.dismissProgress(); });
                // Later versions build on the earlier ones, so the run does not go past a failed
                // step, and the remaining databases are left as they are.
                return;
            }
            const double t = stepDurations[v];
            total += t;
            log.logWarning (runPrefix, "Update v" + juce::String (v) + " Finished in " + seconds (t) + " seconds. (" + seconds (total) + " seconds total.)");
            // The exit request is tested after a finished step, when the stored version is
            // complete and its mark cleared; the next run goes on with the following version.
            if (threadShouldExit())
                return;
        }
    }
    log.logWarning (runPrefix, "Completed database update in " + seconds (total) + " seconds total.");
    ProgressView::post (progressView, [] (SchemaUpdateProgress& view) { view.dismissProgress(); });
}

//==============================================================================
void VeskDatabaseUpdater::dropIndexIfPresent (driver::Collection& target, const driver::Document& keys)
{
    // Re-runnable: a run that ended after the drop finds no index to drop.
    const auto indexName = driver::Collection::indexNameForKeys (keys);
    // The lookup goes by the name derived from the keys, so an index over the same keys under a
    // different name is not found. The loop ends right after the drop, because the list it walks
    // is then out of date.
    for (auto& index : target.listIndexes())
        if (index["name"].asStringOr ({}) == indexName)
        {
            target.dropIndexByKeys (keys);
            return;
        }
}

void VeskDatabaseUpdater::runMergePipeline (driver::Collection& sounds, const driver::Document& pipeline, int version)
{
    // A pipeline that ends in $merge writes its result into a collection and returns no documents,
    // so a single returned document means that it did not run as intended. Walking the cursor also
    // makes the server carry out the whole pipeline.
    int returned = 0;
    for (auto& document : sounds.aggregate (pipeline))
    {
        juce::ignoreUnused (document);
        ++returned;
    }
    if (returned != 0)
        throw std::logic_error ("VeskDatabaseUpdater::updateToVersion" + std::to_string (version)
                                + ": Mongodb: Failed to execute aggregate pipeline (bad cursor)");
}

// Rebuilds the ascending index on "filePath"; the old one goes first, so the new one is built from
// scratch.
bool VeskDatabaseUpdater::updateToVersion6 (juce::String name)
{
    return runFramed (name, 6,
                      [&]
                      {
        auto sounds = collection (name, soundsCollection);
        auto keys = driver::DocumentBuilder().append ("filePath", 1).build();
        dropIndexIfPresent (sounds, keys);
        sounds.createIndex (keys);
    });
}

// Gives each collection document a UUID in "userLibId" in place of its ObjectId, rewrites the
// sounds' "userLib" lists to match, and then lists the collections as children of the root
// document.
bool VeskDatabaseUpdater::updateToVersion7 (juce::String name)
{
    return runFramed (name, 7,
                      [&]
                      {
        auto legacy = collection (name, legacyCollection);
        auto sounds = collection (name, soundsCollection);

        // The documents are gathered first because the loop updates the collection they come from;
        // changing it under an open cursor could skip or repeat some.
        std::vector<driver::Document> documents;
        for (auto& document : legacy.find (driver::Document()))
            documents.push_back (document);

        juce::StringArray newIds;
        const double n = (double) documents.size();
        int m = 0;
        for (auto& document : documents)
        {
            ++m;
            // The loop fills the first three quarters: document 2 of 4 reports 0.375. With no
            // documents the loop body does not run, so n is not zero here.
            setProgress (7, 0.75 * m / n);
            auto idElement = document["_id"];
            if (! idElement.isObjectId())
                throw std::runtime_error ("a collection document of \"userLibs\" has no ObjectId");
            const auto oldId = idElement.getObjectIdHex();
            // The root keeps its fixed identifier and stays out of newIds, so it is not listed as
            // its own child.
            if (document["userLibId"].asStringOr ({}) == "mongoRootCollection")
                continue;

            // A document that an interrupted run already gave its identifier keeps it.
            auto newId = juce::String (document["userLibId"].asStringOr ({}));
            if (newId.isEmpty())
            {
                newId = juce::Uuid().toString();
                auto idFilter = driver::DocumentBuilder().append ("_id", idElement).build();
                auto update = driver::DocumentBuilder()
                                  .openDocument ("$set")
                                  .append ("userLibId", newId.toStdString())
                                  .append ("sourceId", "localDatabaseSource")
                                  .close()
                                  .build();
                // The identifier is stored before any sound is changed. If the run stops among the
                // sounds, the next run finds this identifier and uses it again; the other order
                // would leave sounds pointing to a UUID that no collection has.
                legacy.updateOne (idFilter, update);
            }

            // Only the old identifier is replaced: the sound keeps its other collections.
            auto soundFilter = driver::DocumentBuilder().append ("userLib", oldId).build();
            // A filter on a list field matches sounds whose list contains the value. Sounds that
            // an earlier run converted no longer contain the old identifier, so a repeat picks up
            // just the rest.
            std::vector<driver::Document> holders;
            for (auto& sound : sounds.find (soundFilter))
                holders.push_back (sound);
            for (auto& sound : holders)
            {
                // With the old identifier "a1", the list ["a1", "b2"] becomes [new UUID, "b2"]:
                // position and all other entries are kept, also those that are not strings.
                auto replaced = driver::DocumentBuilder::array();
                for (auto& element : sound["userLib"].getArrayElements())
                {
                    if (element.isString() && element.getString() == oldId)
                        replaced.push (newId.toStdString());
                    else
                        replaced.push (element);
                }
                auto filter = driver::DocumentBuilder().append ("_id", sound["_id"]).build();
                auto update = driver::DocumentBuilder().openDocument ("$set").appendArray ("userLib", replaced.build()).close().build();
                sounds.updateOne (filter, update);
            }
            newIds.add (newId);
        }

        setProgress (7, 0.8);
        if (ownerDatabase == nullptr || ownerDatabase->getRootCollection().getId().isEmpty())
        {
            auto rootFilter = driver::DocumentBuilder().append ("userLibId", "mongoRootCollection").build();
            // Looking for the root first keeps a repeated run from inserting a second one.
            if (! legacy.findOne (rootFilter))
                legacy.insertOne (driver::DocumentBuilder().append ("name", "root").append ("userLibId", "mongoRootCollection").append ("source", "").build());
        }

        auto rootFilter = driver::DocumentBuilder().append ("userLibId", "mongoRootCollection").build();
        for (int u = 0; u < newIds.size(); ++u)
        {
            // 0.2 * u is evaluated first and is a double, so this is not an integer division: with
            // four identifiers, u = 3 gives 0.95.
            setProgress (7, 0.8 + 0.2 * u / newIds.size());
            // $addToSet keeps a repeated run from listing a child twice.
            auto update = driver::DocumentBuilder().openDocument ("$addToSet").append ("children", newIds[u].toStdString()).close().build();
            legacy.updateOne (rootFilter, update);
        }
    });
}

bool VeskDatabaseUpdater::updateToVersion8 (juce::String name)
{
    // There is no data to change, but the version still needs a function: runStep treats a
    // supported version with an empty slot as an error and the run would end there.
    return runFramed (name, 8, [] {});
}

// Rebuilds "searchable" from five text fields, keeping printable ASCII only. It covers sounds
// whose own "version" field is missing or below 13; that field belongs to the sound and is
// separate from the database version.
bool VeskDatabaseUpdater::updateToVersion9 (juce::String name)
{
    return runFramed (name, 9,
                      [&]
                      {
        const char* prefix = "VeskDatabaseUpdater::updateToVersion9:";
        auto match = driver::DocumentBuilder()
                         .openArray ("$or")
                         .pushDocument()
                         .openDocument ("version")
                         .append ("$exists", false)
                         .close()
                         .close()
                         .pushDocument()
                         .openDocument ("version")
                         .append ("$lt", 13)
                         .close()
                         .close()
                         .close()
                         .build();
        driver::DocumentBuilder runs;
        // Written in the same stage as the new text, so a sound that has been through the pipeline
        // no longer matches the $match stage in a repeated run.
        runs.appendInt32 ("version", 13);
        {
            auto searchable = printableRunsOf ({ "searchable", "subcategory", "keywords", "userComments", "microphone" }, true).build();
            runs.appendAll (searchable);
        }
        auto sanitize = runs.build();
        VeskLogger::getInstance().logInfo (prefix, "sanitizeSearchableBuilder: " + juce::String (sanitize.toLegacyJson()));
        // No blank between the runs here: a character that was dropped leaves no gap, and the
        // fields are already parted by the blanks from printableRunsOf.
        auto join = joinedMatches (false);
        VeskLogger::getInstance().logInfo (prefix, "updateSearchableBuilder: " + juce::String (join.toLegacyJson()));

        // The order of the stages matters: the first $addFields turns "searchable" into an array
        // of matches and the second turns that array back into a string. $merge then writes each
        // result over the sound with the same _id and leaves fields outside the result alone.
        auto pipeline = driver::DocumentBuilder::array()
                            .pushDocument()
                            .appendDocument ("$match", match)
                            .close()
                            .pushDocument()
                            .appendDocument ("$addFields", sanitize)
                            .close()
                            .pushDocument()
                            .appendDocument ("$addFields", join)
                            .close()
                            .pushDocument()
                            .openDocument ("$merge")
                            .append ("into", soundsCollection.toStdString())
                            .close()
                            .close()
                            .build();
        setProgress (9, 0.33);
        auto sounds = collection (name, soundsCollection);
        runMergePipeline (sounds, pipeline, 9);
        setProgress (9, 0.99);
    });
}

// Empties the artwork cache on disk, renames two fields of the collection documents and removes
// three fixed collections.
bool VeskDatabaseUpdater::updateToVersion10 (juce::String name)
{
    return runFramed (name, 10,
                      [&]
                      {
        auto artwork = ResourceUtilities::getAppDataFolder().getChildFile ("ImageCache").getChildFile ("artwork");
        // The path is tested before the recursive delete. Passing false keeps the delete from
        // following symbolic links out of the folder; the folder is then created again, empty.
        if (artwork.getFullPathName().isNotEmpty() && artwork.isDirectory())
            artwork.deleteRecursively (false);
        artwork.createDirectory();

        auto legacy = collection (name, legacyCollection);
        // Step 7 wrote "sourceId"; step 11 filters on "source", so this rename has to come before
        // it.
        legacy.updateMany (driver::Document(), renameAll ({ { "sourceId", "source" }, { "iconColor", "iconColour" } }));
        // The root's child list may still name the three removed documents; step 11 takes such
        // identifiers out.
        legacy.deleteMany (driver::DocumentBuilder()
                               .openDocument ("userLibId")
                               .openArray ("$in")
                               .push ("freesoundCollection")
                               .push ("qfnAllCollection")
                               .push ("qfnRootCollection")
                               .close()
                               .close()
                               .build());
    });
}

namespace
{
// The icon name of an icon path: the part after the last backslash, without
// its extension.
juce::String iconNameOf (const juce::String& icon)
{
    // Without a backslash the whole text is used: "icons\wave.png" and "wave.png" both give
    // "wave". A name such as ".png" gives an empty string, which step 11 takes as a reason to keep
    // the stored icon.
    auto fileName = icon.fromLastOccurrenceOf ("\\", false, false);
    const int dot = fileName.lastIndexOfChar ('.');
    return dot < 0 ? fileName : fileName.substring (0, dot);
}
} // namespace

namespace
{
// The sound document's list fields that name its collections.
const char* const soundListFields[] = { "userLib", "collectionsToSync" };

// For log lines only: a string appears without the quotes that JSON would add, and any other type,
// null included, as its JSON text.
std::string soundIdText (const driver::DocumentElement& element) { return element.isString() ? element.getString() : element.valueToJson(); }

// {"$set": {field: the kept document's entries, then the copy's not yet
// there}} for each list field that either of them holds; nothing when
// neither holds one.
std::optional<driver::Document> mergedCollectionLists (const driver::Document& kept, const driver::Document& copy)
{
    driver::DocumentBuilder merged;
    merged.openDocument ("$set");
    bool anyList = false;
    for (auto* field : soundListFields)
    {
        auto entries = driver::DocumentBuilder::array();
        // Example: kept ["a", "b"] and copy ["b", "c"] give ["a", "b", "c"]. The kept document
        // comes first, so its order wins.
        std::set<std::string> seen;
        bool listed = false;
        for (const auto* source : { &kept, &copy })
            if (auto list = (*source)[field]; list.isArray())
            {
                listed = true;
                // Entries are compared by their JSON text, which keeps the string "1" and the
                // number 1 apart. Repeats within a single list are dropped too.
                for (auto& entry : list.getArrayElements())
                    if (seen.insert (entry.valueToJson()).second)
                        entries.push (entry);
            }
        // An empty list still counts as a list and is written; a field that is a list in neither
        // document is left out, so the update does not create it.
        if (listed)
            merged.appendArray (field, entries.build());
        anyList = anyList || listed;
    }
    if (! anyList)
        return std::nullopt;
    return merged.close().build();
}
} // namespace

// Makes "veskUUID" unique across the whole collection, which the unique index in step 11 needs.
// Grouping leaves "userId" out on purpose of the later update there, which gives all sounds the
// same "userId"; from then on the UUID alone has to tell them apart.
void VeskDatabaseUpdater::resolveRepeatedSoundIds (driver::Collection& sounds)
{
    const char* prefix = "VeskDatabaseUpdater::updateToVersion11:";
    // Yields one document per repeated value, with the _ids of its holders in "copies". Sounds
    // without the field are grouped under null, which suits the index, since it treats a missing
    // value as null as well.
    auto repeated = driver::DocumentBuilder::array()
                        .pushDocument()
                        .openDocument ("$group")
                        .append ("_id", "$veskUUID")
                        .openDocument ("n")
                        .append ("$sum", 1)
                        .close()
                        .openDocument ("copies")
                        .append ("$push", "$_id")
                        .close()
                        .close()
                        .close()
                        .pushDocument()
                        .openDocument ("$match")
                        .openDocument ("n")
                        .append ("$gt", 1)
                        .close()
                        .close()
                        .close()
                        .build();

    // Collected before any change, since the loop below updates and deletes in the collection that
    // the cursor reads.
    std::vector<driver::Document> groups;
    for (auto& group : sounds.aggregate (repeated))
        groups.push_back (group);

    for (auto& group : groups)
    {
        const auto uuid = soundIdText (group["_id"]);
        // The first document of each file keeps the identifier's place; a
        // further document of the same file hands its collections to it and
        // goes, one of another file gets an identifier of its own.
        std::map<std::string, driver::Document> keptByPath;
        bool first = true;
        // Example with copies 1 (a.wav), 2 (b.wav) and 3 (a.wav): 1 keeps the UUID, 2 gets a new
        // one, and 3 is merged into 1 and deleted. A further copy of b.wav would be merged into 2.
        for (auto& copyId : group["copies"].getArrayElements())
        {
            const auto byId = driver::DocumentBuilder().append ("_id", copyId).build();
            auto copy = sounds.findOne (byId);
            // A copy that has gone in the meantime is skipped without clearing first, so the next
            // one that exists keeps the UUID.
            if (! copy)
                continue;
            const auto path = (*copy)["filePath"].asStringOr ({});
            auto kept = keptByPath.find (path);
            if (kept == keptByPath.end())
            {
                if (! first)
                {
                    const auto fresh = juce::Uuid().toString().toStdString();
                    sounds.updateOne (byId, driver::DocumentBuilder().openDocument ("$set").append ("veskUUID", fresh).close().build());
                    VeskLogger::getInstance().logWarning (prefix, "repeated veskUUID " + juce::String (uuid) + ": the sound of \"" + juce::String (path)
                                                                      + "\" gets the new veskUUID " + juce::String (fresh));
                }
                // The stored document was read before the update, so it may still show the old
                // UUID; the code below uses only its _id and its collection lists.
                keptByPath.emplace (path, *copy);
                first = false;
                continue;
            }

            const auto keptFilter = driver::DocumentBuilder().append ("_id", kept->second["_id"]).build();
            // The lists are saved in the kept document before the copy is deleted, so a stop
            // between the two calls loses no membership, and the next run merges the pair again.
            if (auto merged = mergedCollectionLists (kept->second, *copy))
                sounds.updateOne (keptFilter, *merged);
            sounds.deleteOne (byId);
            // Read again so that a third copy is merged with the lists as they now stand. With
            // lists [a], [b] and [c], the old state would make the last $set write [a, c] and lose
            // b.
            kept->second = *sounds.findOne (keptFilter);
            VeskLogger::getInstance().logWarning (prefix, "repeated veskUUID " + juce::String (uuid) + ": a second document of \"" + juce::String (path)
                                                              + "\" is merged into the first, with its collections");
        }
    }
}

// Makes the sound identifiers unique, turns the old collection store into the system collection
// with "syc" as its root, assigns all of it to the "system" user and reduces icon paths to names.
bool VeskDatabaseUpdater::updateToVersion11 (juce::String name)
{
    return runFramed (name, 11,
                      [&]
                      {
        auto sounds = collection (name, soundsCollection);
        dropIndexIfPresent (sounds, driver::DocumentBuilder().append ("veskUUID", -1).build());
        sounds.createIndex (driver::DocumentBuilder().append ("veskUUID", -1).build());
        sounds.createIndex (driver::DocumentBuilder().append ("userId", -1).build());
        // Has to precede the next call: building a unique index fails as long as two sounds share
        // the same key.
        resolveRepeatedSoundIds (sounds);
        sounds.createIndex (driver::DocumentBuilder().append ("userId", -1).append ("veskUUID", -1).build(),
                            driver::DocumentBuilder().append ("unique", true).build());
        sounds.createIndex (driver::DocumentBuilder().append ("collectionsToSync", -1).build());
        sounds.createIndex (driver::DocumentBuilder().append ("soundID", -1).build());

        // The client is used without a check because collection() above would already have thrown
        // if there were none.
        auto database = driverClient->database (name.toStdString());
        const auto rootFilter = driver::DocumentBuilder().append ("userLibId", "mongoRootCollection").build();
        // A repeated run after the rename finds "system" in place of "userLibs".
        if (database.hasCollection (legacyCollection.toStdString()) || ! database.hasCollection (systemCollection.toStdString()))
        {
            auto legacy = collection (name, legacyCollection);
            // Keeps local collections and the root. $ne also matches a document without the field,
            // so a collection that has no "source" at all is removed as well.
            legacy.deleteMany (driver::DocumentBuilder()
                                   .openArray ("$and")
                                   .pushDocument()
                                   .openDocument ("source")
                                   .append ("$ne", "localDatabaseSource")
                                   .close()
                                   .close()
                                   .pushDocument()
                                   .openDocument ("userLibId")
                                   .append ("$ne", "mongoRootCollection")
                                   .close()
                                   .close()
                                   .close()
                                   .build());

            std::vector<driver::Document> remaining;
            for (auto& document : legacy.find (driver::Document()))
                remaining.push_back (document);
            auto kept = driver::DocumentBuilder::array();
            for (size_t i = 0; i < remaining.size(); ++i)
            {
                setProgress (11, 0.5 * (double) i / (double) remaining.size());
                auto id = remaining[i]["userLibId"];
                // Identifiers that are not strings are left out of the list of survivors.
                if (id.isString())
                    kept.push (id.getString());
            }
            // Removes from the root's children each identifier that is not among the surviving
            // documents: children ["a", "b", "c"] with survivors "a" and "c" become ["a", "c"].
            legacy.updateOne (rootFilter, driver::DocumentBuilder()
                                              .openDocument ("$pull")
                                              .openDocument ("children")
                                              .appendArray ("$nin", kept.build())
                                              .close()
                                              .close()
                                              .build());
            // The rename closes the block: if the run stops earlier, the old collection is still
            // there and the whole block is repeated.
            legacy.rename (systemCollection.toStdString(), false);
        }

        auto system = collection (name, systemCollection);
        // Step 13 looks for the system root under "syc", so this change of identifier has to be in
        // place before it runs.
        system.updateOne (rootFilter, driver::DocumentBuilder()
                                          .openDocument ("$set")
                                          .append ("userLibId", "syc")
                                          .append ("name", "System Collections")
                                          .append ("userId", "system")
                                          .close()
                                          .build());
        system.updateMany (driver::DocumentBuilder().append ("source", "localDatabaseSource").build(),
                           driver::DocumentBuilder().openDocument ("$set").append ("userId", "system").close().build());
        // This gives every sound the same first half of the unique key, which works because
        // resolveRepeatedSoundIds has already made the other half unique.
        sounds.updateMany (driver::Document(), driver::DocumentBuilder().openDocument ("$set").append ("userId", "system").close().build());
        // Takes back the "iconColour" rename of step 10 and moves the path into "icon", the field
        // that the loop below reads; it therefore has to come before the documents are gathered.
        system.updateMany (driver::Document(), renameAll ({ { "iconColour", "iconColor" }, { "iconPath", "icon" } }));

        std::vector<driver::Document> documents;
        for (auto& document : system.find (driver::Document()))
            documents.push_back (document);
        for (size_t i = 0; i < documents.size(); ++i)
        {
            setProgress (11, 0.5 + 0.5 * (double) i / (double) documents.size());
            auto& document = documents[i];
            if (! document.has ("icon") || ! document.has ("userLibId"))
                continue;
            const auto icon = iconNameOf (juce::String (document["icon"].getString()));
            // An empty name would wipe the icon, so such a document keeps what it has.
            if (icon.isNotEmpty())
                system.updateOne (driver::DocumentBuilder().append ("userLibId", document["userLibId"].getString()).build(),
                                  driver::DocumentBuilder().openDocument ("$set").append ("icon", icon.toStdString()).close().build());
        }
    });
}

// Builds the search text for sounds that have no "searchable" field, first from the words of the
// file name and then from that together with ten other fields.
bool VeskDatabaseUpdater::updateToVersion12 (juce::String name)
{
    return runFramed (name, 12,
                      [&]
                      {
        const char* prefix = "VeskDatabaseUpdater::updateToVersion12:";
        auto& log = VeskLogger::getInstance();
        auto findBorked = driver::DocumentBuilder().openDocument ("searchable").append ("$exists", false).close().build();
        log.logInfo (prefix, "findBorkedDocs: " + juce::String (findBorked.toLegacyJson()));
        // Splits the file name into runs of letters and runs of digits: "kick_808Deep.wav" gives
        // kick, 808, Deep and wav, which the join turns into "kick 808 Deep wav ". This lets a
        // search find words that are glued together in the name.
        auto exploder = driver::DocumentBuilder()
                            .openDocument ("searchable")
                            .openDocument ("$regexFindAll")
                            .append ("input", "$filename")
                            .append ("regex", "([a-zA-Z]+)+|([0-9]+)+")
                            .close()
                            .close()
                            .build();
        log.logInfo (prefix, "filenameExploderBuilder: " + juce::String (exploder.toLegacyJson()));
        // "searchable" comes first in the list and by now holds the split words, so the result has
        // them in front of the unsplit fields.
        auto printable = printableRunsOf ({ "searchable", "filename", "artist", "description", "library", "category", "notes", "subcategory", "keywords",
                                            "userComments", "microphone" },
                                          false)
                             .build();
        log.logInfo (prefix, "searchableBuilder: " + juce::String (printable.toLegacyJson()));
        auto join = joinedMatches (true);
        log.logInfo (prefix, "updateSearchableBuilder: " + juce::String (join.toLegacyJson()));

        auto pipeline = driver::DocumentBuilder::array();
        // Stages run in the order of these calls. The progress values are reported while the
        // pipeline is being built; the work itself starts afterwards, in runMergePipeline.
        auto addStage = [&] (const char* stage, const driver::Document& body, double progress)
        {
            pipeline.pushDocument().appendDocument (stage, body).close();
            setProgress (12, progress);
        };
        addStage ("$match", findBorked, 0.1);
        addStage ("$addFields", exploder, 0.2);
        addStage ("$addFields", join, 0.3);
        // This stage leaves an array in "searchable" again, which is why the same join follows a
        // second time.
        addStage ("$addFields", printable, 0.4);
        addStage ("$addFields", join, 0.5);
        addStage ("$merge", driver::DocumentBuilder().append ("into", soundsCollection.toStdString()).build(), 0.75);

        auto sounds = collection (name, soundsCollection);
        runMergePipeline (sounds, pipeline.build(), 12);
    });
}

// Rewrites the queue collection by way of a checked copy that then takes over its name. Errors are
// logged and go no further, so a failure here does not stop step 13.
void VeskDatabaseUpdater::copyOperationQueue (const juce::String& name)
{
    try
    {
        auto database = driverClient->database (name.toStdString());
        const std::string queueName = "dbOpsQueue", copyName = queueName + "_copy";
        if (! database.hasCollection (queueName))
        {
            // An earlier run stopped after the drop: the verified copy takes the name.
            if (database.hasCollection (copyName))
                database.collection (copyName).rename (queueName, false);
            return;
        }

        auto queue = database.collection (queueName);
        // While the original exists it is the authority, so a copy found beside it is a leftover
        // from an unfinished run and is made anew.
        if (database.hasCollection (copyName))
            database.collection (copyName).drop();
        // The empty $match lets all documents through, and $out writes them to the copy and
        // returns none to the caller.
        auto pipeline = driver::DocumentBuilder::array()
                            .pushDocument()
                            .appendDocument ("$match", driver::Document())
                            .close()
                            .pushDocument()
                            .append ("$out", copyName)
                            .close()
                            .build();
        int returned = 0;
        for (auto& document : queue.aggregate (pipeline))
        {
            juce::ignoreUnused (document);
            ++returned;
        }
        auto copy = database.collection (copyName);
        // The counts are compared before the original is dropped; on a mismatch the copy goes and
        // the queue stays as it was.
        if (returned != 0 || copy.countDocuments() != queue.countDocuments())
        {
            copy.drop();
            throw std::logic_error ("VeskDatabaseUpdater::updateToVersion13: Mongodb: Failed to execute aggregate pipeline (bad cursor)");
        }
        // A stop between these two calls leaves only the copy, which the branch at the top of this
        // method recognises and renames on the next run.
        queue.drop();
        copy.rename (queueName, false);
    }
    catch (...)
    {
        handle_eptr (std::current_exception());
    }
}

// Reads all records of a store, walks from the root through the stored child lists, breadth first,
// and builds one tree in which each collection has a single place. Only records that end up in the
// tree are written back; others stay in the store unchanged. The caller has to make sure that
// ownerDatabase is set.
void VeskDatabaseUpdater::rebuildCollectionTree (const juce::String& name, const juce::String& storeName, bool userTree)
{
    const juce::String rootId = userTree ? "mongoRootCollection" : "syc";
    auto store = collection (name, storeName);

    // The first record of each id wins.
    std::map<juce::String, CollectionInfo> byId;
    for (auto& document : store.find (driver::Document()))
    {
        auto record = ownerDatabase->readCollectionDocument (document);
        if (record.getId().isNotEmpty() && byId.find (record.getId()) == byId.end())
            byId.emplace (record.getId(), record);
    }

    // User collections without their root: the walk starts from a root that
    // lists the two standard sections, each from its stored record (or a new
    // one when it has none), so that they and everything below them are placed
    // under the rebuilt root.
    if (userTree && ! byId.empty() && byId.find (rootId) == byId.end())
    {
        // An empty store does not come here: the walk then finds nothing, and just the new root is
        // written at the end.
        CollectionInfo stored;
        stored.setDefaults();
        stored.setName ("root");
        stored.setUserLibId (rootId);
        stored.setUserId (ownerDatabase->getSignedInUserId());
        juce::StringArray sections;
        for (const auto& section : { CollectionIds::myc, CollectionIds::stc })
        {
            if (byId.find (section) == byId.end())
            {
                CollectionInfo fresh;
                fresh.setDefaults();
                fresh.setUserLibId (section);
                byId.emplace (section, fresh);
            }
            sections.add (section);
        }
        stored.setChildren (sections);
        byId.emplace (rootId, stored);
    }

    // The user root is made afresh, named "root" and owned by the signed-in
    // user, whatever the stored one holds; the system root takes over the
    // stored "syc" record when there is one.
    CollectionInfo root;
    root.setDefaults();
    root.setName (userTree ? "root" : "System Collections");
    root.setUserLibId (rootId);
    root.setUserId (userTree ? ownerDatabase->getSignedInUserId() : juce::String ("system"));
    if (auto stored = byId.find (rootId); ! userTree && stored != byId.end())
    {
        // Copying replaces all properties, the identifier among them, so it is set once more
        // afterwards.
        root.tree.copyPropertiesFrom (stored->second.tree, nullptr);
        root.setUserLibId (rootId);
    }
    // Set for as long as the tree is being put together and cleared again before the records are
    // written.
    root.tree.setProperty ("isLoading", true, nullptr);

    std::set<juce::String> visited;
    std::deque<juce::String> queue { rootId };
    while (! queue.empty())
    {
        const auto id = queue.front();
        queue.pop_front();
        // Each id is handled once: lists that point back up the tree end.
        if (! visited.insert (id).second)
            continue;
        auto stored = byId.find (id);
        // A child list may name a collection that has no record; such an identifier is passed
        // over.
        if (stored == byId.end())
            continue;
        // Taken as a copy before the loop, because the loop changes child lists through
        // updateChildIds.
        const auto childIds = stored->second.getChildIds();
        auto place = id == rootId ? root : root.findDescendantById (id);
        // The collection itself may not have been placed, for instance because of its sync state;
        // its children then go directly under the root instead of being lost.
        if (! place.isValid())
            place = root;

        for (auto& childId : childIds)
        {
            bool loops = false;
            // Goes from the place up to the top of the tree and looks for the child on the way. If
            // A lists B and B lists A, then handling B finds A among its ancestors, and the entry
            // is logged and skipped.
            for (auto p = place.tree; p.isValid(); p = p.getParent())
                loops = loops || p.getProperty ("id").toString() == childId;
            if (loops || childId == rootId)
            {
                VeskLogger::getInstance().logError ("Detected infinite loop, child is being added to itself as a descendant. childId: " + childId, {});
                continue;
            }
            auto child = byId.find (childId);
            if (child == byId.end())
                continue;
            auto& c = child->second;
            c.setUserLibId (childId);
            // Queued before the tests below, so the children of a record that is not placed are
            // still visited.
            queue.push_back (childId);
            if (c.getSyncState() == 1)
                continue;
            // In the user tree, a state above 3 is lowered to 3, with 11 as the exception: 7
            // becomes 3, while 2 and 11 stay.
            if (userTree && c.getSyncState() > 3 && c.getSyncState() != 11)
                c.setSyncState (3);
            // When two collections list the same child, the user tree leaves it with the first
            // parent, while the system tree moves it to the later one.
            if (userTree && c.tree.getParent().isValid())
                continue;
            // A ValueTree node can have just one parent, so it has to leave the old one before it
            // is added to the new one.
            if (c.tree.getParent().isValid())
                c.tree.getParent().removeChild (c.tree, nullptr);
            place.addChild (c);
            c.updateUniqueId (true);
            place.updateChildIds();
        }
    }

    root.tree.setProperty ("isLoading", false, nullptr);
    // The upsert also creates documents for a root or section that was made up above and has none
    // in the store yet.
    for (auto& placed : root.getSelfAndDescendants())
        store.replaceOne (driver::DocumentBuilder().append ("userLibId", placed.getId().toStdString()).build(),
                          CollectionStore::writeCollectionDocument (placed), true);
}

// Rebuilds the operation queue and then both collection trees. The queue comes before the test for
// the owner object, as it needs only the client; without an owner the step fails there and stays
// marked as unfinished.
bool VeskDatabaseUpdater::updateToVersion13 (juce::String name)
{
    return runFramed (name, 13,
                      [&]
                      {
        copyOperationQueue (name);
        setProgress (13, 0.2);
        if (ownerDatabase == nullptr)
            throw std::runtime_error ("no database object to read collections with");
        // The user tree is optional and skipped when no collection name is set; the system tree is
        // rebuilt in either case.
        if (userCollections.isNotEmpty())
            rebuildCollectionTree (name, userCollections, true);
        setProgress (13, 0.6);
        rebuildCollectionTree (name, systemCollection, false);
        setProgress (13, 0.8);
    });
}
