/*
 * Runs the service executable as a child process and gives tests blocking calls to it. The
 * constructor finds the program, starts it on a data folder of its own and waits until the port
 * appears in a file; isRunning() tells whether that worked. Requests then go through
 * httpRequest(), including the helpers that script failures, sign a user in or list what the
 * service received. Signing in also fills the shared list of secrets, against which log texts can
 * be checked. stop(), or the destructor, ends the child and deletes its data.
 */
#pragma once

// The service stand-in (orvanta-service) on a free port with its own data
// folder, for the cloud client's tests and benchmarks. Header-only, so that
// benchmarks can use it too. The child dies with this process.

#include "cloud/account/VeskAuth.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::cloudtest
{
// Every secret a test run handled (API keys, sign-in tokens); no log line
// may contain one.
inline std::vector<juce::String>& secretsSeen()
{
    // A static inside an inline function is one object for the whole program, so all source files
    // that include this header share the same list.
    static std::vector<juce::String> secrets;
    return secrets;
}

// A path from the environment is returned without a look at the disk; the constructor checks that
// the file exists.
inline juce::File findServiceExecutable()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("ORVANTA_SERVICE_EXE", {});
    if (fromEnv.isNotEmpty())
        return juce::File (fromEnv);

    // The build lays the test programs out in <build>/tests/bin and the
    // service in <build>/platform/service.
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // Starts in the program's own folder and climbs at most three levels. From <build>/tests/bin
    // the third round reaches <build>, where the path fits.
    for (int i = 0; i < 4; ++i, dir = dir.getParentDirectory())
    {
        const auto candidate = dir.getChildFile ("platform/service/orvanta-service");
        if (candidate.existsAsFile())
            return candidate;
    }
    // An empty File does not exist as a file, so the caller reports it as not found.
    return {};
}

// Status 0 means that no connection was made. A body that is not JSON leaves json void, while body
// still has the text.
struct HttpReply
{
    int status = 0;
    juce::String body;
    juce::var json;
};

// One synchronous request, with certificate verification as everywhere.
inline HttpReply httpRequest (const juce::String& url, const juce::String& method, const juce::String& body = {})
{
    juce::URL u (url);
    // Only "POST" is told apart: with another method the request goes out as GET and the body is
    // not sent.
    const bool post = method == "POST";
    if (post)
        u = u.withPOSTData (body);
    juce::WebInputStream stream (u, post);
    // Has to be set before connecting. With no redirects followed, a 302 comes back as the reply
    // itself.
    stream.withExtraHeaders ("Content-Type: application/json").withNumRedirectsToFollow (0);
    HttpReply reply;
    if (! stream.connect (nullptr))
        return reply;
    reply.status = stream.getStatusCode();
    reply.body = stream.readEntireStreamAsString();
    reply.json = juce::JSON::parse (reply.body);
    return reply;
}

class ServiceStandIn
{
public:
    // Failures leave a text in getError() instead of throwing. If the program is missing, no
    // folder is made and no process started.
    explicit ServiceStandIn (juce::StringArray extraArgs = {})
    {
        const auto exe = findServiceExecutable();
        if (! exe.existsAsFile())
        {
            error = "orvanta-service not found (build it, or set ORVANTA_SERVICE_EXE)";
            return;
        }

        folder = juce::File::createTempFile ("orvanta-service");
        folder.createDirectory();
        const auto portFile = folder.getChildFile ("port.json");

        juce::StringArray args { exe.getFullPathName(),
                                 "--port",
                                 "0",
                                 "--data",
                                 folder.getChildFile ("data").getFullPathName(),
                                 "--seed",
                                 "--test-hooks",
                                 "--port-file",
                                 portFile.getFullPathName(),
                                 "--log",
                                 folder.getChildFile ("service.log").getFullPathName() };
        args.addArray (extraArgs);

        // All strings are stored before the first pointer is taken, because a growing vector moves
        // its strings and would leave earlier pointers dangling. Doing this before the fork also
        // spares the child the allocations.
        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);

