#pragma once

#include "ApiError.h"
#include "Catalogue.h"
#include "HttpServer.h"
#include "Json.h"
#include "ServiceLog.h"
#include "ServiceOptions.h"
#include "ServiceState.h"
#include "TestHooks.h"

#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace service
{

// The HTTPS (and optional plain-HTTP) front of the service: binds on
// 127.0.0.1, routes each request through one table of small handlers, turns
// refusals into the JSON error shape (pages into HTML), logs each request
// without secrets and runs until stop().
class ServiceServer
{
public:
    explicit ServiceServer (const ServiceOptions& options);
    ~ServiceServer();

    // Binds the ports, opens the state and reports the chosen ports on
    // standard output; throws std::runtime_error when that fails.
    void start();
    // Serves until stop() is called from another thread.
    void serve();
    void stop();

    int httpsPort() const noexcept { return boundHttps; }
    int httpPort() const noexcept { return boundHttp; }

private:
    using Handler = void (ServiceServer::*) (const HttpRequest&, HttpResponse&);
    struct Route
    {
        std::string method;
        std::string path; // literal, or a pattern when matched by regex
        std::regex pattern;
        bool literal;
        Handler handler;
    };
    static std::vector<Route> routeTable();

    void handle (HttpRequest& req, HttpResponse& res);
    void refuse (const HttpRequest& req, int status, HttpResponse& res);
    bool dispatch (HttpRequest& req, HttpResponse& res);
    void finish (const HttpRequest& req, const HttpResponse& res);
    void recordRequest (const HttpRequest& req, const HttpResponse& res);
    HttpServer::Limits limits() const;

    static void sendJson (HttpResponse& res, const Json& value, int status = 200);
    static void sendError (HttpResponse& res, int status, ErrorCode code, const std::string& message);
    static void sendErrorBody (HttpResponse& res, int status, int code, const std::string& message);
    static void sendSuccess (HttpResponse& res);
    User userOf (const Json& body) const { return state.authenticateBody (body); }

    // Connection probe, sign-in and pages.
    void probe (const HttpRequest&, HttpResponse&);
    void authenticateUrl (const HttpRequest&, HttpResponse&);
    void signInForm (const HttpRequest&, HttpResponse&);
    void signInChosen (const HttpRequest&, HttpResponse&);
    void completeSignIn (const HttpRequest& req, const std::string& attemptId, const std::string& user, bool redirect, HttpResponse& res);
    void identify (const HttpRequest&, HttpResponse&);
    void refreshKey (const HttpRequest&, HttpResponse&);
    void accountPage (const HttpRequest&, HttpResponse&);
    void versionText (const HttpRequest&, HttpResponse&);
    void favicon (const HttpRequest&, HttpResponse&);
    // Catalogue.
    void libraries (const HttpRequest&, HttpResponse&);
    void search (const HttpRequest&, HttpResponse&);
    void catalogueSounds (const HttpRequest&, HttpResponse&);
    // Collections.
    void userCollections (const HttpRequest&, HttpResponse&);
    void postTree (const HttpRequest&, HttpResponse&);
    void manage (const HttpRequest&, HttpResponse&);
    void deleteCollection (const HttpRequest&, HttpResponse&);
    void unsubscribe (const HttpRequest&, HttpResponse&);
    void members (const HttpRequest&, HttpResponse&);
    void history (const HttpRequest&, HttpResponse&);
    void share (const HttpRequest&, HttpResponse&);
    void shareInfo (const HttpRequest&, HttpResponse&);
    void handOver (const HttpRequest&, HttpResponse&);
    // Analytics and files.
    void analytics (const HttpRequest&, HttpResponse&);
    void artwork (const HttpRequest&, HttpResponse&);
    void audio (const HttpRequest&, HttpResponse&);
    std::shared_ptr<const std::string> audioFile (const Catalogue::Sound& sound, const std::string& kind, const std::string& ext);
    // Test hooks.
    void hookFail (const HttpRequest&, HttpResponse&);
    void hookVersionOffset (const HttpRequest&, HttpResponse&);
    void hookHistoryScript (const HttpRequest&, HttpResponse&);
    void hookRequests (const HttpRequest&, HttpResponse&);
    void hookAnalytics (const HttpRequest&, HttpResponse&);
    void hookLastCallback (const HttpRequest&, HttpResponse&);
    void hookReset (const HttpRequest&, HttpResponse&);

    ServiceOptions options;
    Catalogue catalogue;
    TestHooks hooks;
    ServiceState state;
    ServiceLog log;
    std::string baseUrl;
    int boundHttps = 0;
    int boundHttp = 0;
    const std::vector<Route> routes;

    std::unique_ptr<HttpServer> https;
    std::unique_ptr<HttpServer> http;

    std::mutex cacheLock;
    std::map<std::string, std::shared_ptr<const std::string>> fileCache;
    std::vector<std::string> cacheOrder;
};

} // namespace service
