#pragma once

#include "cloud/account/URIListener.h"

#include <map>
#include <string>
#include <vector>

// Listeners of URIs by scheme. Schemes are compared ignoring ASCII case;
// each list keeps its registration order. Used on the message thread.
class URIBroadcaster
{
public:
    virtual ~URIBroadcaster() = default;

    void addListener (const std::string& scheme, URIListener* listener);
    void removeListener (const std::string& scheme, URIListener* listener);
    bool hasScheme (const std::string& scheme) const;
    // Calls every listener of the scheme (from a copy of its list, so that
    // a listener may remove itself during the call).
    void broadcast (const std::string& scheme, const std::string& uri);

    static bool schemesEqual (const std::string& a, const std::string& b);

private:
    std::map<std::string, std::vector<URIListener*>> listeners;
};
