/*
 * Tests how a lost and regained connection moves the sign-in status, how offline mode is derived
 * from that status, and how a published version is downloaded, compared and announced. Small
 * recorder types collect the callbacks so that a test can check their exact number and order.
 * ConnectionTracker, VeskAuth and Options are shared by the process, so the tests restore what
 * they change. Notifications arrive through the message loop, which is why the tests pump it
 * before they check.
 */
#include "CloudTestSupport.h"
#include "support/TestSupport.h"

#include "cloud/account/ConnectionTracker.h"
#include "cloud/account/UpdateChecker.h"
#include "cloud/account/VeskAuth.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/StatusListener.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvanta::cloudtest;
using orvanta::test::pumpPostedMessages;
using orvanta::test::pumpUntil;

namespace
{
// Keeps the message texts in order of arrival and ignores the type, so a repeated report shows up
// as an extra entry.
struct StatusRecorder : public StatusListener
{
    void statusChanged (StatusBroadcaster*, StatusMessage::Type, const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

struct AuthStatuses : public VeskAuthListener
{
    void authStatusChanged (VeskAuth*, int status) override { seen.add (status); }
    juce::Array<int> seen;
};

struct ChangeCounter : juce::ChangeListener
{
    // Counts into a variable of the test, which therefore has to outlive the counter.
    explicit ChangeCounter (int& n)
        : count (n)
    {
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int& count;
};

// Counts the connection probes, each a GET of "/", in the service's request log. The log covers
// the whole run, so callers compare the numbers before and after a step.
int probesOf (ServiceStandIn& s)
{
    int n = 0;
    for (const auto& r : s.requests())
        if (r.getProperty ("path", {}).toString() == "/" && r.getProperty ("method", {}).toString() == "GET")
            ++n;
    return n;
}
} // namespace

TEST (ConnectionTracker, LossAndReturnAreReportedOnceAndMoveTheSignIn)
{
    ORV_REQUIRE_SERVICE();
    // A separate instance, because stopping the shared service would break every later test that
    // uses it.
    auto first = std::make_unique<ServiceStandIn>();
    ASSERT_TRUE (first->isRunning()) << first->getError().toStdString();
    Options::setValue (OptionKeys::InternalApiHostUrl, first->baseUrl());

    auto* tracker = ConnectionTracker::getInstance();
    auto* auth = VeskAuth::getInstance();
    // Probing every 100 ms in both states keeps the waits short; the default periods are put back
    // at the end.
    tracker->setPeriods (100, 100);
    // Makes the sign-in follow the tracker: its change messages are what move auth to
    // signedInOffline and back to inProgress.
    tracker->addChangeListener (auth);
    // Starts from a known connected state, so that stopping the service is a real change. Pumping
    // then delivers any report still pending before the recorders are attached.
    ASSERT_TRUE (tracker->checkNow());
    pumpPostedMessages();

    StatusRecorder status;
    tracker->addListener (&status, false);
    AuthStatuses statuses;
    auth->addListener (&statuses);
    // Setting the status does not notify listeners by itself, so this value is absent from
    // statuses.seen below.
    auth->setStatus (VeskAuth::signedIn);

    first->stop();
    ASSERT_TRUE (pumpUntil ([&] { return auth->getStatus() == VeskAuth::signedInOffline; }, 10000));
    pumpPostedMessages();
    EXPECT_EQ (status.messages, juce::StringArray ("Connection: Error... connection lost!"));
    // One entry each, although probes go on failing every 100 ms: only the change is reported, not
    // each failed probe.
    EXPECT_EQ (statuses.seen, juce::Array<int> ({ (int) VeskAuth::signedInOffline }));
    EXPECT_FALSE (tracker->isConnected());

    // Back: the service answers again (here at the address of a new run).
    Options::setValue (OptionKeys::InternalApiHostUrl, service().baseUrl());
    ASSERT_TRUE (pumpUntil ([&] { return statuses.seen.size() >= 2; }, 10000));
    pumpPostedMessages();
    EXPECT_EQ (status.messages, juce::StringArray ("Connection: Error... connection lost!", "Connection: Ready..."));
    EXPECT_EQ (statuses.seen[1], (int) VeskAuth::inProgress); // a new attempt

    // The recorders live on the stack and the singletons outlive them, so they must be removed
    // before the test returns.
    tracker->removeListener (&status);
    tracker->removeChangeListener (auth);
    tracker->setPeriods (ConnectionTracker::defaultConnectedPeriodMs, ConnectionTracker::defaultDisconnectedPeriodMs);
    auth->removeListener (&statuses);
    pumpPostedMessages();
    // signInAda does nothing while an API key is set, so the logout has to come first.
    auth->logout (true);
    signInAda();
}

TEST (ConnectionTracker, AnErrorStatusStillCountsAsConnected)
{
    ORV_REQUIRE_SERVICE();
    auto* tracker = ConnectionTracker::getInstance();
    // Any HTTP answer proves that the host was reached, so even a 500 counts as connected.
    service().failNext ("/", 500, "{}");
    EXPECT_TRUE (tracker->checkConnection());
}

TEST (ConnectionTracker, OfflineModeSendsNoProbe)
{
    ORV_REQUIRE_SERVICE();
    auto* tracker = ConnectionTracker::getInstance();
    // Taken before offline mode is switched on; an unchanged count shows that the false result
    // came without any request.
    const auto before = probesOf (service());
    Options::setBool (OptionKeys::OfflineModeEnabled, true);
    EXPECT_FALSE (tracker->checkConnection());
    Options::setBool (OptionKeys::OfflineModeEnabled, false);
    EXPECT_EQ (probesOf (service()), before);
    EXPECT_TRUE (tracker->checkConnection());
    // Exactly one more probe also shows that the earlier check was not merely delayed until
    // offline mode ended.
    EXPECT_EQ (probesOf (service()), before + 1);
}

TEST (OfflineMode, OnlyANormalSignInIsOnline)
{
    auto* auth = VeskAuth::getInstance();
    const auto status = auth->getStatus();
    struct Case
    {
        int status;
        bool offline;
    };
    // Offline mode differs from the signed-in state here: signedInOffline counts as offline
    // although the user is signed in.
    for (const auto c :
         { Case { VeskAuth::signedIn, false }, Case { VeskAuth::signedInOffline, true }, Case { VeskAuth::inProgress, true }, Case { VeskAuth::failed, true } })
    {
        auth->setStatus (c.status);
        EXPECT_EQ (OfflineMode::isOffline(), c.offline) << c.status;
    }
    auth->setStatus (status);
}

TEST (UpdateChecker, VersionsCompareByNumber)
{
    struct Case
    {
        const char* running;
        const char* published;
        bool valid, newer;
    };
    // Parts compare as numbers, so 1.10.0 is newer than 1.9.5 although it sorts lower as text. A
    // part missing from the running version counts as 0: 1.2 is older than 1.2.1 but equal to
    // 1.2.0. The published text needs exactly three parts, with a trailing line break allowed.
    // Parts that are not numbers count as 0, so x.y.z is valid but not newer, while x.y.1 is newer
    // than 0.0.0.
    const Case cases[] = {
        { "1.10.0", "1.10.0", true, false },  { "1.9.5", "1.10.0", true, true }, { "2.12.31", "3.1.1", true, true }, { "3.1.1", "2.12.31", true, false },
        { "1.2", "1.2.1", true, true },       { "1.2", "1.2.0", true, false },   { "1.2.3", "1.2.4\n", true, true }, { "1.2.3", "1.2.4\r\n", true, true },
        { "1.2.3", "1.2.3.4", false, false }, { "1.2.3", "1.2", false, false },  { "1.2.3", "", false, false },      { "1.2.3", "x.y.z", true, false },
        { "0.0.0", "x.y.1", true, true },
    };
    for (const auto& c : cases)
    {
        // Reset for every case, so that a value left from the previous one cannot pass the check.
        bool valid = false;
        EXPECT_EQ (UpdateChecker::isNewer (c.running, c.published, valid), c.newer) << c.running << " vs " << c.published;
        EXPECT_EQ (valid, c.valid) << c.running << " vs " << c.published;
    }
}

TEST (UpdateChecker, ADownloadedVersionIsStoredUnderMiscAndAnnounced)
{
    ORV_REQUIRE_SERVICE();
    // Fetched directly, so the test does not depend on which version the service publishes.
    const auto published = service().get ("/download/version.txt").body.trim();
    ASSERT_TRUE (published.isNotEmpty());

    struct Case
    {
        const char* running;
        bool userAsked, newer;
    };
    // 0.0.1 stands for an outdated program and 999.0.0 for one ahead of the published version. The
    // last two cases differ only in who asked.
    for (const auto c : { Case { "0.0.1", false, true }, Case { "999.0.0", true, false }, Case { "999.0.0", false, false } })
    {
        SCOPED_TRACE (c.running);
        UpdateChecker checker (c.running, service().url ("/download/version.txt"));
        int announced = 0;
        ChangeCounter counter (announced);
        checker.changes.addChangeListener (&counter);
        // Removes the result of the previous case, so the content checked below must come from
        // this download.
        UpdateChecker::getDownloadedVersionFile().deleteFile();

        checker.checkForUpdates (c.userAsked);
        EXPECT_EQ (checker.isUserInitiated(), c.userAsked);
        // The announcement also comes when there is no newer version; listeners have to ask
        // isUpdateAvailable for the result.
        ASSERT_TRUE (pumpUntil ([&] { return announced > 0; }, 10000));
        EXPECT_EQ (checker.isUpdateAvailable(), c.newer);
        EXPECT_EQ (UpdateChecker::getDownloadedVersionFile().getParentDirectory().getFileName(), "misc");
        EXPECT_EQ (UpdateChecker::getDownloadedVersionFile().loadFileAsString().trim(), published);
        EXPECT_TRUE (UpdateChecker::getLastCheckFile().loadFileAsString().containsOnly ("0123456789"));
        // counter is destroyed before checker, so it has to be removed while both still exist.
        checker.changes.removeChangeListener (&counter);
    }
}

TEST (UpdateChecker, AFileThatIsNotAVersionEndsTheCheckSilently)
{
    ORV_REQUIRE_SERVICE();
    UpdateChecker checker ("0.0.1", service().url ("/download/version.txt"));
    int announced = 0;
    ChangeCounter counter (announced);
    checker.changes.addChangeListener (&counter);
    // The text has four parts, so it is not a valid version.
    service().failNext ("/download/version.txt", 404, "1.2.3.4");
    checker.checkForUpdates (true);
    // The downloaded text is stored even though it is rejected. As no announcement will come, the
    // file is the only sign that the download has finished.
    ASSERT_TRUE (pumpUntil ([&] { return UpdateChecker::getDownloadedVersionFile().loadFileAsString() == "1.2.3.4"; }, 10000));
    // Gives a wrongly posted announcement the chance to arrive before the count is checked.
    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_EQ (announced, 0);
    EXPECT_FALSE (checker.isUpdateAvailable());
    checker.changes.removeChangeListener (&counter);
}
