/*
 * Signs a test user in to a running service without a browser. The constructor makes an attempt
 * id, has callbackToken trade it for a one-use token, and trades that at identify for the key; the
 * attempt id stays on as the client id. A refused step throws, so an object that exists holds a
 * key, which post puts into its requests.
 */
#include "SignedIn.h"

#include "HttpsClient.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace service::test
{

std::string SignedIn::newAttemptId()
{
    static std::mt19937_64 rng (std::random_device {}());
    // Two 64-bit numbers give 2 × 16 hex digits, plus the closing zero: 33.
    char buf[33];
    std::snprintf (buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long> (rng()), static_cast<unsigned long long> (rng()));
    return buf;
}

std::string SignedIn::callbackToken (const ServiceProcess& service, const std::string& attemptId, const std::string& user)
{
    const auto page = HttpsClient::get (service.url ("/v2/authorize/authenticate-url/" + attemptId));
    if (page.status != 200)
        throw std::runtime_error ("authenticate-url failed: " + page.body + page.error);
    // The body is already the page's URL with its "?attempt=" query, so the user is joined on with
    // "&".
    const auto signin = HttpsClient::get (page.body + "&auto=" + HttpsClient::urlEncode (user));
    const auto location = signin.header ("location");
    const std::string prefix = "Orvanta://auth/";
    if (signin.status != 302 || location.rfind (prefix, 0) != 0)
        throw std::runtime_error ("the sign-in page did not call back: " + signin.body);
    return location.substr (prefix.size());
}

SignedIn::SignedIn (const ServiceProcess& s, const std::string& user)
    : service (s)
{
    client = newAttemptId();
    const auto token = callbackToken (service, client, user);
    const auto reply = HttpsClient::postJson (service.url ("/v2/authorize/identify"), { { "ApiKey", token }, { "ClientId", client } });
    identifyReply = reply.json();
    if (reply.status != 200 || ! identifyReply.is_object() || ! identifyReply.contains ("apiKey"))
        throw std::runtime_error ("identify failed: " + reply.body);
    key = identifyReply["apiKey"].get<std::string>();
}

HttpReply SignedIn::post (const std::string& path, service::Json body) const
{
    // body is this call's own copy; fields of the same name in it are overwritten.
    body["ApiKey"] = key;
    body["ClientId"] = client;
    return HttpsClient::postJson (service.url (path), body);
}

} // namespace service::test
