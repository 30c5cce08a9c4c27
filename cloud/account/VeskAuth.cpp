/*
 * Holds the sign-in state (key, client id, user, team, routes, libraries) behind one lock and
 * moves it between the status values. startAuthentication draws an attempt id and hands it to
 * BrowserAuth; on that object's change message handleResponse reads the response file named after
 * the id, stores its contents and tells the listeners. An offline start takes the credentials from
 * the auth file and the user from the cached user file instead. Getters return copies, so callers
 * hold no reference into guarded state.
 */
#include "cloud/account/VeskAuth.h"

#include "cloud/account/BrowserAuth.h"
#include "cloud/account/ConnectionTracker.h"
#include "cloud/account/PrivateFile.h"
#include "cloud/account/SharedInstance.h"
#include "core/BoundedJson.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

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

    // Only a real JSON boolean is taken; a text such as "true" or a number leaves the member at
    // its initial value.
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
    // Recurses through listFromJson to the depth of the reply. A library without childLibraries
    // gets an empty list, which ends the recursion.
    childLibraries = listFromJson (json.getProperty ("childLibraries", {}));
}

std::vector<VeskAuth::LibraryInfo> VeskAuth::LibraryInfo::listFromJson (const juce::var& json)
{
    std::vector<LibraryInfo> list;
    // Each array item gives one entry, even one that is not an object: [{...}, 5] yields two, the
    // second with empty fields. Anything but an array yields an empty list.
    if (const auto* items = json.getArray())
        for (const auto& item : *items)
            list.emplace_back (item);
    return list;
}

VeskAuth::TeamInfo::TeamInfo (const juce::var& json)
{
    if (! json.isObject())
        return;
    id = text (json, "id");
    name = text (json, "name");
    const auto list = json.getProperty ("members", {});
    // Members are taken only from a JSON object, as its name and value pairs; an array or a
    // missing value leaves the set as it was initialised.
    if (auto* o = list.getDynamicObject(); o != nullptr && ! list.isArray())
        members = o->getProperties();
}

// An id is drawn at once, so that getResponseFile names a proper file even when no attempt is ever
// started, as the destructor needs.
VeskAuth::VeskAuth()
    : attemptId (newAttemptId())
{
}

VeskAuth::~VeskAuth()
{
    // The flag is tested first, so that shutdown does not create a BrowserAuth merely to leave its
    // listener list.
    if (listeningToBrowser && ! SharedInstance<BrowserAuth>::wasDeleted())
        if (auto* browser = BrowserAuth::getInstance())
            browser->removeChangeListener (this);
    // A response that was not read yet can carry the key, so it must not outlive this object.
    getResponseFile().deleteFile();
    SharedInstance<VeskAuth>::instanceDeleted (this);
}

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
    // One hold of the lock covers all the assignments, so a reader of one member never meets a
    // half-copied value. Status, apiUrl and team are not touched here, unlike in
    // parseAuthResponse.
    const juce::ScopedLock sl (lock);
    apiKey = text (reply, "apiKey");
    clientId = text (reply, "clientId");
    user = UserInfo (reply.getProperty ("user", {}));
    routes = Routes (reply.getProperty ("routes", {}));
    libraries = LibraryInfo::listFromJson (reply.getProperty ("libraries", {}));
}

void VeskAuth::signOut()
{
    // Clears the credentials and the user in memory only. The files and the status stay; logout is
    // the call that also resets those.
    const juce::ScopedLock sl (lock);
    apiKey.clear();
    clientId.clear();
    user.clear();
}

//==============================================================================
namespace
{
constexpr auto logPrefix = "VeskAuth:";

juce::var parseJsonFile (const juce::File& file, bool& parsed)
{
    parsed = false;
    juce::var json;
    // A missing or unreadable file loads as empty text, which yields no object, so callers need
    // only test parsed.
    if (BoundedJson::parse (file.loadFileAsString(), json).wasOk() && json.isObject())
        parsed = true;
    return json;
}
} // namespace

juce::String VeskAuth::newAttemptId() { return juce::Uuid().toString(); }

juce::String VeskAuth::toOneLineJson (const juce::var& object) { return juce::JSON::toString (object, true); }

juce::File VeskAuth::getAuthFile() { return ResourceUtilities::getAppDataFolder().getChildFile ("qfn-auth.json"); }

juce::File VeskAuth::getCachedUserFile() { return ResourceUtilities::getAppDataFolder().getChildFile ("qfn-user.json"); }

juce::File VeskAuth::getResponseFile() const
{
    const juce::ScopedLock sl (lock);
    return ResourceUtilities::getAppDataFolder().getChildFile (attemptId + ".json");
}

