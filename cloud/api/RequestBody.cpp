/*
 * Supplies the credentials for request bodies and turns a filled body into text. Credentials must
 * be added before finish, which serialises the object as it stands.
 */
#include "cloud/api/RequestBody.h"

#include "cloud/account/VeskAuth.h"
#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/ApiLogCategories.h"
#include "core/VeskLogger.h"

namespace RequestBody
{
Credentials currentCredentials()
{
    if (auto* auth = VeskAuth::getInstance())
        return { auth->getApiKey(), auth->getClientId() };
    // Without a VeskAuth instance both strings are empty; addCredentials still writes both keys.
    return {};
}

void addCredentials (juce::DynamicObject& body, const Credentials& credentials)
{
    body.setProperty ("ApiKey", credentials.apiKey);
    body.setProperty ("ClientId", credentials.clientId);
}

juce::String finish (const juce::var& body, const juce::String& logPrefix)
{
    const auto text = juce::JSON::toString (body, true);
    ApiLogCategories::logMasked (ApiLogCategories::apiClient, [&] { return logPrefix + text; });
    return text;
}
} // namespace RequestBody
