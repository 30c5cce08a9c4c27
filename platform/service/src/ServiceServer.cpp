#include "ServiceServer.h"

#include "ApiError.h"
#include "AudioGenerator.h"
#include "CatalogueSearch.h"
#include "CertificateIssuer.h"
#include "JsonFields.h"
#include "PngGenerator.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace orvsvc
{

namespace
{
std::string dump (const Json& j) { return j.dump (-1, ' ', false, Json::error_handler_t::replace); }

std::string htmlEscape (const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool isAttemptId (const std::string& s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (unsigned char c : s)
        if (! (std::isalnum (c) || c == '-' || c == '_'))
            return false;
    return true;
}

std::string param (const httplib::Request& req, const char* name) { return req.has_param (name) ? req.get_param_value (name) : std::string(); }

Json bodyObject (const httplib::Request& req) { return JsonFields::parseObject (req.body); }

// Per request, on the thread that serves it: whether the request log has the
// request already, and whether an injected failure asked for a raw body.
thread_local bool requestRecorded = false;
thread_local bool rawFailureBody = false;
} // namespace

ServiceServer::ServiceServer (const ServiceOptions& o)
    : options (o)
    , state (catalogue, hooks)
{
}

ServiceServer::~ServiceServer() = default;

std::string ServiceServer::page (const std::string& title, const std::string& bodyHtml) const
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape (title)
           + "</title><style>body{font-family:sans-serif;margin:3em;background:#1d1f22;color:#e8e8e8}"
             "a{color:#7fc4ff}button,select{font-size:1.1em;padding:.4em}</style></head><body><h1>"
           + htmlEscape (title) + "</h1>" + bodyHtml + "</body></html>";
}

void ServiceServer::sendJson (httplib::Response& res, const Json& value, int status)
{
    res.status = status;
    res.set_content (dump (value), "application/json");
}

void ServiceServer::sendError (httplib::Response& res, int status, int code, const std::string& message)
{
    Json j;
    j["status"] = "error";
    j["code"] = code;
    j["message"] = message;
    sendJson (res, j, status);
}

void ServiceServer::recordRequest (const httplib::Request& req, const httplib::Response& res)
{
    if (requestRecorded || req.path.rfind ("/test/", 0) == 0)
        return;
    requestRecorded = true;
    Json entry;
    entry["method"] = req.method;
    entry["path"] = req.path;
    Json query = Json::object();
    for (const auto& [k, v] : req.params)
        query[k] = ServiceLog::isSecretName (k) ? std::string ("***") : v;
    entry["query"] = query;
    if (! req.body.empty())
    {
        Json parsed = JsonFields::nestingDepth (req.body) > JsonFields::maxNesting ? Json (Json::value_t::discarded) : Json::parse (req.body, nullptr, false);
        if (! parsed.is_discarded())
            entry["body"] = ServiceLog::maskSecrets (parsed);
        else
            entry["body"] = "<" + std::to_string (req.body.size()) + " bytes, not JSON>";
    }
    entry["status"] = res.status < 0 ? 200 : res.status;
    hooks.recordRequest (entry);
}

void ServiceServer::route (const httplib::Request& req, httplib::Response& res, const std::function<void()>& body)
{
    // Test paths exist only with the test flag; injected failures answer
    // before the endpoint runs, so the failed call changes nothing. Both are
    // decided here, after the request body was read, so that a kept-alive
    // connection never holds an unread body.
    const bool testPath = req.path.rfind ("/test/", 0) == 0;
    if (testPath && ! options.testHooks)
    {
        sendError (res, 404, 2, "no such endpoint or file");
        const_cast<httplib::Request&> (req).ranges.clear();
        return;
    }
    if (! testPath)
        if (auto failure = hooks.takeFailure (req.path))
        {
            if (failure->rawBody)
            {
                res.status = failure->httpStatus;
                res.set_content (*failure->rawBody, "text/plain");
                rawFailureBody = true;
            }
            else
            {
                sendError (res, failure->httpStatus, failure->code, failure->message);
            }
            const_cast<httplib::Request&> (req).ranges.clear();
            return;
        }

    bool failed = true;
    try
    {
        body();
        failed = false;
    }
    catch (const ApiError& e)
    {
        sendError (res, e.httpStatus(), e.code(), e.what());
    }
    catch (const std::exception& e)
    {
        log.write ("ERROR", std::string ("request failed: ") + e.what());
        sendError (res, 500, 18, "internal failure");
    }
    // The HTTP layer cuts byte ranges out of every routed reply; an error
    // body must go out whole. The request belongs to the server, which
    // hands it to the handler as const only by convention.
    if (failed)
        const_cast<httplib::Request&> (req).ranges.clear();
}

void ServiceServer::completeSignIn (const std::string& attemptId, const std::string& user, httplib::Response& res)
{
    if (! isAttemptId (attemptId))
        throw ApiError::badRequest ("attempt must be a plain identifier");
    const auto token = state.issueToken (attemptId, user);
    const auto uri = "Orvanta://auth/" + token;
    hooks.recordCallback (attemptId, uri);
    log.write ("INFO", "sign-in completed for attempt " + attemptId);
    res.status = 302;
    res.set_header ("Location", uri);
    res.set_header ("Cache-Control", "no-store");
    res.set_content (page ("Signed in", "<p>You are signed in. <a href=\"" + htmlEscape (uri) + "\">Return to Orvanta</a> if it did not open by itself.</p>"),
                     "text/html; charset=utf-8");
}

void ServiceServer::serveAudio (const httplib::Request& req, const std::string& kind, const std::string& id, const std::string& ext, httplib::Response& res)
{
    const auto* sound = catalogue.findSound (id);
    if (sound == nullptr)
        throw ApiError::notFound ("unknown sound file");

    const auto key = kind + "/" + id + "." + ext;
    std::shared_ptr<const std::string> data;
    {
        std::lock_guard<std::mutex> g (cacheLock);
        if (auto it = fileCache.find (key); it != fileCache.end())
            data = it->second;
    }
    if (! data)
    {
        AudioGenerator::Format f;
        f.sampleRate = sound->sampleRate;
        f.channels = sound->channels;
        f.bitDepth = kind == "preview" ? 16 : sound->bitDepth;
        data = std::make_shared<const std::string> (ext == "flac" ? AudioGenerator::flac (*sound, f) : AudioGenerator::wav (*sound, f));
        std::lock_guard<std::mutex> g (cacheLock);
        if (fileCache.emplace (key, data).second)
        {
            cacheOrder.push_back (key);
            while (cacheOrder.size() > 24)
            {
                fileCache.erase (cacheOrder.front());
                cacheOrder.erase (cacheOrder.begin());
            }
        }
    }
    // Ranges are cut by the HTTP layer from the whole file (206 with
    // Content-Range); one that lies wholly outside the file is refused here.
    for (const auto& [first, last] : req.ranges)
    {
        const auto size = static_cast<long long> (data->size());
        const bool satisfiable = first >= 0 ? first < size && (last < 0 || last >= first) : last > 0;
        if (! satisfiable)
        {
            res.set_header ("Content-Range", "bytes */" + std::to_string (size));
            throw ApiError (416, 1, "the requested range lies outside the file");
        }
    }
    res.set_header ("Accept-Ranges", "bytes");
    res.set_header ("Cache-Control", "max-age=3600");
    res.set_content (*data, ext == "flac" ? "audio/flac" : "audio/wav");
}

void ServiceServer::installRoutes (httplib::Server& server)
{
    server.set_payload_max_length (options.maxBodyBytes);
    // Small replies go out at once: without TCP_NODELAY every TLS reply
    // waits for the peer's delayed acknowledgement (about 40 ms).
    server.set_socket_options (
        [] (socket_t sock)
        {
        int yes = 1;
        setsockopt (sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt (sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    server.set_keep_alive_timeout (2);
    server.set_read_timeout (10);
    server.new_task_queue = [] { return new httplib::ThreadPool (48); };

    server.set_exception_handler (
        [this] (const httplib::Request&, httplib::Response& res, std::exception_ptr)
        {
        log.write ("ERROR", "unexpected failure while serving a request");
        sendError (res, 500, 18, "internal failure");
    });

    // Replies the HTTP layer makes itself (unknown path, body too large,
    // unreadable request) get the same JSON error shape as the handlers' own.
    server.set_error_handler (httplib::Server::HandlerWithResponse (
        [this] (const httplib::Request& req, httplib::Response& res)
        {
        if (! res.body.empty() || rawFailureBody)
            return httplib::Server::HandlerResponse::Unhandled;
        const int status = res.status;
        if (status == 404)
            sendError (res, 404, 2, "no such endpoint or file");
        else if (status == 413)
            sendError (res, 413, 13, "the request body is too large");
        else if (status == 416)
            sendError (res, 416, 1, "the requested range lies outside the file");
        else if (status < 500)
            sendError (res, status, 1, "the request could not be read");
        else
            sendError (res, status, 18, "internal failure");
        recordRequest (req, res);
        return httplib::Server::HandlerResponse::Handled;
    }));

    // Recorded before the reply is written, so that a test reading the log
    // right after a reply finds the request in it.
    server.set_post_routing_handler ([this] (const httplib::Request& req, httplib::Response& res) { recordRequest (req, res); });

    server.set_logger (
        [this] (const httplib::Request& req, const httplib::Response& res)
        {
        log.write ("INFO", req.method + " " + req.path.substr (0, 200) + " " + std::to_string (res.status));
        requestRecorded = false;
        rawFailureBody = false;
    });

    // --- Connection probe and pages ------------------------------------------------
    server.Get ("/",
                [this] (const httplib::Request& req, httplib::Response& res) {
        route (req, res, [&] { sendJson (res, { { "service", "orvanta-service" }, { "status", "ok" } }); });
    });

    server.Get ("/v2/authorize/authenticate-url/([^/]+)",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            const std::string attemptId = req.matches[1];
            if (! isAttemptId (attemptId))
                throw ApiError::badRequest ("the attempt id must be a plain identifier");
            state.createAttempt (attemptId);
            res.status = 200;
            res.set_content (baseUrl + "/signin?attempt=" + attemptId, "text/plain");
        });
    });

    server.Get ("/signin",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            const auto attemptId = param (req, "attempt");
            if (! isAttemptId (attemptId) || ! state.attemptExists (attemptId))
                throw ApiError::notFound ("unknown sign-in attempt");
            if (req.has_param ("auto"))
            {
                completeSignIn (attemptId, param (req, "auto"), res);
                return;
            }
            std::string options_;
            for (const auto& u : state.users())
                options_ += "<option value=\"" + htmlEscape (u.id) + "\">" + htmlEscape (u.displayName) + " (" + htmlEscape (u.email) + ")</option>";
            res.status = 200;
            res.set_header ("Cache-Control", "no-store");
            res.set_content (page ("Sign in to Orvanta", "<form method=\"post\" action=\"/signin\"><input type=\"hidden\" name=\"attempt\" value=\""
                                                             + htmlEscape (attemptId) + "\"><p><label>Account <select name=\"user\">" + options_
                                                             + "</select></label></p><p><button type=\"submit\">Sign in</button></p></form>"),
                             "text/html; charset=utf-8");
        });
    });

    server.Post ("/signin", [this] (const httplib::Request& req, httplib::Response& res)
                 { route (req, res, [&] { completeSignIn (param (req, "attempt"), param (req, "user"), res); }); });

    server.Post ("/v2/authorize/identify",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            const auto token = JsonFields::requireString (body, "ApiKey", 256, true);
            const auto clientId = JsonFields::requireString (body, "ClientId", 256, true);
            sendJson (res, state.identify (token, clientId));
        });
    });

    server.Post ("/v1/authorize/refresh-api-key",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            const auto key = JsonFields::requireString (body, "ApiKey", 256, true);
            const auto clientId = JsonFields::requireString (body, "ClientId", 256, true);
            sendJson (res, state.refreshKey (key, clientId));
        });
    });

    const std::vector<std::pair<std::string, std::string>> pages = {
        { "/account/dashboard", "Account dashboard" },
        { "/account/profile", "My account" },
        { "/account/team", "My team" },
        { "/download", "Download Orvanta" },
    };
    for (const auto& [path, title] : pages)
    {
        const std::string t = title;
        server.Get (path,
                    [this, t] (const httplib::Request& req, httplib::Response& res)
                    {
            route (req, res,
                   [&]
                   {
                res.status = 200;
                res.set_content (page (t, "<p>This page belongs to the local Orvanta service.</p>"
                                          "<p>Latest version: "
                                              + htmlEscape (options.latestVersion) + "</p>"),
                                 "text/html; charset=utf-8");
            });
        });
    }

    server.Get ("/download/version.txt",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            res.status = 200;
            res.set_content (options.latestVersion + "\n", "text/plain");
        });
    });

    // --- Catalogue -----------------------------------------------------------------
    server.Get ("/v2/orvanta/libraries",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            Json list = Json::array();
            for (const auto* lib : catalogue.topLevelLibraries())
                list.push_back (catalogue.libraryJson (*lib, baseUrl));
            sendJson (res, list);
        });
    });

    auto search = [this] (const httplib::Request& req, httplib::Response& res, const std::string& scope)
    {
        route (req, res,
               [&]
               {
            if (! scope.empty() && catalogue.findLibrary (scope) == nullptr)
                throw ApiError::notFound ("unknown library: " + scope);
            const auto body = bodyObject (req);
            const auto user = state.authenticateBody (body);
            CatalogueSearch s (catalogue, baseUrl);
            sendJson (res, s.run (scope, body, [&] (const std::string& id) { return state.readableMembers (user, id); }));
        });
    };
    server.Post ("/v2/orvanta/search", [search] (const httplib::Request& req, httplib::Response& res) { search (req, res, ""); });
    server.Post ("/v2/orvanta/search/([A-Za-z0-9_-]+)", [search] (const httplib::Request& req, httplib::Response& res) { search (req, res, req.matches[1]); });

    server.Post ("/v1/orvanta/collection",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            state.authenticateBody (body, "apiKey", "clientId");
            if (! body.contains ("sounds") || ! body["sounds"].is_array())
                throw ApiError::badRequest ("sounds must be an array");
            if (body["sounds"].size() > 1000)
                throw ApiError (413, 13, "too many sounds in one call");
            Json sounds = Json::array();
            for (const auto& s : body["sounds"])
            {
                if (! s.is_object())
                    throw ApiError::badRequest ("each sound must be an object");
                const auto id = JsonFields::requireString (s, "soundId", 128, true);
                if (const auto* sound = catalogue.findSound (id))
                    sounds.push_back (catalogue.soundJson (*sound, baseUrl));
            }
            sendJson (res, { { "sounds", sounds } });
        });
    });

    // --- Collections ---------------------------------------------------------------
    auto post = [this, &server] (const char* path, std::function<void (const ServiceState::User&, const Json&, httplib::Response&)> f)
    {
        server.Post (path,
                     [this, f] (const httplib::Request& req, httplib::Response& res)
                     {
            route (req, res,
                   [&]
                   {
                const auto body = bodyObject (req);
                const auto user = state.authenticateBody (body);
                f (user, body, res);
            });
        });
    };
    const Json ok = { { "status", "success" } };

    post ("/v3/collection/user", [this] (const auto& u, const Json&, auto& res) { sendJson (res, state.userCollections (u)); });
    post ("/v1/collection/tree",
          [this, ok] (const auto& u, const Json& b, auto& res)
          {
        state.postTree (u, b);
        sendJson (res, ok);
    });
    post ("/v1/collection/manage", [this] (const auto& u, const Json& b, auto& res) { sendJson (res, state.manage (u, b)); });
    post ("/v1/collection/delete",
          [this, ok] (const auto& u, const Json& b, auto& res)
          {
        state.remove (u, b);
        sendJson (res, ok);
    });
    post ("/v1/collection/unsubscribe",
          [this, ok] (const auto& u, const Json& b, auto& res)
          {
        state.unsubscribe (u, b);
        sendJson (res, ok);
    });
    post ("/v1/collection/members",
          [this] (const auto& u, const Json& b, auto& res)
          {
        // The new version as bare decimal digits and nothing else.
        const auto version = state.modifyMembers (u, b);
        res.status = 200;
        res.set_content (std::to_string (version), "text/plain");
    });
    post ("/v1/collection/history", [this] (const auto& u, const Json& b, auto& res) { sendJson (res, state.history (u, b)); });
    post ("/v1/collection/share", [this] (const auto& u, const Json& b, auto& res) { sendJson (res, state.share (u, b)); });
    post ("/v1/collection/highlander", [this] (const auto& u, const Json& b, auto& res) { sendJson (res, state.setOwner (u, b)); });

    server.Get ("/v1/collection/share",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            const auto user = state.authenticate (param (req, "apiKey"), param (req, "clientId"));
            const auto id = param (req, "collectionId");
            if (id.empty())
                throw ApiError::badRequest ("missing collectionId");
            sendJson (res, state.shareInfo (user, id));
        });
    });

    // --- Analytics -----------------------------------------------------------------
    server.Post ("/v2/analytics",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            const auto user = state.authenticateBody (body);
            if (! body.contains ("Events") || ! body["Events"].is_array())
                throw ApiError::badRequest ("Events must be an array");
            for (const auto& e : body["Events"])
                if (! e.is_object())
                    throw ApiError::badRequest ("each event must be an object");
            Json record;
            record["userId"] = user.id;
            record["ClientId"] = body["ClientId"];
            record["Events"] = ServiceLog::maskSecrets (body["Events"]);
            const auto count = body["Events"].size();
            hooks.recordAnalytics (record);
            sendJson (res, { { "status", "success" }, { "received", count } });
        });
    });

    // --- Files ---------------------------------------------------------------------
    server.Get ("/files/artwork/([A-Za-z0-9_-]{1,100})\\.png",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            const std::string name = req.matches[1];
            if (! catalogue.hasArtwork (name))
                throw ApiError::notFound ("unknown picture");
            const bool icon = name.size() > 5 && name.compare (name.size() - 5, 5, "-icon") == 0;
            res.set_header ("Cache-Control", "max-age=3600");
            res.set_content (PngGenerator::artwork (name, icon ? 32 : 128), "image/png");
        });
    });

    server.Get ("/files/(preview|download)/([A-Za-z0-9_-]{1,100})\\.(wav|flac)", [this] (const httplib::Request& req, httplib::Response& res)
                { route (req, res, [&] { serveAudio (req, req.matches[1], req.matches[2], req.matches[3], res); }); });

    // --- Test hooks (pre-routing refuses them unless --test-hooks) -------------------
    server.Post ("/test/fail",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            const auto path = JsonFields::requireString (body, "path", 512);
            TestHooks::Failure f;
            f.httpStatus = static_cast<int> (JsonFields::optionalInteger (body, "status").value_or (500));
            f.code = static_cast<int> (JsonFields::optionalInteger (body, "code").value_or (18));
            f.message = JsonFields::optionalString (body, "message").value_or ("injected failure");
            f.rawBody = JsonFields::optionalString (body, "body", 1 << 20);
            const auto count = JsonFields::optionalInteger (body, "count").value_or (1);
            if (f.httpStatus < 300 || f.httpStatus > 599 || count < 1 || count > 1000)
                throw ApiError::badRequest ("status must lie between 300 and 599 and count between 1 and 1000");
            hooks.addFailures (path, f, static_cast<int> (count));
            sendJson (res, { { "status", "success" } });
        });
    });

    server.Post ("/test/version-offset",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            const auto offset = JsonFields::optionalInteger (body, "offset");
            if (! offset || *offset < 0 || *offset > 1000000)
                throw ApiError::badRequest ("offset must be a whole number from 0");
            state.addVersionOffset (*offset);
            sendJson (res, { { "status", "success" } });
        });
    });

    server.Post ("/test/history-script",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            const auto body = bodyObject (req);
            const auto id = JsonFields::requireString (body, "collectionId", 128);
            if (! body.contains ("pages") || ! body["pages"].is_array())
                throw ApiError::badRequest ("pages must be an array of reply objects");
            hooks.scriptHistory (id, body["pages"]);
            sendJson (res, { { "status", "success" } });
        });
    });

    server.Get ("/test/requests",
                [this] (const httplib::Request& req, httplib::Response& res) {
        route (req, res, [&] { sendJson (res, { { "requests", hooks.requests() } }); });
    });

    server.Get ("/test/analytics",
                [this] (const httplib::Request& req, httplib::Response& res) {
        route (req, res, [&] { sendJson (res, { { "batches", hooks.analytics() } }); });
    });

    server.Get ("/test/last-callback",
                [this] (const httplib::Request& req, httplib::Response& res)
                {
        route (req, res,
               [&]
               {
            const auto attempt = param (req, "attempt");
            auto uri = hooks.lastCallback (attempt);
            if (! uri)
                throw ApiError::notFound ("no callback for this attempt");
            sendJson (res, { { "attempt", attempt }, { "uri", *uri } });
        });
    });

    server.Post ("/test/reset",
                 [this] (const httplib::Request& req, httplib::Response& res)
                 {
        route (req, res,
               [&]
               {
            hooks.reset();
            state.resetToSeed();
            sendJson (res, { { "status", "success" } });
        });
    });
}

