#pragma once

#include "HttpServer.h"

#include <string>

namespace service
{

// The HTML pages a browser opens: the sign-in form and its outcomes, and
// the account pages. Every page carries its language and a viewport, the
// service's own look (its controls too) and the headers of a page that
// handles credentials: a content security policy that allows nothing from
// elsewhere, no framing, no caching, no referrer.
class Pages
{
public:
    static std::string escape (const std::string& text);

    // headExtra goes into <head> as is (already escaped by the caller).
    static void send (HttpResponse& res, int status, const std::string& title, const std::string& bodyHtml, const std::string& headExtra = {});

    // Whether the client asked for a page rather than data (a browser does).
    static bool wantsPage (const HttpRequest& req);

    static constexpr const char* expiredText = "This sign-in link has expired \xe2\x80\x94 start the sign-in again from Orvanta";
};

} // namespace service
