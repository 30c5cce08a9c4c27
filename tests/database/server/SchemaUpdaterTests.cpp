// The schema updater on the stand-in server: the version document, the
// step loop, interrupted steps and failing steps, the migrations on
// databases the tests build in their old shape, the whole chain from
// version 6, and an update killed in the middle of a step.

#include "DatabaseTestSupport.h"
#include "ServerClientTest.h"

#include "core/ResourceUtilities.h"
#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/SchemaUpdateProgress.h"
#include "database/server/VeskDatabaseUpdater.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/LaunchedProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

using orvanta::test::DatabaseTestEnvironment;
using orvanta::test::MongodTestServer;

namespace
{
using driver::DocumentBuilder;

// Tests set a database's version document, make an updater on the fixture's client, and either run
// the whole step loop or call one updateToVersion method directly. In loop tests, steps are
// replaced by recording ones that append to ran, so the order of steps across databases can be
// compared.
class SchemaUpdaterTest : public orvanta::test::ServerClientTest
{
protected:
    void TearDown() override
    {
        // The updater was given the raw client pointer, so it is destroyed before the base fixture
        // takes down what it owns.
        updater.reset();
        ServerClientTest::TearDown();
    }

    driver::Collection collection (const juce::String& db, const char* name) { return client->database (db.toStdString()).collection (name); }

    // Takes a whole document so that tests can store a version of an odd type. Documents with a
    // "version" field are removed first, which leaves exactly one version document in "misc".
    void setVersion (const juce::String& db, const driver::Document& versionDocument)
    {
        auto misc = collection (db, "misc");
        misc.deleteMany (DocumentBuilder().openDocument ("version").append ("$exists", true).close().build());
        misc.insertOne (versionDocument);
    }

    // The usual shape: the number and the flag that says whether the step of that number is still
    // running.
    void setVersion (const juce::String& db, int version, bool inProgress = false)
    {
        setVersion (db, DocumentBuilder().appendInt32 ("version", version).append ("inprogress", inProgress).build());
    }

    // Replaces the previous updater, so a reference from an earlier call is no longer valid. There
    // is no VeskDatabase behind it and no user store name; Migration13Test passes both.
    VeskDatabaseUpdater& makeUpdater (const juce::StringArray& names)
    {
        updater = std::make_unique<VeskDatabaseUpdater> (nullptr, names, client.get(), "sounds", "misc", "system", "");
        updater->registerSteps();
        return *updater;
    }

    // Replaces the steps from 9 on with ones that only record the version
    // (and count how often each ran for which database).
    void stubLaterSteps()
    {
        // v is captured by value because the lambdas run long after the loop has ended. Marking
        // start and finish writes the version document as a real step would, so the stored version
        // moves on.
        for (int v = 9; v <= SchemaUpdater::currentVersion; ++v)
            updater->setStep (v,
                              [this, v] (juce::String name)
                              {
                ran.add (name + ":" + juce::String (v));
                updater->markStepStarted (name, v);
                updater->markStepFinished (name, v);
                return true;
            });
    }

    // Wraps step v so that each run of it is recorded.
    void recordStep (int v)
    {
        // Calls the real migration after recording it. Only 6, 7 and 8 make sense here: any other
        // number would run the migration to version 8.
        updater->setStep (v,
                          [this, v] (juce::String name)
                          {
            ran.add (name + ":" + juce::String (v));
            if (v == 6)
                return updater->updateToVersion6 (name);
            if (v == 7)
                return updater->updateToVersion7 (name);
            return updater->updateToVersion8 (name);
        });
    }

    // Gives the version and the in-progress flag as a pair, so that one comparison checks both.
    // Without a version document it gives { -1, false }, and a flag that is not a boolean reads as
    // false.
    std::pair<int, bool> versionDocument (const juce::String& db)
    {
        auto found = collection (db, "misc").findOne (DocumentBuilder().openDocument ("version").append ("$exists", true).close().build());
        if (! found)
            return { -1, false };
        return { (int) (*found)["version"].asInt64Or (-1), (*found)["inprogress"].isBool() && (*found)["inprogress"].getBool() };
    }

    std::unique_ptr<VeskDatabaseUpdater> updater;
    // One entry for each recorded step, in the order of running, usually as "database:version".
    juce::StringArray ran;
};
} // namespace

TEST_F (SchemaUpdaterTest, VersionDocumentReadsIntegersAndDoublesAndNothingElse)
{
    struct Case
    {
        const char* db;
        driver::Document document;
        int expected;
    };
    // Each case has a database of its own. A fraction is cut off, 9.7 to 9, and a text "9" is not
    // parsed but counts as version 0, just like a missing document.
    const std::vector<Case> cases {
        { "v_int32", DocumentBuilder().appendInt32 ("version", 9).build(), 9 },
        { "v_int64", DocumentBuilder().appendInt64 ("version", 9).build(), 9 },
        { "v_double", DocumentBuilder().appendDouble ("version", 9.0).build(), 9 },
        { "v_fraction", DocumentBuilder().appendDouble ("version", 9.7).build(), 9 },
        { "v_text", DocumentBuilder().append ("version", "9").build(), 0 },
    };
    for (auto& c : cases)
        setVersion (c.db, c.document);

    // No names are needed, since getDatabaseVersion takes the database as its argument.
    auto& u = makeUpdater ({});
    for (auto& c : cases)
        EXPECT_EQ (u.getDatabaseVersion (c.db), c.expected) << c.db;
    EXPECT_EQ (u.getDatabaseVersion ("v_none"), 0);
    EXPECT_EQ (u.getDatabaseVersion (""), 0);
    EXPECT_FALSE (u.isUpdateInProgress ("v_none"));
}

TEST_F (SchemaUpdaterTest, NeedsUpdateAndNewerDatabaseTests)
{
    // 13 is the current version here, so the databases are one up to date, one at 13 with its last
    // step unfinished, one older, one newer and one much older.
    setVersion ("n13", 13);
    setVersion ("n13busy", 13, true);
    setVersion ("n9", 9);
    setVersion ("n14", 14);
    setVersion ("n3", 3);

    // The empty name has to be passed over: its version reads as 0, which would otherwise call for
    // an update.
    EXPECT_FALSE (makeUpdater ({ "", "n13" }).needsUpdate());
    // The second database is at 13, but its flag is set, and that alone is enough to need an
    // update.
    EXPECT_TRUE (makeUpdater ({ "n13", "n13busy" }).needsUpdate());
    EXPECT_TRUE (makeUpdater ({ "n13", "n9" }).needsUpdate());
    // Only the first named database decides whether the data is newer.
    EXPECT_TRUE (makeUpdater ({ "", "n14", "n3" }).isDatabaseNewer());
    EXPECT_FALSE (makeUpdater ({ "n3", "n14" }).isDatabaseNewer());
}

