/*
 * Checks how the local and the cloud source turn one request for a block into one reply, and when
 * they count as exhausted. The store and the API client are scripted: a test calls getNextBlock(),
 * looks at what was asked of the fakes, then answers by hand and looks at the recorded replies.
 * This makes it possible to answer late, after a new search or after the source is gone. The local
 * source may need two answers for one block, first the store's page and then the client's refresh
 * of cloud-backed sounds.
 */
#include "SearchFakes.h"

#include "search/CloudSource.h"
#include "search/LocalSource.h"
#include "search/SearchTextParser.h"

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
// The status starts at -1, a value that none of the scripted answers use.
struct Reply
{
    int status = -1;
    juce::Array<VeskSound> block;
};

// The callback holds a reference to the vector, so the vector must still exist whenever a source
// may run it.
VeskSearchSource::BlockCallback recordInto (std::vector<Reply>& replies)
{
    return [&replies] (int status, juce::Array<VeskSound> block) { replies.push_back ({ status, block }); };
}

// Replaces the path set by makeSound() and adds a preview address and a sound id. These properties
// set it apart from a plain local sound, and the local source sends such sounds to the client for
// a refresh.
VeskSound cloudSound (const juce::String& uuid, const juce::String& soundId)
{
    auto s = makeSound (uuid);
    s.setProperty (SoundFields::filePath, "Cloud");
    s.setProperty (SoundFields::previewUrl, "https://example.invalid/p/" + soundId);
    s.setProperty ("soundID", soundId);
    return s;
}

// A manager-like restart of a source for a new search.
void newSearch (VeskSearchSource& source, const juce::String& text)
{
    source.beginNewGeneration();
    source.cancelSearch();
    source.query = parseSearchText ({}, text);
    // An earlier short page may have set this, and the new query has to start with an open source.
    source.exhausted = false;
}
} // namespace

//==============================================================================
TEST (LocalSource, WithoutApiClientOrStoreItAnswersAtOnceAndIsExhausted)
{
    ScriptedStore store;
    FakeApiClient api;
    struct Case
    {
        SearchApiClient* client;
        LocalSearchStore* database;
        int expectedStatus;
    };
    // A missing client is reported as status 2 even though a store is there, while a missing store
    // gives status 0 with an empty block.
    for (const auto& c : { Case { nullptr, &store, 2 }, Case { &api, nullptr, 0 } })
    {
        LocalSource source (c.client, c.database);
        std::vector<Reply> replies;
        source.getNextBlock (50, recordInto (replies));
        ASSERT_EQ (replies.size(), 1u);
        EXPECT_EQ (replies[0].status, c.expectedStatus);
        EXPECT_TRUE (replies[0].block.isEmpty());
        EXPECT_TRUE (source.exhausted);
    }
    // The store handed over in the first case was never asked: without a client the source answers
    // before it gets that far.
    EXPECT_TRUE (store.queries.empty());
}

// The source compares the page's size with the count it asked for: 50 of 50 may have more behind
// it, 20 of 50 can't.
TEST (LocalSource, AFullPageLeavesItOpenAndAShortPageExhaustsIt)
{
    ScriptedStore store;
    FakeApiClient api;
    LocalSource source (&api, &store);
    source.sourceId = SourceIds::localDatabaseSource;
    newSearch (source, "dog");

    std::vector<Reply> replies;
    source.getNextBlock (50, recordInto (replies));
    ASSERT_EQ (store.pending.size(), 1u);
    EXPECT_EQ (store.counts[0], 50);
    EXPECT_EQ (searchQueryToText (store.queries[0]), "dog");

    source.getNextBlock (50, recordInto (replies)); // still on its page: dropped
    EXPECT_EQ (store.pending.size(), 1u);

    store.answer (0, makeSounds ("a", 0, 50));
    // One reply for two requests: the dropped one's callback is never run, so a caller can't count
    // on an answer to each call.
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].block.size(), 50);
    EXPECT_EQ (replies[0].block[0].getProperty (SoundFields::sourceId).toString(), SourceIds::localDatabaseSource);
    EXPECT_FALSE (source.exhausted);

    source.getNextBlock (50, recordInto (replies));
    store.answer (0, makeSounds ("a", 50, 20));
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[1].block.size(), 20);
    EXPECT_TRUE (source.exhausted);
}

// The store runs the callback with status 1 inside the request and then returns false. The source
// must pass on just one reply and must not be left waiting for a page that won't come.
TEST (LocalSource, AnErrorStatusIsPassedOn)
{
    ScriptedStore store;
    FakeApiClient api;
    LocalSource source (&api, &store);
    store.refuseNext = true;

    std::vector<Reply> replies;
    source.getNextBlock (50, recordInto (replies));
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].status, 1);
    EXPECT_FALSE (source.isRequestPending());
}