bool VeskAuth::writeAuthFile (const juce::String& key, const juce::String& client, const juce::String& url)
{
    auto* o = new juce::DynamicObject();
    // The var shares ownership of o by reference count, so the raw pointer needs no delete.
    juce::var json (o);
    o->setProperty ("apiKey", key);
    o->setProperty ("clientId", client);
    o->setProperty ("apiUrl", url);
    return PrivateFile::write (getAuthFile(), toOneLineJson (json) + "\r\n");
}

void VeskAuth::resetStoredApiUrl()
{
    const auto file = getAuthFile();
    if (! file.existsAsFile())
        return;
    bool parsed = false;
    auto json = parseJsonFile (file, parsed);
    if (! parsed)
        return; // a damaged file is left as it is, never half-rewritten
    const auto wanted = BrowserAuth::getApiBaseUrl();
    if (json.getProperty ("apiUrl", {}).toString() == wanted)
        return;
    // Only this member is replaced; the key, the client id and any others are written back as they
    // were read.
    if (auto* o = json.getDynamicObject())
        o->setProperty ("apiUrl", wanted);
    // Line ends are first reduced to "\n"; replacing directly would turn an existing "\r\n" into
    // "\r\r\n".
    PrivateFile::write (file, juce::JSON::toString (json, false).replace ("\r\n", "\n").replace ("\n", "\r\n"));
}

void VeskAuth::setLastLoginStore (std::function<void (const juce::String&)> store)
{
    const juce::ScopedLock sl (lock);
    lastLoginStore = std::move (store);
}

int VeskAuth::getStatus() const
{
    const juce::ScopedLock sl (lock);
    return status;
}

int VeskAuth::getMode() const
{
    const juce::ScopedLock sl (lock);
    return mode;
}

juce::String VeskAuth::getApiUrl() const
{
    const juce::ScopedLock sl (lock);
    return apiUrl;
}

juce::String VeskAuth::getAttemptId() const
{
    const juce::ScopedLock sl (lock);
    return attemptId;
}

VeskAuth::TeamInfo VeskAuth::getTeam() const
{
    const juce::ScopedLock sl (lock);
    return team;
}

int VeskAuth::getAuthenticatorStatus() const
{
    const juce::ScopedLock sl (lock);
    return authenticatorStatus;
}

void VeskAuth::setStatus (int newStatus)
{
    const juce::ScopedLock sl (lock);
    status = newStatus;
}

