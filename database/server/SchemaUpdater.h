#pragma once

#include "database/driver/Client.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class VeskDatabase;

// The schema updater as the start-up sequence sees it: it reads each
// database's schema version, says whether any needs an update, runs the
// update on its own thread and reports the result.
class SchemaUpdater
{
public:
    // The current schema version of this release.
    static constexpr int currentVersion = 13;

    struct Setup
    {
        VeskDatabase* database = nullptr;
        juce::StringArray databaseNames;
        driver::Client* client = nullptr; // the database object's own client
        juce::String soundsCollection, miscCollection, systemCollection, userCollection;
    };

    using Factory = std::function<std::shared_ptr<SchemaUpdater> (const Setup&)>;

    virtual ~SchemaUpdater() = default;

    virtual juce::StringArray getDatabaseNames() const = 0;
    // The version stored in the database's "misc" collection (0 when none).
    virtual int getDatabaseVersion (const juce::String& databaseName) = 0;
    virtual bool needsUpdate() = 0;
    virtual void startUpdate() = 0;
    virtual bool isUpdateRunning() const = 0;
    // True when the update succeeded (or had nothing to do).
    virtual bool getResult() const = 0;
};

// Reads the versions and changes nothing: used until the migrations exist.
class VersionCheckingSchemaUpdater : public SchemaUpdater
{
public:
    explicit VersionCheckingSchemaUpdater (const Setup& setup);

    static std::shared_ptr<SchemaUpdater> create (const Setup& setup);

    juce::StringArray getDatabaseNames() const override { return names; }
    int getDatabaseVersion (const juce::String& databaseName) override;
    bool needsUpdate() override { return false; }
    void startUpdate() override {}
    bool isUpdateRunning() const override { return false; }
    bool getResult() const override { return true; }

private:
    juce::StringArray names;
    driver::Client* client = nullptr;
    juce::String miscCollection;
};
