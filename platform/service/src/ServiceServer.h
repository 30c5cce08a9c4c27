#pragma once

#include "Catalogue.h"
#include "Json.h"
#include "ServiceLog.h"
#include "ServiceOptions.h"
#include "ServiceState.h"
#include "TestHooks.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace orvsvc
{

// The HTTPS (and optional plain-HTTP) front of the service: binds on
// 127.0.0.1, serves every endpoint and page, turns refusals into the JSON
// error shape, logs each request without secrets and runs until stop().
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
    void installRoutes (httplib::Server& server);
    void route (const httplib::Request& req, httplib::Response& res, const std::function<void()>& body);
    void sendJson (httplib::Response& res, const Json& value, int status = 200);
    void recordRequest (const httplib::Request& req, const httplib::Response& res);
    void sendError (httplib::Response& res, int status, int code, const std::string& message);
    void completeSignIn (const std::string& attemptId, const std::string& user, httplib::Response& res);
    void serveAudio (const httplib::Request& req, const std::string& kind, const std::string& id, const std::string& ext, httplib::Response& res);
    std::string page (const std::string& title, const std::string& bodyHtml) const;

    ServiceOptions options;
    Catalogue catalogue;
    TestHooks hooks;
    ServiceState state;
    ServiceLog log;
    std::string baseUrl;
    int boundHttps = 0;
    int boundHttp = 0;

    std::unique_ptr<httplib::Server> https;
    std::unique_ptr<httplib::Server> http;

    std::mutex cacheLock;
    std::map<std::string, std::shared_ptr<const std::string>> fileCache;
    std::vector<std::string> cacheOrder;
};

} // namespace orvsvc
