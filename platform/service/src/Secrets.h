#pragma once

#include <string>

namespace service
{

// Random identifiers for keys and tokens, and the one-way hash under which
// API keys are kept on disk.
class Secrets
{
public:
    static std::string randomHex (size_t bytes);
    static std::string sha256Hex (const std::string& text);
    // Compares without an early exit, so that timing tells nothing.
    static bool equalConstantTime (const std::string& a, const std::string& b);
};

} // namespace service
