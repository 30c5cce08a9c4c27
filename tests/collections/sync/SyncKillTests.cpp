// Killing the application in the middle of a sync: the next start syncs what
// was left, loses no local change and makes no collection twice on the
// service. The application side runs as a child process of its own (this
// test program, filtered to the child test) on the real store.

#include "ServiceSyncFixture.h"
#include "SyncStoreSetup.h"

#include "core/ResourceUtilities.h"
#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverInstance.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/LaunchedProcess.h"

#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvanta::test;
namespace F = CollectionInfoFields;
using H = CollectionSyncHandler;

namespace
{
// Both processes use this name: the child writes its changes under it, and after the kill the
// parent reopens the same database and counts in it.
const char* const databaseName = "qfnOrvanta_synckill";
// The variable is also the switch for the child test: where it is unset the child skips itself, so
// an ordinary run of the whole program does not sit through its two-minute wait.
const char* const childVariable = "ORVANTA_SYNC_KILL_CHILD"; // "port|api url|api key|client id|marker file"
constexpr int newCollections = 20;
// With 20 collections this makes 5000 sounds, enough member requests to leave a wide window
// between the first upload and the last.
constexpr int soundsEach = 250;

// A function-local static is built on the first call and lives until the process ends, so each
// process that calls this gets exactly one instance however often it calls.
void driverOnce() { static driver::DriverInstance instance; }

// Lets the kernel choose a port on the loopback address, reads it back and closes the socket so
// the database server can bind it. Returns 0 when binding or reading back fails.
int freePort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which is what asks the kernel for a free port
    // instead of a fixed one.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t len = sizeof (a);
    int port = 0;
    if (::bind (fd, (sockaddr*) &a, sizeof (a)) == 0 && ::getsockname (fd, (sockaddr*) &a, &len) == 0)
        port = ntohs (a.sin_port);
    ::close (fd);
    return port;
}

// The two-second limits make a probe of a server that is not up yet fail soon, so startServer can
// try several times within its 15 seconds.
std::string uriFor (int port) { return "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=2000&connectTimeoutMS=2000"; }

// Treats every standard exception as "not yet", because a refused connection is normal while the
// server is still starting.
bool answers (int port)
{
    try
    {
        driver::Client client (uriFor (port));
        client.runCommand ("admin", driver::DocumentBuilder().append ("ping", 1).build());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Returns true only once the server has answered a ping, not merely when the process was launched.
// A failed launch skips the polling, since the && stops there.
bool startServer (LaunchedProcess& process, const juce::File& folder, int port)
{
    const auto exe = ResourceUtilities::getMongodExecutable();
    LaunchedProcess::Options options;
    options.endWithParent = true;
    return process.start ({ exe.getFullPathName().toStdString(), "--dbpath", folder.getFullPathName().toStdString(), "--port", std::to_string (port),
                            "--bind_ip", "127.0.0.1", "--logpath", folder.getChildFile ("mongo.log").getFullPathName().toStdString() },
                          options)
           && pumpUntil ([port] { return answers (port); }, 15000);
}

// The child creates with these names and the parent looks for them, from "Kill 0" to "Kill 19".
// The parent also selects by the prefix "Kill ", so the two must change together.
juce::String nameOfNew (int i) { return "Kill " + juce::String (i); }

// Runs passes until one leaves nothing to do.
bool syncUntilIdle (CollectionCache& cache, int passes)
{
    // Every requested pass is run, even if an earlier one found nothing to do. The result is false
    // as soon as one pass fails to settle within 60 seconds.
    for (int i = 0; i < passes; ++i)
    {
        cache.syncWithCloud();
        // Retired handlers count too: they have left the active list but still have to report, so
        // a pass is not over until they are gone.
        if (! pumpUntil ([&] { return ! cache.isPassPending() && cache.getNumActiveHandlers() == 0 && cache.getNumRetiredHandlers() == 0; }, 60000))
            return false;
    }
    return true;
}
} // namespace

// The application: takes the user's collections from the service, makes
// its local changes, starts syncing them and waits to be killed.
TEST (SyncKillChild, ChangesSyncsAndWaits)
{
    const char* spec = std::getenv (childVariable);
    if (spec == nullptr)
        GTEST_SKIP() << "run by SyncKill.KillingMidSyncLosesNothingAndDuplicatesNothing";

    const auto parts = juce::StringArray::fromTokens (spec, "|", "");
    // The order is fixed by the parent's spec string: port, address, key, client id, marker path.
    // A "|" inside one of the values would give more than five parts and stop the test here.
    ASSERT_EQ (parts.size(), 5);
    driverOnce();
    Options::setValue (OptionKeys::InternalApiHostUrl, parts[1]);
    auto* auth = VeskAuth::getInstance();
    auth->setCredentials (parts[2], parts[3]);
    VeskAuth::UserInfo user;
    user.id = "user-ada";
    auth->setUser (user);
    setOnline (true);

    auto db = connectSyncStore (parts[0].getIntValue(), databaseName, "user-ada", true);
    QfnApiClient client (parts[1]);
    CollectionCache cache (*db, &client);
    // One settled pass comes first, because the collections looked up by id below have to be in
    // the local tree before they can be changed.
    ASSERT_TRUE (syncUntilIdle (cache, 1));

    auto myc = CollectionInfo (findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, "myc"));
    ASSERT_TRUE (myc.isValid());

    // Counts on across the collections, so that no two sounds share a veskUUID: the first
    // collection gets kill-0 to kill-249, the second starts at kill-250.
    int soundNumber = 0;
    for (int i = 0; i < newCollections; ++i)
    {
        auto made = db->createNewUserCollection (nameOfNew (i), myc, {});
        ASSERT_TRUE (made.isValid());
        myc.addChild (made);
        db->moveUserCollection (made, myc, -1);

        juce::Array<VeskSound> sounds;
        for (int s = 0; s < soundsEach; ++s, ++soundNumber)
        {
            VeskSound sound;
            sound.setProperty (SoundFields::veskUUID, "kill-" + juce::String (soundNumber));
            sound.setProperty (SoundFields::filePath, "/library/kill-" + juce::String (soundNumber) + ".wav");
            sound.setProperty (SoundFields::filename, "kill-" + juce::String (soundNumber) + ".wav");
            sounds.add (sound);
        }
        db->addSoundsToCollection (made, sounds, true);
    }

    // A rename and a deletion of synced collections.
    findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, "col-ada-favourites").setProperty (F::name, "Favourites, renamed", nullptr);
    cache.deleteCloudCollection (findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, "col-ada-project"));

    // Written after the last local change and before the sync starts. The parent does not kill
    // before it sees this file, unless it times out, so the kill cannot fall among the edits. Only
    // its existence is tested, not its text.
    juce::File (parts[4]).replaceWithText ("changed");
    cache.syncWithCloud();
    // The condition is never true, so this just keeps the message loop running for the sync until
    // the parent kills the process or two minutes pass.
    pumpUntil ([] { return false; }, 120000);
}

