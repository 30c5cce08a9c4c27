/*
 * Holds what the cloud tests share in one process: a lazily started local service, a reply shaper,
 * a sign-in helper and a search of the log for secrets. Starting the service also points the host
 * setting at it, so code that reads the setting reaches the same instance. A global test
 * environment turns logging up before the first test and searches the log after the last one.
 */
#include "CloudTestSupport.h"

#include "core/Options.h"
#include "core/OptionKeys.h"
#include "core/VeskLogger.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvanta::cloudtest
{
ServiceStandIn& service()
{
    static std::unique_ptr<ServiceStandIn> instance;
    if (instance == nullptr)
    {
        instance = std::make_unique<ServiceStandIn>();
        // If the start failed, the setting stays as it was and the instance is kept, so later
        // callers see the same error.
        if (instance->isRunning())
            Options::setValue (OptionKeys::InternalApiHostUrl, instance->baseUrl());
    }
    return *instance;
}

ReplyShaper& shaper()
{
    static std::unique_ptr<ReplyShaper> instance;
    if (instance == nullptr)
        instance = std::make_unique<ReplyShaper>();
    return *instance;
}

void signInAda()
{
    // A key that is already set, whoever set it, suppresses the sign-in.
    if (auto* auth = VeskAuth::getInstance(); auth != nullptr && auth->getApiKey().isEmpty())
        service().signIn ("ada");
}

juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }

juce::StringArray secretsInLog()
{
    const auto text = logText();
    juce::StringArray found;
    for (const auto& secret : secretsSeen())
        if (secret.length() >= 8 && text.contains (secret))
            found.add (secret);
    return found;
}

namespace
{
// Every line at every level and in both categories of the client is
// written during the run; at its end no line may hold a secret.
class LogSecretsCheck : public ::testing::Environment
{
public:
    void SetUp() override
    {
        VeskLogger::getInstance().setLevel (3);
        Options::setLogCategoryEnabled (6, true);
        Options::setLogCategoryEnabled (9, true);
    }

    void TearDown() override
    {
        const auto found = secretsInLog();
        // Only the number is printed, so a failure does not repeat the secrets in the test output.
        EXPECT_TRUE (found.isEmpty()) << "the log shows " << found.size() << " secret(s) in clear";
    }
};

// Registered during static initialisation, before the tests run; GoogleTest owns the object and
// deletes it.
[[maybe_unused]] auto* const logCheck = ::testing::AddGlobalTestEnvironment (new LogSecretsCheck());
} // namespace
} // namespace orvanta::cloudtest
