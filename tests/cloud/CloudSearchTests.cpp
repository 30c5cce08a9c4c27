// Cloud search against the stand-in's catalogue: pages, filters, sort,
// continuation tokens, the refusal of foreign search addresses, and the
// cloud search source running on the real client.

#include "CloudTestSupport.h"
#include "cloud/api/QfnApiClient.h"
#include "core/SoundFields.h"
#include "search/CloudSource.h"
#include "search/SearchTextParser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvanta::cloudtest;
using orvanta::test::pumpUntil;
using Status = QfnApiClient::ResponseStatus;

namespace
{
// The status starts as noReplyValue, so a search that never answered cannot be taken for a
// success.
struct Page
{
    bool called = false;
    Status status = Status::noReplyValue;
    juce::Array<VeskSound> sounds;
    juce::String token;
};

// Turns the asynchronous search into a call that waits up to 20 s, pumping messages so the
// callback can arrive. The page is shared with the callback, so an answer after the timeout writes
// to live memory; the caller then sees called as false.
Page searchPage (QfnApiClient& client, const juce::String& url, const SearchQuery& query, int pageSize, const juce::String& token)
{
    auto page = std::make_shared<Page>();
    client.search ("src", url, query, pageSize,
                   QfnApiClient::SearchCallback (
                       [page] (Status s, juce::Array<VeskSound> sounds, juce::String t)
                       {
        page->called = true;
        page->status = s;
        page->sounds = sounds;
        page->token = t;
                   }),
                   token);
    pumpUntil ([&] { return page->called; }, 20000);
    return *page;
}

// A property that is not there gives empty text, so a missing field fails a comparison instead of
// stopping the test.
juce::String field (const VeskSound& s, const juce::Identifier& f) { return s.getProperty (f).toString(); }
} // namespace

TEST (CloudSearch, PagesThroughALibraryWithContinuationTokens)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());
    const auto url = service().url ("/v2/orvanta/search/lib-foley-steps");

    juce::StringArray ids;
    juce::String token;
    int pages = 0;
    do
    {
        // The first round sends an empty token, which asks for the first page; later rounds send
        // back the token of the page before.
        const auto page = searchPage (client, url, SearchQuery(), 20, token);
        ASSERT_TRUE (page.called);
        ASSERT_EQ (page.status, Status::success);
        EXPECT_LE (page.sounds.size(), 20);
        for (const auto& s : page.sounds)
        {
            // Repeated ids are not added, so the total of 50 below holds only if no page repeats
            // sounds in place of others.
            ids.addIfNotAlreadyThere (field (s, SoundFields::veskUUID));
            EXPECT_EQ (field (s, SoundFields::filePath), "Cloud");
            EXPECT_TRUE (field (s, SoundFields::previewUrl).startsWith ("https://"));
            EXPECT_EQ (field (s, SoundFields::userId), "user-ada");
            EXPECT_EQ (field (s, SoundFields::collectionId), "lib-foley-steps");
            EXPECT_TRUE (field (s, SoundFields::library).isNotEmpty());
            EXPECT_GT ((double) s.getProperty (SoundFields::durationSeconds), 0.0);
            EXPECT_GT ((int) s.getProperty (SoundFields::sampleRate), 0);
        }
        token = page.token;
        // The limit of ten ends the loop even if the service kept returning tokens.
        ++pages;
    } while (token.isNotEmpty() && pages < 10);

    // 50 sounds at 20 a page come as 20, 20 and 10, and the last page has no token.
    EXPECT_EQ (pages, 3);
    EXPECT_EQ (ids.size(), 50);
}

TEST (CloudSearch, FiltersAndSortReachTheService)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());

    SearchQuery query;
    // The same library in two spellings and a blank entry: neither the repetition nor the blank
    // may widen the results or empty them.
    query.filters.push_back (SearchFilter (SearchFilter::collections, "collectionId", { "lib-air-city", "LIB-AIR-CITY", " " }, "allSources", {}));
    // The flag asks for ascending order, which the loop below checks by comparing each duration
    // with the one before.
    query.sort = SearchSort ("durationSeconds", true, "sort");
    const auto page = searchPage (client, service().url ("/v2/orvanta/search"), query, 50, {});
    ASSERT_EQ (page.status, Status::success);
    ASSERT_EQ (page.sounds.size(), 50);
    double last = 0.0;
    for (const auto& s : page.sounds)
    {
        EXPECT_EQ (field (s, SoundFields::collectionId), "lib-air-city");
        const auto d = (double) s.getProperty (SoundFields::durationSeconds);
        EXPECT_GE (d, last);
        last = d;
    }
    // The page is exactly full, yet there is no token: a full page alone does not mean that more
    // follows.
    EXPECT_TRUE (page.token.isEmpty());

    // A text query narrows the results.
    const auto narrowed = searchPage (client, service().url ("/v2/orvanta/search"), parseSearchText (SearchQuery(), "snd-air-city-001"), 50, {});
    ASSERT_EQ (narrowed.status, Status::success);
    EXPECT_LT (narrowed.sounds.size(), 300);
}

