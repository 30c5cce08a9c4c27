// Malformed bodies, wrong types, huge bodies and odd trees: each gets a JSON
// error with a 4xx status, and the service keeps serving.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

using namespace service::test;
using service::Json;

namespace
{
// MalformedBodiesAreRefusedEverywhere crosses these 14 paths with 7 bodies, so it sends 98
// requests. A path added here must answer each of those bodies with a 4xx JSON error of code 1.
const char* const postEndpoints[] = {
    "/v2/authorize/identify",       "/v1/authorize/refresh-api-key",
    "/v2/orvanta/search/lib-foley", "/v1/orvanta/collection",
    "/v3/collection/user",          "/v1/collection/tree",
    "/v1/collection/manage",        "/v1/collection/delete",
    "/v1/collection/unsubscribe",   "/v1/collection/members",
    "/v1/collection/history",       "/v1/collection/share",
    "/v1/collection/highlander",    "/v2/analytics",
};

// Shared check for one refusal. The caller needs a SCOPED_TRACE to tell which case failed, since a
// failure is reported at the lines in here.
void expect4xxJson (const HttpReply& reply)
{
    EXPECT_GE (reply.status, 400) << reply.body;
    EXPECT_LT (reply.status, 500) << reply.body;
    const auto j = reply.json();
    // A failed ASSERT returns from this helper only. The keys below are then not read from a
    // non-object, and the calling test goes on with its next case.
    ASSERT_TRUE (j.is_object()) << reply.body;
    EXPECT_EQ (j["status"], "error");
    EXPECT_TRUE (j["code"].is_number_integer());
    EXPECT_TRUE (j["message"].is_string());
}
} // namespace

TEST (BadInput, MalformedBodiesAreRefusedEverywhere)
{
    ServiceProcess service;
    // The empty text, the lone brace and the key without a value do not parse. The array, the
    // string and null parse but are not objects. The last body has the right shape, but holds
    // bytes that never occur in valid UTF-8.
    const std::vector<std::string> bodies = { "", "{", "[1,2]", "\"text\"", "null", "{\"ApiKey\": }", "{\"a\":\"\xff\xfe\"}" };
    for (const char* path : postEndpoints)
        for (const auto& body : bodies)
        {
            SCOPED_TRACE (std::string (path) + " <- " + body);
            const auto reply = HttpsClient::post (service.url (path), body);
            expect4xxJson (reply);
            // One code is expected from every endpoint, although none of these bodies carries
            // usable credentials.
            EXPECT_EQ (reply.json()["code"], 1);
        }
}

TEST (BadInput, WrongTypesAndMissingKeysAreRefused)
{
    ServiceProcess service;
    SignedIn ada (service, "ada");
    // The nested braces follow the Json initializer rule: a list of pairs that each start with a
    // string becomes an object. So { { "id", 3 } } is {"id":3}, and Json::array is spelled out
    // wherever a list is meant, as in [{"id":3}].
    const std::vector<std::pair<std::string, Json>> cases = {
        { "/v1/collection/manage", { { "CollectionId", Json::array() }, { "Name", "x" } } },
        { "/v1/collection/manage", { { "Name", "x" } } },
        { "/v1/collection/history", { { "CollectionId", "col-ada-favourites" }, { "Version", "one" } } },
        { "/v1/collection/history", { { "CollectionId", "col-ada-favourites" }, { "PageSize", -4 } } },
        { "/v1/collection/share", { { "collectionId", "col-ada-favourites" }, { "readers", "user-bram" } } },
        { "/v1/collection/share", { { "collectionId", "col-ada-favourites" }, { "readers", Json::array ({ 7 }) } } },
        { "/v1/collection/share", { { "collectionId", "col-ada-favourites" }, { "teamAccess", 9 } } },
        { "/v1/collection/share", { { "collectionId", "col-ada-favourites" }, { "overwrite", "yes" } } },
        { "/v1/collection/highlander", { { "CollectionId", "col-ada-favourites" } } },
        { "/v1/collection/tree", { { "Tree", "flat" } } },
        { "/v1/collection/tree", { { "Tree", Json::array ({ 1 }) } } },
        { "/v1/collection/tree", { { "Tree", Json::array ({ { { "id", 3 } } }) } } },
        { "/v1/collection/tree", { { "Tree", Json::array ({ { { "id", "a" }, { "nodes", "b" } } }) } } },
        { "/v1/collection/members", { { "CollectionId", "col-ada-favourites" } } },
    };
    for (const auto& [path, body] : cases)
    {
        SCOPED_TRACE (path + " <- " + body.dump());
        expect4xxJson (ada.post (path, body));
    }
    // Credentials of the wrong type.
    expect4xxJson (HttpsClient::postJson (service.url ("/v3/collection/user"), { { "ApiKey", 1 }, { "ClientId", 2 } }));
}

