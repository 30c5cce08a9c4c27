// Libraries, sound updates and artwork against the stand-in.

#include "CloudTestSupport.h"
#include "cloud/api/QfnApiClient.h"
#include "core/SoundFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvanta::cloudtest;
using orvanta::test::pumpUntil;
using Status = QfnApiClient::ResponseStatus;

// Covers both the records and the request behind them, then the same call when the service answers
// with an error.
TEST (Libraries, TheCatalogueLibrariesBecomeCollectionRecords)
{
    ORV_REQUIRE_SERVICE();
    QfnApiClient client (service().baseUrl());
    bool called = false;
    juce::Array<CollectionInfo> libraries;
    // The answer arrives later and writes to locals captured by reference, so the test has to pump
    // until it has come before it reads them.
    client.getLibraries (
        [&] (juce::Array<CollectionInfo> list)
        {
        called = true;
        libraries = list;
    });
    ASSERT_TRUE (pumpUntil ([&] { return called; }, 20000));
    ASSERT_EQ (libraries.size(), 2);
    EXPECT_EQ (libraries[0].getId(), "lib-foley");
    EXPECT_EQ (libraries[1].getId(), "lib-air");
    EXPECT_TRUE (libraries[0].getUrl().startsWith (service().baseUrl()));
    EXPECT_EQ (libraries[0].tree.getNumChildren(), 3);

    const auto requests = service().requests();
    ASSERT_FALSE (requests.isEmpty());
    // The newest recorded request is the one just made, so nothing else may call the service
    // between the fetch and this check.
    const auto& last = requests.getReference (requests.size() - 1);
    EXPECT_EQ (last.getProperty ("path", {}).toString(), "/v2/orvanta/libraries");
    const auto query = last.getProperty ("query", {});
    // The catalogue request must carry no parameters and no body; an absent value and an empty one
    // both count.
    EXPECT_TRUE (query.getDynamicObject() == nullptr || query.getDynamicObject()->getProperties().isEmpty());
    EXPECT_TRUE (last.getProperty ("body", {}).isVoid() || last.getProperty ("body", {}).toString().isEmpty());

    // A failure reads as an empty catalogue.
    service().failNextWithCode ("/v2/orvanta/libraries", 500, 18);
    // The list still holds the two libraries of the first call, so finding it empty afterwards
    // proves that the failing call delivered an empty list and was not merely silent.
    called = false;
    client.getLibraries (
        [&] (juce::Array<CollectionInfo> list)
        {
        called = true;
        libraries = list;
    });
    ASSERT_TRUE (pumpUntil ([&] { return called; }, 20000));
    EXPECT_TRUE (libraries.isEmpty());
}

TEST (UpdateSounds, CatalogueSoundsComeBackAsRecords)
{
    ORV_REQUIRE_SERVICE();
    signInAda();
    QfnApiClient client (service().baseUrl());

    juce::Array<VeskSound> sounds;
    // Only the ids are filled in, so the other fields checked below must come from the reply.
    for (const auto* id : { "snd-foley-steps-001", "snd-air-city-002" })
    {
        VeskSound s;
        s.setProperty (SoundFields::veskUUID, id);
        sounds.add (s);
    }

    bool called = false;
    juce::Array<VeskSound> updated;
    Status status = Status::noReplyValue;
    // Naming the callback type picks the form that also reports two numbers and a status. The
    // non-null return shows that a request was started.
    ASSERT_NE (client.updateSounds (sounds, QfnApiClient::UpdateSoundsCallback (
                                                [&] (juce::Array<VeskSound> list, int a, int b, Status s)
                                                {
        called = true;
        updated = list;
        status = s;
        EXPECT_EQ (a, 0);
        EXPECT_EQ (b, -1);
    })),
               nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return called; }, 20000));
    EXPECT_EQ (status, Status::success);
    // The size is asserted, not just expected, because the lines below index into the array.
    ASSERT_EQ (updated.size(), 2);
    EXPECT_EQ (updated[0].getProperty (SoundFields::veskUUID).toString(), "snd-foley-steps-001");
    EXPECT_EQ (updated[0].getProperty (SoundFields::filePath).toString(), "Cloud");

    // Through the search sources' interface.
    bool viaInterface = false;
    // Called through the base type, the same operation takes a callback that receives the list
    // alone.
    SearchApiClient& api = client;
    api.updateSounds (sounds,
                      [&] (juce::Array<VeskSound> list)
                      {
        viaInterface = true;
        EXPECT_EQ (list.size(), 2);
    });
    ASSERT_TRUE (pumpUntil ([&] { return viaInterface; }, 20000));
}

