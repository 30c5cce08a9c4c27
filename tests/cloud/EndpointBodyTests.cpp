// Every request body carries exactly its keys in order, the credentials
// in clear in the body that is sent and masked in the logged copy.

#include "CloudTestSupport.h"
#include "cloud/account/VeskAuth.h"
#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/QfnApiClient.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Distinctive values, so that a search for the key in a body or log line cannot match other text.
const juce::String testKey = "test-api-key-0123456789";
const juce::String testClient = "test-client-id";

// Swaps in fixed credentials for one test. The old pair is copied in the initialiser list, before
// the constructor body replaces it, and the destructor puts it back even when an ASSERT leaves the
// test early. Without that, a later signInAda would find a key set and skip the sign-in.
struct TestCredentials
{
    TestCredentials()
        : key (VeskAuth::getInstance()->getApiKey())
        , client (VeskAuth::getInstance()->getClientId())
    {
        // Registers the key for the log search at the end of the run. This comes before the key is
        // put to use, so any line that shows it in clear is found.
        orvanta::cloudtest::secretsSeen().push_back (testKey);
        VeskAuth::getInstance()->setCredentials (testKey, testClient);
    }
    ~TestCredentials() { VeskAuth::getInstance()->setCredentials (key, client); }
    juce::String key, client;
};

// Joins the top-level key names in the order in which they appear in the text, which lets one
// string comparison check presence, absence and order. Text that is not a JSON object gives an
// empty string.
juce::String keysOf (const juce::String& body)
{
    const auto parsed = juce::JSON::parse (body);
    juce::StringArray keys;
    if (auto* o = parsed.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys.joinIntoString (",");
}

// A missing key gives a void var, so its toString is empty and its size is 0.
juce::var member (const juce::String& body, const char* name) { return juce::JSON::parse (body).getProperty (name, {}); }

// The logged copy of a body: the last log line with the prefix.
juce::String loggedLine (const juce::String& prefix)
{
    juce::StringArray lines;
    lines.addLines (orvanta::cloudtest::logText());
    // Searches from the end, because earlier calls in the same run have logged lines with the same
    // prefix.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].contains (prefix))
            return lines[i];
    return {};
}

// Call this right after the body is built: the newest line with the prefix is compared with the
// masked form of exactly this body, and a later request of the same kind would replace it. The
// ASSERT leaves only this helper, so the calling test goes on.
void expectLoggedMasked (const juce::String& prefix, const juce::String& body)
{
    const auto line = loggedLine (prefix);
    ASSERT_TRUE (line.isNotEmpty()) << prefix;
    EXPECT_TRUE (line.contains (maskApiKey (body))) << line;
    EXPECT_FALSE (line.contains (testKey)) << line;
    EXPECT_TRUE (body.contains (testKey)) << "the body that is sent keeps the key";
}

// Has neither an icon nor a version, so tests can show what adding each of them changes in the
// body.
CollectionInfo collection (const juce::String& id)
{
    CollectionInfo c;
    c.setId (id);
    c.setName ("Name");
    c.setDescription ("Text");
    return c;
}
} // namespace

