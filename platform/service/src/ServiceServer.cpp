/*
 * Answers HTTP requests by matching them against one table of routes and turning whatever the
 * chosen handler produces or throws into a reply. A request enters through handle(), which applies
 * the test hooks, calls dispatch() and passes the result to finish() for the log; a request the
 * server itself rejects enters through refuse() and ends in finish() too. Handlers report failure
 * by throwing ApiError, so they hold little error code of their own. start() has to succeed before
 * serve(), because it creates the servers and fills in the base URL, state and catalogue. The
 * HTTPS and plain-HTTP servers run on several threads and share the same state, hooks and audio
 * cache.
 */
#include "ServiceServer.h"

#include "ApiError.h"
#include "AudioGenerator.h"
#include "CatalogueSearch.h"
#include "CertificateIssuer.h"
#include "JsonFields.h"
#include "Pages.h"
#include "PngGenerator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

namespace service
{

namespace
{
// Writes compact JSON. The replace handler puts U+FFFD in place of invalid UTF-8; with the default
// handler a bad byte in a client's text would throw while the reply is being built.
std::string dump (const Json& j) { return j.dump (-1, ' ', false, Json::error_handler_t::replace); }

// Accepts 1 to 64 letters, digits, dashes and underscores. The callers rely on this narrow set
// when they put the id into a URL or a log line without escaping it.
bool isAttemptId (const std::string& s)
{
    if (s.empty() || s.size() > 64)
        return false;
    // The cast matters because isalnum() is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (const char c : s)
        if (! (std::isalnum (static_cast<unsigned char> (c)) || c == '-' || c == '_'))
            return false;
    return true;
}

Json bodyObject (const HttpRequest& req) { return JsonFields::parseObject (req.body); }

// Searching backwards from position 0 can only match at the start, so this is a prefix test. The
// closing slash keeps a path such as /testing out.
bool isTestPath (const std::string& path) { return path.rfind ("/test/", 0) == 0; }

// The one byte range a reply may serve. Several ranges get the whole file;
// so does a header that is not a byte range at all.
struct ByteRange
{
    // The kind decides the reply in audio(): whole gives 200, part gives 206 and unsatisfiable
    // gives 416.
    enum class Kind
    {
        whole,
        part,
        unsatisfiable
    } kind = Kind::whole;
    // Both ends are inclusive offsets, as in the HTTP header, and mean something only when the
    // kind is part.
    size_t first = 0, last = 0;
};

// Reads a Range header against a file of the given size. With a size of 1000, "bytes=0-99" gives 0
// to 99, "bytes=900-" and "bytes=-100" both give 900 to 999, and "bytes=2000-" is unsatisfiable. A
// header that does not parse falls back to the whole file instead of an error.
ByteRange parseRange (const std::string& header, size_t size)
{
    ByteRange r;
    const std::string prefix = "bytes=";
    if (header.compare (0, prefix.size(), prefix) != 0 || header.find (',') != std::string::npos)
        return r;
    const auto byteRanges = header.substr (prefix.size());
    const auto dash = byteRanges.find ('-');
    if (dash == std::string::npos)
        return r;
    const auto from = byteRanges.substr (0, dash), to = byteRanges.substr (dash + 1);
    // Parses an unsigned decimal. The digit check comes first because stoull would also take
    // leading spaces and signs, and the limit of 18 digits keeps the value within 64 bits, so
    // stoull cannot throw for overflow.
    auto number = [] (const std::string& s, size_t& v)
    {
        if (s.empty() || s.size() > 18 || s.find_first_not_of ("0123456789") != std::string::npos)
            return false;
        v = static_cast<size_t> (std::stoull (s));
        return true;
    };
    size_t a = 0, b = 0;
    if (from.empty())
    {
        // No number before the dash means the last b bytes of the file.
        if (! number (to, b))
            return r;
        // An empty file has to leave here, since size - 1 below would wrap round to a huge value.
        if (b == 0 || size == 0)
            return { ByteRange::Kind::unsatisfiable };
        // A suffix longer than the file is cut to the file: with size 1000, "bytes=-5000" starts
        // at 0.
        return { ByteRange::Kind::part, size - std::min (b, size), size - 1 };
    }
    // An end before the start, as in "bytes=5-2", counts as malformed and gets the whole file, not
    // a 416.
    if (! number (from, a) || (! to.empty() && (! number (to, b) || b < a)))
        return r;
    // This also catches every start in an empty file, so size - 1 below cannot wrap.
    if (a >= size)
        return { ByteRange::Kind::unsatisfiable };
    // An end past the file is pulled back to the last byte: "bytes=900-5000" on 1000 bytes gives
    // 900 to 999.
    return { ByteRange::Kind::part, a, to.empty() ? size - 1 : std::min (b, size - 1) };
}

struct PageTitle
{
    const char* path;
    const char* title;
};
// Each path here also needs a route to accountPage in routeTable(). The reverse holds too:
// accountPage writes no reply for a routed path that is absent from this table.
const PageTitle accountPages[] = {
    { "/account/dashboard", "Account dashboard" },
    { "/account/profile", "My account" },
    { "/account/team", "My team" },
    { "/download", "Download Orvanta" },
};
} // namespace

// Members are built in the order the class declares them, so catalogue and hooks already exist
// when state receives them. Keep that order when moving fields. No port is bound and no file is
// opened until start().
ServiceServer::ServiceServer (const ServiceOptions& o)
    : options (o)
    , state (catalogue, hooks)
    , routes (routeTable())
{
}

ServiceServer::~ServiceServer() = default;

// ---------------------------------------------------------------------------
// Routing

std::vector<ServiceServer::Route> ServiceServer::routeTable()
{
    // A row of plain pointers keeps the table below easy to read; the loop after it turns each row
    // into a Route with its compiled pattern.
    struct Entry
    {
        const char* method;
        const char* path;
        Handler handler;
    };
    // The first row whose path and method both match wins. Groups in parentheses reach the handler
    // as req.matches[1] and up, so changing a pattern's groups shifts the indexes its handler
    // reads; audio() expects the kind in 1, the sound id in 2 and the extension in 3.
    const Entry entries[] = {
        { "GET", "/", &ServiceServer::probe },
        { "GET", "/v2/authorize/authenticate-url/([^/]+)", &ServiceServer::authenticateUrl },
        { "GET", "/signin", &ServiceServer::signInForm },
        { "POST", "/signin", &ServiceServer::signInChosen },
        { "POST", "/v2/authorize/identify", &ServiceServer::identify },
        { "POST", "/v1/authorize/refresh-api-key", &ServiceServer::refreshKey },
        { "GET", "/account/dashboard", &ServiceServer::accountPage },
        { "GET", "/account/profile", &ServiceServer::accountPage },
        { "GET", "/account/team", &ServiceServer::accountPage },
        { "GET", "/download", &ServiceServer::accountPage },
        { "GET", "/download/version.txt", &ServiceServer::versionText },
        { "GET", "/favicon.ico", &ServiceServer::favicon },

        { "GET", "/v2/orvanta/libraries", &ServiceServer::libraries },
        { "POST", "/v2/orvanta/search", &ServiceServer::search },
        { "POST", "/v2/orvanta/search/([A-Za-z0-9_-]+)", &ServiceServer::search },
        { "POST", "/v1/orvanta/collection", &ServiceServer::catalogueSounds },

        { "POST", "/v3/collection/user", &ServiceServer::userCollections },
        { "POST", "/v1/collection/tree", &ServiceServer::postTree },
        { "POST", "/v1/collection/manage", &ServiceServer::manage },
        { "POST", "/v1/collection/delete", &ServiceServer::deleteCollection },
        { "POST", "/v1/collection/unsubscribe", &ServiceServer::unsubscribe },
        { "POST", "/v1/collection/members", &ServiceServer::members },
        { "POST", "/v1/collection/history", &ServiceServer::history },
        { "POST", "/v1/collection/share", &ServiceServer::share },
        { "GET", "/v1/collection/share", &ServiceServer::shareInfo },
        { "POST", "/v1/collection/highlander", &ServiceServer::handOver },

        { "POST", "/v2/analytics", &ServiceServer::analytics },
        { "GET", "/files/artwork/([A-Za-z0-9_-]{1,100})\\.png", &ServiceServer::artwork },
        { "GET", "/files/(preview|download)/([A-Za-z0-9_-]{1,100})\\.(wav|flac)", &ServiceServer::audio },

        { "POST", "/test/fail", &ServiceServer::hookFail },
        { "POST", "/test/version-offset", &ServiceServer::hookVersionOffset },
        { "POST", "/test/history-script", &ServiceServer::hookHistoryScript },
        { "GET", "/test/requests", &ServiceServer::hookRequests },
        { "GET", "/test/analytics", &ServiceServer::hookAnalytics },
        { "GET", "/test/last-callback", &ServiceServer::hookLastCallback },
        { "POST", "/test/reset", &ServiceServer::hookReset },
    };
    std::vector<Route> table;
    for (const auto& e : entries)
    {
        const std::string path = e.path;
        // A path counts as a pattern only if it holds a round or square opening bracket or a
        // backslash. The dot in /download/version.txt is therefore compared as a plain dot, and a
        // new pattern built only from other regex characters would be compared as plain text.
        const bool literal = path.find_first_of ("([\\") == std::string::npos;
        // Patterns are compiled once here, since compiling a std::regex for each request would be
        // slow. A literal route carries an empty regex that dispatch() does not consult.
        table.push_back ({ e.method, path, literal ? std::regex() : std::regex (path), literal, e.handler });
    }
    return table;
}

// Finds and runs the handler for a request. It returns false when no route has the path, and
// throws a 405 when the path exists but not for this method.
bool ServiceServer::dispatch (HttpRequest& req, HttpResponse& res)
{
    bool pathKnown = false;
    for (const auto& r : routes)
    {
        std::smatch m;
        // regex_match has to cover the entire path, so a pattern needs no anchors and extra
        // trailing text makes it fail.
        if (r.literal ? req.path != r.path : ! std::regex_match (req.path, m, r.pattern))
            continue;
        // The search goes on after a wrong method because a path may have several rows, as /signin
        // has for GET and POST.
        pathKnown = true;
        if (r.method != req.method)
            continue;
        // Index 0 holds the full path for both kinds of route, so a handler can tell from the size
        // whether a group was captured.
        req.matches.clear();
        if (r.literal)
            req.matches.push_back (req.path);
        else
            for (const auto& group : m)
                req.matches.push_back (group.str());
        (this->*r.handler) (req, res);
        return true;
    }
    // The method comes from the client, so at most 16 characters of it are echoed back.
    if (pathKnown)
        throw ApiError (405, ErrorCode::invalidRequest, "this endpoint does not take " + req.method.substr (0, 16));
    return false;
}

// Takes one request to a finished reply. Exceptions derived from std::exception stop here, which
// is what lets the handlers throw freely.
void ServiceServer::handle (HttpRequest& req, HttpResponse& res)
{
    // Test paths exist only with the test flag; injected failures answer
    // before the endpoint runs, so the failed call changes nothing.
    const bool testPath = isTestPath (req.path);
    // Without the flag a test path gets the same answer as an unknown path. The next branch asks
    // for an injected failure only with the flag set and only for other paths, so a test cannot
    // block the endpoints it needs to control the service.
    if (testPath && ! options.testHooks)
        sendError (res, 404, ErrorCode::notFound, "no such endpoint or file");
    else if (auto failure = testPath || ! options.testHooks ? std::optional<TestHooks::Failure>() : hooks.takeFailure (req.path))
    {
        // A raw body is sent exactly as the test gave it, which lets a client be tried against
        // replies that are not JSON.
        if (failure->rawBody)
        {
            res.status = failure->httpStatus;
            res.set (*failure->rawBody, "text/plain");
        }
        else
            sendErrorBody (res, failure->httpStatus, failure->code, failure->message); // any code a test asks for
    }
    else
    {
        try
        {
            if (! dispatch (req, res))
                sendError (res, 404, ErrorCode::notFound, "no such endpoint or file");
        }
        catch (const ApiError& e)
        {
            // Headers set before the throw belonged to the reply that was not sent, so they go.
            // Content-Range stays because audio() sets it just before its 416 to tell the client
            // the file's size.
            res.headers.erase (std::remove_if (res.headers.begin(), res.headers.end(), [] (const auto& h) { return h.first != "Content-Range"; }),
                               res.headers.end());
            sendError (res, e.httpStatus(), e.code(), e.what());
        }
        catch (const std::exception& e)
        {
            // The details of an unexpected exception go to the log only; the client gets a fixed
            // text.
            log.write ("ERROR", std::string ("request failed: ") + e.what());
            res.headers.clear();
            sendError (res, 500, ErrorCode::internalFailure, "internal failure");
        }
        // Compaction runs after the reply has been built, in its own try block, so a failure here
        // is logged and does not turn a completed request into an error.
        try
        {
            state.compactIfDue();
        }
        catch (const std::exception& e)
        {
            log.write ("ERROR", std::string ("the state could not be compacted: ") + e.what());
        }
    }
    finish (req, res);
}

// Builds the reply for a request that the HttpServer rejected itself and that never reached
// dispatch(). Statuses without a case of their own keep their number and get a general message.
void ServiceServer::refuse (const HttpRequest& req, int status, HttpResponse& res)
{
    switch (status)
    {
        case 413:
            sendError (res, 413, ErrorCode::tooLarge, "the request body is too large");
            break;
        case 415:
            sendError (res, 415, ErrorCode::invalidRequest, "compressed request bodies are not accepted");
            break;
        case 431:
            sendError (res, 431, ErrorCode::invalidRequest, "the request headers are too large");
            break;
        case 501:
            sendError (res, 501, ErrorCode::invalidRequest, "the only transfer coding accepted is chunked");
            break;
        case 500:
            sendError (res, 500, ErrorCode::internalFailure, "internal failure");
            break;
        default:
            sendError (res, status, ErrorCode::invalidRequest, "the request could not be read");
    }
    finish (req, res);
}

// Common end of handled and refused requests. The log line holds just the method, path and status,
// for example "GET /signin 200"; lengths are capped at 16 and 200 characters, and an empty method
// appears as a dash.
void ServiceServer::finish (const HttpRequest& req, const HttpResponse& res)
{
    if (options.testHooks)
        recordRequest (req, res);
    log.write ("INFO",
               (req.method.empty() ? std::string ("-") : req.method.substr (0, 16)) + " " + req.path.substr (0, 200) + " " + std::to_string (res.status));
}

// Keeps a masked copy of the request for GET /test/requests.
void ServiceServer::recordRequest (const HttpRequest& req, const HttpResponse& res)
{
    // Test calls are left out, so reading the list does not change it.
    if (isTestPath (req.path))
        return;
    Json entry;
    entry["method"] = req.method;
    entry["path"] = req.path;
    Json query = Json::object();
    // Values under a secret name become ***, while the others are kept up to maxKeptText
    // characters.
    for (const auto& [k, v] : req.params)
        query[k] = ServiceLog::isSecretName (k) ? std::string ("***") : v.substr (0, TestHooks::maxKeptText);
    entry["query"] = query;
    // The weight is the path length plus a flat 64, and the body size is added only if the body is
    // kept. A call to /v1/collection/share (20 characters) with a body of 300 bytes weighs 384.
    size_t weight = req.path.size() + 64;
    if (! req.body.empty())
    {
        // Only bodies of a size a real call has are kept, parsed and masked.
        Json parsed = req.body.size() > TestHooks::maxKeptBody || JsonFields::nestingDepth (req.body) > JsonFields::maxNesting
                          ? Json (Json::value_t::discarded)
                          : Json::parse (req.body, nullptr, false);
        // A discarded value covers three cases: too large, nested too deeply, or not valid JSON,
        // for which parse() returns it instead of throwing. Only the byte count is kept then,
        // because masking needs parsed fields.
        if (! parsed.is_discarded())
        {
            entry["body"] = ServiceLog::maskSecrets (parsed);
            weight += req.body.size();
        }
        else
            entry["body"] = "<" + std::to_string (req.body.size()) + " bytes, not kept>";
    }
    entry["status"] = res.status;
    hooks.recordRequest (std::move (entry), weight);
}

void ServiceServer::sendJson (HttpResponse& res, const Json& value, int status)
{
    res.status = status;
    res.set (dump (value), "application/json");
}

void ServiceServer::sendError (HttpResponse& res, int status, ErrorCode code, const std::string& message)
{
    sendErrorBody (res, status, toNumber (code), message);
}

// Gives handlers' errors, refusals and injected failures one shape: status, code and message. The
// code is a plain int so that a test can ask for a number outside ErrorCode.
void ServiceServer::sendErrorBody (HttpResponse& res, int status, int code, const std::string& message)
{
    sendJson (res, { { "status", "error" }, { "code", code }, { "message", message } }, status);
}

void ServiceServer::sendSuccess (HttpResponse& res) { sendJson (res, { { "status", "success" } }); }

// ---------------------------------------------------------------------------
// Probe, sign-in and pages

void ServiceServer::probe (const HttpRequest&, HttpResponse& res) { sendJson (res, { { "service", "orvanta-service" }, { "status", "ok" } }); }

// Opens a sign-in attempt under an id chosen by the client and answers with the address to visit.
// The address uses the HTTPS base URL even when the request came over plain HTTP.
void ServiceServer::authenticateUrl (const HttpRequest& req, HttpResponse& res)
{
    const auto& attemptId = req.matches[1];
    if (! isAttemptId (attemptId))
        throw ApiError::badRequest ("the attempt id must be a plain identifier");
    state.accounts().createAttempt (attemptId);
    res.set (baseUrl + "/signin?attempt=" + attemptId, "text/plain");
}

void ServiceServer::signInForm (const HttpRequest& req, HttpResponse& res)
{
    const auto attemptId = req.param ("attempt");
    // With an auto parameter the form is skipped: its value is taken as the user and the reply is
    // a redirect.
    if (req.hasParam ("auto"))
        return completeSignIn (req, attemptId, req.param ("auto"), true, res);
    // The format is checked before the attempt is looked up. A browser gets an HTML page, while
    // other clients get the JSON error through the exception.
    if (! isAttemptId (attemptId) || ! state.accounts().attemptOpen (attemptId))
    {
        if (Pages::wantsPage (req))
            return Pages::send (res, 404, "Sign-in expired", std::string ("<p>") + Pages::expiredText + ".</p>");
        throw ApiError::notFound ("unknown sign-in attempt");
    }
    std::string choices;
    // User data goes into both an attribute and visible text, so every piece is escaped.
    for (const auto& u : state.accounts().users())
        choices += "<option value=\"" + Pages::escape (u.id) + "\">" + Pages::escape (u.displayName) + " (" + Pages::escape (u.email) + ")</option>";
    Pages::send (res, 200, "Sign in to Orvanta",
                 "<form method=\"post\" action=\"/signin\"><input type=\"hidden\" name=\"attempt\" value=\"" + Pages::escape (attemptId)
                     + "\"><label>Account <select name=\"user\">" + choices + "</select></label><button type=\"submit\">Sign in</button></form>");
}

void ServiceServer::signInChosen (const HttpRequest& req, HttpResponse& res) { completeSignIn (req, req.param ("attempt"), req.param ("user"), false, res); }

// Exchanges an open attempt and a chosen user for a token, and hands the token to the application
// through a callback address. It serves both the automatic sign-in, with redirect set, and the
// posted form, without it.
void ServiceServer::completeSignIn (const HttpRequest& req, const std::string& attemptId, const std::string& user, bool redirect, HttpResponse& res)
{
    const bool page = Pages::wantsPage (req);
    std::optional<std::string> token;
    // Errors are caught here only to show a browser an HTML page. For other clients the bare throw
    // passes the same exception on to handle().
    try
    {
        if (! isAttemptId (attemptId))
            throw ApiError::badRequest ("attempt must be a plain identifier");
        token = state.accounts().completeAttempt (attemptId, user);
        if (! token)
            throw ApiError::notFound ("unknown sign-in attempt");
    }
    catch (const ApiError& e)
    {
        if (! page)
            throw;
        // The expired page depends on the exact text thrown above, so that message and this
        // comparison have to change together. Other errors show their own escaped text.
        const bool expired = e.code() == ErrorCode::notFound && std::string (e.what()) == "unknown sign-in attempt";
        return Pages::send (res, e.httpStatus(), expired ? "Sign-in expired" : "Sign-in failed",
                            "<p>" + (expired ? std::string (Pages::expiredText) + "." : Pages::escape (e.what())) + "</p>");
    }
    // The address carries the token, so the log line below names only the attempt. The recorded
    // callback is what /test/last-callback returns.
    const auto uri = "Orvanta://auth/" + *token;
    hooks.recordCallback (attemptId, uri);
    log.write ("INFO", "sign-in completed for attempt " + attemptId);
    // The page sends the browser on by itself and offers the same address,
    // for when the hand-over to the application does not happen.
    Pages::send (res, redirect ? 302 : 200, "Signed in",
                 "<p>You are signed in. Orvanta opens by itself; <a id=\"callback\" href=\"" + Pages::escape (uri)
                     + "\">return to Orvanta</a> if it did not open.</p>",
                 "<meta http-equiv=\"refresh\" content=\"0;url=" + Pages::escape (uri) + "\">");
    // The header takes the address as it is; only the copies inside the HTML are escaped.
    if (redirect)
        res.setHeader ("Location", uri);
}

// The ApiKey field is passed on as a token here, whereas refreshKey() passes the field of the same
// name as a key.
void ServiceServer::identify (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    const auto token = JsonFields::requireString (body, "ApiKey", 256, true);
    const auto clientId = JsonFields::requireString (body, "ClientId", 256, true);
    sendJson (res, state.identify (token, clientId));
}

void ServiceServer::refreshKey (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    const auto key = JsonFields::requireString (body, "ApiKey", 256, true);
    const auto clientId = JsonFields::requireString (body, "ClientId", 256, true);
    sendJson (res, state.refreshKey (key, clientId));
}

void ServiceServer::accountPage (const HttpRequest& req, HttpResponse& res)
{
    for (const auto& p : accountPages)
        if (req.path == p.path)
            return Pages::send (res, 200, p.title,
                                "<p>This page belongs to the local Orvanta service.</p><p>Latest version: " + Pages::escape (options.latestVersion) + "</p>");
}

void ServiceServer::versionText (const HttpRequest&, HttpResponse& res) { res.set (options.latestVersion + "\n", "text/plain"); }

void ServiceServer::favicon (const HttpRequest&, HttpResponse& res)
{
    // The picture is generated on each call, so the browser is told to keep it for 86400 seconds,
    // which is one day.
    res.setHeader ("Cache-Control", "max-age=86400");
    res.set (PngGenerator::artwork ("orvanta", 32), "image/png");
}

// ---------------------------------------------------------------------------
// Catalogue

void ServiceServer::libraries (const HttpRequest&, HttpResponse& res)
{
    // Starting from an explicit array makes an empty catalogue answer [] and not null.
    Json list = Json::array();
    for (const auto* lib : catalogue.topLevelLibraries())
        list.push_back (catalogue.libraryJson (*lib, baseUrl));
    sendJson (res, list);
}

// Serves both search routes. The plain one leaves a single match and an empty scope; the other
// captures a library id, which has to exist before the body is even read.
void ServiceServer::search (const HttpRequest& req, HttpResponse& res)
{
    const auto scope = req.matches.size() > 1 ? req.matches[1] : std::string();
    if (! scope.empty() && catalogue.findLibrary (scope) == nullptr)
        throw ApiError::notFound ("unknown library: " + scope);
    const auto body = bodyObject (req);
    const auto user = userOf (body);
    CatalogueSearch s (catalogue, baseUrl);
    // The search calls back through this lambda when it needs a collection's members, so they are
    // read with the rights of the signed-in user.
    sendJson (res, s.run (scope, body, [&] (const std::string& id) { return state.collections().readableMembers (user, id); }));
}

// Looks up a list of sounds by id. Unknown ids are skipped, so the reply can be shorter than the
// request and cannot be matched to it by position; an id sent twice comes back twice.
void ServiceServer::catalogueSounds (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    // The credential field names are spelled out because this endpoint does not use the defaults
    // behind userOf().
    state.authenticateBody (body, "apiKey", "clientId");
    // The contains() test has to come first: body is const, and operator[] on a const object must
    // not be given a missing key.
    if (! body.contains ("sounds") || ! body["sounds"].is_array())
        throw ApiError::badRequest ("sounds must be an array");
    if (body["sounds"].size() > 1000)
        throw ApiError::tooLarge ("too many sounds in one call");
    Json sounds = Json::array();
    for (const auto& s : body["sounds"])
    {
        // One malformed entry fails the whole call, unlike an unknown id.
        if (! s.is_object())
            throw ApiError::badRequest ("each sound must be an object");
        const auto id = JsonFields::requireString (s, "soundId", 128, true);
        if (const auto* sound = catalogue.findSound (id))
            sounds.push_back (catalogue.soundJson (*sound, baseUrl));
    }
    sendJson (res, { { "sounds", sounds } });
}

// ---------------------------------------------------------------------------
// Collections

void ServiceServer::userCollections (const HttpRequest& req, HttpResponse& res)
{
    // The POST collection handlers share this pattern: parse the body, find the user from its
    // credentials, then pass both to collections(). A refusal in any step leaves as an exception,
    // and calls without a result of their own answer with a plain success.
    const auto body = bodyObject (req);
    sendJson (res, state.collections().userCollections (userOf (body)));
}

void ServiceServer::postTree (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    state.collections().postTree (userOf (body), body);
    sendSuccess (res);
}

void ServiceServer::manage (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    sendJson (res, state.collections().manage (userOf (body), body));
}

void ServiceServer::deleteCollection (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    state.collections().remove (userOf (body), body);
    sendSuccess (res);
}

void ServiceServer::unsubscribe (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    state.collections().unsubscribe (userOf (body), body);
    sendSuccess (res);
}

void ServiceServer::members (const HttpRequest& req, HttpResponse& res)
{
    // The new version as bare decimal digits and nothing else.
    const auto body = bodyObject (req);
    res.set (std::to_string (state.collections().modifyMembers (userOf (body), body)), "text/plain");
}

void ServiceServer::history (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    sendJson (res, state.collections().history (userOf (body), body));
}

void ServiceServer::share (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    sendJson (res, state.collections().share (userOf (body), body));
}

void ServiceServer::shareInfo (const HttpRequest& req, HttpResponse& res)
{
    // A GET takes its credentials from the query string instead of a JSON body. They are checked
    // before collectionId, so bad credentials are reported first.
    const auto user = state.authenticate (req.param ("apiKey"), req.param ("clientId"));
    const auto id = req.param ("collectionId");
    if (id.empty())
        throw ApiError::badRequest ("missing collectionId");
    sendJson (res, state.collections().shareInfo (user, id));
}

void ServiceServer::handOver (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    sendJson (res, state.collections().setOwner (userOf (body), body));
}

// ---------------------------------------------------------------------------
// Analytics and files

void ServiceServer::analytics (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    const auto user = userOf (body);
    if (! body.contains ("Events") || ! body["Events"].is_array())
        throw ApiError::badRequest ("Events must be an array");
    // All events are checked before anything is recorded, so a batch is taken whole or refused
    // whole.
    for (const auto& e : body["Events"])
        if (! e.is_object())
            throw ApiError::badRequest ("each event must be an object");
    Json record;
    // The user id comes from the authenticated user and not from a field of the body.
    record["userId"] = user.id;
    record["ClientId"] = body["ClientId"];
    record["Events"] = ServiceLog::maskSecrets (body["Events"]);
    const auto count = body["Events"].size();
    hooks.recordAnalytics (record);
    sendJson (res, { { "status", "success" }, { "received", count } });
}

void ServiceServer::artwork (const HttpRequest& req, HttpResponse& res)
{
    const auto& name = req.matches[1];
    if (! catalogue.hasArtwork (name))
        throw ApiError::notFound ("unknown picture");
    // A name that ends in -icon, with something before it, gets 32 pixels; everything else gets
    // 128. So drums-icon is small, while a name of just -icon has only 5 characters and is drawn
    // large.
    const bool icon = name.size() > 5 && name.compare (name.size() - 5, 5, "-icon") == 0;
    res.setHeader ("Cache-Control", "max-age=3600");
    res.set (PngGenerator::artwork (name, icon ? 32 : 128), "image/png");
}

// Returns a generated sound file, from the cache when possible. The shared pointer keeps the data
// alive for a reply in progress even if another thread drops the entry from the cache meanwhile.
std::shared_ptr<const std::string> ServiceServer::audioFile (const Catalogue::Sound& sound, const std::string& kind, const std::string& ext)
{
    const auto key = kind + "/" + sound.id + "." + ext;
    {
        // The lock is held only for the lookup and not while the audio is generated, so a slow
        // file does not hold up other requests. The price is that two threads may generate the
        // same file at once.
        std::lock_guard<std::mutex> g (cacheLock);
        if (auto it = fileCache.find (key); it != fileCache.end())
            return it->second;
    }
    AudioGenerator::Format f;
    f.sampleRate = sound.sampleRate;
    f.channels = sound.channels;
    // Previews are fixed at 16 bits, while downloads keep the sound's own depth.
    f.bitDepth = kind == "preview" ? 16 : sound.bitDepth;
    auto data = std::make_shared<const std::string> (ext == "flac" ? AudioGenerator::flac (sound, f) : AudioGenerator::wav (sound, f));
    std::lock_guard<std::mutex> g (cacheLock);
    // If another thread stored the key first, emplace() fails and the order list is left alone.
    // That keeps exactly one list entry for each cached file, which the eviction below relies on.
    if (fileCache.emplace (key, data).second)
    {
        cacheOrder.push_back (key);
        // At most 24 files stay cached, and the one added first goes first; a hit does not renew
        // an entry. The map entry is erased before the list entry because front() refers to the
        // key in the list.
        while (cacheOrder.size() > 24)
        {
            fileCache.erase (cacheOrder.front());
            cacheOrder.erase (cacheOrder.begin());
        }
    }
    return data;
}

// Serves a whole sound file or one range of it. The complete file is obtained first, since a range
// can be resolved only against its full size.
void ServiceServer::audio (const HttpRequest& req, HttpResponse& res)
{
    const auto* sound = catalogue.findSound (req.matches[2]);
    if (sound == nullptr)
        throw ApiError::notFound ("unknown sound file");
    const auto& ext = req.matches[3];
    const auto data = audioFile (*sound, req.matches[1], ext);
    const auto size = data->size();
    const auto range = parseRange (req.header ("range"), size);
    if (range.kind == ByteRange::Kind::unsatisfiable)
    {
        res.setHeader ("Content-Range", "bytes */" + std::to_string (size));
        throw ApiError (416, ErrorCode::invalidRequest, "the requested range lies outside the file");
    }
    res.setHeader ("Accept-Ranges", "bytes");
    res.setHeader ("Cache-Control", "max-age=3600");
    const auto type = ext == "flac" ? "audio/flac" : "audio/wav";
    if (range.kind == ByteRange::Kind::whole)
        return res.set (*data, type);
    res.status = 206;
    res.setHeader ("Content-Range", "bytes " + std::to_string (range.first) + "-" + std::to_string (range.last) + "/" + std::to_string (size));
    // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes, announced above as "bytes
    // 900-999/1000".
    res.set (data->substr (range.first, range.last - range.first + 1), type);
}

// ---------------------------------------------------------------------------
// Test hooks (only with --test-hooks; handle() refuses them otherwise)

void ServiceServer::hookFail (const HttpRequest& req, HttpResponse& res)
{
    // Arms failures that handle() will give for a path. Left-out fields default to status 500,
    // code 18 and one failure.
    const auto body = bodyObject (req);
    const auto path = JsonFields::requireString (body, "path", 512);
    TestHooks::Failure f;
    f.httpStatus = static_cast<int> (JsonFields::optionalInteger (body, "status").value_or (500));
    f.code = static_cast<int> (JsonFields::optionalInteger (body, "code").value_or (18));
    f.message = JsonFields::optionalString (body, "message").value_or ("injected failure");
    f.rawBody = JsonFields::optionalString (body, "body", 1 << 20);
    const auto count = JsonFields::optionalInteger (body, "count").value_or (1);
    // Statuses below 300 are refused, so an injected failure cannot look like a success.
    if (f.httpStatus < 300 || f.httpStatus > 599 || count < 1 || count > 1000)
        throw ApiError::badRequest ("status must lie between 300 and 599 and count between 1 and 1000");
    hooks.addFailures (path, f, static_cast<int> (count));
    sendSuccess (res);
}

void ServiceServer::hookVersionOffset (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    const auto offset = JsonFields::optionalInteger (body, "offset");
    // A missing offset is refused just like one outside 0 to 1000000.
    if (! offset || *offset < 0 || *offset > 1000000)
        throw ApiError::badRequest ("offset must be a whole number from 0");
    state.collections().addVersionOffset (*offset);
    sendSuccess (res);
}

void ServiceServer::hookHistoryScript (const HttpRequest& req, HttpResponse& res)
{
    const auto body = bodyObject (req);
    const auto id = JsonFields::requireString (body, "collectionId", 128);
    // Only the outer array is checked here; its elements are handed to the hooks as they are.
    if (! body.contains ("pages") || ! body["pages"].is_array())
        throw ApiError::badRequest ("pages must be an array of reply objects");
    hooks.scriptHistory (id, body["pages"]);
    sendSuccess (res);
}

void ServiceServer::hookRequests (const HttpRequest&, HttpResponse& res) { sendJson (res, { { "requests", hooks.requests() } }); }

void ServiceServer::hookAnalytics (const HttpRequest&, HttpResponse& res) { sendJson (res, { { "batches", hooks.analytics() } }); }

void ServiceServer::hookLastCallback (const HttpRequest& req, HttpResponse& res)
{
    const auto attempt = req.param ("attempt");
    auto uri = hooks.lastCallback (attempt);
    if (! uri)
        throw ApiError::notFound ("no callback for this attempt");
    sendJson (res, { { "attempt", attempt }, { "uri", *uri } });
}

void ServiceServer::hookReset (const HttpRequest&, HttpResponse& res)
{
    // finish() does not record test calls, so the reset adds no entry of its own to the lists it
    // has just cleared.
    hooks.reset();
    state.resetToSeed();
    sendSuccess (res);
}

// ---------------------------------------------------------------------------
// Running

HttpServer::Limits ServiceServer::limits() const
{
    HttpServer::Limits l;
    l.maxBodyBytes = options.maxBodyBytes;
    l.requestTimeout = std::chrono::milliseconds (options.requestTimeoutMs);
    return l;
}

// Brings the service up in a fixed order: log, certificate, ports, base URL, state, then the
// announcements. The ports are announced last, so whoever reads them finds the state already open.
void ServiceServer::start()
{
    if (! options.logPath.empty() && ! log.open (options.logPath))
        throw std::runtime_error ("cannot open the log file " + options.logPath);

    // Without a certificate path the certificate is issued from the local authority folder;
    // otherwise the given pair is loaded.
    auto pair = options.certificatePath.empty() ? CertificateIssuer::issueFromAuthority (options.authorityFolder)
                                                : CertificateIssuer::loadPair (options.certificatePath, options.keyPath);

    // Both callbacks capture this, so the servers must not outlive the object. It owns them
    // through unique_ptr, and they are shared by the HTTPS and HTTP servers.
    auto onRequest = [this] (HttpRequest& req, HttpResponse& res) { handle (req, res); };
    auto onRefusal = [this] (const HttpRequest& req, int status, HttpResponse& res) { refuse (req, status, res); };
    https = std::make_unique<HttpServer> (limits(), onRequest, onRefusal);
    // The returned port is kept because an option of 0 lets the system choose one.
    boundHttps = https->listen (options.port, pair.certificate.get(), pair.key.get());
    // A negative port leaves http null, and the code below and in serve() and stop() tests that
    // pointer to see whether plain HTTP is in use.
    if (options.httpPort >= 0)
    {
        http = std::make_unique<HttpServer> (limits(), onRequest, onRefusal);
        boundHttp = http->listen (options.httpPort);
    }

    // This needs the bound port, so it cannot move above listen().
    baseUrl = "https://127.0.0.1:" + std::to_string (boundHttps);
    state.setBaseUrl (baseUrl);
    state.accounts().setTokenLifetime (std::chrono::milliseconds (options.tokenLifetimeMs));
    state.accounts().setAttemptLifetime (std::chrono::milliseconds (options.attemptLifetimeMs));
    // The catalogue is filled before the state opens, and whether the state is seeded is asked
    // only afterwards. If it is not, the catalogue is emptied again and the service offers no
    // sounds.
    catalogue.generate();
    state.open (options.dataFolder, options.seed);
    if (! state.isSeeded())
        catalogue.clear();

    log.write ("INFO", "listening on " + baseUrl + (http ? " and http://127.0.0.1:" + std::to_string (boundHttp) : std::string())
                           + (options.testHooks ? " with test hooks" : ""));

    if (! options.portFile.empty())
    {
        // Writing to a temporary name and renaming it keeps a waiting process from reading a
        // half-written port file. The inner block closes the stream before the rename.
        const auto tmp = options.portFile + ".tmp";
        {
            std::ofstream out (tmp);
            // An http value of 0 means that there is no plain-HTTP port.
            out << dump ({ { "https", boundHttps }, { "http", http ? boundHttp : 0 } }) << "\n";
            if (! out)
                throw std::runtime_error ("cannot write the port file " + options.portFile);
        }
        std::rename (tmp.c_str(), options.portFile.c_str());
    }
    std::printf ("orvanta-service listening %s\n", baseUrl.c_str());
    if (http)
        std::printf ("orvanta-service listening http://127.0.0.1:%d\n", boundHttp);
    // Standard output is usually buffered in full when it goes to a pipe, so without the flush a
    // parent process waiting for these lines might not see them.
    std::fflush (stdout);
}

void ServiceServer::serve()
{
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 4
    // and caps large machines at 16.
    const int threads = static_cast<int> (std::clamp (std::thread::hardware_concurrency(), 4u, 16u));
    std::thread plain;
    // run() blocks, so plain HTTP gets a thread of its own with 2 workers while HTTPS runs on the
    // caller's thread.
    if (http)
        plain = std::thread ([this] { http->run (2); });
    https->run (threads);
    // Destroying a thread that is still joinable would end the process, so the join is required.
    // It also means that serve() returns only after both servers have stopped.
    if (plain.joinable())
        plain.join();
    log.write ("INFO", "stopped");
}

// Both servers have to be stopped, since serve() waits for both. The null checks allow a call
// before start() has created them.
void ServiceServer::stop()
{
    if (https)
        https->stop();
    if (http)
        http->stop();
}

} // namespace service
