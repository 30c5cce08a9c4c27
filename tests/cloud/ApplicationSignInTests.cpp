// The sign-in through the application itself: the real executable started
// as the first instance, the callback address handed to a second instance
// exactly as the desktop entry's Exec line runs it (the address as the one
// argument), and the first instance ending signed in.

#include "CloudTestSupport.h"
#include "HeadlessBrowser.h"
#include "support/TestSupport.h"

#include "cloud/account/VeskAuth.h"
#include "core/ResourceUtilities.h"
#include "platform/process/ProcessControl.h"
#include "platform/process/ProcessScanner.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvanta::cloudtest;

namespace
{
juce::File findApplication()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("ORVANTA_APP_EXE", {});
    if (fromEnv.isNotEmpty())
        return juce::File (fromEnv);
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (int i = 0; i < 4; ++i, dir = dir.getParentDirectory())
        for (auto* config : { "RelWithDebInfo", "Debug", "Release" })
            if (const auto candidate = dir.getChildFile ("Orvanta_artefacts").getChildFile (config).getChildFile ("Orvanta"); candidate.existsAsFile())
                return candidate;
    return {};
}

// A child process of the application with this process's home (and so its
// options, which point at the stand-in).
struct AppProcess
{
    AppProcess (const juce::File& exe, const juce::String& argument)
    {
        const auto path = exe.getFullPathName().toStdString();
        const auto arg = argument.toStdString();
        pid = ::fork();
        if (pid == 0)
        {
            ::freopen ("/dev/null", "w", stdout);
            ::freopen ("/dev/null", "w", stderr);
            if (arg.empty())
                ::execl (path.c_str(), path.c_str(), (char*) nullptr);
            else
                ::execl (path.c_str(), path.c_str(), arg.c_str(), (char*) nullptr);
            ::_exit (127);
        }
    }

    ~AppProcess() { stop(); }

    // Waits up to timeoutMs for the exit; the exit status, or -1.
    int waitForExit (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (pid > 0 && juce::Time::getMillisecondCounter() < end)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            }
            juce::Thread::sleep (10);
        }
        return -1;
    }

    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            if (waitForExit (20000) < 0 && pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            pid = -1;
        }
        // A killed application leaves its database server running on this
        // home's data folder: stop it, so that no later test meets it.
        ProcessScanner::Criteria server;
        server.executableName = "mongod";
        server.productWord = "Orvanta";
        server.dataFolder = ResourceUtilities::getDatabaseFolder().getFullPathName().toStdString();
        for (const auto left : ProcessScanner::findMatching (server))
            if (ProcessControl::terminate (left) && ! ProcessControl::waitForEnd (left, 5000))
                ProcessControl::kill (left);
    }

    pid_t pid = -1;
};

juce::String pageRequestAttempt (int since)
{
    const auto all = service().requests();
    for (int i = since; i < all.size(); ++i)
        if (const auto path = all[i].getProperty ("path", {}).toString(); path.startsWith ("/v2/authorize/authenticate-url/"))
            return path.fromLastOccurrenceOf ("/", false, false);
    return {};
}

int fileMode (const juce::File& f)
{
    struct stat st
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}
} // namespace

TEST (ApplicationSignIn, ASecondLaunchWithTheCallbackSignsTheFirstInstanceIn)
{
    ORV_REQUIRE_SERVICE();
    const auto exe = findApplication();
    if (! exe.existsAsFile())
        GTEST_SKIP() << "the application is not built";
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // The application's own state lives in this process's home: nothing
    // stored, first launch.
    VeskAuth::getAuthFile().deleteFile();
    const auto since = service().requests().size();

    AppProcess first (exe, {});
    juce::String attempt;
    ASSERT_TRUE (waitFor ([&] { return (attempt = pageRequestAttempt (since)).isNotEmpty(); }, 30000)) << "no sign-in page was asked for";
    EXPECT_EQ (attempt.length(), 32);

    // A person signs in on the page in the browser, which is sent on to the
    // callback address (the browser hands its scheme on in lower case).
    HeadlessBrowser browser;
    ASSERT_TRUE (browser.isReady()) << browser.getError();
    browser.navigate (service().baseUrl() + "/signin?attempt=" + attempt);
    ASSERT_TRUE (browser.waitFor ("document.readyState === 'complete' && !!document.querySelector('select')"));
    browser.evaluate ("(() => { const s = document.querySelector('select'); s.value = [...s.options].find(o => o.text.toLowerCase().includes('ada') "
                      "|| o.value.includes('ada')).value; s.form.requestSubmit(); return true; })()");
    ASSERT_TRUE (browser.waitFor ("!!document.getElementById('callback')"));
    auto uri = browser.evaluate ("document.getElementById('callback').href").toString();
    ASSERT_TRUE (uri.startsWithIgnoreCase ("orvanta://auth/")) << uri.substring (0, 15);
    const auto token = uri.fromLastOccurrenceOf ("/", false, false);
    secretsSeen().push_back (token);
    uri = "orvanta" + uri.fromFirstOccurrenceOf ("://", true, false);

    AppProcess second (exe, uri);
    EXPECT_EQ (second.waitForExit (20000), 0) << "the second instance did not hand over and quit";

    ASSERT_TRUE (waitFor ([] { return juce::JSON::parse (VeskAuth::getAuthFile()).getProperty ("apiKey", {}).toString().isNotEmpty(); }, 20000))
        << "the first instance did not store a sign-in";
    const auto stored = juce::JSON::parse (VeskAuth::getAuthFile());
    secretsSeen().push_back (stored.getProperty ("apiKey", {}).toString());
    EXPECT_EQ (stored.getProperty ("clientId", {}).toString(), attempt);

    int identifies = 0, pages = 0;
    const auto all = service().requests();
    for (int i = since; i < all.size(); ++i)
    {
        const auto path = all[i].getProperty ("path", {}).toString();
        identifies += path == "/v2/authorize/identify" ? 1 : 0;
        pages += path.startsWith ("/v2/authorize/authenticate-url/") ? 1 : 0;
    }
    EXPECT_EQ (identifies, 1);
    EXPECT_EQ (pages, 1);
    EXPECT_EQ (fileMode (VeskAuth::getAuthFile()), 0600);

    first.stop();

    // Neither instance wrote the token or the key to its log.
    const auto logs = ResourceUtilities::getAppDataFolder().findChildFiles (juce::File::findFiles, true, "*.log");
    for (const auto& log : logs)
    {
        const auto text = log.loadFileAsString();
        EXPECT_FALSE (text.contains (token)) << log.getFullPathName();
        EXPECT_FALSE (text.contains (stored.getProperty ("apiKey", {}).toString())) << log.getFullPathName();
    }
    VeskAuth::getAuthFile().deleteFile();
}
