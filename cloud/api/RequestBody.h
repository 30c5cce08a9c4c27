#pragma once

#include <juce_core/juce_core.h>

// Helpers of the request bodies: the signed-in credentials and the one-line
// JSON text that is sent, with its masked copy in the log.
namespace RequestBody
{
struct Credentials
{
    juce::String apiKey, clientId;
};

// Read afresh from the sign-in state (empty when signed out).
Credentials currentCredentials();

// Adds "ApiKey" and "ClientId" to the object.
void addCredentials (juce::DynamicObject& body, const Credentials& credentials);

// The object as one-line JSON; logs prefix + text in the ApiClient
// category with the key masked.
juce::String finish (const juce::var& body, const juce::String& logPrefix);
} // namespace RequestBody