namespace
{
// Records what an update shows its progress view, in order.
struct ShownProgress
{
    juce::StringArray calls;
    double lastValue = -2.0;
    juce::String lastStatus;
};

// Writes into a record shared with the test, because the updater owns the view and the test still
// reads the calls after the view has gone.
class RecordingProgressView : public SchemaUpdateProgress
{
public:
    explicit RecordingProgressView (std::shared_ptr<ShownProgress> s)
        : shown (std::move (s))
    {
    }
    void showProgress() override { shown->calls.add ("show"); }
    void refreshProgress (double value, const juce::String& status) override
    {
        shown->calls.add ("refresh");
        shown->lastValue = value;
        shown->lastStatus = status;
    }
    void dismissProgress() override { shown->calls.add ("dismiss"); }

private:
    std::shared_ptr<ShownProgress> shown;
};

// Installs the recording view for the updaters made while it lives.
struct ScopedProgressView
{
    ScopedProgressView()
    {
        // The factory keeps its own reference to the record. The member is declared further down,
        // but its initializer runs before this body, so there is already a record to copy.
        SchemaUpdateProgress::setFactory ([s = shown] { return std::make_unique<RecordingProgressView> (s); });
    }
    // The factory is shared by the whole process; emptying it keeps later tests from getting this
    // recording view.
    ~ScopedProgressView() { SchemaUpdateProgress::setFactory ({}); }

    // Show first, dismiss last, only refreshes between.
    bool framed() const
    {
        // The shortest run accepted is "show", "refresh", "dismiss". A second "show" or an early
        // "dismiss" in the middle fails the check as well.
        const auto& c = shown->calls;
        if (c.size() < 3 || c[0] != "show" || c[c.size() - 1] != "dismiss")
            return false;
        for (int i = 1; i < c.size() - 1; ++i)
            if (c[i] != "refresh")
                return false;
        return true;
    }

    std::shared_ptr<ShownProgress> shown = std::make_shared<ShownProgress>();
};
} // namespace

TEST_F (SchemaUpdaterTest, TheProgressViewIsShownKeptUpToDateAndDismissed)
{
    // The updater lives on until TearDown, longer than this local, but the shared record stays
    // valid for its view.
    ScopedProgressView progress;
    setVersion ("one", 11);
    setVersion ("two", 12);
    auto& u = makeUpdater ({ "one", "two" });
    stubLaterSteps();
    u.startUpdate();
    // Waits for the end of the run and for the dismissal, as the end of the run does not by itself
    // show that the view was dismissed.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! u.isUpdateRunning() && progress.shown->calls.contains ("dismiss"); }, 20000));
    // Delivers what is still posted, so that a late call after "dismiss" would show up in
    // framed().
    orvanta::test::pumpPostedMessages();

    EXPECT_TRUE (progress.framed()) << progress.shown->calls.joinIntoString (",");
    EXPECT_DOUBLE_EQ (progress.shown->lastValue, 1.0);
    // The status counts databases, not steps: "one" runs steps 12 and 13, "two" only step 13.
    EXPECT_EQ (progress.shown->lastStatus, "2 of 2");
}

TEST_F (SchemaUpdaterTest, AFailedUpdateShowsItsErrorLineAndDismissesTheView)
{
    ScopedProgressView progress;
    setVersion ("broken", 12);
    auto& u = makeUpdater ({ "broken" });
    stubLaterSteps();
    // Set after stubLaterSteps(), which would otherwise put its own step 13 over this one.
    u.setStep (13, [] (juce::String) { return false; });
    u.startUpdate();
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! u.isUpdateRunning() && progress.shown->calls.contains ("dismiss"); }, 20000));
    orvanta::test::pumpPostedMessages();

    EXPECT_FALSE (u.getResult());
    // A failure keeps the same frame as a success: the error line arrives as an ordinary refresh
    // before the dismissal.
    EXPECT_TRUE (progress.framed()) << progress.shown->calls.joinIntoString (",");
    EXPECT_EQ (progress.shown->lastStatus, "Error: Failed to update db version: 13 to: 13");
}

TEST_F (SchemaUpdaterTest, ProgressRunsFromTheFirstStepToTheLast)
{
    auto& u = makeUpdater ({});
    u.setProgress (6, 0.5);
    // The seven steps 7 to 13 share the range from 0 to 1, so step 7 covers 0 to 1/7. Step 6 lies
    // before that range: half done it gives (6 - 7 + 0.5) / 7, which is negative. Step 13 when
    // complete gives (13 - 7 + 1) / 7 = 1.
    EXPECT_DOUBLE_EQ (u.getOverallProgress(), -0.5 / 7.0);
    u.setProgress (13, 1.0);
    EXPECT_DOUBLE_EQ (u.getOverallProgress(), 1.0);
}

TEST_F (SchemaUpdaterTest, EachDatabaseRunsTheStepsAboveItsVersion)
{
    setVersion ("a13", 13);
    setVersion ("b8", 8);
    // "c0" has no version document at all.
    collection ("c0", "sounds").insertOne (DocumentBuilder().append ("filePath", "/x.wav").build());
    collection ("c0", "sounds").createIndex (DocumentBuilder().append ("filePath", 1).build());

    auto& u = makeUpdater ({ "a13", "b8", "c0" });
    stubLaterSteps();
    // Puts the real steps 6 to 8 behind the recorder. The steps from 9 on stay stubs, so "c0"
    // meets real migrations only up to version 8.
    for (int v = 6; v <= 8; ++v)
        recordStep (v);
    u.run();

    EXPECT_TRUE (u.getResult());
    // One database is finished before the next begins, in the order of the names. "a13" has
    // nothing to run, "b8" starts at 9, and "c0", whose version reads as 0, starts at 6.
    const juce::StringArray expected { "b8:9", "b8:10", "b8:11", "b8:12", "b8:13", "c0:6", "c0:7", "c0:8", "c0:9", "c0:10", "c0:11", "c0:12", "c0:13" };
    EXPECT_EQ (ran, expected);
    for (auto* db : { "a13", "b8", "c0" })
        EXPECT_EQ (versionDocument (db), std::make_pair (13, false)) << db;

    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("Starting the database updater for version: 13"));
    EXPECT_TRUE (log.contains ("Optimizing Database: 3 of 3"));
    // The log names version 1 although ran begins with "c0:6", since only the steps 6 to 13 are
    // recorded.
    EXPECT_TRUE (log.contains ("Update v1 Finished in 0 seconds."));
    EXPECT_TRUE (log.contains ("Completed database update in "));
}

TEST_F (SchemaUpdaterTest, AnInterruptedStepRunsAgain)
{
    // Step 7 was running when the application ended.
    setVersion ("busy", 7, true);
    // A document with version 7 and the flag set means that step 7 began but did not end, so the
    // loop has to start at 7 and not at 8.
    auto& u = makeUpdater ({ "busy" });
    stubLaterSteps();
    recordStep (7);
    recordStep (8);
    EXPECT_TRUE (u.needsUpdate());
    u.run();

    EXPECT_TRUE (u.getResult());
    ASSERT_GE (ran.size(), 2);
    EXPECT_EQ (ran[0], "busy:7");
    EXPECT_EQ (ran[1], "busy:8");
    EXPECT_EQ (versionDocument ("busy"), std::make_pair (13, false));
}