TEST (BadInput, HugeBodiesAreCapped)
{
    ServiceProcess service;
    // This is 3,145,728 bytes of a letter that needs no escaping. Wrapped as the value of "pad" it
    // is still well-formed JSON, so the parser has no syntax error to report and the size has to
    // decide.
    const std::string huge (3 * 1024 * 1024, 'x');
    const auto reply = HttpsClient::post (service.url ("/v1/collection/tree"), "{\"pad\":\"" + huge + "\"}");
    EXPECT_EQ (reply.status, 413);
    const auto j = reply.json();
    // Only the first 200 characters go into the message, so a long reply cannot flood the test
    // log.
    ASSERT_TRUE (j.is_object()) << reply.body.substr (0, 200);
    EXPECT_EQ (j["code"], 13);
    // A new request after the refusal shows that the process still serves.
    EXPECT_EQ (HttpsClient::get (service.url ("/")).status, 200);
}

TEST (BadInput, DeepOrLargeTreesAreRefused)
{
    ServiceProcess service;
    SignedIn ada (service, "ada");

    // Nested far beyond any real tree.
    Json node = { { "id", "leaf" } };
    // Each pass wraps the previous node as the only child of a new one: n0 holds the leaf, n1
    // holds n0, and n199 ends up outermost. That makes 201 levels.
    for (int i = 0; i < 200; ++i)
        node = { { "id", "n" + std::to_string (i) }, { "nodes", Json::array ({ node }) } };
    expect4xxJson (ada.post ("/v1/collection/tree", { { "id", "mongoRootCollection" }, { "Tree", Json::array ({ node }) } }));

    // Raw nesting that no tree could hold, straight into the parser.
    std::string deep = "{\"Tree\":";
    // The brackets are written as text and balanced by the second loop, so the body is well-formed
    // and only its depth is extreme.
    for (int i = 0; i < 100000; ++i)
        deep += "[";
    for (int i = 0; i < 100000; ++i)
        deep += "]";
    deep += "}";
    const auto reply = HttpsClient::post (service.url ("/v1/collection/tree"), deep);
    EXPECT_GE (reply.status, 400);
    EXPECT_LT (reply.status, 500);

    Json wide = Json::array();
    // Here the tree is flat but has 25,000 siblings. An entry such as {"id":"c24999"} takes at
    // most 16 bytes with its comma, about 400,000 in all, far below the 3 MiB body of
    // HugeBodiesAreCapped. It is the node count that is tried here.
    for (int i = 0; i < 25000; ++i)
        wide.push_back ({ { "id", "c" + std::to_string (i) } });
    const auto big = ada.post ("/v1/collection/tree", { { "Tree", wide } });
    expect4xxJson (big);

    // The same signed-in user is still answered after all three trees, so none of them brought the
    // service down.
    EXPECT_EQ (ada.post ("/v3/collection/user").status, 200);
}

TEST (BadInput, WrongMethodsAreJsonErrors)
{
    ServiceProcess service;
    // These paths also stand in postEndpoints, so the address is known and just the method is
    // wrong. Any 4xx status passes.
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>> { { "GET", "/v1/collection/manage" },
                                                                                         { "DELETE", "/v1/collection/share" },
                                                                                         { "PUT", "/v3/collection/user" } })
    {
        SCOPED_TRACE (method + " " + path);
        const auto reply = HttpsClient::request (method, service.url (path), "{}", { { "Content-Type", "application/json" } });
        expect4xxJson (reply);
    }
}