TEST (CloudSearch, AFailedSearchGivesNoSoundsAndNoToken)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());
    // First a failure with a code in the body, then one further down with an empty body; both must
    // end in httpError.
    service().failNextWithCode ("/v2/orvanta/search/lib-air", 500, 18);
    const auto page = searchPage (client, service().url ("/v2/orvanta/search/lib-air"), SearchQuery(), 20, {});
    EXPECT_EQ (page.status, Status::httpError);
    EXPECT_TRUE (page.sounds.isEmpty());
    EXPECT_TRUE (page.token.isEmpty());

    service().failNext ("/v2/orvanta/search/lib-air", 500, "");
    EXPECT_EQ (searchPage (client, service().url ("/v2/orvanta/search/lib-air"), SearchQuery(), 20, {}).status, Status::httpError);
}

// The body carries the credentials: it goes only to https addresses on the
// service's own host and port.
TEST (CloudSearch, SearchAddressesOutsideTheServiceAreRefusedAtOnce)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());
    const auto before = service().requests().size();
    const auto port = juce::String (service().getPort());

    // Each address breaks the rule in one way: another host, plain http, the next port, a user
    // name before the host, a host name continued after the port, a path without a host, and
    // nothing at all.
    for (const auto& url :
         { juce::String ("https://example.invalid/v2/orvanta/search"), "http://127.0.0.1:" + port + "/v2/orvanta/search",
           "https://127.0.0.1:" + juce::String (service().getPort() + 1) + "/v2/orvanta/search", "https://user@127.0.0.1:" + port + "/v2/orvanta/search",
           "https://127.0.0.1:" + port + ".example.invalid/x", juce::String ("/v2/orvanta/search"), juce::String() })
    {
        bool called = false;
        // Starts as success, so notSent can only have come from the callback.
        Status status = Status::success;
        // The callback may capture locals by reference because a refusal answers before search
        // returns.
        auto* job = client.search ("src", url, SearchQuery(), 20,
                                   QfnApiClient::SearchCallback (
                                       [&] (Status s, juce::Array<VeskSound>, juce::String)
                                       {
            called = true;
            status = s;
                                   }),
                                   {});
        EXPECT_EQ (job, nullptr) << url;
        // Checked without pumping messages: the refusal has to come within the call, with no job
        // to wait for.
        EXPECT_TRUE (called) << url;
        EXPECT_EQ (status, Status::notSent) << url;
    }
    // The service's own record shows that no request got through, whatever the client reported.
    EXPECT_EQ (service().requests().size(), before);
    // An address on the service itself passes, so the refusals above are not a blanket no.
    EXPECT_TRUE (client.isAllowedSearchUrl (service().url ("/v2/orvanta/search/lib-air")));
}

TEST (CloudSearch, TheCloudSearchSourceRunsOnTheClient)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());
    CloudSource source (&client, service().url ("/v2/orvanta/search/lib-foley-doors"));
    source.sourceId = "lib-foley-doors";
    source.enabled = true;

    juce::StringArray ids;
    int blocks = 0;
    // The source sets exhausted when nothing is left to fetch; the limit of ten guards against a
    // source that never does.
    while (! source.exhausted && blocks < 10)
    {
        bool answered = false;
        source.getNextBlock (15,
                             [&] (int status, juce::Array<VeskSound> block)
                             {
            answered = true;
            // The source reports success as 0, not as the client's status type.
            EXPECT_EQ (status, 0);
            for (const auto& s : block)
                ids.addIfNotAlreadyThere (field (s, SoundFields::veskUUID));
        });
        ASSERT_TRUE (pumpUntil ([&] { return answered; }, 20000));
        ++blocks;
    }
    // 50 sounds in blocks of 15 come as 15, 15, 15 and 5.
    EXPECT_EQ (blocks, 4);
    EXPECT_EQ (ids.size(), 50);
    EXPECT_TRUE (source.getContinuationToken().isEmpty());

    // A cancelled block never answers, and the next search starts afresh.
    source.beginNewGeneration();
    source.cancelSearch();
    // The first run left this set; it is cleared by hand so that the source asks the service
    // again.
    source.exhausted = false;
    bool answered = false;
    source.getNextBlock (15, [&] (int, juce::Array<VeskSound>) { answered = true; });
    // No messages are pumped between the request and this call, so its answer cannot have been
    // delivered on the message thread yet.
    source.beginNewGeneration();
    source.cancelSearch();
    // An empty pool means the cancelled job has ended and been swept. Only then does an unset flag
    // prove that the answer was held back and not merely late, and the local captured by reference
    // stays alive until that point.
    EXPECT_TRUE (pumpUntil ([&] { return client.getRequestPool().getNumOwnedJobs() == 0; }, 10000));
    EXPECT_FALSE (answered);
}
