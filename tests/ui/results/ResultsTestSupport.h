/*
 * Builds the whole stack a results-table test needs and tears it down in the reverse order.
 * ResultsRig makes the database and a scripted source first, then the table that is given
 * references to them, and registers the table as a listener of the search manager. A test calls
 * search() to start a query, then answer() or answerWith() to feed the waiting request, and reads
 * the outcome from the table. What the table asks of its surroundings lands in RecordingHost as
 * counts and lists. The log helpers work as a pair: take logLength() before an action and pass it
 * to logSince() after it.
 */
#pragma once

// A results table over a search manager with scripted sources, a database
// object (signed in as "user1", with a stand-in server only where a test
// asks for one), a sound loader and a recording host.

#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "playback/VeskSoundLoader.h"
#include "search/SearchFakes.h"
#include "search/VeskSearchManager.h"
#include "support/TestSupport.h"
#include "ui/look/MainLookAndFeel.h"
#include "ui/results/ResultsComponent.h"
#include "ui/results/ResultsHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvanta::test
{
class RecordingHost : public ResultsHost
{
public:
    void startSearch() override
    {
        ++searches;
        // Calling an empty std::function throws, so tests that set no callback need this check.
        // The count is raised first, so a callback already sees the new number.
        if (onStartSearch)
            onStartSearch();
    }
    void deleteSelectedSounds() override { ++deletes; }
    void addSelectionToTargetCollection() override { ++adds; }
    void toggleSelectionInTargetCollection() override { ++toggles; }
    juce::Array<CollectionInfo> getSelectedCollections() override { return selected; }
    CollectionInfo createCollection (const juce::String& name, const juce::String& parentId) override
    {
        // Parent "p1" and name "Drums" are recorded as "p1/Drums"; an empty parent leaves a
        // leading slash.
        created.add (parentId + "/" + name);
        return {};
    }

    std::function<void()> onStartSearch;
    int searches = 0, deletes = 0, adds = 0, toggles = 0;
    juce::StringArray created;
    juce::Array<CollectionInfo> selected;
};

// Counts the change messages of a broadcaster.
struct ChangeCounter : juce::ChangeListener
{
    // JUCE merges change messages that are still pending, so this counts deliveries, which can be
    // fewer than the calls to sendChangeMessage().
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// A collection record with an id, a name and an access level.
inline CollectionInfo makeCollection (const juce::String& id, const juce::String& name, int access)
{
    juce::ValueTree node ("collection");
    node.setProperty ("id", id, nullptr);
    node.setProperty ("name", name, nullptr);
    node.setProperty ("access", access, nullptr);
    return CollectionInfo (node);
}

struct ResultsRig
{
    explicit ResultsRig (bool withServer = false)
    {
        // Set before the table is built, so that the table is created under this look.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        database = std::make_unique<VeskDatabase>();
        database->getServerProcess().setExecutable (juce::File ("/nonexistent/orvanta-results-test/mongod"));
        database->getServerProcess().setProductProcessWord ("orvanta-results-test-" + juce::Uuid().toString());
        auto account = std::make_shared<SettableDatabaseAccount>();
        account->set ("user1", DatabaseAccount::signedInBit);
        database->setAccount (account);

        if (withServer)
        {
            driverForTests();
            serverStarted = server.start();
            // A server that fails to start raises no error here: the pool stays closed and the
            // flag stays false, so a test that needs the server must check serverStarted itself.
            if (serverStarted)
            {
                database->openPool (server.getPort());
                database->setCurrentDatabase (databaseName);
                database->getStartup().setState (InitState::initStateCompleted);
            }
        }

        source = new ScriptedSource (SourceIds::localDatabaseSource);
        manager.addSource (source);
        results = std::make_unique<ResultsComponent> (manager, *database, loader, host);
        manager.addListener (results.get());
        results->setBounds (0, 0, 1600, 900);
    }

    // The table leaves the listener list before it is deleted, and goes before the sources and the
    // database it was given. The null check lets a test reset the table early.
    ~ResultsRig()
    {
        if (results != nullptr)
            manager.removeListener (results.get());
        results.reset();
        manager.clearSources();
        database.reset();
        // Members die after this body, so the default look is cleared while lookAndFeel still
        // exists.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A new search; the source's first request stays waiting.
    void search (SearchQuery query = {})
    {
        manager.search (std::move (query));
        manager.getNextBlock();
    }

    // Answers the oldest waiting request with sounds "<prefix><first>" ...
    void answer (const juce::String& prefix, int first, int count, bool last = false)
    {
        // Set before the answer goes out, so code that runs on the answer already sees the source
        // as exhausted. The rig never sets it back to false.
        if (last)
            source->exhausted = true;
        source->answer (0, makeSounds (prefix, first, count));
    }

    void answerWith (juce::Array<VeskSound> sounds, bool last = false)
    {
        if (last)
            source->exhausted = true;
        source->answer (0, std::move (sounds));
    }

    // Use this on a rig whose server started, since the pool is opened only then.
    driver::Collection sounds() { return database->getConnection().getMainClient()->database (databaseName.toStdString()).collection ("sounds"); }

    inline static const juce::String databaseName { "qfnOrvanta_results" };

    // Declared first and so destroyed last, after the members that may draw with it.
    MainLookAndFeel lookAndFeel;
    MongodTestServer server;
    bool serverStarted = false;
    std::unique_ptr<VeskDatabase> database;
    VeskSearchManager manager;
    ScriptedSource* source = nullptr;
    VeskSoundLoader loader;
    RecordingHost host;
    std::unique_ptr<ResultsComponent> results;
};

// The log text written since the given length of the log file.
inline juce::String logSince (juce::int64 start)
{
    const auto text = VeskLogger::getInstance().getLogFile().loadFileAsString();
    // The clamp gives an empty string if the log is now shorter than it was. With 120 characters
    // and a start of 100, the last 20 are returned.
    return text.substring ((int) juce::jmin<juce::int64> (start, text.length()));
}

// Counts characters of the loaded text, not bytes of the file, because logSince() cuts by
// characters.
inline juce::int64 logLength() { return VeskLogger::getInstance().getLogFile().loadFileAsString().length(); }
} // namespace orvanta::test
