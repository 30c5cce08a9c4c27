#pragma once

#include "Json.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace service
{

// The service's log file: one line per request (method, path, status, time)
// and per event. Query strings and bodies are never written; anything that
// carries a secret is masked first.
class ServiceLog
{
public:
    ~ServiceLog();

    bool open (const std::string& path);
    void write (const std::string& level, const std::string& text);

    // A copy of a JSON value with every secret-bearing member replaced by "***"
    // (API keys, sign-in tokens, passwords), at any depth.
    static Json maskSecrets (const Json& value);
    static bool isSecretName (const std::string& key);

private:
    std::mutex lock;
    FILE* file = nullptr;
};

} // namespace service