TEST (EndpointBodies, SearchBodyKeysFollowTheQuery)
{
    TestCredentials creds;
    // The language key depends on this option, so the test starts from a known setting.
    Options::setBool (OptionKeys::TranslateEnabled, false);

    SearchQuery plain;
    auto body = QfnApiClient::createSearchRequestJson (plain, 50, {});
    EXPECT_EQ (keysOf (body), "Query,PageSize,ApiKey,ClientId,translate");
    // The search body sends the page size as the string "50", not as a number.
    EXPECT_TRUE (member (body, "PageSize").isString());
    EXPECT_EQ (member (body, "PageSize").toString(), "50");
    expectLoggedMasked ("createSearchRequestJson: ", body);

    SearchQuery filtered;
    // A searchFields filter makes the Filters key appear but adds no entry to it, so the array is
    // empty.
    filtered.filters.push_back (SearchFilter (SearchFilter::searchFields, "description", { "x" }, "allSources", {}));
    body = QfnApiClient::createSearchRequestJson (filtered, 20, {});
    EXPECT_EQ (keysOf (body), "Query,Filters,PageSize,ApiKey,ClientId,translate");
    EXPECT_EQ (member (body, "Filters").size(), 0);

    // Blank values are dropped and duplicates are matched without regard to case, the first
    // spelling winning: A, a, blank, empty, B becomes "A,B".
    filtered.filters.push_back (SearchFilter (SearchFilter::collections, "collectionId", { "A", "a", " ", "", "B" }, "allSources", {}));
    // The field filename_normalized is sent as filename, and false for ascending gives the ending
    // _desc. Other fields keep their name, as durationSeconds_asc shows below.
    filtered.sort = SearchSort ("filename_normalized", false, "s");
    body = QfnApiClient::createSearchRequestJson (filtered, 20, "tok");
    EXPECT_EQ (keysOf (body), "Query,Filters,PageSize,ApiKey,ClientId,translate,Sort,ContinuationToken");
    EXPECT_EQ (juce::JSON::toString (member (body, "Filters"), true), "[{\"Key\": \"collectionId\", \"Value\": \"A,B\", \"Op\": \"in\"}]");
    EXPECT_EQ (member (body, "Sort").toString(), "filename_desc");
    EXPECT_EQ (member (body, "ContinuationToken").toString(), "tok");

    filtered.sort = SearchSort ("durationSeconds", true, "s");
    EXPECT_EQ (member (QfnApiClient::createSearchRequestJson (filtered, 20, {}), "Sort").toString(), "durationSeconds_asc");

    Options::setBool (OptionKeys::TranslateEnabled, true);
    // With "auto" no language is sent, so the body has the same keys as with translation off; a
    // fixed language such as "de" adds the key at the end.
    Options::setValue (OptionKeys::TranslationSourceLanguage, "auto");
    EXPECT_EQ (keysOf (QfnApiClient::createSearchRequestJson (plain, 50, {})), "Query,PageSize,ApiKey,ClientId,translate");
    Options::setValue (OptionKeys::TranslationSourceLanguage, "de");
    body = QfnApiClient::createSearchRequestJson (plain, 50, {});
    EXPECT_EQ (keysOf (body), "Query,PageSize,ApiKey,ClientId,translate,language");
    EXPECT_EQ (member (body, "language").toString(), "de");
    // Options are shared by the process, so translation is switched off again for later tests.
    Options::setBool (OptionKeys::TranslateEnabled, false);
}