TEST (LocalSource, CloudBackedSoundsAreRefreshedBeforeTheBlockGoesOut)
{
    ScriptedStore store;
    FakeApiClient api;
    LocalSource source (&api, &store);
    source.sourceId = SourceIds::localDatabaseSource;

    std::vector<Reply> replies;
    // Asks for three because the page below has three sounds. It is therefore a full page, and the
    // source must still be open at the end.
    source.getNextBlock (3, recordInto (replies));

    auto c1 = cloudSound ("u1", "s1");
    c1.setProperty (SoundFields::description, "local text");
    store.answer (0, { c1, makeSound ("u2"), cloudSound ("u3", "s3") });

    ASSERT_EQ (api.updates.size(), 1u);
    // Only the two cloud-backed sounds are sent; "u2" is a plain local one.
    EXPECT_EQ (api.updates[0].sounds.size(), 2);
    EXPECT_TRUE (replies.empty()); // waits for the refresh

    source.getNextBlock (3, recordInto (replies)); // the refresh is on its way: dropped
    EXPECT_EQ (store.pending.size(), 0u);

    // Shares only the sound id "s1" with the first sound and has another uuid, so the match has to
    // be made on the sound id.
    auto fresh = cloudSound ("other", "s1");
    fresh.setProperty (SoundFields::description, "service text");
    fresh.setProperty (SoundFields::artworkUrl, "https://example.invalid/a.png");
    // Its sound id "s9" is not in the block, so it must neither be added nor change anything.
    auto stranger = cloudSound ("zz", "s9");
    api.updates[0].reply ({ fresh, stranger });

    ASSERT_EQ (replies.size(), 1u);
    const auto& block = replies[0].block;
    ASSERT_EQ (block.size(), 3);
    EXPECT_EQ (block[0].getProperty (SoundFields::description).toString(), "local text"); // kept
    // The refresh fills in what the local sound lacked but doesn't overwrite its description or
    // its uuid.
    EXPECT_EQ (block[0].getProperty (SoundFields::artworkUrl).toString(), "https://example.invalid/a.png");
    EXPECT_EQ (block[0].getProperty (SoundFields::veskUUID).toString(), "u1");
    // Only the plain local sound is stamped with this source's id; the cloud-backed one is left
    // without.
    EXPECT_TRUE (block[0].getProperty (SoundFields::sourceId).isVoid());
    EXPECT_EQ (block[1].getProperty (SoundFields::sourceId).toString(), SourceIds::localDatabaseSource);
    // The service sent nothing for "s3", yet the sound still goes out, unchanged.
    EXPECT_TRUE (block[2].getProperty (SoundFields::artworkUrl).isVoid());
    EXPECT_FALSE (source.exhausted);
}

TEST (LocalSource, LateRepliesOfACancelledSearchAreIgnored)
{
    ScriptedStore store;
    FakeApiClient api;
    LocalSource source (&api, &store);

    std::vector<Reply> replies;
    newSearch (source, "dog");
    source.getNextBlock (50, recordInto (replies));
    newSearch (source, "cat");
    // One cancel from each newSearch(), the first of them with nothing under way.
    EXPECT_EQ (store.cancels, 2);
    EXPECT_FALSE (source.isRequestPending());

    source.getNextBlock (50, recordInto (replies)); // not blocked by the old request
    ASSERT_EQ (store.pending.size(), 2u);

    // The fake answers its oldest request first, so this page goes to the "dog" request although
    // "cat" is now the query.
    store.answer (0, makeSounds ("old", 0, 3)); // short: would exhaust the source
    EXPECT_TRUE (replies.empty());
    EXPECT_FALSE (source.exhausted);
    // The late page must not clear the mark of the newer request, or a third request could start
    // beside it.
    EXPECT_TRUE (source.isRequestPending());

    store.answer (0, makeSounds ("new", 0, 50));
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].block[0].getProperty (SoundFields::veskUUID).toString(), "new0");
}

// Here the page has already arrived and the search is cancelled during the refresh, so it is the
// client's job that has to go, not a store request.
TEST (LocalSource, ACancelledRefreshIsRemovedAndItsReplyIgnored)
{
    ScriptedStore store;
    FakeApiClient api;
    LocalSource source (&api, &store);

    std::vector<Reply> replies;
    newSearch (source, "dog");
    source.getNextBlock (50, recordInto (replies));
    store.answer (0, { cloudSound ("u1", "s1") });
    ASSERT_EQ (api.updates.size(), 1u);

    newSearch (source, "cat");
    ASSERT_EQ (api.removed.size(), 1u);
    EXPECT_EQ (api.removed[0], api.updates[0].job);

    api.updates[0].reply ({ cloudSound ("u1", "s1") });
    EXPECT_TRUE (replies.empty());
    // newSearch() reopened the source, and the late reply to a page of 1 out of 50 must not close
    // it again.
    EXPECT_FALSE (source.exhausted);
}

