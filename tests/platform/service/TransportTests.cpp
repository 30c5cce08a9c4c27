// The service over HTTPS: verified certificates for 127.0.0.1 and localhost,
// the plain-HTTP port, the command line, the data folder surviving a
// restart, the error shape and a log without secrets.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>

using namespace service::test;
using service::Json;

namespace
{
// A file that cannot be opened gives an empty string and no error, so callers have to check what
// they got.
std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string portOf (const std::string& url) { return url.substr (url.rfind (':') + 1); }
} // namespace

TEST (Transport, AnswersTheProbeOverVerifiedHttps)
{
    ServiceProcess service;
    ASSERT_EQ (service.baseUrl().rfind ("https://127.0.0.1:", 0), 0u);
    const auto byAddress = HttpsClient::get (service.url ("/"));
    EXPECT_EQ (byAddress.error, "");
    EXPECT_EQ (byAddress.status, 200);
    // Same port under the other name; the certificate has to hold both the address and localhost
    // for the error to stay empty.
    const auto byName = HttpsClient::get ("https://localhost:" + portOf (service.baseUrl()) + "/");
    EXPECT_EQ (byName.error, "");
    EXPECT_EQ (byName.status, 200);
}

TEST (Transport, CertificateNamesNoOtherHost)
{
    ServiceProcess service;
    const auto port = portOf (service.baseUrl());
    // The same socket reached under another name must fail verification.
    const auto reply = HttpsClient::getResolved ("https://example.test:" + port + "/", "example.test:" + port + ":127.0.0.1");
    EXPECT_NE (reply.error, "");
    // A refusal by the service would carry an HTTP status; 0 shows that the connection broke off
    // before one.
    EXPECT_EQ (reply.status, 0);
}

TEST (Transport, AuthorityKeyIsPrivate)
{
    struct stat st
    {
    };
    ASSERT_EQ (stat ("/var/lib/orvanta-service-ca/ca.key", &st), 0);
    // The mask drops the file type bits from st_mode; 0600 lets the owner alone read and write.
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    ASSERT_EQ (stat ("/var/lib/orvanta-service-ca/ca.crt", &st), 0);
    const auto trusted = readFile ("/etc/ssl/certs/ca-certificates.crt");
    const auto ca = readFile ("/var/lib/orvanta-service-ca/ca.crt");
    // Guards the search below: for an empty file, find gives npos, npos + 1 is 0, and the empty
    // piece would be "found" in any text.
    ASSERT_GT (ca.size(), 100u);
    // The first line of a PEM file is a BEGIN marker shared by other certificates, so the search
    // uses the first 40 characters of the encoded body.
    const auto secondLine = ca.substr (ca.find ('\n') + 1, 40);
    EXPECT_NE (trusted.find (secondLine), std::string::npos);
}

TEST (Transport, OffersPlainHttpWhenAsked)
{
    ServiceProcess::Options o;
    o.plainHttp = true;
    ServiceProcess service (o);
    ASSERT_EQ (service.httpUrl().rfind ("http://127.0.0.1:", 0), 0u);
    const auto reply = HttpsClient::get (service.httpUrl() + "/v2/orvanta/libraries");
    EXPECT_EQ (reply.status, 200);
    // Files stay on HTTPS addresses, whichever port answered.
    EXPECT_EQ (reply.json()[0]["url"].get<std::string>().rfind (service.baseUrl(), 0), 0u);
}

TEST (Transport, WritesThePortFile)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/orvsvc-portfile-XXXXXX";
    ASSERT_NE (mkdtemp (tmpl), nullptr);
    const std::string file = std::string (tmpl) + "/ports.json";
    ServiceProcess::Options o;
    o.extraArgs = { "--port-file", file };
    {
        ServiceProcess service (o);
        // With exceptions off, a missing or broken file parses to a value that is no object, and
        // the ASSERT reports it.
        const auto ports = Json::parse (readFile (file), nullptr, false);
        ASSERT_TRUE (ports.is_object());
        EXPECT_EQ (std::to_string (ports["https"].get<int>()), portOf (service.baseUrl()));
    }
    std::remove (file.c_str());
    rmdir (tmpl);
}

TEST (Transport, RefusesABadCommandLine)
{
    // 99999 lies above 65535, the highest port; the empty entry runs the program with no arguments
    // at all.
    const std::vector<std::string> bad = { "--port 99999", "--bogus", "--cert /x", "" };
    for (const auto& args : bad)
    {
        SCOPED_TRACE (args);
        const std::string cmd = std::string (ORVANTA_SERVICE_EXE) + " " + (args.empty() ? "" : args + " --data /tmp/orvsvc-never") + " >/dev/null 2>&1";
        const int rc = std::system (cmd.c_str());
        EXPECT_NE (rc, 0);
    }
}