TEST (EndpointBodies, CollectionBodiesCarryTheirKeysInOrder)
{
    TestCredentials creds;

    auto c = collection ("col-1");
    auto body = QfnApiClient::createManageCollectionRequestJson (c);
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId,CollectionId,Name,Description,IconColor");
    expectLoggedMasked ("createManageCollectionRequestJson: ", body);
    // This icon name is treated like no icon at all: the Icon key is left out. "Star" is sent, and
    // its key stands before IconColor.
    c.setIcon ("Collection_Stack");
    EXPECT_EQ (keysOf (QfnApiClient::createManageCollectionRequestJson (c)), "ApiKey,ClientId,CollectionId,Name,Description,IconColor");
    c.setIcon ("Star");
    EXPECT_EQ (keysOf (QfnApiClient::createManageCollectionRequestJson (c)), "ApiKey,ClientId,CollectionId,Name,Description,Icon,IconColor");

    body = QfnApiClient::createUnsubscribeRequestJson (c);
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId,CollectionId");
    expectLoggedMasked ("createUnsubscribeRequestJson: ", body);

    body = QfnApiClient::createUserRequestJson();
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId");
    expectLoggedMasked ("createUserRequestJson:", body);

    // Hierarchy: a root without children sends only its id and the credentials.
    juce::ValueTree root ("collections");
    root.setProperty ("id", "myc", nullptr);
    body = QfnApiClient::createUpdateCollectionHierarchyRequestJson (root);
    EXPECT_EQ (keysOf (body), "id,ApiKey,ClientId");
    juce::ValueTree child ("collections");
    child.setProperty ("id", "a", nullptr);
    juce::ValueTree grandChild ("collections");
    grandChild.setProperty ("id", "b", nullptr);
    child.appendChild (grandChild, nullptr);
    root.appendChild (child, nullptr);
    body = QfnApiClient::createUpdateCollectionHierarchyRequestJson (root);
    EXPECT_EQ (keysOf (body), "id,Tree,ApiKey,ClientId");
    // The children of the root go under "Tree" and deeper ones under "nodes". The leaf "b" has no
    // "nodes" key at all, not an empty array.
    EXPECT_EQ (juce::JSON::toString (member (body, "Tree"), true), "[{\"id\": \"a\", \"nodes\": [{\"id\": \"b\"}]}]");
    expectLoggedMasked ("createUpdateCollectionHierarchyRequestJson: ", body);

    // Two shapes of member operation: one names a library and a child collection, the other
    // carries the sound itself as a nested object. Each entry holds just the properties that were
    // set, in their order.
    juce::ValueTree catalogueOp ("operation"), localOp ("operation");
    catalogueOp.setProperty ("action", "edit", nullptr);
    catalogueOp.setProperty ("soundId", "s1", nullptr);
    catalogueOp.setProperty ("libraryId", "lib", nullptr);
    catalogueOp.setProperty ("collectionId", "child", nullptr);
    localOp.setProperty ("action", "rem", nullptr);
    localOp.setProperty ("soundId", "s2", nullptr);
    localOp.setProperty ("LocalSound", juce::JSON::parse ("{\"filename\":\"x.wav\"}"), nullptr);
    body = QfnApiClient::createModifyCollectionMembersRequestJson (c, { catalogueOp, localOp });
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId,CollectionId,Members");
    EXPECT_EQ (juce::JSON::toString (member (body, "Members"), true),
               "[{\"action\": \"edit\", \"soundId\": \"s1\", \"libraryId\": \"lib\", \"collectionId\": \"child\"}, "
               "{\"action\": \"rem\", \"soundId\": \"s2\", \"LocalSound\": {\"filename\": \"x.wav\"}}]");
    expectLoggedMasked ("createModifyCollectionMembersRequestJson: ", body);

    // No version has been set on c yet, so the Version key is missing. Once it is 7, Version
    // appears before PageSize, and the token comes last.
    body = QfnApiClient::createCollectionHistoryRequestJson (c, {});
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId,CollectionId,PageSize");
    EXPECT_EQ ((int) member (body, "PageSize"), 500);
    c.setVersion (7);
    body = QfnApiClient::createCollectionHistoryRequestJson (c, "next");
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId,CollectionId,Version,PageSize,ContinuationToken");
    EXPECT_EQ ((int) member (body, "Version"), 7);
    expectLoggedMasked ("createCollectionHistoryRequestJson: ", body);

    ShareInfo share;
    share.setCollectionId ("col-1");
    share.setReaders ({ "user-bram" }, 1);
    body = QfnApiClient::createShareCollectionRequestJson (share);
    EXPECT_EQ (keysOf (body), "collectionId,overwrite,readers,writers,admins,teamReaders,teamWriters,teamAdmins,teamAccess,ApiKey,ClientId")
        << "a record without an owner sends none";
    expectLoggedMasked ("createShareCollectionRequestJson: ", body);

    ShareInfo owned;
    owned.setCollectionId ("col-1");
    // Permission 4 makes user-ada the owner, so ownerId now appears between admins and
    // teamReaders.
    owned.setPermission ("user-ada", 4, 1);
    body = QfnApiClient::createShareCollectionRequestJson (owned);
    EXPECT_EQ (keysOf (body), "collectionId,overwrite,readers,writers,admins,ownerId,teamReaders,teamWriters,teamAdmins,teamAccess,ApiKey,ClientId");
    EXPECT_EQ (member (body, "ownerId").toString(), "user-ada");

    // The share record has no owner, yet the Owner key is still part of this body, unlike ownerId
    // in the share body.
    body = QfnApiClient::createSetCollectionOwnerRequestJson (share);
    EXPECT_EQ (keysOf (body), "ApiKey,ClientId,CollectionId,Owner");
    expectLoggedMasked ("createSetCollectionOwnerRequestJson:", body);

    juce::Array<VeskSound> none;
    // The key names start in lower case here, unlike in the collection bodies. An empty list is
    // still sent as an array.
    body = QfnApiClient::createUpdateSoundsRequestJson (none);
    EXPECT_EQ (keysOf (body), "apiKey,clientId,sounds");
    EXPECT_TRUE (member (body, "sounds").isArray());
    EXPECT_EQ (member (body, "sounds").size(), 0);
    expectLoggedMasked ("createUpdateSoundsRequestJson: ", body);

    const auto query = QfnApiClient::createShareInfoQuery (collection ("a b&c"));
    // This request has no body, so the credentials travel in the query. The id must be escaped: a
    // raw & in "a b&c" would end the value and start a new parameter.
    EXPECT_EQ (query, "?collectionId=a%20b%26c&apiKey=" + testKey + "&clientId=" + testClient);
}

