// No log line, at any level and in any category, shows an API key: the
// requests that carry it in a query, in a body or in a reply, failing and
// succeeding, all write their lines and every key stays masked. (The test
// environment checks the whole log of every run the same way.)

#include "CloudTestSupport.h"
#include "cloud/analytics/QFNAnalyticsDestination.h"
#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/QfnApiClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvanta::cloudtest;
using orvanta::test::pumpUntil;
using Status = QfnApiClient::ResponseStatus;

TEST (LogSecrets, KeysInQueriesBodiesAndRepliesNeverReachTheLog)
{
    ORV_REQUIRE_SERVICE();
    // A sign-in reply carries the key too; it is logged by the reply record.
    signInAda();
    const auto key = VeskAuth::getInstance()->getApiKey();
    ASSERT_TRUE (key.isNotEmpty());
    QfnApiClient client (service().baseUrl());

    CollectionInfo collection;
    collection.setId ("col-ada-favourites");

    // The share-info GET carries the key in its query: once answered, once failing.
    for (const bool fail : { false, true })
    {
        if (fail)
            service().failNextWithCode ("/v1/collection/share", 404, 2);
        bool done = false;
        Status status = Status::noReplyValue;
        client.getShareInfo (collection,
                             [&] (ShareInfo, Status s)
                             {
            status = s;
            done = true;
        });
        ASSERT_TRUE (pumpUntil ([&] { return done; }, 20000));
        EXPECT_EQ (status, fail ? Status::notFound : Status::success);
    }

    // A search body, failing with an error reply.
    service().failNextWithCode ("/v2/orvanta/search/lib-air", 500, 18);
    bool searched = false;
    client.search ("lib-air", service().url ("/v2/orvanta/search/lib-air"), SearchQuery(), 10,
                   QfnApiClient::SearchCallback ([&] (Status, juce::Array<VeskSound>, juce::String) { searched = true; }), {});
    ASSERT_TRUE (pumpUntil ([&] { return searched; }, 20000));

    // An analytics batch.
    {
        QFNAnalyticsDestination::Settings settings;
        settings.initialPeriodMs = 50;
        settings.baseUrl = service().baseUrl();
        settings.unsentEventsFile = orvanta::test::makeTempFolder ("analytics").getChildFile ("events.xml");
        QFNAnalyticsDestination destination (settings);
        juce::AnalyticsDestination::AnalyticsEvent event;
        event.name = "Logged";
        event.userProperties.set ("ApiKey", key);
        destination.logEvent (event);
        ASSERT_TRUE (pumpUntil ([&] { return logText().contains ("Analytics:\tresponse: "); }, 20000));
    }

    const auto log = logText();
    EXPECT_TRUE (log.contains ("apiKey=" + juce::String (apiKeyMaskText))) << "the query lines were written, masked";
    EXPECT_TRUE (log.contains ("QFN API Error: ")) << "the error lines were written";
    EXPECT_TRUE (log.contains ("\"ApiKey\": \"" + juce::String (apiKeyMaskText) + "\"")
                 || log.contains ("\"ApiKey\":\"" + juce::String (apiKeyMaskText) + "\""));
    EXPECT_FALSE (log.contains (key));
    EXPECT_TRUE (secretsInLog().isEmpty());
}