TEST (Transport, StateSurvivesARestart)
{
    ServiceProcess service;
    std::string key, client;
    {
        SignedIn ada (service, "ada");
        // Copied out, as ada is gone by the end of the block while the key must outlive the
        // restart.
        key = ada.apiKey();
        client = ada.clientId();
        ASSERT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-restart" }, { "Name", "Kept" } }).status, 200);
        // The body "2" is the collection's version after this edit, the number that history must
        // still give after the restart.
        ASSERT_EQ (ada.post ("/v1/collection/members", { { "CollectionId", "col-restart" },
                                                         { "Members", Json::array ({ { { "action", "edit" },
                                                                                       { "soundId", "snd-air-city-001" },
                                                                                       { "libraryId", "lib-air" },
                                                                                       { "collectionId", "lib-air-city" } } }) } })
                       .body,
                   "2");
    }
    const auto oldPort = portOf (service.baseUrl());
    ASSERT_EQ (service.stop(), 0);
    service.start();

    // The key still signs in, the collection keeps its version and sound.
    const auto refresh = HttpsClient::postJson (service.url ("/v1/authorize/refresh-api-key"), { { "ApiKey", key }, { "ClientId", client } });
    ASSERT_EQ (refresh.status, 200) << refresh.body;
    // Uses the key from before the restart once more, so the refresh just made must not have
    // voided it.
    const auto history = HttpsClient::postJson (service.url ("/v1/collection/history"),
                                                { { "ApiKey", key }, { "ClientId", client }, { "CollectionId", "col-restart" }, { "PageSize", 500 } });
    ASSERT_EQ (history.status, 200) << history.body;
    const auto h = history.json();
    EXPECT_EQ (h["collection"]["version"], 2);
    EXPECT_EQ (h["collection"]["name"], "Kept");
    ASSERT_EQ (h["sounds"].size(), 1u);
    EXPECT_EQ (h["sounds"][0]["id"], "snd-air-city-001");

    // Keys are kept as hashes only.
    const auto stateText = readFile (service.dataFolder() + "/state.json");
    EXPECT_EQ (stateText.find (key), std::string::npos);
    (void) oldPort;
}

TEST (Transport, UnknownPathsAnswerTheErrorShape)
{
    ServiceProcess service;
    // Three of these come near real paths: the bare front part of /v1/collection/manage, a climb
    // out of /files/preview, and a name that begins like the /test/ hooks.
    for (const char* path : { "/nothing", "/v1/collection", "/files/preview/../../etc/passwd", "/test-not-a-hook" })
    {
        SCOPED_TRACE (path);
        const auto reply = HttpsClient::get (service.url (path));
        EXPECT_EQ (reply.status, 404);
        const auto j = reply.json();
        ASSERT_TRUE (j.is_object()) << reply.body;
        EXPECT_EQ (j["status"], "error");
        EXPECT_EQ (j["code"], 2);
        EXPECT_TRUE (j["message"].is_string());
    }
}

TEST (Transport, LogHoldsNoSecrets)
{
    ServiceProcess service;
    std::string key;
    {
        SignedIn ada (service, "ada");
        key = ada.apiKey();
        ada.post ("/v3/collection/user");
        // Puts the key into a query string, the one place in these requests where logging the full
        // URL would show it.
        HttpsClient::get (service.url ("/v1/collection/share?collectionId=col-ada-project&apiKey=" + key + "&clientId=" + ada.clientId()));
    }
    // The log is read after the service has stopped, so no line is still to come.
    service.stop();
    const auto log = readFile (service.logFile());
    // Shows that requests are logged at all; without it, an empty log would pass the two checks
    // below.
    EXPECT_NE (log.find ("POST /v3/collection/user 200"), std::string::npos) << log;
    EXPECT_EQ (log.find (key), std::string::npos);
    EXPECT_EQ (log.find ("apiKey="), std::string::npos);
}

TEST (Transport, ServesManyRequestsAtOnce)
{
    // The application runs up to 16 requests at a time; keep-alive
    // connections must not starve the others.
    ServiceProcess service;
    SignedIn ada (service, "ada");
    std::vector<std::thread> threads;
    std::atomic<int> good { 0 };
    for (int i = 0; i < 32; ++i)
        threads.emplace_back (
            [&, i]
            {
            // Odd i posts a search, even i fetches a preview, 16 of each. 1 + i % 9 stays within 1
            // to 9, so the name keeps three digits: i = 10 gives snd-air-city-002.
            const auto reply = i % 2 ? ada.post ("/v2/orvanta/search/lib-air", { { "Query", "rain" }, { "PageSize", "50" } })
                                     : HttpsClient::get (service.url ("/files/preview/snd-air-city-00" + std::to_string (1 + i % 9) + ".wav"));
            if (reply.status == 200)
                ++good;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (good.load(), 32);
}

TEST (Transport, TestHooksNeedTheFlag)
{
    ServiceProcess::Options o;
    // The hooks are on by default, as the sign-in test reads /test/last-callback with plain
    // Options.
    o.testHooks = false;
    ServiceProcess service (o);
    EXPECT_EQ (HttpsClient::get (service.url ("/test/requests")).status, 404);
    EXPECT_EQ (HttpsClient::post (service.url ("/test/reset"), "{}").status, 404);
}