TEST_F (SchemaUpdaterTest, AFailingStepStopsTheRunAndLeavesTheMarkerSet)
{
    setVersion ("first", 12);
    setVersion ("second", 12);
    setVersion ("third", 12);
    auto& u = makeUpdater ({ "first", "second", "third" });
    stubLaterSteps();
    // The step marks its start before it throws, so "second" is left with the flag set at 13. An
    // int is thrown, which a handler for std::exception alone would let through.
    u.setStep (13,
               [&] (juce::String name)
               {
        ran.add (name);
        u.markStepStarted (name, 13);
        if (name == "second")
            throw 42; // not of the standard exception family
        u.markStepFinished (name, 13);
        return true;
    });
    // Runs on the test's own thread, so an exception that run() let out would reach the test.
    u.run();

    EXPECT_FALSE (u.getResult());
    // "third" was not started once "second" had failed. "first" keeps its finished version, as a
    // failure does not take back databases already done.
    EXPECT_EQ (ran, juce::StringArray ({ "first", "second" }));
    EXPECT_EQ (versionDocument ("first"), std::make_pair (13, false));
    EXPECT_EQ (versionDocument ("second"), std::make_pair (13, true));
    // Still at 12 and without the flag, so its step will run at a later update.
    EXPECT_EQ (versionDocument ("third"), std::make_pair (12, false));
    EXPECT_EQ (u.getStatusText(), "Error: Failed to update db version: 13 to: 13");
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Database Updater failed with error: unknown exception"));
}

TEST_F (SchemaUpdaterTest, TheThreadRunsTheUpdateAndEnds)
{
    // At the current version with the flag set, the one thing left to run is step 13.
    setVersion ("threaded", 13, true);
    auto& u = makeUpdater ({ "threaded" });
    stubLaterSteps();
    ASSERT_TRUE (u.needsUpdate());
    u.startUpdate();
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! u.isUpdateRunning(); }, 20000));
    EXPECT_TRUE (u.getResult());
    // The last step had not finished: it ran once more.
    EXPECT_EQ (ran, juce::StringArray ({ "threaded:13" }));
    EXPECT_EQ (versionDocument ("threaded"), std::make_pair (13, false));
}

//==============================================================================
TEST_F (SchemaUpdaterTest, Migration6RebuildsTheFilePathIndexAndCanRunAgain)
{
    setVersion ("m6", 5);
    auto sounds = collection ("m6", "sounds");
    sounds.insertOne (DocumentBuilder().append ("filePath", "/a.wav").build());
    sounds.createIndex (DocumentBuilder().append ("filePath", 1).build());

    auto& u = makeUpdater ({ "m6" });
    // The first run meets the index, the second one finds it dropped. Both must succeed, because
    // an interruption can fall on either side of the rebuild.
    ASSERT_TRUE (u.updateToVersion6 ("m6"));
    // A second run (after an interruption) finds the index there or not.
    sounds.dropIndex ("filePath_1");
    ASSERT_TRUE (u.updateToVersion6 ("m6"));
    bool found = false;
    for (auto& index : sounds.listIndexes())
        found = found || index["name"].getString() == "filePath_1";
    // MongoDB names an index after its field and direction when it is given no name, here
    // "filePath" and 1.
    EXPECT_TRUE (found);
    EXPECT_EQ (versionDocument ("m6"), std::make_pair (6, false));
}

TEST_F (SchemaUpdaterTest, Migration7GivesCollectionsIdentifiersAndKeepsOtherMemberships)
{
    setVersion ("m7", 6);
    auto legacy = collection ("m7", "userLibs");
    auto sounds = collection ("m7", "sounds");
    std::vector<std::string> oldIds;
    for (auto* name : { "Doors", "Wind", "Cars" })
    {
        // The legacy documents have no "userLibId": they are known by the "_id" given on
        // insertion. It is read back at once because the sounds below refer to it as hex text.
        legacy.insertOne (DocumentBuilder().append ("name", name).build());
        auto doc = legacy.findOne (DocumentBuilder().append ("name", name).build());
        oldIds.push_back ((*doc)["_id"].getObjectIdHex());
    }
    // A sound in the first collection and in one that is not a legacy document.
    sounds.insertOne (DocumentBuilder().append ("name", "door.wav").openArray ("userLib").push ("elsewhere").push (oldIds[0]).close().build());
    sounds.insertOne (DocumentBuilder().append ("name", "wind.wav").openArray ("userLib").push (oldIds[1]).close().build());

    auto& u = makeUpdater ({ "m7" });
    ASSERT_TRUE (u.updateToVersion7 ("m7"));

    std::vector<std::string> newIds;
    for (auto* name : { "Doors", "Wind", "Cars" })
    {
        auto doc = legacy.findOne (DocumentBuilder().append ("name", name).build());
        ASSERT_TRUE (doc);
        auto id = (*doc)["userLibId"].getString();
        // A new identifier is 32 lower-case hex digits. The old ones, MongoDB ObjectIds, have 24,
        // so the length also tells the two kinds apart.
        EXPECT_EQ (id.size(), 32u);
        EXPECT_EQ (juce::String (id).retainCharacters ("0123456789abcdef").length(), 32);
        EXPECT_EQ ((*doc)["sourceId"].getString(), "localDatabaseSource");
        newIds.push_back (id);
    }
    EXPECT_NE (newIds[0], newIds[1]);
    EXPECT_NE (newIds[1], newIds[2]);

    auto door = sounds.findOne (DocumentBuilder().append ("name", "door.wav").build());
    auto doorLibs = (*door)["userLib"].getArrayElements();
    ASSERT_EQ (doorLibs.size(), 2u);
    // Only the entry that matched a legacy document is exchanged. "elsewhere" matches none and
    // stays, and the order of the list is kept.
    EXPECT_EQ (doorLibs[0].getString(), "elsewhere");
    EXPECT_EQ (doorLibs[1].getString(), newIds[0]);

    // Checked after both runs against the same newIds, so a second run that gave out fresh
    // identifiers would fail. The children must be in the order in which the collections were
    // inserted.
    auto checkRoot = [&]
    {
        auto root = legacy.findOne (DocumentBuilder().append ("userLibId", "mongoRootCollection").build());
        ASSERT_TRUE (root);
        EXPECT_EQ ((*root)["name"].getString(), "root");
        std::vector<std::string> children;
        for (auto& child : (*root)["children"].getArrayElements())
            children.push_back (child.getString());
        EXPECT_EQ (children, newIds);
    };
    checkRoot();
    EXPECT_EQ (versionDocument ("m7"), std::make_pair (7, false));

    // Running the step again (as after an interruption) changes nothing.
    ASSERT_TRUE (u.updateToVersion7 ("m7"));
    checkRoot();
    // The three collections and one root; a repeated run must not add a second root.
    EXPECT_EQ (legacy.countDocuments(), 4);
    auto wind = sounds.findOne (DocumentBuilder().append ("name", "wind.wav").build());
    auto windLibs = (*wind)["userLib"].getArrayElements();
    ASSERT_EQ (windLibs.size(), 1u);
    // The sound still has its first new identifier, so the second run did not exchange it again.
    EXPECT_EQ (windLibs[0].getString(), newIds[1]);
}

