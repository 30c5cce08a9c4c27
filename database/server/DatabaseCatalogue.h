#pragma once

#include "database/driver/Database.h"
#include "database/driver/Document.h"

#include <juce_core/juce_core.h>

#include <string>

class VeskDatabase;

// The application's databases on the server: their names, which one is
// current, creating a new one with its system documents, the display name
// each keeps inside itself, and the collections and indexes the store
// relies on.
//
// Threads: the message thread, with the object's own client; getDatabaseName
// on any thread.
class DatabaseCatalogue
{
public:
    explicit DatabaseCatalogue (VeskDatabase& owner);

    bool createDatabase (const juce::String& baseName, const juce::String& displayName);
    bool setDatabaseDisplayName (const juce::String& displayName);
    void updateDatabaseNames();
    void setCurrentDatabase (const juce::String& name);
    juce::String getDatabaseName() const;
    bool hasDatabase() const;
    void selectDefaultDatabase();
    // The lists of the last listing (message thread).
    const juce::StringArray& getDatabaseNames() const noexcept { return databaseNames; }
    const juce::StringArray& getDatabaseDisplayNames() const noexcept { return databaseDisplayNames; }

    //==============================================================================
    // Collections and indexes.
    bool ensureSoundsCollectionIndexes (driver::Database& db, const juce::String& collectionName);
    bool ensureUserCollectionIndexes (driver::Database& db, const juce::String& collectionName);
    // The signed-in user's collections collection and the sounds collection
    // with their indexes, the user's root with its sections "myc" and "stc",
    // and the system root "syc": whatever of these is missing is made.
    bool ensureCollectionsExist();
    bool createRootCollections();

    //==============================================================================
    // Names.
    static juce::String getDatabaseNamePrefix() { return "qfnOrvanta_"; }
    static juce::String makeDatabaseName (const juce::String& baseName);
    static std::string soundsCollectionName() { return "sounds"; }
    static const juce::String miscCollectionName;
    static const juce::String systemCollectionName;
    // The collections collection of the user (the signed-in user when empty); "" when there is no usable id.
    std::string userCollectionsMongoName (const juce::String& userId) const;
    static bool isAcceptableUserId (const juce::String& userId);

private:
    void ensureRootsAndSections (driver::Database& db, const std::string& userCollection, const juce::String& userId);
    static driver::Document rootDocument (const juce::String& userId);

    // Runs f with the current database through the object's own client; false when there is none.
    template <typename F>
    bool withCurrentDatabase (F&& f);

    VeskDatabase& database;
    // Written on the message thread under lock; read through getDatabaseName().
    mutable juce::CriticalSection lock;
    juce::String currentDatabaseName;
    juce::StringArray databaseNames;
    juce::StringArray databaseDisplayNames;

    JUCE_DECLARE_NON_COPYABLE (DatabaseCatalogue)
};