TEST (EndpointFrame, URLsFollowTheBaseAndAnEmptyBaseLeavesThePath)
{
    QfnApiClient client ("https://127.0.0.1:9/");
    // The base ends with a slash and the path starts with one; the result must hold just one
    // between them.
    EXPECT_EQ (client.getEndpointUrl (QfnApiClient::Paths::manage), "https://127.0.0.1:9/v1/collection/manage");
    // Without a base the URL is the bare path, not an error.
    QfnApiClient bare (juce::String {});
    EXPECT_EQ (bare.getEndpointUrl (QfnApiClient::Paths::libraries), "/v2/orvanta/libraries");
    EXPECT_EQ (client.getRequestPool().getThreadPool().getNumThreads(), 16);
    EXPECT_EQ (client.getImageCache().getMaximumFiles(), 300);
    EXPECT_EQ (client.getImageCache().getName(), "artwork");
}

TEST (EndpointFrame, RequestsThatCannotBeSentAnswerSevenAtOnce)
{
    QfnApiClient client ("https://127.0.0.1:9");
    bool called = false;
    // A collection without an id cannot be asked about, so the call answers before it returns. The
    // test therefore checks called without pumping the message loop.
    auto* job = client.getShareInfo (CollectionInfo(),
                                     [&] (ShareInfo info, QfnApiClient::ResponseStatus status)
                                     {
        called = true;
        EXPECT_EQ (status, QfnApiClient::ResponseStatus::notSent);
        EXPECT_TRUE (info.getCollectionId().isEmpty());
    });
    // No job was made: the caller gets null and the pool owns nothing that would need cleaning up.
    EXPECT_EQ (job, nullptr);
    EXPECT_TRUE (called);
    EXPECT_EQ (client.getRequestPool().getNumOwnedJobs(), 0);
}

// A reply closure never runs once its client is gone, even when the job's
// completion was already posted.
TEST (EndpointFrame, RepliesOfADestroyedClientAreDropped)
{
    ORV_REQUIRE_SHAPER();
    // Declared outside the inner block, so the flag outlives the client whose closure refers to
    // it.
    bool called = false;
    {
        auto client = std::make_unique<QfnApiClient> (orvanta::cloudtest::shaper().url (""));
        client->getLibraries ([&] (juce::Array<CollectionInfo>) { called = true; });
        // Wait until the completion is posted, without running the loop.
        auto* job = dynamic_cast<ApiRequestJob*> (client->getRequestPool().getThreadPool().getJob (0));
        // Sleeps instead of pumping, so the finished job's completion stays queued on the message
        // thread. The wait is limited to 2000 rounds of 5 ms, about 10 seconds, and a null job
        // means the pool held none when asked.
        for (int i = 0; i < 2000 && job != nullptr && client->getRequestPool().isJobInThreadPool (job); ++i)
            juce::Thread::sleep (5);
        // Destroys the client while the completion may still be waiting in the queue, which is the
        // moment this test is about.
        client.reset();
    }
    // Calls posted before this marker have run when it runs.
    bool markerRan = false;
    juce::MessageManager::callAsync ([&] { markerRan = true; });
    // Pumping now runs whatever was queued; a closure that had survived its client would set
    // called before the marker runs.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return markerRan; }, 5000));
    EXPECT_FALSE (called);
}