TEST_F (SchemaUpdaterTest, Migration7OnAnEmptyLegacyCollectionInsertsOnlyTheRoot)
{
    setVersion ("m7e", 6);
    auto& u = makeUpdater ({ "m7e" });
    ASSERT_TRUE (u.updateToVersion7 ("m7e"));
    auto legacy = collection ("m7e", "userLibs");
    EXPECT_EQ (legacy.countDocuments(), 1);
    auto root = legacy.findOne ({});
    EXPECT_EQ ((*root)["userLibId"].getString(), "mongoRootCollection");
    // With no collections there is no "children" field at all, not an empty array.
    EXPECT_FALSE (root->has ("children"));
}

TEST_F (SchemaUpdaterTest, Migration8OnlyRecordsTheVersion)
{
    setVersion ("m8", 7);
    collection ("m8", "sounds").insertOne (DocumentBuilder().append ("name", "a").build());
    auto& u = makeUpdater ({ "m8" });
    ASSERT_TRUE (u.updateToVersion8 ("m8"));
    EXPECT_EQ (versionDocument ("m8"), std::make_pair (8, false));
    // The sound is counted only to show that the step left the data alone.
    EXPECT_EQ (collection ("m8", "sounds").countDocuments(), 1);
}

//==============================================================================
namespace
{
std::string searchableOf (driver::Collection& sounds, const char* name)
{
    auto doc = sounds.findOne (DocumentBuilder().append ("name", name).build());
    return doc && (*doc)["searchable"].isString() ? (*doc)["searchable"].getString() : std::string ("<none>");
}
} // namespace

TEST_F (SchemaUpdaterTest, Migration9RebuildsSearchableTextOfOlderSounds)
{
    setVersion ("m9", 8);
    auto sounds = collection ("m9", "sounds");
    // The text is made of four parts, each trimmed and followed by one blank. Here the first and
    // third are filled, "Door " + " " + "wood " + " ", which gives "Door  wood  ".
    sounds.insertOne (DocumentBuilder().append ("name", "door").append ("searchable", " Door ").append ("keywords", "wood").build());
    sounds.insertOne (DocumentBuilder().append ("name", "empty").build());
    // Both the two bytes of the accented letter and the tab are dropped, so "caf" and "bar" join.
    // The sound's own version, 12, makes it one of the older sounds.
    sounds.insertOne (DocumentBuilder().append ("name", "accent").append ("keywords", "caf\xc3\xa9\tbar").appendInt32 ("version", 12).build());
    // This sound is already at 13 and is left as it is, even with a character that a rebuild would
    // remove.
    sounds.insertOne (DocumentBuilder().append ("name", "current").append ("searchable", "kept \xc3\xa9").appendInt32 ("version", 13).build());

    auto& u = makeUpdater ({ "m9" });
    ASSERT_TRUE (u.updateToVersion9 ("m9"));
    // Every part brings its separator, even when empty.
    EXPECT_EQ (searchableOf (sounds, "door"), "Door  wood  ");
    EXPECT_EQ (searchableOf (sounds, "empty"), "    ");
    // Characters outside printable ASCII go; the text on both sides joins.
    EXPECT_EQ (searchableOf (sounds, "accent"), "  cafbar  ");
    EXPECT_EQ (searchableOf (sounds, "current"), "kept \xc3\xa9");
    // The rebuilt sounds are raised to 13 as well, so with the current one all four match.
    EXPECT_EQ (sounds.countDocuments (DocumentBuilder().appendInt32 ("version", 13).build()), 4);
    EXPECT_EQ (versionDocument ("m9"), std::make_pair (9, false));
}

TEST_F (SchemaUpdaterTest, Migration9FailsOnANumberInATextField)
{
    setVersion ("m9bad", 8);
    // "keywords" holds the number 5, and the step refuses it instead of turning it into text.
    collection ("m9bad", "sounds").insertOne (DocumentBuilder().append ("name", "n").append ("keywords", 5).build());
    auto& u = makeUpdater ({ "m9bad" });
    EXPECT_FALSE (u.updateToVersion9 ("m9bad"));
    // The flag stays set at 9, so a later update would begin with this step again.
    EXPECT_EQ (versionDocument ("m9bad"), std::make_pair (9, true));
}

TEST_F (SchemaUpdaterTest, Migration10RenamesFieldsAndDropsRetiredCollections)
{
    setVersion ("m10", 9);
    auto legacy = collection ("m10", "userLibs");
    // Has both fields that the step renames: "sourceId" becomes "source" and "iconColor" becomes
    // "iconColour", with their values kept.
    legacy.insertOne (DocumentBuilder().append ("userLibId", "a").append ("sourceId", "localDatabaseSource").append ("iconColor", "red").build());
    // These three are deleted by their identifiers, which leaves only the document "a".
    for (auto* retired : { "freesoundCollection", "qfnAllCollection", "qfnRootCollection" })
        legacy.insertOne (DocumentBuilder().append ("userLibId", retired).build());

    auto& u = makeUpdater ({ "m10" });
    ASSERT_TRUE (u.updateToVersion10 ("m10"));
    EXPECT_EQ (legacy.countDocuments(), 1);
    auto doc = legacy.findOne ({});
    EXPECT_EQ ((*doc)["source"].getString(), "localDatabaseSource");
    EXPECT_EQ ((*doc)["iconColour"].getString(), "red");
    EXPECT_FALSE (doc->has ("sourceId"));
    // The step also works outside the database: it leaves this folder in the application's data
    // folder.
    EXPECT_TRUE (ResourceUtilities::getAppDataFolder().getChildFile ("ImageCache/artwork").isDirectory());
}

TEST_F (SchemaUpdaterTest, Migration11KeepsLocalCollectionsUnderTheSystemRoot)
{
    setVersion ("m11", 10);
    auto sounds = collection ("m11", "sounds");
    sounds.insertOne (DocumentBuilder().append ("name", "s").append ("userId", "someone").build());
    sounds.createIndex (DocumentBuilder().append ("veskUUID", -1).build());
    auto legacy = collection ("m11", "userLibs");
    // The old root lists four children: two local collections, one from another source, and one
    // without a document.
    legacy.insertOne (DocumentBuilder()
                          .append ("userLibId", "mongoRootCollection")
                          .append ("name", "root")
                          .openArray ("children")
                          .push ("l1")
                          .push ("l2")
                          .push ("cloud")
                          .push ("ghost")
                          .close()
                          .build());
    // The icon is a Windows path, so the step has to cut at backslashes as well: the folders and
    // the extension go and "door" is left.
    legacy.insertOne (DocumentBuilder().append ("userLibId", "l1").append ("source", "localDatabaseSource").append ("iconPath", "C:\\Icons\\door.png").build());
    legacy.insertOne (DocumentBuilder().append ("userLibId", "l2").append ("source", "localDatabaseSource").append ("iconPath", ".hidden").build());
    legacy.insertOne (DocumentBuilder().append ("userLibId", "cloud").append ("source", "cloudSource").build());

    auto& u = makeUpdater ({ "m11" });
    ASSERT_TRUE (u.updateToVersion11 ("m11"));
    auto system = collection ("m11", "system");
    // The legacy collection is gone, and its documents are now in "system".
    EXPECT_FALSE (client->database ("m11").hasCollection ("userLibs"));
    // The root, "l1" and "l2". The collection from the other source is dropped, not moved.
    EXPECT_EQ (system.countDocuments(), 3);
    // The root is found under "syc" now; the identifier "mongoRootCollection" is not kept in this
    // store.
    auto root = system.findOne (DocumentBuilder().append ("userLibId", "syc").build());
    ASSERT_TRUE (root);
    EXPECT_EQ ((*root)["name"].getString(), "System Collections");
    EXPECT_EQ ((*root)["userId"].getString(), "system");
    std::vector<std::string> children;
    for (auto& child : (*root)["children"].getArrayElements())
        children.push_back (child.getString());
    // The list is cleaned along with the documents: "cloud" was removed and "ghost" had no
    // document, so neither may remain as a child.
    EXPECT_EQ (children, (std::vector<std::string> { "l1", "l2" }));
    auto l1 = system.findOne (DocumentBuilder().append ("userLibId", "l1").build());
    EXPECT_EQ ((*l1)["icon"].getString(), "door");
    EXPECT_EQ ((*l1)["userId"].getString(), "system");
    // An icon whose only "." is its first character is not rewritten.
    auto l2 = system.findOne (DocumentBuilder().append ("userLibId", "l2").build());
    EXPECT_EQ ((*l2)["icon"].getString(), ".hidden");
    EXPECT_EQ (sounds.countDocuments (DocumentBuilder().append ("userId", "system").build()), 1);

    // A repeated run (after an interruption) succeeds on the renamed collection.
    EXPECT_TRUE (u.updateToVersion11 ("m11"));
    // The second run finds no "userLibs", only "system", and must neither fail nor change the
    // number of documents.
    EXPECT_EQ (system.countDocuments(), 3);
}

