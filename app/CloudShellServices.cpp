/*
 * Connects the shell to the account, connection, sync and URI singletons, looking each one up at
 * the moment of the call and giving a neutral answer or doing nothing when the lookup returns
 * null. The object listens to VeskAuth from construction to destruction and passes status changes
 * on to its own listeners. attachDatabase hands the database the shared account object and gives
 * VeskAuth a callback for the last login. The destructor takes back what was registered along the
 * way.
 */
#include "app/CloudShellServices.h"

#include "cloud/account/BrowserAuth.h"
#include "cloud/account/ConnectionTracker.h"
#include "cloud/account/URIHandler.h"
#include "cloud/analytics/QFNAnalyticsDestination.h"
#include "collections/sync/CollectionStates.h"
#include "database/store/VeskDatabase.h"
#include "platform/desktop/Launcher.h"
#include "ui/look/HelpInfoComponent.h"

juce::String CloudShellServices::Account::getUserId() const
{
    auto* auth = VeskAuth::getInstance();
    return auth != nullptr ? auth->getUser().id : juce::String();
}

int CloudShellServices::Account::getAuthStatus() const
{
    auto* auth = VeskAuth::getInstance();
    return auth != nullptr ? auth->getStatus() : 0;
}

CloudShellServices::CloudShellServices()
    : account (std::make_shared<Account>())
{
    if (auto* auth = VeskAuth::getInstance())
        auth->addListener (this);
    // The look kit's links go through the one launcher, as the sign-in does.
    HelpInfoComponent::setLinkOpener ([] (const juce::String& url) { return desktop::Launcher::getInstance().openUrl (url); });
}

// The singletons are not owned here, so the link opener, the listener entry and the last-login
// callback are withdrawn before this object goes. The tracker is touched only when
// checkConnectionNow attached VeskAuth to it.
CloudShellServices::~CloudShellServices()
{
    HelpInfoComponent::setLinkOpener (nullptr);
    if (auto* auth = VeskAuth::getInstance())
    {
        auth->removeListener (this);
        auth->setLastLoginStore (nullptr);
    }
    if (trackerAttached)
        if (auto* tracker = ConnectionTracker::getInstance())
            if (auto* auth = VeskAuth::getInstance())
                tracker->removeChangeListener (auth);
}

void CloudShellServices::startAuthentication (int mode)
{
    if (auto* auth = VeskAuth::getInstance())
        auth->startAuthentication (mode);
}

int CloudShellServices::getSignInStatus() const
{
    auto* auth = VeskAuth::getInstance();
    return auth != nullptr ? auth->getStatus() : signInNone;
}

juce::String CloudShellServices::getClientId() const
{
    auto* auth = VeskAuth::getInstance();
    return auth != nullptr ? auth->getClientId() : juce::String();
}

bool CloudShellServices::userAgreedToAnalytics() const
{
    auto* auth = VeskAuth::getInstance();
    return auth != nullptr && auth->getUser().agreedToOrvantaAnalytics;
}

bool CloudShellServices::checkConnectionNow()
{
    OfflineMode::getInstance();
    auto* tracker = ConnectionTracker::getInstance();
    if (tracker == nullptr)
        return false;
    // Attaches VeskAuth once, however often this is called, and before the check so that a change
    // found by it can reach VeskAuth. With no VeskAuth yet, the flag stays false and the next call
    // tries again.
    if (! trackerAttached)
        if (auto* auth = VeskAuth::getInstance())
        {
            tracker->addChangeListener (auth);
            trackerAttached = true;
        }
    return tracker->checkNow();
}

bool CloudShellServices::isCollectionSyncRunning()
{
    auto* states = CollectionStates::getInstance();
    return states != nullptr && states->isSyncing();
}

bool CloudShellServices::handleUri (const juce::String& text)
{
    auto* handler = URIHandler::getInstance();
    return handler != nullptr && handler->handleUri (text);
}

std::unique_ptr<juce::AnalyticsDestination> CloudShellServices::createAnalyticsDestination (bool sending)
{
    auto destination = std::make_unique<QFNAnalyticsDestination>();
    destination->setSendingEnabled (sending);
    return destination;
}

bool CloudShellServices::openSignInPage()
{
    auto* browser = BrowserAuth::getInstance();
    return browser != nullptr && browser->openAuthUrlInBrowser();
}

void CloudShellServices::logout (bool silent)
{
    if (auto* auth = VeskAuth::getInstance())
        auth->logout (silent);
}

// A null database clears the callback even when one is passed in, but leaves the account on a
// database attached earlier.
void CloudShellServices::attachDatabase (VeskDatabase* database, std::function<void (const juce::String&)> lastLoginStore)
{
    if (database != nullptr)
        database->setAccount (account);
    if (auto* auth = VeskAuth::getInstance())
        auth->setLastLoginStore (database != nullptr ? std::move (lastLoginStore) : nullptr);
}

void CloudShellServices::authStatusChanged (VeskAuth*, int status)
{
    // A copy: a listener may remove itself when told.
    const auto toTell = listeners;
    // A listener removed by an earlier one in the same round is skipped: if A removes B, B is
    // still in the copy but no longer in listeners.
    for (auto* l : toTell)
        if (listeners.contains (l))
            l->signInStatusChanged (status);
}