void ServiceServer::start()
{
    if (! options.logPath.empty() && ! log.open (options.logPath))
        throw std::runtime_error ("cannot open the log file " + options.logPath);

    auto pair = options.certificatePath.empty() ? CertificateIssuer::issueFromAuthority (options.authorityFolder)
                                                : CertificateIssuer::loadPair (options.certificatePath, options.keyPath);

    https = std::make_unique<httplib::SSLServer> (pair.certificate.get(), pair.key.get());
    if (! https->is_valid())
        throw std::runtime_error ("the TLS server could not be set up");
    installRoutes (*https);

    boundHttps = options.port == 0 ? https->bind_to_any_port ("127.0.0.1") : (https->bind_to_port ("127.0.0.1", options.port) ? options.port : -1);
    if (boundHttps <= 0)
        throw std::runtime_error ("cannot listen on 127.0.0.1 port " + std::to_string (options.port));

    if (options.httpPort >= 0)
    {
        http = std::make_unique<httplib::Server>();
        installRoutes (*http);
        boundHttp = options.httpPort == 0 ? http->bind_to_any_port ("127.0.0.1") : (http->bind_to_port ("127.0.0.1", options.httpPort) ? options.httpPort : -1);
        if (boundHttp <= 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1 port " + std::to_string (options.httpPort));
    }

    baseUrl = "https://127.0.0.1:" + std::to_string (boundHttps);
    state.setBaseUrl (baseUrl);
    state.setTokenLifetime (std::chrono::milliseconds (options.tokenLifetimeMs));
    catalogue.generate();
    state.open (options.dataFolder, options.seed);
    if (! state.isSeeded())
        catalogue.clear();

    log.write ("INFO", "listening on " + baseUrl + (http ? " and http://127.0.0.1:" + std::to_string (boundHttp) : std::string())
                           + (options.testHooks ? " with test hooks" : ""));

    if (! options.portFile.empty())
    {
        const auto tmp = options.portFile + ".tmp";
        {
            std::ofstream out (tmp);
            out << dump ({ { "https", boundHttps }, { "http", http ? boundHttp : 0 } }) << "\n";
            if (! out)
                throw std::runtime_error ("cannot write the port file " + options.portFile);
        }
        std::rename (tmp.c_str(), options.portFile.c_str());
    }
    std::printf ("orvanta-service listening %s\n", baseUrl.c_str());
    if (http)
        std::printf ("orvanta-service listening http://127.0.0.1:%d\n", boundHttp);
    std::fflush (stdout);
}

void ServiceServer::serve()
{
    std::thread plain;
    if (http)
        plain = std::thread ([this] { http->listen_after_bind(); });
    https->listen_after_bind();
    if (plain.joinable())
        plain.join();
    log.write ("INFO", "stopped");
}

void ServiceServer::stop()
{
    if (https)
        https->stop();
    if (http)
        http->stop();
}

} // namespace orvsvc