namespace
{
// A sound document of a version-10 library.
driver::Document oldSound (const char* uuid, const char* path, const char* owner, std::vector<const char*> userLib, std::vector<const char*> toSync)
{
    // Each array is opened, filled and closed before the next field is added, since push() adds to
    // the array that is open.
    DocumentBuilder b;
    b.append ("veskUUID", uuid).append ("filePath", path).append ("userId", owner).openArray ("userLib");
    for (auto* id : userLib)
        b.push (id);
    b.close().openArray ("collectionsToSync");
    for (auto* id : toSync)
        b.push (id);
    return b.close().build();
}

// A field that is missing or not an array gives an empty list, so a comparison fails plainly
// instead of reading entries that are not there.
std::vector<std::string> textsOf (const driver::DocumentElement& list)
{
    std::vector<std::string> texts;
    if (list.isArray())
        for (auto& entry : list.getArrayElements())
            texts.push_back (entry.getString());
    return texts;
}
} // namespace

TEST_F (SchemaUpdaterTest, Migration11LeavesOneSoundPerIdentifierAndEveryFile)
{
    setVersion ("m11dup", 10);
    auto sounds = collection ("m11dup", "sounds");
    // Two documents of one file under two owners, a third document of
    // another file with the same identifier, and one sound on its own.
    sounds.insertOne (oldSound ("same", "/lib/door.wav", "ada", { "c1" }, { "c1" }));
    sounds.insertOne (oldSound ("same", "/lib/door.wav", "bob", { "c2", "c1" }, {}));
    sounds.insertOne (oldSound ("same", "/lib/wind.wav", "ada", { "c3" }, {}));
    sounds.insertOne (oldSound ("alone", "/lib/rain.wav", "ada", { "c1" }, {}));
    collection ("m11dup", "userLibs").insertOne (DocumentBuilder().append ("userLibId", "mongoRootCollection").append ("name", "root").build());

    auto& u = makeUpdater ({ "m11dup" });
    ASSERT_TRUE (u.updateToVersion11 ("m11dup")) << DatabaseTestEnvironment::readLog();
    EXPECT_EQ (versionDocument ("m11dup"), std::make_pair (11, false));

    std::map<std::string, driver::Document> byPath;
    std::set<std::string> uuids;
    for (auto& sound : sounds.find ({}))
    {
        // emplace keeps the first document of a path and ignores others, so a leftover double
        // would show in the total count, not in this map.
        byPath.emplace (sound["filePath"].getString(), sound);
        uuids.insert (sound["veskUUID"].getString());
    }
    ASSERT_EQ (byPath.size(), 3u);
    EXPECT_EQ (sounds.countDocuments(), 3);
    // Three sounds with three different identifiers: the repeats are resolved without losing a
    // file.
    EXPECT_EQ (uuids.size(), 3u);

    // The file's documents are one, holding both documents' collections.
    auto& door = byPath.at ("/lib/door.wav");
    EXPECT_EQ (door["veskUUID"].getString(), "same");
    // The first document's list comes first and the second adds only what is new: "c1" joined with
    // "c2" and "c1" gives "c1", "c2".
    EXPECT_EQ (textsOf (door["userLib"]), (std::vector<std::string> { "c1", "c2" }));
    EXPECT_EQ (textsOf (door["collectionsToSync"]), (std::vector<std::string> { "c1" }));
    // The other file keeps its collections under an identifier of its own.
    auto& wind = byPath.at ("/lib/wind.wav");
    // The first file keeps the old identifier, so this one must get a new one, generated with 32
    // characters.
    EXPECT_NE (wind["veskUUID"].getString(), "same");
    EXPECT_EQ (wind["veskUUID"].getString().size(), 32u);
    EXPECT_EQ (textsOf (wind["userLib"]), (std::vector<std::string> { "c3" }));
    EXPECT_EQ (byPath.at ("/lib/rain.wav")["veskUUID"].getString(), "alone");

    // The step gives every sound the owner "system", so two sounds with one identifier would break
    // this unique index. The repeats therefore have to be resolved before it can be built.
    bool unique = false;
    for (auto& index : sounds.listIndexes())
        unique = unique || (index["name"].getString() == "userId_-1_veskUUID_-1" && index["unique"].isBool() && index["unique"].getBool());
    EXPECT_TRUE (unique);
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("repeated veskUUID same: a second document of \"/lib/door.wav\" is merged into the first"));
    // The log must name the new identifier, so that the change can be traced for each file.
    EXPECT_TRUE (log.contains ("repeated veskUUID same: the sound of \"/lib/wind.wav\" gets the new veskUUID " + juce::String (wind["veskUUID"].getString())));
}

TEST_F (SchemaUpdaterTest, Migration12BuildsSearchableTextFromTheFileName)
{
    setVersion ("m12", 11);
    auto sounds = collection ("m12", "sounds");
    sounds.insertOne (
        DocumentBuilder().append ("name", "door").append ("filename", "Door_Slam-03b.wav").append ("artist", " Foley ").append ("category", "DOORS").build());
    sounds.insertOne (DocumentBuilder().append ("name", "nofile").build());
    sounds.insertOne (DocumentBuilder().append ("name", "had").append ("searchable", "").build());

    auto& u = makeUpdater ({ "m12" });
    ASSERT_TRUE (u.updateToVersion12 ("m12"));
    // First comes the file name split at punctuation and between digits and letters, "03b" into
    // "03" and "b", followed by one blank. Then ten slots follow, each with a blank: the file
    // name, "Foley", two empty ones, "DOORS" and five empty ones. So three blanks stand before
    // "DOORS" and six after it.
    EXPECT_EQ (searchableOf (sounds, "door"), "Door Slam 03 b wav Door_Slam-03b.wav Foley   DOORS      ");
    // Ten empty slots give ten blanks, and the run one more.
    EXPECT_EQ (searchableOf (sounds, "nofile"), std::string (11, ' '));
    // An existing field is left alone even when it is empty: what counts is that the field is
    // there, not what it holds.
    EXPECT_EQ (searchableOf (sounds, "had"), "");
    EXPECT_EQ (versionDocument ("m12"), std::make_pair (12, false));
}