void VeskAuth::addListener (VeskAuthListener* listener)
{
    const juce::ScopedLock sl (lock);
    // A listener is held once however often it is added; a second entry would be called twice per
    // notification.
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void VeskAuth::removeListener (VeskAuthListener* listener)
{
    const juce::ScopedLock sl (lock);
    // Runs backwards, because an erase shifts only the entries behind it, which have been visited
    // already.
    for (auto i = (int) listeners.size(); --i >= 0;)
        if (listeners[(size_t) i] == listener)
            listeners.erase (listeners.begin() + i);
}

//==============================================================================
void VeskAuth::startAuthentication (int newMode)
{
    // Must come before the offline branch below, which takes apiUrl from this file through
    // parseAuthApi.
    resetStoredApiUrl();

    juce::String attempt;
    {
        // The new id also retires the previous attempt: a response written under the old id is no
        // longer the file that getResponseFile names. The local copy keeps the call below on this
        // attempt's id.
        const juce::ScopedLock sl (lock);
        mode = newMode;
        status = inProgress;
        attemptId = newAttemptId();
        attempt = attemptId;
    }

    auto* browser = BrowserAuth::getInstance();
    if (browser == nullptr)
        return;
    // Registers once for the life of this object; the destructor relies on the same flag to undo
    // it.
    if (! listeningToBrowser)
    {
        browser->addChangeListener (this);
        listeningToBrowser = true;
    }

    // The requests run without the lock: request threads keep reading the
    // credentials meanwhile.
    if (! browser->startAuthentication (attempt, newMode))
        return;

    // No response file is involved in this branch: the two stored files decide the outcome at
    // once.
    if (newMode == offlineStart)
    {
        // Offline use needs a stored sign-in and the user it belongs to.
        const bool stored = parseAuthApi() && loadCachedUser();
        setStatus (stored ? signedInOffline : failed);
        if (! stored)
        {
            VeskLogger::getInstance().logWarning (logPrefix, "No stored sign-in for an offline start");
            browser->showLogin();
        }
    }
    // Runs the listeners before returning. After a normal start they hear the status as it stands
    // now; the outcome read from a response file reaches them through handleResponse.
    notifyListeners (false);
}

void VeskAuth::logout (bool silent)
{
    {
        const juce::ScopedLock sl (lock);
        status = inProgress;
        apiKey.clear();
        clientId.clear();
        apiUrl.clear();
        team = {};
        user = {};
        authenticatorStatus = 0;
        // Cuts off an attempt still under way, whose response would carry the old id.
        attemptId = newAttemptId();
    }
    // With both files gone, an offline start fails until a later sign-in has stored them again.
    getAuthFile().deleteFile();
    getCachedUserFile().deleteFile();

    // A silent logout starts no new attempt, so no listener is told from here either.
    if (! silent)
        startAuthentication (normalStart);
}

void VeskAuth::handleResponse()
{
    const auto file = getResponseFile();
    const auto code = getAuthenticatorStatusCode (file);
    VeskLogger::getInstance().logDebug (logPrefix, "authenticator status: " + juce::String (code));

    // Code 3 keeps the attempt open and leaves the file in place. Code 5 is not enough by itself:
    // parseAuthResponseFile still returns failed when a required field is empty. Any other code,
    // including the 0 given for a missing or damaged file, ends as failed.
    int newStatus = failed;
    if (code == BrowserAuth::waitingForBrowser)
        newStatus = inProgress;
    else if (code == BrowserAuth::authenticatedCode)
        newStatus = parseAuthResponseFile (file);
    else
    {
        VeskLogger::getInstance().logError (logPrefix, "Authentication Failed");
        file.deleteFile();
    }

    {
        const juce::ScopedLock sl (lock);
        authenticatorStatus = code;
        status = newStatus;
    }
    // Asynchronous, so the listeners run from the message loop and not inside BrowserAuth's change
    // callback.
    notifyListeners (true);
}

void VeskAuth::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The change message carries no data, so the outcome is read from the response file. A source
    // that is neither of the two is ignored.
    if (source == BrowserAuth::getInstance())
    {
        handleResponse();
        return;
    }

    if (auto* tracker = dynamic_cast<ConnectionTracker*> (source))
        connectionChanged (tracker->isConnected());
}

void VeskAuth::connectionChanged (bool connected)
{
    // Only two cases act: signedInOffline with the connection back starts a full sign-in, and
    // signedIn with the connection lost drops to signedInOffline, keeping the credentials. In
    // other states, such as an attempt in progress, a change is only logged.
    const auto current = getStatus();
    if (current == signedInOffline && connected)
        startAuthentication (normalStart);
    else if (current == signedIn && ! connected)
    {
        setStatus (signedInOffline);
        notifyListeners (false);
    }
    VeskLogger::getInstance().logDebug (logPrefix, "Connection Status Changed... connected: " + juce::String (connected ? "true" : "false"));
}

int VeskAuth::getAuthenticatorStatusCode (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        VeskLogger::getInstance().logError (logPrefix, "No auth response file found.");
        return 0;
    }
    bool parsed = false;
    const auto json = parseJsonFile (file, parsed);
    if (! parsed)
    {
        VeskLogger::getInstance().logError (logPrefix, "failed to parse json response");
        return 0;
    }
    // A reply without "status" gives 0 as well, the same value as BrowserAuth::failedCode.
    return (int) json.getProperty ("status", 0);
}

int VeskAuth::parseAuthResponseFile (const juce::File& file)
{
    // The result is read back from the status at the end, so it must start as failed; only
    // parseAuthResponse raises it to signedIn.
    setStatus (failed);
    if (! file.existsAsFile())
    {
        VeskLogger::getInstance().logError (logPrefix, "No auth response file found.");
        return failed;
    }

    bool parsed = false;
    const auto json = parseJsonFile (file, parsed);
    if (! parsed)
        VeskLogger::getInstance().logError (logPrefix, "failed to parse json response");
    else if (parseAuthResponse (json))
    {
        VeskLogger::getInstance().logDebug (logPrefix, "Authenticated!");
        // Stored only for an accepted reply, so that a failed attempt does not overwrite the user
        // kept for offline starts.
        storeCachedUser (json);
    }

    std::function<void (const juce::String&)> store;
    {
        const juce::ScopedLock sl (lock);
        // Copied out so that the callback runs without the lock and may call back into this object
        // or take time.
        store = lastLoginStore;
    }
    if (store)
        store (json.getProperty ("user", {}).getProperty ("email", {}).toString());

    // A response is read once: handling the same attempt again would find no file and end as
    // failed.
    file.deleteFile();
    return getStatus();
}