TEST (LocalSource, AReplyAfterTheSourceIsGoneIsSafe)
{
    ScriptedStore store;
    FakeApiClient api;
    std::vector<Reply> replies;
    {
        // The inner scope destroys the source while the store still holds its callback. The store,
        // the client and the replies are declared outside because they are used afterwards.
        LocalSource source (&api, &store);
        source.getNextBlock (50, recordInto (replies));
    }
    // No newSearch() was called here, so this one cancel comes from the source's destruction.
    EXPECT_EQ (store.cancels, 1);
    store.answer (0, makeSounds ("a", 0, 5));
    EXPECT_TRUE (replies.empty());
}

//==============================================================================
TEST (CloudSource, WithoutApiClientItAnswersWithStatus2)
{
    CloudSource source (nullptr, "https://example.invalid/search");
    std::vector<Reply> replies;
    source.getNextBlock (50, recordInto (replies));
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].status, 2);
}

TEST (CloudSource, PagesFollowTheContinuationTokenUntilItIsEmpty)
{
    FakeApiClient api;
    CloudSource source (&api, "https://example.invalid/search");
    source.sourceId = "lib1";
    newSearch (source, "dog -cat");

    std::vector<Reply> replies;
    source.getNextBlock (50, recordInto (replies));
    ASSERT_EQ (api.searches.size(), 1u);
    EXPECT_EQ (api.searches[0].sourceId, "lib1");
    EXPECT_EQ (api.searches[0].url, "https://example.invalid/search");
    EXPECT_EQ (api.searches[0].queryText, "dog -cat");
    EXPECT_EQ (api.searches[0].count, 50);
    EXPECT_TRUE (api.searches[0].token.isEmpty());

    source.getNextBlock (50, recordInto (replies)); // the first page is on its way
    EXPECT_EQ (api.searches.size(), 1u);

    // The token that comes with a page is kept by the source and sent with the next request, which
    // is how the service knows where to go on.
    api.searches[0].reply (0, makeSounds ("c", 0, 50), "next-1");
    EXPECT_FALSE (source.exhausted);
    EXPECT_EQ (source.getContinuationToken(), "next-1");

    source.getNextBlock (50, recordInto (replies));
    ASSERT_EQ (api.searches.size(), 2u);
    EXPECT_EQ (api.searches[1].token, "next-1");
    api.searches[1].reply (0, makeSounds ("c", 50, 10), {});
    // The last page brought an empty token, so there is nothing left to ask for.
    EXPECT_TRUE (source.exhausted);
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[1].block.size(), 10);
}

// The status reaches the caller unchanged, and the library is closed for this search.
TEST (CloudSource, AFailedRequestExhaustsTheLibrary)
{
    FakeApiClient api;
    CloudSource source (&api, "u");
    std::vector<Reply> replies;
    source.getNextBlock (50, recordInto (replies));
    api.searches[0].reply (3, {}, {});
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].status, 3);
    EXPECT_TRUE (source.exhausted);
}

// The client runs the reply before search() has returned and then hands back null. A source that
// marked itself busy after the call would drop the second request, leaving one reply instead of
// two.
TEST (CloudSource, AnImmediateReplyLeavesNoJobBehind)
{
    FakeApiClient api;
    api.answerAtOnceWithStatus = 7;
    CloudSource source (&api, "u");
    std::vector<Reply> replies;
    source.getNextBlock (50, recordInto (replies));
    source.getNextBlock (50, recordInto (replies)); // not blocked by a stale job
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[1].status, 7);
}

TEST (CloudSource, CancellingStopsTheRequestAndIgnoresItsReply)
{
    FakeApiClient api;
    CloudSource source (&api, "u");
    std::vector<Reply> replies;

    newSearch (source, "dog");
    source.getNextBlock (50, recordInto (replies));
    // Leaves the token "tok" behind, so that the cancel below has both a running job and a token
    // to clear.
    api.searches[0].reply (0, makeSounds ("c", 0, 50), "tok");
    source.getNextBlock (50, recordInto (replies));
    auto* job = api.searches[1].job;

    newSearch (source, "cat");
    // Cancelling asks the job to stop and also has the client remove it. The pointer can still be
    // read because the fake keeps its jobs.
    EXPECT_TRUE (job->shouldExit());
    ASSERT_EQ (api.removed.size(), 1u);
    EXPECT_EQ (api.removed[0], job);
    EXPECT_TRUE (source.getContinuationToken().isEmpty());

    // If this were taken, its empty token would exhaust the source and a second reply would be
    // recorded.
    api.searches[1].reply (0, makeSounds ("c", 50, 3), {}); // late
    EXPECT_EQ (replies.size(), 1u);
    EXPECT_FALSE (source.exhausted);
    EXPECT_TRUE (source.getContinuationToken().isEmpty());

    source.getNextBlock (50, recordInto (replies));
    ASSERT_EQ (api.searches.size(), 3u);
    // The "cat" search starts at its first page; "tok" belonged to the results for "dog".
    EXPECT_TRUE (api.searches[2].token.isEmpty());
}