//==============================================================================
namespace
{
class Migration13Test : public SchemaUpdaterTest
{
protected:
    void SetUp() override
    {
        SchemaUpdaterTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the code
        // below would go on without a server.
        if (IsSkipped())
            return;
        db = std::make_unique<VeskDatabase>();
        DatabaseTestEnvironment::configure (*db, orvanta::test::testHome().getChildFile ("nowhere/mongod"), 1);
        // The database does not start a server of its own: its pool connects to the one the
        // fixture runs.
        db->openPool (server.getPort());
        ASSERT_TRUE (db->isConnected());
        // Built here and not through makeUpdater(), because this step needs the VeskDatabase and
        // the name of the user's store.
        updater = std::make_unique<VeskDatabaseUpdater> (db.get(), juce::StringArray { "m13" }, client.get(), "sounds", "misc", "system", "userCollections_u1");
        updater->registerSteps();
    }

    void TearDown() override
    {
        // The updater holds raw pointers to the database and the client, and the database is
        // connected to the server. So the updater goes first, then the database, then the base
        // fixture.
        updater.reset();
        db.reset();
        SchemaUpdaterTest::TearDown();
    }

    // The identifier is stored in both "id" and "userLibId" and also serves as the name. The
    // children may name collections that do not exist, which the tests use for damaged trees.
    void addCollection (const char* store, const char* id, std::initializer_list<const char*> children, int syncState = 11)
    {
        DocumentBuilder b;
        b.append ("id", id).append ("userLibId", id).append ("name", id).appendInt32 ("syncState", syncState).openArray ("children");
        for (auto* child : children)
            b.push (child);
        collection ("m13", store).insertOne (b.close().build());
    }

    // A missing document and an empty list both give an empty result, so a test that has to tell
    // them apart also counts the documents.
    std::vector<std::string> childrenOf (const char* store, const char* id)
    {
        std::vector<std::string> result;
        auto doc = collection ("m13", store).findOne (DocumentBuilder().append ("userLibId", id).build());
        if (doc)
            for (auto& child : (*doc)["children"].getArrayElements())
                result.push_back (child.getString());
        return result;
    }

    std::unique_ptr<VeskDatabase> db;
};
} // namespace

TEST_F (Migration13Test, TheOperationQueueIsCopiedAndKept)
{
    setVersion ("m13", 12);
    auto queue = collection ("m13", "dbOpsQueue");
    for (int i = 0; i < 3; ++i)
        queue.insertOne (DocumentBuilder().append ("job", i).build());
    ASSERT_TRUE (updater->updateToVersion13 ("m13"));
    EXPECT_EQ (collection ("m13", "dbOpsQueue").countDocuments(), 3);
    // The copy exists only while the step runs; a completed step leaves just the queue under its
    // usual name.
    EXPECT_FALSE (client->database ("m13").hasCollection ("dbOpsQueue_copy"));

    // A run that ended after the drop finds the copy and gives it the name back.
    client->database ("m13").collection ("dbOpsQueue").rename ("dbOpsQueue_copy", false);
    // Now only the copy holds the three jobs, as if the step had ended before giving the name
    // back. The database is already at 13, but the step is called directly, so the version does
    // not hold it back.
    ASSERT_TRUE (updater->updateToVersion13 ("m13"));
    EXPECT_EQ (collection ("m13", "dbOpsQueue").countDocuments(), 3);
}

TEST_F (Migration13Test, TheTreeOfTheUpdatedDatabaseIsRebuiltAndCyclesEnd)
{
    setVersion ("m13", 12);
    const char* users = "userCollections_u1";
    addCollection (users, "mongoRootCollection", { "a", "b", "ghost" });
    // "a" lists itself, the root and "b"; "b" lists "a": every walk must end.
    addCollection (users, "a", { "a", "mongoRootCollection", "b", "c" });
    addCollection (users, "b", { "a" }, 7);
    addCollection (users, "c", {}, 1);
    addCollection (users, "a", { "c" }); // a duplicate: the first wins
    addCollection ("system", "syc", { "s1", "s2" });
    addCollection ("system", "s1", { "s2" });
    addCollection ("system", "s2", { "s1" });

    ASSERT_TRUE (updater->updateToVersion13 ("m13"));
    // "ghost" has no document and drops out of the root's list, while the two real children keep
    // their order.
    EXPECT_EQ (childrenOf (users, "mongoRootCollection"), (std::vector<std::string> { "a", "b" }));
    auto b = collection ("m13", users).findOne (DocumentBuilder().append ("userLibId", "b").build());
    ASSERT_TRUE (b);
    // Stored as 7 and written back as 3, so the step does not simply copy the sync state.
    EXPECT_EQ ((*b)["syncState"].asInt64Or (-1), 3);
    EXPECT_EQ (versionDocument ("m13"), std::make_pair (13, false));
    // A system collection listed under two parents ends under the one walked last.
    EXPECT_EQ (childrenOf ("system", "s1"), (std::vector<std::string> { "s2" }));
    // Runs over every document in both stores, so records the step rewrites or adds must carry the
    // same identifier in both fields.
    for (auto* store : { users, "system" })
        for (auto& doc : collection ("m13", store).find ({}))
            EXPECT_EQ (doc["userLibId"].asStringOr ({}), doc["id"].asStringOr ({}));
}

TEST_F (Migration13Test, AStoreWithoutItsRootGetsOneOverTheStandardSections)
{
    setVersion ("m13", 12);
    const char* users = "userCollections_u1";
    // No root document, and no "stc": the two sections hang under a new root,
    // "stc" as a new record, with what "myc" lists below it.
    addCollection (users, "myc", { "a" });
    addCollection (users, "a", { "b" });
    addCollection (users, "b", {});

    ASSERT_TRUE (updater->updateToVersion13 ("m13"));
    // Both sections are children of the new root, in this order, though only "myc" had a document.
    EXPECT_EQ (childrenOf (users, "mongoRootCollection"), (std::vector<std::string> { "myc", "stc" }));
    EXPECT_EQ (childrenOf (users, "myc"), (std::vector<std::string> { "a" }));
    EXPECT_EQ (childrenOf (users, "a"), (std::vector<std::string> { "b" }));
    // Exactly one document each for the section and the root, so the step does not insert either
    // of them twice.
    EXPECT_EQ (collection ("m13", users).countDocuments (DocumentBuilder().append ("userLibId", "stc").build()), 1);
    EXPECT_EQ (collection ("m13", users).countDocuments (DocumentBuilder().append ("userLibId", "mongoRootCollection").build()), 1);
}

