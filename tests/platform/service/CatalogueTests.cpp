// Libraries, catalogue search (query language, paging, sort, filters) and
// the sound-update endpoint.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace service::test;
using service::Json;

namespace
{
// GoogleTest builds a new fixture for each TEST_F, so every test starts its own service and signs
// in afresh, and no test depends on what another one did.
class CatalogueTest : public ::testing::Test
{
protected:
    // Must stay declared before ada: members are built in declaration order and destroyed in
    // reverse, and ada is constructed from the running service.
    ServiceProcess service;
    SignedIn ada { service, "ada" };

    // An empty library searches the whole catalogue at the address without a suffix. A wrong
    // status is recorded without stopping, and the JSON is returned for refusals too, so callers
    // can look at the error code.
    Json search (const std::string& library, Json body, long expectStatus = 200)
    {
        const auto reply = ada.post ("/v2/orvanta/search" + (library.empty() ? std::string() : "/" + library), std::move (body));
        EXPECT_EQ (reply.status, expectStatus) << reply.body;
        return reply.json();
    }

    // Every page of a search, following the continuation token to the end.
    std::vector<Json> searchAll (const std::string& library, Json body, int pageSize)
    {
        std::vector<Json> sounds;
        // The page size travels as a string, so 40 is sent as "40".
        body["PageSize"] = std::to_string (pageSize);
        // Bounds the loop at 100 requests in case the tokens never end. Reaching the bound returns
        // the sounds gathered so far, which the callers' exact counts would then expose.
        for (int guard = 0; guard < 100; ++guard)
        {
            const auto page = search (library, body);
            EXPECT_LE (page["sounds"].size(), static_cast<size_t> (pageSize));
            for (const auto& s : page["sounds"])
                sounds.push_back (s);
            // The last page is recognised by the missing key, so a token that is present but empty
            // counts as a failure below.
            if (! page.contains ("continuationToken"))
                break;
            EXPECT_FALSE (page["continuationToken"].get<std::string>().empty());
            // Only the token changes between requests. Query, sort and filters must stay as they
            // were, because a token is refused for a different search.
            body["ContinuationToken"] = page["continuationToken"];
        }
        return sounds;
    }
};
} // namespace

TEST_F (CatalogueTest, ListsLibrariesWithChildren)
{
    const auto reply = HttpsClient::get (service.url ("/v2/orvanta/libraries"));
    ASSERT_EQ (reply.status, 200);
    const auto libs = reply.json();
    ASSERT_TRUE (libs.is_array());
    ASSERT_EQ (libs.size(), 2u);
    for (const auto& lib : libs)
    {
        EXPECT_FALSE (lib["id"].get<std::string>().empty());
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with this prefix.
        EXPECT_EQ (lib["url"].get<std::string>().rfind (service.baseUrl() + "/v2/orvanta/search/", 0), 0u);
        // Fatal, because element 0 is read below.
        ASSERT_EQ (lib["collections"].size(), 3u);
        ASSERT_EQ (lib["childLibraries"].size(), 3u);
        EXPECT_EQ (lib["collections"][0]["source"], lib["id"]);
        // The address is fetched exactly as given, so it must be absolute and must work without
        // the user's credentials.
        EXPECT_EQ (HttpsClient::get (lib["artworkUrl"].get<std::string>()).status, 200);
    }
}

TEST_F (CatalogueTest, SoundsCarryTheFieldsTheClientReads)
{
    const auto page = search ("lib-foley", { { "Query", "" }, { "PageSize", "1" } });
    ASSERT_EQ (page["sounds"].size(), 1u);
    const auto& s = page["sounds"][0];
    for (const char* k : { "id", "description", "category", "subCategory", "artist", "library", "libraryId", "collectionId", "filename", "previewUrl",
                           "artworkUrl", "downloadUrl" })
        EXPECT_TRUE (s[k].is_string() && ! s[k].get<std::string>().empty()) << k;
    // Zero fails as well: a sound without a length, rate, depth or channel is not accepted.
    for (const char* k : { "durationSeconds", "sampleRate", "bitDepth", "channelNumber" })
        EXPECT_TRUE (s[k].is_number() && s[k].get<double>() > 0) << k;
    EXPECT_EQ (s["previewUrl"].get<std::string>().rfind ("https://", 0), 0u);
    EXPECT_EQ (s["libraryId"], "lib-foley");
}

TEST_F (CatalogueTest, PagesThroughEverySoundOnce)
{
    // 150 sounds at 40 a page arrive as 40, 40, 40 and 30, so the token is followed three times.
    const auto all = searchAll ("lib-air", { { "Query", "" } }, 40);
    EXPECT_EQ (all.size(), 150u);
    std::set<std::string> ids;
    for (const auto& s : all)
    {
        ids.insert (s["id"].get<std::string>());
        EXPECT_EQ (s["libraryId"], "lib-air");
    }
    // A set drops duplicates, so equal sizes prove that no sound came back on two pages.
    EXPECT_EQ (ids.size(), all.size());
    // The whole catalogue at the generic address.
    EXPECT_EQ (searchAll ("", { { "Query", "" } }, 500).size(), 300u);
}