// An empty expected name means the address is refused as a cache name. Since the name becomes a
// file in the cache folder, separators, dot names, colons and control characters must not get
// through.
TEST (Artwork, CacheNamesAreTheLastSafePathComponent)
{
    struct Case
    {
        juce::String url;
        juce::String name;
    };
    // The query is cut before the last slash is sought: "lib-foley.png?x=a/b" gives
    // "lib-foley.png", not "b". Two dots are refused even inside a name, as in "a..png". The last
    // two rows fix the length limit: 125 + 4 = 129 characters are refused, 124 + 4 = 128 are
    // accepted.
    const Case cases[] = {
        { "https://h/files/artwork/lib-foley.png?size=128&v=2", "lib-foley.png" },
        { "lib-foley.png", "lib-foley.png" },
        { "lib-foley.png?x=a/b", "lib-foley.png" },
        { "https://h/files/artwork/", "" },
        { "https://h/files/..", "" },
        { "https://h/files/a..png", "" },
        { "https://h/files/.", "" },
        { "https://h/files/..\\..\\etc\\passwd", "" },
        { "https://h/files/a:b.png", "" },
        { "https://h/files/a" + juce::String::charToString (0x07) + "b.png", "" },
        { "https://h/files/" + juce::String::repeatedString ("a", 125) + ".png", "" },
        { "https://h/files/" + juce::String::repeatedString ("a", 124) + ".png", juce::String::repeatedString ("a", 124) + ".png" },
    };
    // The address is printed on failure, since the loop alone would not show which row went wrong.
    for (const auto& c : cases)
        EXPECT_EQ (QfnApiClient::imageFileNameForUrl (c.url), c.name) << c.url;
}

TEST (Artwork, PicturesAreFetchedOnceThenServedFromTheCacheAtOnce)
{
    ORV_REQUIRE_SERVICE();
    QfnApiClient client (service().baseUrl());
    const auto url = service().url ("/files/artwork/lib-air.png?size=128");

    bool called = false;
    juce::Image image;
    juce::String path;
    Status status = Status::noReplyValue;
    auto callback = [&] (juce::Image i, juce::String p, Status s)
    {
        called = true;
        image = i;
        path = p;
        status = s;
    };
    // A copy left by an earlier run would turn the first fetch into a cache hit, which returns
    // null and would fail the next assertion.
    client.getImageCache().removeFromCache (juce::String ("lib-air.png"));
    ASSERT_NE (client.fetchImage (url, callback), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return called; }, 20000));
    EXPECT_EQ (status, Status::success);
    EXPECT_TRUE (image.isValid());
    // The file must lie inside the cache folder, under the bare name without "?size=128".
    EXPECT_TRUE (juce::File (path).isAChildOf (client.getImageCache().getCacheFolder()));
    EXPECT_TRUE (juce::File (path).existsAsFile());
    EXPECT_EQ (juce::File (path).getFileName(), "lib-air.png");

    called = false;
    // Null means no request was started. Nothing is pumped before the next check, so the callback
    // can only have run inside fetchImage itself.
    EXPECT_EQ (client.fetchImage (url, callback), nullptr);
    EXPECT_TRUE (called) << "a cache hit answers before fetchImage returns";
    EXPECT_EQ (status, Status::success);
    EXPECT_TRUE (image.isValid());

    // Names that are no safe file name are never fetched nor answered.
    called = false;
    EXPECT_EQ (client.fetchImage (service().url ("/files/artwork/"), callback), nullptr);
    EXPECT_EQ (client.fetchImage (service().url ("/files/..%2F..%2Fx/.."), callback), nullptr);
    EXPECT_EQ (client.fetchImage ({}, callback), nullptr);
    // Waiting until the pool owns no jobs gives a wrongly started request the time to answer, so
    // that the check on called means something.
    EXPECT_TRUE (pumpUntil ([&] { return client.getRequestPool().getNumOwnedJobs() == 0; }, 5000));
    EXPECT_FALSE (called);

    // A picture that does not exist: no image, status 9.
    ASSERT_NE (client.fetchImage (service().url ("/files/artwork/no-such-picture.png"), callback), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return called; }, 20000));
    // Image and path still hold the cached picture from before, so their being empty now shows
    // that the failure callback passed blank values.
    EXPECT_EQ (status, Status::noImage);
    EXPECT_TRUE (path.isEmpty());
    EXPECT_FALSE (image.isValid());
}