TEST_F (Migration13Test, TheUserRootIsBuiltAfreshOverAStoredOne)
{
    setVersion ("m13", 12);
    // The signed-in user becomes the owner of the rebuilt root, which replaces "someoneElse".
    DatabaseTestEnvironment::signIn (*db, "u1");
    const char* users = "userCollections_u1";
    collection ("m13", users)
        .insertOne (DocumentBuilder()
                        .append ("id", "mongoRootCollection")
                        .append ("userLibId", "mongoRootCollection")
                        .append ("name", "Old Root")
                        .append ("userId", "someoneElse")
                        .openArray ("children")
                        .push ("a")
                        .close()
                        .build());
    addCollection (users, "a", {});
    addCollection ("system", "syc", {});
    collection ("m13", "system")
        .updateOne (DocumentBuilder().append ("userLibId", "syc").build(),
                    DocumentBuilder().openDocument ("$set").append ("name", "Stored System").close().build());

    ASSERT_TRUE (updater->updateToVersion13 ("m13"));
    auto root = collection ("m13", users).findOne (DocumentBuilder().append ("userLibId", "mongoRootCollection").build());
    ASSERT_TRUE (root);
    EXPECT_EQ ((*root)["name"].asStringOr ({}), "root");
    EXPECT_EQ ((*root)["userId"].asStringOr ({}), "u1");
    // Only the name and the owner are new; the children of the stored root are carried over.
    EXPECT_EQ (childrenOf (users, "mongoRootCollection"), (std::vector<std::string> { "a" }));
    // The system root takes over its stored record.
    auto system = collection ("m13", "system").findOne (DocumentBuilder().append ("userLibId", "syc").build());
    ASSERT_TRUE (system);
    EXPECT_EQ ((*system)["name"].asStringOr ({}), "Stored System");
}

TEST_F (Migration13Test, AnEmptyUserStoreGetsOnlyItsRoot)
{
    setVersion ("m13", 12);
    const char* users = "userCollections_u1";
    ASSERT_TRUE (updater->updateToVersion13 ("m13"));
    // Together with the empty list below this shows that the single document is a root without
    // children, and that no sections are added to an empty store.
    EXPECT_EQ (collection ("m13", users).countDocuments(), 1);
    EXPECT_TRUE (childrenOf (users, "mongoRootCollection").empty());
}

//==============================================================================
namespace
{
// These two variables carry the server's port and the path of the mark file from the kill test to
// the child process. The child test skips itself when either is missing.
const char* const updaterChildPortVariable = "ORVANTA_UPDATER_CHILD_PORT";
const char* const updaterChildMarkVariable = "ORVANTA_UPDATER_CHILD_MARK";

// A database at version 6 in its old shape: collections in "userLibs" named by
// their ObjectIds, sounds that list those ids and have no searchable text.
void seedVersion6 (driver::Database db, int collections, int soundsPerCollection)
{
    // Fills the database as steps 7 to 13 expect to find it. Version 6 is marked as finished, so
    // an update begins with step 7.
    auto misc = db.collection ("misc");
    misc.insertOne (DocumentBuilder().appendInt32 ("version", 6).append ("inprogress", false).build());
    auto legacy = db.collection ("userLibs");
    std::vector<driver::Document> docs;
    for (int c = 0; c < collections; ++c)
        docs.push_back (DocumentBuilder().append ("name", "Collection " + std::to_string (c)).appendInt32 ("order", c).build());
    legacy.insertMany (docs);

    docs.clear();
    int n = 0;
    // The collections are read back because their "_id" values exist only after the insertion. n
    // runs on across the collections, so with three collections of two sounds the identifiers go
    // from "sound0" to "sound5" without a repeat.
    for (auto& collectionDocument : legacy.find (driver::Document()))
        for (int s = 0; s < soundsPerCollection; ++s, ++n)
            docs.push_back (DocumentBuilder()
                                .append ("veskUUID", "sound" + std::to_string (n))
                                .append ("filename", "Door_Slam-" + std::to_string (n) + ".wav")
                                .append ("filePath", "/lib/Door_Slam-" + std::to_string (n) + ".wav")
                                .append ("userId", "someone")
                                .openArray ("userLib")
                                .push (collectionDocument["_id"].getObjectIdHex())
                                .close()
                                .build());
    db.collection ("sounds").insertMany (docs);
}
} // namespace

// The application side of the kill test below, run as a process of its own:
// it brings the database forward with the real steps and stops for good in
// the middle of step 7, after about half of the collections.
TEST (SchemaUpdaterChild, RunsTheUpdateUntilTheMiddleOfAStep)
{
    const char* port = std::getenv (updaterChildPortVariable);
    const char* mark = std::getenv (updaterChildMarkVariable);
    // In an ordinary run of all tests the variables are not set, and this test must not sit in its
    // endless loop.
    if (port == nullptr || mark == nullptr)
        GTEST_SKIP() << "run by Migration13Test.KillingTheApplicationDuringAStepLosesNothing";

    orvanta::test::driverForTests();
    driver::Client child ("mongodb://127.0.0.1:" + std::string (port) + "/?serverSelectionTimeoutMS=2000");
    // No VeskDatabase is passed: the run is stopped in step 7, long before step 13, which the
    // fixtures above give one.
    VeskDatabaseUpdater u (nullptr, { "killed" }, &child, "sounds", "misc", "system", "userCollections_u1");
    u.registerSteps();
    // Seven steps, 7 to 13, share the overall progress, so a step's own progress is divided by
    // this number to compare it.
    const int stepsAbove6 = SchemaUpdater::currentVersion - VeskDatabaseUpdater::minimumVersion;
    // The window is 0.4 to 0.6 of step 7. With the 200 collections of the kill test it opens at
    // 107 done, since 0.75 × 107 / 200 is about 0.401. It is wide enough that single reports
    // cannot jump over it.
    u.onProgress = [&] (double overall, const juce::String&)
    {
        // Step 7 reports 0.75 × (collections done) / (collections) before each one.
        if (overall > 0.4 / stepsAbove6 && overall < 0.6 / stepsAbove6)
        {
            // The mark is written before the loop, as it tells the parent that step 7 is half done
            // and the process may be killed.
            juce::File (juce::String (mark)).replaceWithText ("in step 7");
            // Does not return, which holds the update at this point until the parent kills the
            // process.
            for (;;)
                juce::Thread::sleep (50);
        }
    };
    u.run();
    FAIL() << "the update ran to its end without stopping in step 7";
}

namespace
{
class ChainedMigrationTest : public Migration13Test
{
protected:
    // Like makeUpdater(), but with the database and the user store, so that the real step 13 can
    // run. It also replaces the updater, so references from earlier calls end here.
    VeskDatabaseUpdater& updaterFor (const juce::String& name)
    {
        updater = std::make_unique<VeskDatabaseUpdater> (db.get(), juce::StringArray { name }, client.get(), "sounds", "misc", "system", "userCollections_u1");
        updater->registerSteps();
        return *updater;
    }

