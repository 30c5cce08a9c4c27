#pragma once

#include "app/ShellServices.h"
#include "cloud/account/VeskAuth.h"
#include "database/server/DatabaseAccount.h"

#include <memory>

// The shell's services over the cloud client: sign-in through VeskAuth and
// BrowserAuth, the connection tracker with offline mode, the callback URIs
// of URIHandler and the analytics destination of the service. The sign-in
// state is also the database's account. Message thread.
class CloudShellServices : public ShellServices, private VeskAuthListener
{
public:
    CloudShellServices();
    ~CloudShellServices() override;

    void addSignInListener (SignInListener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void removeSignInListener (SignInListener* listener) override { listeners.removeAllInstancesOf (listener); }
    void startAuthentication (int mode) override;
    int getSignInStatus() const override;
    juce::String getClientId() const override;
    bool userAgreedToAnalytics() const override;

    bool checkConnectionNow() override;
    bool handleUri (const juce::String& text) override;
    bool isCollectionSyncRunning() override;
    std::unique_ptr<juce::AnalyticsDestination> createAnalyticsDestination (bool sending) override;
    juce::String getOpenedAudioDeviceName() override { return {}; }

    bool openSignInPage() override;
    void logout (bool silent) override;
    std::shared_ptr<DatabaseAccount> getDatabaseAccount() override { return account; }
    void attachDatabase (VeskDatabase* database, std::function<void (const juce::String& email)> lastLoginStore) override;

    // The sign-in state as the database's account: the signed-in user's id
    // and the status, read from VeskAuth on any thread.
    class Account : public DatabaseAccount
    {
    public:
        juce::String getUserId() const override;
        int getAuthStatus() const override;
    };

private:
    void authStatusChanged (VeskAuth* auth, int status) override;

    juce::Array<SignInListener*> listeners;
    std::shared_ptr<DatabaseAccount> account;
    bool trackerAttached = false;

    JUCE_DECLARE_NON_COPYABLE (CloudShellServices)
};
