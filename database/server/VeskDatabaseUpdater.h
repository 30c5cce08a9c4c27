#pragma once

#include "database/server/SchemaUpdater.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// Brings every database of the database object to the current schema
// version: a thread that runs the registered steps one database after the
// other, records the version reached and an in-progress marker in each
// database's "misc" collection and logs the time of every step.
//
// A step whose in-progress marker is still set (the application ended while
// it ran) is run again, so every step is written to be re-runnable.
class VeskDatabaseUpdater : public SchemaUpdater, private juce::Thread, public juce::ActionBroadcaster
{
public:
    static constexpr int minimumVersion = 6;

    VeskDatabaseUpdater (VeskDatabase* owner, const juce::StringArray& databaseNames, driver::Client* client, const juce::String& soundsCollection,
                         const juce::String& versionCollection, const juce::String& systemCollection, const juce::String& userCollections);
    ~VeskDatabaseUpdater() override;

    static std::shared_ptr<SchemaUpdater> create (const Setup& setup);

    // SchemaUpdater
    juce::StringArray getDatabaseNames() const override { return databaseNames; }
    int getDatabaseVersion (const juce::String& name) override;
    bool needsUpdate() override;
    void startUpdate() override;
    bool isUpdateRunning() const override { return isThreadRunning(); }
    bool getResult() const override { return lastStepSucceeded.load(); }

    bool needsUpdate (const juce::String& name);
    bool isDatabaseNewer();
    bool isUpdateInProgress (const juce::String& name);

    void markStepStarted (const juce::String& name, int version);
    void markStepFinished (const juce::String& name, int version);
    void setProgress (int version, double fraction);
    double getOverallProgress() const { return overallProgress.load(); }
    juce::String getStatusText() const;

    // Called on the updater thread with the overall progress and the status line.
    std::function<void (double, const juce::String&)> onProgress;

    bool runStep (int version, const juce::String& name);
    void handle_eptr (std::exception_ptr e);

    // Runs the update on the calling thread (the thread body).
    void run() override;

    // The registry, filled by run(); tests may replace a step after
    // registerSteps() to observe or fail it.
    using Step = std::function<bool (juce::String)>;
    void registerSteps();
    void setStep (int version, Step step);
    double getStepDuration (int version) const;

    bool updateToVersion6 (juce::String name);
    bool updateToVersion7 (juce::String name);
    bool updateToVersion8 (juce::String name);
    bool updateToVersion9 (juce::String name);
    bool updateToVersion10 (juce::String name);
    bool updateToVersion11 (juce::String name);
    bool updateToVersion12 (juce::String name);
    bool updateToVersion13 (juce::String name);

private:
    driver::Collection collection (const juce::String& databaseName, const juce::String& collectionName);
    std::optional<driver::Document> findVersionDocument (const juce::String& name);
    // The step frame: markStepStarted, the work, markStepFinished; any
    // exception is logged and the step fails.
    bool runFramed (const juce::String& name, int version, const std::function<void()>& work);
    // Runs a pipeline that ends in "$merge" and throws when it yields documents.
    void runMergePipeline (driver::Collection& sounds, const driver::Document& pipeline, int version);
    // Rewrites "dbOpsQueue" through a copy that is verified before the
    // original goes; on any failure the queue stays as it was.
    void copyOperationQueue (const juce::String& name);
    // Rebuilds one collection tree of the named database from its children
    // lists, breadth-first from the root, and saves every placed collection.
    void rebuildCollectionTree (const juce::String& name, const juce::String& storeName, bool userTree);
    static void dropIndexIfPresent (driver::Collection& collection, const driver::Document& keys);
    // Leaves one sound document per "veskUUID" (step 11 hands every sound to
    // the same user, so the unique pair of user and veskUUID then needs it):
    // repeated documents of one file are merged into the first, with their
    // collection lists; those of other files get new identifiers.
    void resolveRepeatedSoundIds (driver::Collection& sounds);
    // Hands the current progress to onProgress and to the progress view
    // (its refresh is posted to the message thread, at most one waiting).
    void reportProgress (double progress, const juce::String& status);

    // What the progress view's posted calls share with this thread; posted
    // calls hold it, so they never refer to the updater itself.
    struct ProgressView;
    std::shared_ptr<ProgressView> progressView;

    std::atomic<double> overallProgress { 1.0 };
    juce::String statusText;
    mutable juce::CriticalSection statusLock;
    juce::StringArray databaseNames;
    driver::Client* driverClient = nullptr;
    juce::String soundsCollection, versionCollection, systemCollection, userCollections;
    juce::String legacyCollection { "userLibs" };
    std::atomic<bool> lastStepSucceeded { true };
    juce::Array<double> stepDurations;
    juce::Array<Step> stepFunctions;
    bool stepsRegistered = false;
    VeskDatabase* ownerDatabase = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskDatabaseUpdater)
};