    // What every step together leaves: the collections under the system root
    // with new identifiers in their old order, each sound in its collection
    // under the new identifier and with searchable text.
    void expectBroughtTo13 (const juce::String& name, int collections, int soundsPerCollection)
    {
        EXPECT_EQ (versionDocument (name), std::make_pair (13, false));
        auto database = client->database (name.toStdString());
        EXPECT_FALSE (database.hasCollection ("userLibs"));

        auto system = database.collection ("system");
        auto root = system.findOne (DocumentBuilder().append ("userLibId", "syc").build());
        ASSERT_TRUE (root);
        std::vector<std::string> children;
        for (auto& child : (*root)["children"].getArrayElements())
            children.push_back (child.getString());
        // An assertion, because the loop below pairs each position with a collection number.
        ASSERT_EQ ((int) children.size(), collections);

        // The set removes repeats, so an equal size proves that no two collections share an
        // identifier.
        std::set<std::string> newIds (children.begin(), children.end());
        EXPECT_EQ ((int) newIds.size(), collections);
        for (size_t c = 0; c < children.size(); ++c)
        {
            auto doc = system.findOne (DocumentBuilder().append ("userLibId", children[c]).build());
            ASSERT_TRUE (doc) << children[c];
            EXPECT_EQ ((*doc)["id"].asStringOr ({}), children[c]);
            // The names were numbered in the order of insertion, so the child at position c must
            // be "Collection c"; any change of order shows here.
            EXPECT_EQ ((*doc)["name"].asStringOr ({}), "Collection " + std::to_string (c));
            EXPECT_EQ (children[c].size(), 32u);
        }

        auto sounds = database.collection ("sounds");
        EXPECT_EQ (sounds.countDocuments(), collections * soundsPerCollection);
        std::map<std::string, int> perCollection;
        for (auto& sound : sounds.find (driver::Document()))
        {
            const auto lists = sound["userLib"].getArrayElements();
            // Exactly one entry: a second would mean that an old identifier was left beside the
            // new one, or that a repeated step added it twice.
            ASSERT_EQ (lists.size(), 1u) << sound["veskUUID"].asStringOr ({});
            EXPECT_EQ (newIds.count (lists[0].getString()), 1u) << sound["veskUUID"].asStringOr ({});
            ++perCollection[lists[0].getString()];
            EXPECT_FALSE (sound["searchable"].asStringOr ({}).empty()) << sound["veskUUID"].asStringOr ({});
        }
        for (const auto& id : newIds)
            EXPECT_EQ (perCollection[id], soundsPerCollection) << id;
    }
};
} // namespace

TEST_F (ChainedMigrationTest, ADatabaseAtVersion6IsBroughtTo13ByTheRealSteps)
{
    // Three collections with two sounds each, so six sounds have to arrive in "sounds".
    seedVersion6 (client->database ("chain"), 3, 2);
    auto& u = updaterFor ("chain");
    ASSERT_TRUE (u.needsUpdate());
    u.run();
    ASSERT_TRUE (u.getResult()) << u.getStatusText();
    expectBroughtTo13 ("chain", 3, 2);
    // Version 6 is where the database stood: the steps above it ran.
    for (int v = 7; v <= SchemaUpdater::currentVersion; ++v)
        EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Update v" + juce::String (v) + " Finished in ")) << v;

    // Nothing is left to do.
    EXPECT_FALSE (updaterFor ("chain").needsUpdate());
}

TEST_F (ChainedMigrationTest, AVersion10LibraryWithRepeatedIdentifiersOpens)
{
    auto database = client->database ("repeated");
    database.collection ("misc").insertOne (DocumentBuilder().appendInt32 ("version", 10).append ("inprogress", false).build());
    database.collection ("userLibs").insertOne (DocumentBuilder().append ("userLibId", "mongoRootCollection").append ("name", "root").build());
    auto sounds = database.collection ("sounds");
    // The old index is not unique, so the repeated identifiers below can be stored at all.
    sounds.createIndex (DocumentBuilder().append ("veskUUID", -1).build());
    // One file under two owners, followed by another file with the same identifier: the shape that
    // step 11 has to resolve before the later steps can go on.
    for (auto* owner : { "ada", "bob" })
        sounds.insertOne (oldSound ("same", "/lib/door.wav", owner, {}, {}));
    sounds.insertOne (oldSound ("same", "/lib/wind.wav", "ada", {}, {}));

    auto& u = updaterFor ("repeated");
    u.run();
    ASSERT_TRUE (u.getResult()) << u.getStatusText();
    EXPECT_EQ (versionDocument ("repeated"), std::make_pair (13, false));
    EXPECT_FALSE (updaterFor ("repeated").needsUpdate());
    // Every distinct file is still there.
    for (auto* path : { "/lib/door.wav", "/lib/wind.wav" })
        EXPECT_EQ (sounds.countDocuments (DocumentBuilder().append ("filePath", path).build()), 1) << path;
}

TEST_F (ChainedMigrationTest, KillingTheApplicationDuringAStepLosesNothing)
{
    // Enough collections that step 7 makes many progress reports, so the child can stop well away
    // from both ends of the step.
    constexpr int collections = 200, soundsPerCollection = 2;
    seedVersion6 (client->database ("killed"), collections, soundsPerCollection);

    const auto mark = orvanta::test::makeTempFolder ("updaterkill").getChildFile ("mark");
    ::setenv (updaterChildPortVariable, std::to_string (server.getPort()).c_str(), 1);
    ::setenv (updaterChildMarkVariable, mark.getFullPathName().toRawUTF8(), 1);
    LaunchedProcess application;
    LaunchedProcess::Options options;
    // The child sleeps for good once it has written the mark, so it must not outlive this process
    // if the test ends early.
    options.endWithParent = true;
    // Starts this same test program again, with a filter that lets only the child test run. The
    // variables are set just before and removed right after, so no later test in this process sees
    // them.
    const bool started = application.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                              "--gtest_filter=SchemaUpdaterChild.RunsTheUpdateUntilTheMiddleOfAStep" },
                                            options);
    ::unsetenv (updaterChildPortVariable);
    ::unsetenv (updaterChildMarkVariable);
    // Checked only now, so that the variables are removed even when the start fails.
    ASSERT_TRUE (started);
    // The wait also ends when the child does, so a child that skips or fails is reported at once
    // and not after the full minute. The next assertion tells the two cases apart.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return mark.existsAsFile() || ! application.isRunning(); }, 60000));
    ASSERT_TRUE (mark.existsAsFile()) << "the child ended before the middle of step 7";
    application.kill();
    // Waits until the process is really gone, so that it writes nothing more while the database is
    // examined.
    application.waitForExit (-1);

    // Killed with step 7 half done: the marker is still set.
    EXPECT_EQ (versionDocument ("killed"), std::make_pair (7, true));
    auto legacy = collection ("killed", "userLibs");
    // Counts the collections that already have a new identifier. A number strictly between 0 and
    // 200 proves that the kill fell inside the step, with both old and new shapes in the database.
    const auto renamed = legacy.countDocuments (DocumentBuilder().openDocument ("userLibId").append ("$exists", true).close().build());
    EXPECT_GT (renamed, 0);
    EXPECT_LT (renamed, collections);

    // The next start runs step 7 again and the rest after it.
    auto& u = updaterFor ("killed");
    // The flag left at version 7 is what makes the updater start with that step again.
    ASSERT_TRUE (u.needsUpdate());
    u.run();
    ASSERT_TRUE (u.getResult()) << u.getStatusText();
    // The same check as for an undisturbed run: collections done before the kill keep one
    // identifier, and their sounds are neither lost nor listed twice.
    expectBroughtTo13 ("killed", collections, soundsPerCollection);
}