        const auto parent = ::getpid();
        pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after prctl. If it died between fork
            // and prctl, the parent id has changed by now, and the child leaves by itself.
            if (::getppid() != parent)
                ::_exit (1);
            ::freopen ("/dev/null", "w", stdout);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        // Up to 1000 rounds of 5 ms, about 5 seconds. A missing or half-written file does not
        // parse to an object, so the loop simply tries again.
        for (int i = 0; i < 1000 && port == 0; ++i)
        {
            if (auto json = juce::JSON::parse (portFile); json.isObject())
                port = (int) json.getProperty ("https", 0);
            if (port == 0)
                juce::Thread::sleep (5);
        }
        if (port == 0)
            error = "orvanta-service did not start";
    }

    ~ServiceStandIn() { stop(); }

    // Can be called early and again by the destructor: pid returns to -1 and the folder is deleted
    // only if it is there. The child is waited for first, so it no longer writes into the folder.
    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
        if (folder.isDirectory())
            folder.deleteRecursively();
    }

    // Needs both values, since stop() resets pid but keeps the port.
    bool isRunning() const { return port != 0 && pid > 0; }
    const juce::String& getError() const { return error; }
    int getPort() const { return port; }
    juce::String baseUrl() const { return "https://127.0.0.1:" + juce::String (port); }
    juce::String url (const juce::String& path) const { return baseUrl() + path; }

    HttpReply get (const juce::String& path) const { return httpRequest (url (path), "GET"); }
    HttpReply post (const juce::String& path, const juce::var& body) const { return httpRequest (url (path), "POST", juce::JSON::toString (body, true)); }

    // Answers the next `count` calls of the path with the status and the body as is.
    void failNext (const juce::String& path, int status, const juce::String& body, int count = 1) const
    {
        auto* o = new juce::DynamicObject();
        // The var takes shared ownership of the object, so there is nothing to delete, and the raw
        // pointer is good for as long as the var lives.
        juce::var v (o);
        o->setProperty ("path", path);
        o->setProperty ("count", count);
        o->setProperty ("status", status);
        // Sent as a string and not as parsed JSON, so a test can ask for a body that is malformed.
        o->setProperty ("body", body);
        post ("/test/fail", v);
    }

    // Answers the next call with an error reply of the server code.
    void failNextWithCode (const juce::String& path, int status, int code) const
    {
        auto* o = new juce::DynamicObject();
        juce::var v (o);
        o->setProperty ("path", path);
        o->setProperty ("status", status);
        o->setProperty ("code", code);
        post ("/test/fail", v);
    }

    // Signs the user in through the browser road of the service and stores
    // the credentials and records in VeskAuth. Returns the sign-in reply.
    juce::var signIn (const juce::String& user) const
    {
        // A new id for each call keeps sign-ins apart; the same id later serves as the ClientId.
        const auto attempt = "attempt-" + juce::Uuid().toString();
        // The order matters: the first call opens the attempt, the second signs the user in, and
        // only then is there a callback to read.
        get ("/v2/authorize/authenticate-url/" + attempt);
        get ("/signin?attempt=" + attempt + "&auto=" + user);
        const auto callback = get ("/test/last-callback?attempt=" + attempt).json.getProperty ("uri", {}).toString();
        // The token is what follows the last slash, so a callback ending in "/abc" gives "abc".
        const auto token = callback.fromLastOccurrenceOf ("/", false, false);
        secretsSeen().push_back (token);

        auto* o = new juce::DynamicObject();
        juce::var v (o);
        o->setProperty ("ApiKey", token);
        o->setProperty ("ClientId", attempt);
        const auto reply = post ("/v2/authorize/identify", v).json;
        const auto key = reply.getProperty ("apiKey", {}).toString();
        // An empty key must stay off the list, because every log text contains the empty text and
        // would seem to leak it.
        if (key.isNotEmpty())
            secretsSeen().push_back (key);
        // Without a VeskAuth instance nothing is stored, but the caller still gets the reply.
        if (auto* auth = VeskAuth::getInstance())
            auth->applySignInReply (reply);
        return reply;
    }

    // The requests the service received, oldest first.
    juce::Array<juce::var> requests() const
    {
        juce::Array<juce::var> list;
        // If the service cannot be reached or its reply has no such array, the list comes back
        // empty, which looks the same as no requests.
        const auto all = get ("/test/requests").json.getProperty ("requests", {});
        if (const auto* items = all.getArray())
            list = *items;
        return list;
    }

private:
    juce::File folder;
    juce::String error;
    pid_t pid = -1;
    int port = 0;
};
} // namespace orvanta::cloudtest