TEST_F (CatalogueTest, QueryLanguageNarrowsTheResult)
{
    // Counts the matches over both libraries. All 300 sounds fit into one page of 500.
    auto count = [&] (const std::string& q) { return searchAll ("", { { "Query", q } }, 500).size(); };
    const auto rain = count ("rain");
    const auto heavy = count ("heavy rain");
    // Fatal, because with no match for rain the comparisons below would hold without proving
    // anything.
    ASSERT_GT (rain, 0u);
    EXPECT_LE (heavy, rain);
    // Every match for rain either has heavy as well or lacks it, so the two counts must add up to
    // the whole.
    EXPECT_EQ (count ("rain -heavy") + count ("heavy rain"), rain);
    // The comma means "or". Sounds matching both words are counted twice in the sum and are taken
    // off once: with 10 gravel, 8 snow and 2 of both, the result would be 16.
    EXPECT_EQ (count ("(gravel, snow)"), count ("gravel") + count ("snow") - count ("gravel snow"));
    // Quoted words match whole words only; plain words match inside words too.
    EXPECT_GT (count ("rai"), 0u);
    // The plain form finds "rai" inside rain, while the quoted form needs it as a word of its own.
    EXPECT_EQ (count ("\"rai\""), 0u);
    EXPECT_LE (count ("\"rain\""), rain);
    EXPECT_GT (count ("foot*"), 0u);
    EXPECT_EQ (count ("nosuchwordanywhere"), 0u);

    for (const auto& s : searchAll ("", { { "Query", "door* -slam" } }, 500))
    {
        const auto text = s["description"].get<std::string>() + s["filename"].get<std::string>();
        EXPECT_EQ (text.find ("slam"), std::string::npos);
    }
}

TEST_F (CatalogueTest, SortsBothWays)
{
    struct Case
    {
        const char* sort;
        const char* field;
        bool ascending;
    };
    for (const auto& c : { Case { "description_asc", "description", true }, Case { "description_desc", "description", false },
                           Case { "durationSeconds_asc", "durationSeconds", true }, Case { "durationSeconds_desc", "durationSeconds", false } })
    {
        SCOPED_TRACE (c.sort);
        // Pages of 70, 70 and 10 make the order hold across page borders too, not just within one
        // reply.
        const auto all = searchAll ("lib-foley", { { "Query", "" }, { "Sort", c.sort } }, 70);
        ASSERT_EQ (all.size(), 150u);
        for (size_t i = 1; i < all.size(); ++i)
        {
            const auto& a = all[i - 1][c.field];
            const auto& b = all[i][c.field];
            // Texts are compared in lower case because the order ignores case. By bytes "Boots"
            // would come before "apple", since B is 66 and a is 97; lowered, "apple" comes first.
            // Numbers are compared as they are, and equal neighbours pass in both directions.
            if (a.is_string())
            {
                auto la = a.get<std::string>(), lb = b.get<std::string>();
                std::transform (la.begin(), la.end(), la.begin(), ::tolower);
                std::transform (lb.begin(), lb.end(), lb.begin(), ::tolower);
                EXPECT_TRUE (c.ascending ? la <= lb : la >= lb) << la << " / " << lb;
            }
            else
                EXPECT_TRUE (c.ascending ? a <= b : a >= b);
        }
    }
}

TEST_F (CatalogueTest, UnknownSortFieldsKeepCatalogueOrder)
{
    const auto plain = searchAll ("lib-foley", { { "Query", "" } }, 500);
    const auto sorted = searchAll ("lib-foley", { { "Query", "" }, { "Sort", "microphone_desc" } }, 500);
    ASSERT_EQ (plain.size(), sorted.size());
    // Comparing the vectors checks the order as well as the content. An unknown field with a
    // proper direction is thus accepted and ignored, while a sort without a direction is refused
    // in RefusesBadSearchRequests.
    EXPECT_EQ (plain, sorted);
}

