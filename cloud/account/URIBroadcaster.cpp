/*
 * Keeps lists of listeners keyed by the scheme as it was spelled at registration, and searches all
 * keys ignoring case. Two spellings of one scheme may therefore have separate lists, which adding,
 * removing and broadcasting treat as one.
 */
#include "cloud/account/URIBroadcaster.h"

#include <algorithm>

bool URIBroadcaster::schemesEqual (const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };
        if (lower (a[i]) != lower (b[i]))
            return false;
    }
    return true;
}

void URIBroadcaster::addListener (const std::string& scheme, URIListener* listener)
{
    // Refused under any spelling of the scheme; otherwise one broadcast would reach the listener
    // twice.
    for (const auto& [key, list] : listeners)
        if (schemesEqual (key, scheme) && std::find (list.begin(), list.end(), listener) != list.end())
            return;

    listeners[scheme].push_back (listener);
}

void URIBroadcaster::removeListener (const std::string& scheme, URIListener* listener)
{
    bool listed = false;
    for (const auto& [key, list] : listeners)
        if (schemesEqual (key, scheme) && std::find (list.begin(), list.end(), listener) != list.end())
            listed = true;

    if (! listed)
        return;

    // Erased from every list of an equal scheme, so that a listener added
    // under another spelling does not stay behind.
    for (auto& [key, list] : listeners)
        if (schemesEqual (key, scheme))
            list.erase (std::remove (list.begin(), list.end(), listener), list.end());
}

bool URIBroadcaster::hasScheme (const std::string& scheme) const
{
    return std::any_of (listeners.begin(), listeners.end(), [&] (const auto& entry) { return schemesEqual (entry.first, scheme); });
}

void URIBroadcaster::broadcast (const std::string& scheme, const std::string& uri)
{
    // The copies are not refreshed during the calls, so a listener removed by an earlier one is
    // still called and must still exist.
    std::vector<std::pair<std::string, std::vector<URIListener*>>> calls;
    for (const auto& [key, list] : listeners)
        if (schemesEqual (key, scheme))
            calls.emplace_back (key, list);

    for (const auto& [key, list] : calls)
        for (auto* listener : list)
            listener->uriReceived (key, uri);
}
