/*
 * The constructor does the whole setup in order: it prepares a temporary home, forks and execs the
 * browser on two pipes, then opens a blank page and keeps its session id. From then on each page
 * operation goes through call(), which writes one numbered JSON message and blocks while next()
 * cuts replies out of a shared byte buffer until the matching number arrives. Setup failures are
 * kept as text, not thrown, so isReady() has to be asked before a page is driven. The destructor
 * kills the process and removes the temporary folder.
 */
#pragma once

// Debian's headless Chromium spoken to over its DevTools pipe (descriptors 3
// and 4, messages ended by a NUL byte), with a fresh profile whose own NSS
// database trusts the machine's local authority (no certificate error is
// ignored). One page is attached; pages are driven through script.

#include <juce_core/juce_core.h>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::cloudtest
{
class HeadlessBrowser
{
public:
    static constexpr const char* chromium = "/usr/bin/chromium";

    static juce::String authorityCertificate()
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVANTA_SERVICE_CA_DIR", "/var/lib/orvanta-service-ca");
        return folder + "/ca.crt";
    }

    HeadlessBrowser()
    {
        if (::access (chromium, X_OK) != 0 || ! juce::File (authorityCertificate()).existsAsFile())
        {
            error = "chromium or the local authority is missing (scripts/setup)";
            return;
        }
        folder = juce::File::createTempFile ("orvanta-browser");
        // The browser is later started with HOME set to this folder, so the NSS database has to
        // sit at .pki/nssdb beneath it, where Chromium on Linux looks for a user's certificates.
        const auto home = folder.getChildFile ("home");
        const auto nss = home.getChildFile (".pki/nssdb");
        nss.createDirectory();
        const auto certutil = "certutil -d sql:" + nss.getFullPathName();
        // The database must exist before a certificate can be added, and the || stops at the first
        // failure. The empty password keeps certutil from prompting, and the trust "C,," accepts
        // the authority for TLS servers only, not for mail or code signing.
        if (std::system ((certutil + " -N --empty-password >/dev/null 2>&1").toRawUTF8()) != 0
            || std::system ((certutil + " -A -n orvanta-service-ca -t C,, -i " + authorityCertificate() + " >/dev/null 2>&1").toRawUTF8()) != 0)
        {
            error = "certutil could not make the NSS database";
            return;
        }

        int toChild[2], fromChild[2];
        if (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0)
        {
            error = "pipe failed";
            return;
        }
        const auto profile = "--user-data-dir=" + folder.getChildFile ("profile").getFullPathName().toStdString();
        const auto homeText = home.getFullPathName().toStdString();
        // Read before the fork, so that the child can tell its real parent from whichever process
        // adopts it later.
        const auto parent = ::getpid();
        pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have died before the death signal was armed, and then no signal would
            // come; a changed parent id reveals that case and the child leaves.
            if (::getppid() != parent)
                ::_exit (1);
            // Both ends are first copied to 10 or above, because the pipes may themselves occupy 3
            // and 4. If toChild[0] were already 3, dup2 (3, 3) would do nothing and leave
            // close-on-exec set, so the browser would start without its command pipe.
            const int commands = ::fcntl (toChild[0], F_DUPFD, 10);
            const int replies = ::fcntl (fromChild[1], F_DUPFD, 10);
            ::dup2 (commands, 3);
            ::dup2 (replies, 4);
            const int devnull = ::open ("/dev/null", O_WRONLY);
            ::dup2 (devnull, STDOUT_FILENO);
            ::dup2 (devnull, STDERR_FILENO);
            ::setenv ("HOME", homeText.c_str(), 1);
            // Chromium refuses to start as root with its sandbox on, so only the root branch
            // switches it off.
            if (::geteuid() == 0)
                ::execl (chromium, chromium, "--no-sandbox", "--headless=new", "--remote-debugging-pipe", profile.c_str(), "--no-first-run",
                         "--no-default-browser-check", "--disable-gpu", "--disable-extensions", "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "about:blank", (char*) nullptr);
            else
                ::execl (chromium, chromium, "--headless=new", "--remote-debugging-pipe", profile.c_str(), "--no-first-run", "--no-default-browser-check",
                         "--disable-gpu", "--disable-extensions", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "about:blank", (char*) nullptr);
            ::_exit (127);
        }
        ::close (toChild[0]);
        ::close (fromChild[1]);
        // With the child's ends closed here, a read returns 0 once the browser is gone; a write
        // end left open in this process would keep it blocked.
        out = toChild[1];
        in = fromChild[0];

        const auto target = call ("Target.createTarget", object ({ { "url", "about:blank" } }));
        // With flatten set, page messages share this one pipe and are told apart by a top-level
        // sessionId, which call() adds when given one.
        session = call ("Target.attachToTarget", object ({ { "targetId", target.getProperty ("targetId", {}) }, { "flatten", true } }))
                      .getProperty ("sessionId", {})
                      .toString();
        if (session.isEmpty())
            error = "no page to attach to";
    }

    ~HeadlessBrowser()
    {
        // The process is killed and reaped before its folder is deleted.
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        if (in >= 0)
            ::close (in);
        if (out >= 0)
            ::close (out);
        folder.deleteRecursively();
    }

    bool isReady() const { return error.isEmpty(); }
    const juce::String& getError() const { return error; }

    // Returns once the command is answered, which doesn't mean the page has finished loading; use
    // waitFor on something the page shows.
    void navigate (const juce::String& url) { call ("Page.navigate", object ({ { "url", url } }), session); }

    // The value sits two levels down: for a reply {"id":5,"result":{"result":{"value":3}}} call()
    // hands back the outer result, and the two lookups here reach 3. An expression without a
    // value, such as undefined, gives a void var.
    juce::var evaluate (const juce::String& expression)
    {
        return call ("Runtime.evaluate", object ({ { "expression", expression }, { "returnByValue", true } }), session)
            .getProperty ("result", {})
            .getProperty ("value", {});
    }

    // Polls the expression until it is true (bounded).
    bool waitFor (const juce::String& expression, int timeoutMs = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            // A void var converts to false, so an expression with no value yet just leads to
            // another round.
            if ((bool) evaluate (expression))
                return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

private:
    static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();
        // The var takes a reference to the object, which keeps o valid below and frees it with the
        // last var.
        juce::var v (o);
        for (const auto& [name, value] : members)
            o->setProperty (name, value);
        return v;
    }

    juce::var call (const juce::String& method, const juce::var& params, const juce::String& sessionId = {})
    {
        if (out < 0)
            return {};
        const int id = nextId++;
        auto message = object ({ { "id", id }, { "method", method }, { "params", params } });
        if (sessionId.isNotEmpty())
            message.getDynamicObject()->setProperty ("sessionId", sessionId);
        // JSON text escapes control characters, so the NUL can only be the terminator. It is added
        // as a counted string because a plain "\0" literal would append nothing.
        const auto text = juce::JSON::toString (message, true).toStdString() + std::string (1, '\0');
        if (::write (out, text.data(), text.size()) != (ssize_t) text.size())
            return {};
        for (;;)
        {
            const auto reply = next();
            if (reply.isVoid())
                return {};
            // Events carry no id and read as 0, and numbering starts at 1, so they are passed over
            // here and dropped.
            if ((int) reply.getProperty ("id", 0) == id)
                return reply.getProperty ("result", {});
        }
    }

    juce::var next()
    {
        for (;;)
        {
            // One read may bring part of a message or several. After "{A}", NUL, "{B" the first is
            // returned and "{B" waits in the buffer for the next call.
            const auto end = buffer.find ('\0');
            if (end != std::string::npos)
            {
                const auto text = buffer.substr (0, end);
                buffer.erase (0, end + 1);
                return juce::JSON::parse (juce::String::fromUTF8 (text.c_str()));
            }
            char chunk[65536];
            const auto n = ::read (in, chunk, sizeof (chunk));
            // End of file and a read error both give a void var, which ends the waiting call().
            if (n <= 0)
                return {};
            buffer.append (chunk, (size_t) n);
        }
    }

    juce::File folder;
    juce::String error, session;
    pid_t pid = -1;
    // -1 marks a descriptor that was not opened: call() then returns at once and the destructor
    // skips the close.
    int in = -1, out = -1, nextId = 1;
    std::string buffer;
};
} // namespace orvanta::cloudtest
