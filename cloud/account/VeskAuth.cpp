#include "cloud/account/VeskAuth.h"

#include "cloud/account/SharedInstance.h"

namespace
{
juce::String text (const juce::var& json, const char* member) { return json.getProperty (member, {}).toString(); }
} // namespace

VeskAuth::UserInfo::UserInfo (const juce::var& json)
{
    if (json.isVoid() || json.isUndefined())
        return;

    userName = text (json, "userName");
    humanName = text (json, "humanName");
    email = text (json, "email");
    displayName = text (json, "displayName");
    digest = text (json, "digest");
    id = text (json, "id");

    const auto agreed = json.getProperty ("agreedToOrvantaAnalytics", {});
    if (agreed.isBool())
        agreedToOrvantaAnalytics = (bool) agreed;
}

void VeskAuth::UserInfo::clear()
{
    userName.clear();
    humanName.clear();
    email.clear();
    displayName.clear();
    digest.clear();
    id.clear();
}

VeskAuth::Routes::Routes (const juce::var& json)
{
    if (json.isVoid() || json.isUndefined())
        return;

    Account_Dashboard = text (json, "Account_Dashboard");
    My_Account = text (json, "My_Account");
    My_Team = text (json, "My_Team");
}

VeskAuth::LibraryInfo::LibraryInfo (const juce::var& json)
{
    if (! json.isObject() || json.isArray())
        return;

    id = text (json, "id");
    name = text (json, "name");
    description = text (json, "description");
    iconUrl = text (json, "iconUrl");
    artworkUrl = text (json, "artworkUrl");
    childLibraries = listFromJson (json.getProperty ("childLibraries", {}));
}

std::vector<VeskAuth::LibraryInfo> VeskAuth::LibraryInfo::listFromJson (const juce::var& json)
{
    std::vector<LibraryInfo> list;
    if (const auto* items = json.getArray())
        for (const auto& item : *items)
            list.emplace_back (item);
    return list;
}

VeskAuth::VeskAuth() = default;

VeskAuth::~VeskAuth() { SharedInstance<VeskAuth>::instanceDeleted (this); }

VeskAuth* VeskAuth::getInstance() { return SharedInstance<VeskAuth>::get(); }

juce::String VeskAuth::getApiKey() const
{
    const juce::ScopedLock sl (lock);
    return apiKey;
}

juce::String VeskAuth::getClientId() const
{
    const juce::ScopedLock sl (lock);
    return clientId;
}

void VeskAuth::setCredentials (const juce::String& key, const juce::String& client)
{
    const juce::ScopedLock sl (lock);
    apiKey = key;
    clientId = client;
}

VeskAuth::UserInfo VeskAuth::getUser() const
{
    const juce::ScopedLock sl (lock);
    return user;
}

void VeskAuth::setUser (const UserInfo& newUser)
{
    const juce::ScopedLock sl (lock);
    user = newUser;
}

VeskAuth::Routes VeskAuth::getRoutes() const
{
    const juce::ScopedLock sl (lock);
    return routes;
}

void VeskAuth::setRoutes (const Routes& newRoutes)
{
    const juce::ScopedLock sl (lock);
    routes = newRoutes;
}

std::vector<VeskAuth::LibraryInfo> VeskAuth::getLibraries() const
{
    const juce::ScopedLock sl (lock);
    return libraries;
}

void VeskAuth::setLibraries (std::vector<LibraryInfo> newLibraries)
{
    const juce::ScopedLock sl (lock);
    libraries = std::move (newLibraries);
}

void VeskAuth::applySignInReply (const juce::var& reply)
{
    const juce::ScopedLock sl (lock);
    apiKey = text (reply, "apiKey");
    clientId = text (reply, "clientId");
    user = UserInfo (reply.getProperty ("user", {}));
    routes = Routes (reply.getProperty ("routes", {}));
    libraries = LibraryInfo::listFromJson (reply.getProperty ("libraries", {}));
}

void VeskAuth::signOut()
{
    const juce::ScopedLock sl (lock);
    apiKey.clear();
    clientId.clear();
    user.clear();
}
