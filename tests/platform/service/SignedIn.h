#pragma once

#include "HttpReply.h"
#include "ServiceProcess.h"

#include <string>

namespace service::test
{

// A signed-in user of a running service: its key and client id, and the
// request bodies every API call carries.
class SignedIn
{
public:
    SignedIn (const ServiceProcess& service, const std::string& user);

    const std::string& apiKey() const noexcept { return key; }
    const std::string& clientId() const noexcept { return client; }
    const service::Json& reply() const noexcept { return identifyReply; }

    // body with "ApiKey" and "ClientId" added, posted to the service.
    HttpReply post (const std::string& path, service::Json body = service::Json::object()) const;

    // The sign-in steps, for tests that look at them one by one.
    static std::string newAttemptId();
    static std::string callbackToken (const ServiceProcess& service, const std::string& attemptId, const std::string& user);

private:
    const ServiceProcess& service;
    std::string key, client;
    service::Json identifyReply;
};

} // namespace service::test