// The parent owns the service and the database server, so both outlive the killed application. It
// waits until some uploads have arrived, kills the child, then opens the same database with a new
// cache and compares the service, the local tree and the store.
TEST (SyncKill, KillingMidSyncLosesNothingAndDuplicatesNothing)
{
    auto& service = syncService();
    ASSERT_TRUE (service.isRunning()) << service.getError().toStdString();
    if (! ResourceUtilities::getMongodExecutable().existsAsFile())
        GTEST_SKIP() << "no mongod executable";
    driverOnce();

    service.post ("/test/reset", object ({}));
    service.signIn ("ada");
    auto* auth = VeskAuth::getInstance();
    setOnline (true);

    const auto folder = makeTempFolder ("synckill");
    const auto marker = folder.getChildFile ("changed");
    const int port = freePort();
    const auto dbFolder = folder.getChildFile ("db");
    dbFolder.createDirectory();
    LaunchedProcess server;
    ASSERT_TRUE (startServer (server, dbFolder, port));

    // The key and client id are read from VeskAuth, so the sign-in has to come before this line.
    const auto spec = juce::String (port) + "|" + service.baseUrl() + "|" + auth->getApiKey() + "|" + auth->getClientId() + "|" + marker.getFullPathName();
    ::setenv (childVariable, spec.toRawUTF8(), 1);
    LaunchedProcess application;
    LaunchedProcess::Options options;
    options.endWithParent = true;
    // Starts this same executable with a filter that leaves only the child test. The variable is
    // set just around the launch, because the child takes its environment from this process.
    const bool started = application.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                              "--gtest_filter=SyncKillChild.ChangesSyncsAndWaits" },
                                            options);
    ::unsetenv (childVariable);
    // Checked only after the variable is removed, as a failing ASSERT returns at once and would
    // leave it set for the tests that follow.
    ASSERT_TRUE (started);

    // Killed once the uploads are under way, and before they are all done.
    const int allBatches = newCollections * ((soundsEach + 99) / 100);
    // Kept outside the lambda so the count of the last poll can be compared with allBatches, which
    // rounds up: (250 + 99) / 100 = 3 requests per collection, 60 in all.
    int membersSeen = 0;
    const bool midway = pumpUntil (
        [&]
        {
        if (! marker.existsAsFile())
            return false;
        int n = 0;
        for (const auto& r : service.requests())
            if (r["path"].toString() == "/v1/collection/members")
                ++n;
        membersSeen = n;
        // Five of 60 requests show that the uploads are under way while most are still to come.
        return n >= 5;
        },
        120000);
    // The child is killed before midway is checked, so it does not keep running after a timeout.
    // Waiting for its exit keeps two applications from working on the store at once.
    application.kill();
    application.waitForExit (-1);
    ASSERT_TRUE (midway) << "the sync never got going";
    EXPECT_LT (membersSeen, allBatches) << "killed after the sync had ended: nothing was shown";

    // The next start.
    {
        // The block ends the cache, the client and the store connection before the server below is
        // stopped.
        auto db = connectSyncStore (port, databaseName, "user-ada", false);
        QfnApiClient client (service.baseUrl());
        CollectionCache cache (*db, &client);
        ASSERT_TRUE (syncUntilIdle (cache, 3));

        // Every collection once on the service, under "myc", with all its sounds.
        auto reply = service.post ("/v3/collection/user", object ({ { "ApiKey", auth->getApiKey() }, { "ClientId", auth->getClientId() } })).json;
        juce::StringArray cloudIds, cloudNames;
        // A std::function, because the lambda has to call itself by name for the nested
        // "collections". An item without sub-collections yields no array, which ends the
        // recursion.
        std::function<void (const juce::var&)> walk = [&] (const juce::var& list)
        {
            if (const auto* items = list.getArray())
                for (const auto& item : *items)
                {
                    cloudIds.add (item["id"].toString());
                    cloudNames.add (item["name"].toString());
                    walk (item["collections"]);
                }
        };
        walk (reply["collections"]);

        // Comparing sizes is enough: removing a repeated id makes the copy shorter. The false
        // keeps the comparison case-sensitive.
        juce::StringArray unique (cloudIds);
        unique.removeDuplicates (false);
        EXPECT_EQ (unique.size(), cloudIds.size()) << "no collection twice";
        for (int i = 0; i < newCollections; ++i)
        {
            // Counted by name as well, since a collection created a second time could carry a new
            // id and pass the check above. 0 would mean lost, 2 made twice.
            int times = 0;
            for (const auto& name : cloudNames)
                times += name == nameOfNew (i) ? 1 : 0;
            EXPECT_EQ (times, 1) << nameOfNew (i);
        }

        EXPECT_FALSE (cloudIds.contains ("col-ada-project")) << "the deletion reached the service";
        EXPECT_TRUE (cloudNames.contains ("Favourites, renamed")) << "the rename reached the service";

        auto root = cache.getCollectionsTree();
        auto myc = findDescendantWithProperty (root.tree, F::id, "myc");
        int synced = 0;
        for (const auto& child : myc)
        {
            const auto name = child.getProperty (F::name).toString();
            if (! name.startsWith ("Kill "))
                continue;
            ++synced;
            EXPECT_EQ ((int) child.getProperty (F::syncState), (int) H::Synced) << name;
            EXPECT_EQ (cloudNames.indexOf (name) >= 0, true) << name;

            // Its sounds on the service: the whole history from the start.
            const auto id = child.getProperty (F::id).toString();
            // The page size of 1000 lies well above the 250 sounds expected, so a surplus would
            // show in the count as well as a loss.
            const auto history =
                service
                    .post ("/v1/collection/history",
                           object ({ { "ApiKey", auth->getApiKey() }, { "ClientId", auth->getClientId() }, { "CollectionId", id }, { "PageSize", 1000 } }))
                    .json;
            EXPECT_EQ (history["sounds"].size(), soundsEach) << name;
        }
        // The loop checks only the collections it finds, so this total is what notices a missing
        // or doubled local one.
        EXPECT_EQ (synced, newCollections) << "every new collection is still here, once";

        // "collectionsToSync.0" exists only where the array has a first element, so the query
        // counts sounds that still wait for at least one collection.
        auto sounds = db->getConnection().getMainClient()->database (databaseName).collection ("sounds");
        EXPECT_EQ (sounds.countDocuments (driver::DocumentBuilder().openDocument ("collectionsToSync.0").append ("$exists", true).close().build()), 0)
            << "nothing is left waiting";
        db->shutdown();
    }

    server.terminate();
    server.waitForExit (10000);
    setOnline (false);
}
