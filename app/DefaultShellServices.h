#pragma once

#include "app/ShellServices.h"

// The services of the application object while their subsystems are not
// plugged in: no service is reachable, so the connection is reported lost;
// a sign-in without connection ends signed in offline at once, a normal
// sign-in stays in progress (the window waits at its sign-in step); no URI
// is handled, no collection syncs, no analytics are sent and no audio
// device is open.
class DefaultShellServices : public ShellServices
{
public:
    DefaultShellServices() = default;

    void addSignInListener (SignInListener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void removeSignInListener (SignInListener* listener) override { listeners.removeAllInstancesOf (listener); }
    void startAuthentication (int mode) override;
    int getSignInStatus() const override { return status; }
    juce::String getClientId() const override { return {}; }
    bool userAgreedToAnalytics() const override { return false; }

    bool checkConnectionNow() override { return false; }
    bool handleUri (const juce::String&) override { return false; }
    bool isCollectionSyncRunning() override { return false; }
    std::unique_ptr<juce::AnalyticsDestination> createAnalyticsDestination (bool) override { return {}; }
    juce::String getOpenedAudioDeviceName() override { return {}; }

private:
    void setStatus (int newStatus);

    int status = signInNone;
    juce::Array<SignInListener*> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DefaultShellServices)
    JUCE_DECLARE_NON_COPYABLE (DefaultShellServices)
};
