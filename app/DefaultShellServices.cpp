#include "app/DefaultShellServices.h"

#include <juce_events/juce_events.h>

void DefaultShellServices::startAuthentication (int mode)
{
    // Listeners hear of the status on a later turn of the message loop, as
    // they would from a real sign-in.
    const auto next = (mode & signInWithoutConnection) != 0 ? signedInOffline : signInInProgress;
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<DefaultShellServices> (this), next]
        {
        if (weak != nullptr)
            weak->setStatus (next);
    });
}

void DefaultShellServices::setStatus (int newStatus)
{
    status = newStatus;
    // A copy: a listener may remove itself when told.
    const auto toTell = listeners;
    for (auto* l : toTell)
        if (listeners.contains (l))
            l->signInStatusChanged (newStatus);
}
