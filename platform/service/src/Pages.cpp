/*
 * Builds complete HTML pages and writes them into a response. send puts the caller's body into a
 * fixed frame with the style sheet and sets the headers that belong to it. It escapes the title
 * itself but inserts bodyHtml and headExtra unchanged, so callers pass variable text through
 * escape first.
 */
#include "Pages.h"

#include "Secrets.h"

namespace service
{

namespace
{
const char* const style = "body{font-family:sans-serif;margin:0;background:#1d1f22;color:#e8e8e8;line-height:1.5}"
                          "main{max-width:32em;margin:3em auto;padding:0 1.5em}"
                          "h1{font-size:1.6em;font-weight:600}"
                          "a{color:#7fc4ff}"
                          "label{display:block;margin-bottom:.4em}"
                          "select,button{font:inherit;font-size:1.05em;color:#e8e8e8;background:#2b2e33;border:1px solid #4a4f57;"
                          "border-radius:6px;padding:.5em .8em}"
                          "select{width:100%}"
                          "button{background:#2f6fb3;border-color:#2f6fb3;color:#fff;cursor:pointer;margin-top:1em}"
                          "button:hover{background:#3a7fc8}"
                          "select:focus,button:focus{outline:2px solid #7fc4ff;outline-offset:2px}";
} // namespace

// Each input byte is replaced once while a new string is built, so "<&" becomes "&lt;&amp;" and
// the added ampersands are not escaped again. A second call on the result would escape them. Both
// kinds of quote are covered, so the result also fits inside a quoted attribute.
std::string Pages::escape (const std::string& s)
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

void Pages::send (HttpResponse& res, int status, const std::string& title, const std::string& bodyHtml, const std::string& headExtra)
{
    // Drawn anew for each page. The style tag and the policy header must carry the same value, or
    // the browser ignores the style sheet.
    const auto nonce = Secrets::randomHex (16);
    res.status = status;
    res.set ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"
                 + escape (title) + "</title><link rel=\"icon\" type=\"image/png\" href=\"/favicon.ico\"><style nonce=\"" + nonce + "\">" + style + "</style>"
                 + headExtra + "</head><body><main><h1>" + escape (title) + "</h1>" + bodyHtml + "</main></body></html>",
             "text/html; charset=utf-8");
    // default-src 'none' blocks each kind of resource that has no directive of its own, so scripts
    // and style attributes in bodyHtml or headExtra have no effect. A page that needs another kind
    // must have it allowed here.
    res.setHeader ("Content-Security-Policy",
                   "default-src 'none'; style-src 'nonce-" + nonce + "'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    res.setHeader ("X-Frame-Options", "DENY");
    res.setHeader ("X-Content-Type-Options", "nosniff");
    res.setHeader ("Referrer-Policy", "no-referrer");
    res.setHeader ("Cache-Control", "no-store");
}

bool Pages::wantsPage (const HttpRequest& req) { return req.header ("accept").find ("text/html") != std::string::npos; }

} // namespace service
