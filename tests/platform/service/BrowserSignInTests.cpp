// The sign-in page driven in Debian's headless Chromium, as a person would
// use it: a fresh profile that trusts the local authority through an NSS
// database of its own (no certificate error is ignored), the user picked
// with the keyboard, the signed-in page read back, its callback redeemed.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

using namespace service::test;
using service::Json;

namespace
{
const char* const chromiumPath = "/usr/bin/chromium";
const std::string expiredText = "This sign-in link has expired \xe2\x80\x94 start the sign-in again from Orvanta";

std::string authorityCertificate()
{
    const char* folder = std::getenv ("ORVANTA_SERVICE_CA_DIR");
    return std::string (folder != nullptr ? folder : "/var/lib/orvanta-service-ca") + "/ca.crt";
}

// One headless Chromium spoken to over its DevTools pipe (file descriptors
// 3 and 4, messages ended by a NUL byte), with one page attached.
class Browser
{
public:
    Browser()
    {
        char tmpl[] = "/tmp/orvanta-browser-XXXXXX";
        if (mkdtemp (tmpl) == nullptr)
            throw std::runtime_error ("no temporary folder");
        folder = tmpl;
        const auto home = folder + "/home";
        const auto nss = home + "/.pki/nssdb";
        std::filesystem::create_directories (nss);
        const auto certutil = "certutil -d sql:" + nss;
        if (std::system ((certutil + " -N --empty-password >/dev/null 2>&1").c_str()) != 0
            || std::system ((certutil + " -A -n orvanta-service-ca -t C,, -i " + authorityCertificate() + " >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error ("certutil could not make the NSS database");

        int toChild[2], fromChild[2];
        if (pipe2 (toChild, O_CLOEXEC) != 0 || pipe2 (fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error ("pipe failed");
        std::vector<std::string> args = { chromiumPath,
                                          "--headless=new",
                                          "--remote-debugging-pipe",
                                          "--user-data-dir=" + folder + "/profile",
                                          "--no-first-run",
                                          "--no-default-browser-check",
                                          "--disable-gpu",
                                          "--disable-extensions",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--window-size=900,700",
                                          "about:blank" };
        if (geteuid() == 0)
            args.insert (args.begin() + 1, "--no-sandbox");
        child = ServiceProcess::spawnTiedToThisProcess (args,
                                                        [&]
                                                        {
            // Moved clear of 3 and 4 first: a pipe end may already sit there.
            const int commands = fcntl (toChild[0], F_DUPFD, 10);
            const int replies = fcntl (fromChild[1], F_DUPFD, 10);
            dup2 (commands, 3);
            dup2 (replies, 4);
            const int devnull = open ("/dev/null", O_WRONLY);
            dup2 (devnull, STDOUT_FILENO);
            dup2 (devnull, STDERR_FILENO);
            setenv ("HOME", home.c_str(), 1);
        });
        close (toChild[0]);
        close (fromChild[1]);
        out = toChild[1];
        in = fromChild[0];

        newTab();
    }

    // Opens a new tab and talks to it from now on. The tab that handed a
    // callback to the desktop waits on that hand-over and takes no input.
    void newTab()
    {
        const auto target = call ("Target.createTarget", { { "url", "about:blank" } });
        session = call ("Target.attachToTarget", { { "targetId", target.value ("targetId", "") }, { "flatten", true } }).value ("sessionId", "");
        for (const char* domain : { "Page.enable", "Runtime.enable", "Network.enable", "Log.enable" })
            call (domain, Json::object(), session);
        // Keyboard focus as in a window the person is looking at.
        call ("Emulation.setFocusEmulationEnabled", { { "enabled", true } }, session);
        call ("Page.bringToFront", Json::object(), session);
    }

    ~Browser()
    {
        if (child > 0)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }
        close (in);
        close (out);
        std::error_code ec;
        std::filesystem::remove_all (folder, ec);
    }

    Json call (const std::string& method, const Json& params, const std::string& sessionId = {})
    {
        const int id = nextId++;
        Json message = { { "id", id }, { "method", method }, { "params", params } };
        if (! sessionId.empty())
            message["sessionId"] = sessionId;
        const auto text = message.dump() + std::string (1, '\0');
        if (write (out, text.data(), text.size()) != static_cast<ssize_t> (text.size()))
            throw std::runtime_error ("the browser went away");
        for (;;)
        {
            auto reply = next();
            if (reply.value ("id", 0) == id)
            {
                if (reply.contains ("error"))
                    throw std::runtime_error (method + ": " + reply["error"].dump());
                return reply.value ("result", Json::object());
            }
            events.push_back (std::move (reply));
        }
    }

    Json page (const std::string& method, const Json& params = Json::object()) { return call (method, params, session); }

    Json evaluate (const std::string& expression)
    {
        return page ("Runtime.evaluate", { { "expression", expression }, { "returnByValue", true } }).value ("result", Json::object()).value ("value", Json());
    }

    // Waits, bounded, until the condition holds. A busy machine may take
    // a good while to lay out and paint a page.
    static bool pollUntil (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }

    // Waits, bounded, until the expression holds on the page.
    // A page that is navigating away (a form sent, a refresh) answers that
    // the target "navigated or closed": the condition does not hold yet.
    bool waitFor (const std::string& expression)
    {
        return pollUntil (
            [&]
            {
            try
            {
                return evaluate (expression) == Json (true);
            }
            catch (const std::runtime_error& e)
            {
                if (std::string (e.what()).find ("navigated or closed") == std::string::npos)
                    throw;
                return false;
            }
        });
    }

    // Waits until the loaded page has been painted twice. Input sent before
    // the first frame may be dropped, as a person's would be: nothing is
    // on the screen to press or click yet.
    bool waitForPaint()
    {
        evaluate ("window.orvantaPainted = false; requestAnimationFrame (() => requestAnimationFrame (() => { window.orvantaPainted = true; })); 0");
        return waitFor ("window.orvantaPainted === true");
    }

    // Waits, bounded, until an event of this method has arrived that the test accepts.
    bool waitForEvent (const std::string& method, const std::function<bool (const Json&)>& accepts)
    {
        return pollUntil (
            [&]
            {
            const auto arrived = seen (method);
            return std::any_of (arrived.begin(), arrived.end(), accepts);
        });
    }

    void navigate (const std::string& url)
    {
        const auto result = page ("Page.navigate", { { "url", url } });
        if (result.contains ("errorText"))
            throw std::runtime_error ("navigation failed: " + result["errorText"].get<std::string>());
    }

    // Presses Tab until an element of this tag has the focus (a few times at most).
    bool tabTo (const std::string& tag)
    {
        const auto focused = "!!document.activeElement && document.activeElement.tagName === '" + tag + "'";
        for (int i = 0; i < 4; ++i)
        {
            if (evaluate (focused) == Json (true))
                return true;
            press ("Tab", 9);
        }
        return waitFor (focused);
    }

    // A left click in the middle of the first element the selector finds.
    void click (const std::string& selector)
    {
        const auto box = evaluate ("(() => { const r = document.querySelector('" + selector
                                   + "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        for (const char* type : { "mousePressed", "mouseReleased" })
            page ("Input.dispatchMouseEvent", { { "type", type }, { "x", box[0] }, { "y", box[1] }, { "button", "left" }, { "clickCount", 1 } });
    }

    void press (const std::string& key, int code, const std::string& text = {})
    {
        Json down = { { "type", text.empty() ? "rawKeyDown" : "keyDown" }, { "key", key }, { "code", key }, { "windowsVirtualKeyCode", code } };
        if (! text.empty())
            down["text"] = text;
        page ("Input.dispatchKeyEvent", down);
        page ("Input.dispatchKeyEvent", { { "type", "keyUp" }, { "key", key }, { "code", key }, { "windowsVirtualKeyCode", code } });
    }

    // Events seen so far (those that arrived between replies).
    std::vector<Json> seen (const std::string& method)
    {
        drain();
        std::vector<Json> matching;
        for (const auto& e : events)
            if (e.value ("method", "") == method)
                matching.push_back (e);
        return matching;
    }

private:
    Json next()
    {
        for (;;)
        {
            const auto end = buffer.find ('\0');
            if (end != std::string::npos)
            {
                auto j = Json::parse (buffer.substr (0, end), nullptr, false);
                buffer.erase (0, end + 1);
                return j;
            }
            pollfd p { in, POLLIN, 0 };
            if (poll (&p, 1, 60000) <= 0)
                throw std::runtime_error ("the browser did not answer");
            char chunk[65536];
            const auto n = read (in, chunk, sizeof chunk);
            if (n <= 0)
                throw std::runtime_error ("the browser went away");
            buffer.append (chunk, static_cast<size_t> (n));
        }
    }

    void drain()
    {
        // Whatever arrived without being asked for; a no-op call flushes it.
        page ("Runtime.evaluate", { { "expression", "0" } });
    }

    std::string folder;
    pid_t child = -1;
    int in = -1, out = -1;
    int nextId = 1;
    std::string session;
    std::string buffer;
    std::deque<Json> events;
};
} // namespace

TEST (BrowserSignIn, APersonSignsInWithTheKeyboard)
{
    ASSERT_EQ (access (chromiumPath, X_OK), 0) << "chromium is missing: run scripts/setup";
    ServiceProcess service;
    Browser browser;

    const auto attempt = SignedIn::newAttemptId();
    const auto pageUrl = HttpsClient::get (service.url ("/v2/authorize/authenticate-url/" + attempt)).body;
    browser.navigate (pageUrl); // throws on a certificate error
    ASSERT_TRUE (browser.waitFor ("document.readyState === 'complete' && document.title === 'Sign in to Orvanta'"));
    ASSERT_TRUE (browser.waitForPaint());
    EXPECT_EQ (browser.evaluate ("document.documentElement.lang"), "en");

    // Tab to the picker, the next account with the arrow key, Tab to the button, Enter.
    ASSERT_TRUE (browser.tabTo ("SELECT"));
    browser.press ("ArrowDown", 40);
    ASSERT_TRUE (browser.waitFor ("document.querySelector('select').value === 'user-bram'"));
    ASSERT_TRUE (browser.tabTo ("BUTTON"));
    browser.press ("Enter", 13, "\r");

    // The signed-in page says so and names the address it sends the browser to.
    ASSERT_TRUE (browser.waitFor ("document.title === 'Signed in' && !!document.getElementById('callback')"));
    EXPECT_NE (browser.evaluate ("document.body.innerText").get<std::string>().find ("You are signed in"), std::string::npos);
    const auto link = browser.evaluate ("document.getElementById('callback').href").get<std::string>();
    const auto refresh = browser.evaluate ("document.querySelector('meta[http-equiv=refresh]').content").get<std::string>();
    const std::string prefix = "orvanta://auth/";
    std::string lowered = link;
    std::transform (lowered.begin(), lowered.begin() + static_cast<std::ptrdiff_t> (std::min (lowered.size(), prefix.size())), lowered.begin(), ::tolower);
    ASSERT_EQ (lowered.rfind (prefix, 0), 0u) << link;
    const auto token = link.substr (prefix.size());
    EXPECT_NE (refresh.find (token), std::string::npos) << refresh;

    const auto identify = HttpsClient::postJson (service.url ("/v2/authorize/identify"), { { "ApiKey", token }, { "ClientId", attempt } });
    ASSERT_EQ (identify.status, 200) << identify.body;
    EXPECT_EQ (identify.json()["user"]["id"], "user-bram");

    // An attempt the service does not know shows the expired page.
    browser.newTab();
    browser.navigate (service.url ("/signin?attempt=" + SignedIn::newAttemptId()));
    ASSERT_TRUE (browser.waitFor ("document.readyState === 'complete' && document.title === 'Sign-in expired'"));
    EXPECT_NE (browser.evaluate ("document.body.innerText").get<std::string>().find (expiredText), std::string::npos);

    // A form whose attempt was completed meanwhile is refused on submission
    // (sent with the mouse this time).
    const auto other = SignedIn::newAttemptId();
    browser.navigate (HttpsClient::get (service.url ("/v2/authorize/authenticate-url/" + other)).body);
    ASSERT_TRUE (browser.waitFor ("document.readyState === 'complete' && document.title === 'Sign in to Orvanta'"));
    ASSERT_TRUE (browser.waitForPaint());
    ASSERT_EQ (HttpsClient::post (service.url ("/signin"), "attempt=" + other + "&user=ada", "application/x-www-form-urlencoded").status, 200);
    browser.click ("button");
    ASSERT_TRUE (browser.waitFor ("document.readyState === 'complete' && document.title === 'Sign-in expired'"))
        << browser.evaluate ("document.location.href + ' ' + document.title").dump();

    // The icon was found (the browser asks for it once a page has loaded,
    // when it gets round to it), nothing was fetched from elsewhere, no
    // script failed.
    EXPECT_TRUE (browser.waitForEvent ("Network.responseReceived",
                                       [&] (const Json& e) {
        return e["params"]["response"].value ("url", "") == service.url ("/favicon.ico") && e["params"]["response"].value ("status", 0) == 200;
    }));
    for (const auto& e : browser.seen ("Network.responseReceived"))
    {
        const auto url = e["params"]["response"].value ("url", "");
        EXPECT_EQ (url.rfind (service.baseUrl() + "/", 0), 0u) << url;
    }
    EXPECT_TRUE (browser.seen ("Runtime.exceptionThrown").empty());
    for (const auto& e : browser.seen ("Log.entryAdded"))
    {
        const auto& entry = e["params"]["entry"];
        // The expired pages answer 404 on purpose; launching the application's
        // scheme is up to the desktop, not the page. Nothing else may fail.
        if (entry.value ("level", "") != "error")
            continue;
        if (entry.value ("source", "") == "network")
            EXPECT_NE (entry.value ("url", "").find ("/signin"), std::string::npos) << entry.dump();
        else
            EXPECT_NE (entry.value ("text", "").find ("orvanta://"), std::string::npos) << entry.dump();
    }
}
