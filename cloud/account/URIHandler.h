#pragma once

#include "cloud/account/URIBroadcaster.h"

#include <juce_events/juce_events.h>

// The process-wide table of URI listeners through which callback URIs of
// the application's scheme reach the sign-in.
class URIHandler : public URIBroadcaster, public juce::DeletedAtShutdown
{
public:
    ~URIHandler() override;

    // The one instance; null once it has been deleted at shutdown.
    static URIHandler* getInstance();

private:
    URIHandler();
    template <typename>
    friend class SharedInstance;

    JUCE_DECLARE_NON_COPYABLE (URIHandler)
};