bool VeskAuth::parseAuthResponse (const juce::var& reply)
{
    const juce::ScopedLock sl (lock);
    apiKey = text (reply, "apiKey");
    apiUrl = text (reply, "apiUrl");
    clientId = text (reply, "clientId");
    team = TeamInfo (reply.getProperty ("team", {}));
    user = UserInfo (reply.getProperty ("user", {}));
    libraries = LibraryInfo::listFromJson (reply.getProperty ("libraries", {}));
    routes = Routes (reply.getProperty ("routes", {}));

    // These three are required. For example, a reply with a key and a client id but no apiUrl ends
    // as failed, while a missing team, user, library list or routes does not matter.
    if (apiKey.isNotEmpty() && apiUrl.isNotEmpty() && clientId.isNotEmpty())
    {
        VeskLogger::getInstance().logDebug (logPrefix, "successfully authed");
        status = signedIn;
    }
    else
    {
        VeskLogger::getInstance().logError (logPrefix, "empty field after parse");
        status = failed;
    }
    VeskLogger::getInstance().logDebug (logPrefix, "apiUrl: " + apiUrl + " clientId: " + clientId);
    return status == signedIn;
}

bool VeskAuth::parseAuthApi()
{
    const auto file = getAuthFile();
    if (! file.existsAsFile())
    {
        VeskLogger::getInstance().logError (logPrefix, "No auth file found.");
        return false;
    }
    bool parsed = false;
    const auto json = parseJsonFile (file, parsed);
    if (! parsed)
    {
        VeskLogger::getInstance().logError (logPrefix, "failed to parse json auth file");
        return false;
    }
    // Fills only the credentials; user, team and routes come from loadCachedUser. When the method
    // returns false, nothing has been changed.
    const juce::ScopedLock sl (lock);
    apiKey = text (json, "apiKey");
    clientId = text (json, "clientId");
    apiUrl = text (json, "apiUrl");
    return true;
}

void VeskAuth::storeCachedUser (const juce::var& reply) const
{
    auto* o = new juce::DynamicObject();
    juce::var cached (o);
    // The reply's key and client id are left out of this file. loadCachedUser reads back the same
    // three members, so the two lists must stay in step.
    for (auto* name : { "user", "team", "routes" })
        o->setProperty (name, reply.getProperty (name, {}));
    PrivateFile::write (getCachedUserFile(), toOneLineJson (cached) + "\r\n");
}

bool VeskAuth::loadCachedUser()
{
    bool parsed = false;
    const auto cached = parseJsonFile (getCachedUserFile(), parsed);
    if (! parsed)
        return false;
    const UserInfo cachedUser (cached.getProperty ("user", {}));
    // The id decides whether the cache is usable: {"user":{}} is refused here, before any member
    // has been changed.
    if (cachedUser.id.isEmpty())
        return false;
    const juce::ScopedLock sl (lock);
    user = cachedUser;
    team = TeamInfo (cached.getProperty ("team", {}));
    routes = Routes (cached.getProperty ("routes", {}));
    return true;
}

void VeskAuth::notifyListeners (bool async)
{
    if (async)
    {
        // The lambda captures nothing and looks the instance up when it runs, since this object
        // may be gone by then and getInstance returns null. The status is also read at that time,
        // so two queued calls may both report the later one.
        juce::MessageManager::callAsync (
            []
            {
            if (auto* auth = VeskAuth::getInstance())
                auth->notifyListeners (false);
        });
        return;
    }

    std::vector<VeskListener*> copy;
    int current = 0;
    {
        const juce::ScopedLock sl (lock);
        // The listeners are called from a copy without the lock, so they may add or remove
        // entries. One added during the round waits for the next, and one removed by an earlier
        // listener is skipped by the test below. The status is fixed here, so the whole round
        // hears the same value even if a listener starts a new attempt.
        copy = listeners;
        current = status;
    }
    for (auto* l : copy)
    {
        {
            // Skipped when it removed itself meanwhile.
            const juce::ScopedLock sl (lock);
            if (std::find (listeners.begin(), listeners.end(), l) == listeners.end())
                continue;
        }
        // The list may hold listeners of other kinds; those are passed over.
        if (auto* authListener = dynamic_cast<VeskAuthListener*> (l))
        {
            // An exception from one listener must not keep the rest from hearing the status.
            try
            {
                authListener->authStatusChanged (this, current);
            }
            catch (...)
            {
                VeskLogger::getInstance().logError (logPrefix, "A sign-in listener failed");
            }
        }
    }
}