TEST_F (CatalogueTest, CollectionFiltersRestrictTheSounds)
{
    // One Value can name several collections, separated by a comma, and a sound in either of them
    // matches.
    const Json filters = Json::array ({ { { "Key", "collectionId" }, { "Value", "lib-air-city,lib-air-nature" }, { "Op", "in" } } });
    const auto all = searchAll ("lib-air", { { "Query", "" }, { "Filters", filters } }, 500);
    // The filter leaves 100 of the library's 150 sounds.
    EXPECT_EQ (all.size(), 100u);
    for (const auto& s : all)
        EXPECT_NE (s["collectionId"], "lib-air-weather");

    // An empty filter list restricts nothing; a user collection filter gives its sounds.
    EXPECT_EQ (searchAll ("lib-air", { { "Query", "" }, { "Filters", Json::array() } }, 500).size(), 150u);
    const Json mine = Json::array ({ { { "Key", "collectionId" }, { "Value", "col-ada-favourites" }, { "Op", "in" } } });
    EXPECT_EQ (searchAll ("", { { "Query", "" }, { "Filters", mine } }, 500).size(), 5u);
    // Another user's collection names nothing for ada.
    const Json foreign = Json::array ({ { { "Key", "collectionId" }, { "Value", "col-cleo-rain" }, { "Op", "in" } } });
    // search expects status 200 by default, so a foreign collection has to give an empty result,
    // not an error.
    EXPECT_EQ (searchAll ("", { { "Query", "" }, { "Filters", foreign } }, 500).size(), 0u);
    // Field filters.
    const Json category = Json::array ({ { { "Key", "subCategory" }, { "Value", "Footsteps" }, { "Op", "in" } } });
    EXPECT_EQ (searchAll ("", { { "Query", "" }, { "Filters", category } }, 500).size(), 50u);
}

TEST_F (CatalogueTest, RefusesBadSearchRequests)
{
    struct Case
    {
        Json body;
        long status;
    };
    // Each body is meant to break one rule. The limits show against accepted values elsewhere: a
    // page size of 500 passes and 100000 does not, and "microphone_desc" passes while
    // "desc_ription_asc", with its extra underscore, does not.
    const std::vector<Case> cases = {
        { { { "PageSize", "10" } }, 400 }, // no Query
        { { { "Query", 5 } }, 400 }, // wrong type
        { { { "Query", "" }, { "PageSize", "ten" } }, 400 },
        { { { "Query", "" }, { "PageSize", "0" } }, 400 },
        { { { "Query", "" }, { "PageSize", "100000" } }, 400 },
        { { { "Query", "" }, { "Sort", "description" } }, 400 },
        { { { "Query", "" }, { "Sort", "desc_ription_asc" } }, 400 },
        { { { "Query", "" }, { "ContinuationToken", "99.12345" } }, 400 }, // not this search's token
        { { { "Query", "" }, { "Filters", "collectionId" } }, 400 },
        { { { "Query", "" }, { "Filters", Json::array ({ { { "Key", "collectionId" }, { "Value", "x" }, { "Op", "eq" } } }) } }, 400 },
        { { { "Query", "" }, { "Filters", Json::array ({ { { "Key", "secret" }, { "Value", "x" } } }) } }, 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body.dump());
        // The status is checked inside search; the lines below add the error body.
        const auto j = search ("lib-foley", c.body, c.status);
        EXPECT_EQ (j["status"], "error");
        EXPECT_EQ (j["code"], 1);
    }
    // A library that does not exist has a status and code of its own, apart from the malformed
    // requests above.
    const auto unknown = search ("lib-nothing", { { "Query", "" } }, 404);
    EXPECT_EQ (unknown["code"], 2);

    // A token is tied to its search: it does not continue a different query.
    const auto first = search ("lib-foley", { { "Query", "" }, { "PageSize", "5" } });
    // Five of 150 sounds leave more to fetch, so a token has to be there. Without it the next
    // request would prove nothing.
    ASSERT_TRUE (first.contains ("continuationToken"));
    // Only the query differs from the first request, so the refusal must come from the token not
    // belonging to it.
    search ("lib-foley", { { "Query", "boots" }, { "PageSize", "5" }, { "ContinuationToken", first["continuationToken"] } }, 400);
}

TEST_F (CatalogueTest, UpdatesKnownSounds)
{
    // Sent without ada.post, because this endpoint reads the credentials under apiKey and
    // clientId.
    const auto reply =
        HttpsClient::postJson (service.url ("/v1/orvanta/collection"),
                               { { "apiKey", ada.apiKey() },
                                 { "clientId", ada.clientId() },
                                 { "sounds",
                                   Json::array ({ { { "soundId", "snd-foley-doors-003" }, { "libraryId", "lib-foley" }, { "collectionId", "lib-foley-doors" } },
                                                  { { "soundId", "snd-unknown" }, { "libraryId", "" }, { "collectionId", "" } } }) } });
    ASSERT_EQ (reply.status, 200) << reply.body;
    const auto j = reply.json();
    // Two sounds go in and one comes back: an unknown id is left out of the reply and does not
    // fail the whole update.
    ASSERT_EQ (j["sounds"].size(), 1u);
    EXPECT_EQ (j["sounds"][0]["id"], "snd-foley-doors-003");

    const auto empty = HttpsClient::postJson (service.url ("/v1/orvanta/collection"),
                                              { { "apiKey", ada.apiKey() }, { "clientId", ada.clientId() }, { "sounds", Json::array() } });
    // An empty list is a valid update that returns no sounds.
    EXPECT_EQ (empty.status, 200);
    EXPECT_TRUE (empty.json()["sounds"].empty());
    // The update body uses lower-case key names; the capitalised ones do not sign in.
    EXPECT_EQ (ada.post ("/v1/orvanta/collection", { { "sounds", Json::array() } }).status, 400);
}
