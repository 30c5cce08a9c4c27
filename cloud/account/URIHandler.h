#pragma once

#include "cloud/account/URIBroadcaster.h"

#include <juce_events/juce_events.h>

#include <functional>

// The process-wide table of URI listeners through which callback URIs of
// the application's scheme reach the sign-in.
class URIHandler : public URIBroadcaster, public juce::DeletedAtShutdown
{
public:
    ~URIHandler() override;

    // The one instance; null once it has been deleted at shutdown.
    static URIHandler* getInstance();

    // Makes the desktop hand URIs of the scheme to this program (see
    // setRegistrar) and adds the listener to the scheme's listeners.
    void registerUriScheme (const juce::String& scheme, URIListener* listener);
    // A later launch's command line: true when a registered scheme (matched
    // in any case) took it. Nothing of the text is logged.
    bool handleUri (const juce::String& commandLine);
    bool isSchemeRegistered (const juce::String& scheme) const;

    // The scheme of a command line that is one URI ("Orvanta" of
    // "Orvanta://auth/x"), without surrounding quotes; empty otherwise.
    static juce::String schemeOf (const juce::String& commandLine);
    static juce::String unquote (const juce::String& commandLine);

    // Writes the desktop's registration of a scheme; by default the desktop
    // entry and mimeapps.list of the current user. Tests replace it.
    std::function<bool (const juce::String& scheme)> registrar;

private:
    URIHandler();
    template <typename>
    friend class SharedInstance;

    JUCE_DECLARE_NON_COPYABLE (URIHandler)
};
