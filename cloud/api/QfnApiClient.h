#pragma once

#include "cloud/api/ApiRequestJob.h"
#include "cloud/api/ImageRequestJob.h"
#include "cloud/api/ResponseStatus.h"
#include "core/CollectionInfo.h"
#include "core/ShareInfo.h"
#include "core/TimerDeleteThreadPool.h"
#include "core/UserCollectionsResponseInfo.h"
#include "core/VeskSound.h"
#include "playback/VeskFileCache.h"
#include "search/SearchApiClient.h"
#include "search/SearchQuery.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

// The one client of the service's JSON-over-HTTPS API. Every operation is
// called on the message thread, builds its request there (reading the
// credentials afresh from VeskAuth), runs it as a job on the client's pool
// of 16 threads and calls back once on the message thread; it returns the
// job, or null when nothing was posted (then the callback has already run,
// or is dropped where said so).
//
// Replies still on their way when the client is destroyed are dropped:
// every reply closure checks that the client is alive.
class QfnApiClient : public SearchApiClient
{
public:
    using ResponseStatus = QFN::APIClient::ResponseStatus;

    using SearchCallback = std::function<void (ResponseStatus, juce::Array<VeskSound>, juce::String)>;
    using LibrariesCallback = std::function<void (juce::Array<CollectionInfo>)>;
    using UpdateSoundsCallback = std::function<void (juce::Array<VeskSound>, int, int, ResponseStatus)>;
    using ImageCallback = std::function<void (juce::Image, juce::String, ResponseStatus)>;
    using UserCollectionsCallback = std::function<void (UserCollectionsResponseInfo, ResponseStatus)>;
    using CollectionCallback = std::function<void (CollectionInfo, ResponseStatus)>;
    using StatusCallback = std::function<void (ResponseStatus)>;
    using MembersCallback = std::function<void (juce::int64, ResponseStatus)>;
    using HistoryCallback = std::function<void (CollectionInfo, juce::Array<VeskSound>, juce::StringArray, juce::String, ResponseStatus)>;
    using ShareCallback = std::function<void (CollectionInfo, ShareInfo, ResponseStatus)>;
    using ShareInfoCallback = std::function<void (ShareInfo, ResponseStatus)>;

    // The endpoint paths, below the API base URL.
    struct Paths
    {
        static constexpr const char* libraries = "/v2/orvanta/libraries";
        static constexpr const char* updateSounds = "/v1/orvanta/collection";
        static constexpr const char* setCollectionOwner = "/v1/collection/highlander";
        static constexpr const char* share = "/v1/collection/share";
        static constexpr const char* hierarchy = "/v1/collection/tree";
        static constexpr const char* members = "/v1/collection/members";
        static constexpr const char* history = "/v1/collection/history";
        static constexpr const char* unsubscribe = "/v1/collection/unsubscribe";
        static constexpr const char* deleteCollection = "/v1/collection/delete";
        static constexpr const char* manage = "/v1/collection/manage";
        static constexpr const char* userCollections = "/v3/collection/user";
        static constexpr const char* analytics = "/v2/analytics";
    };

    static constexpr int numberOfThreads = 16;
    static constexpr int maxArtworkFiles = 300;
    static constexpr int historyPageSize = 500;

    // The base URL is the "InternalApiHostUrl" setting, read once here.
    QfnApiClient();
    // For tests: a given base URL.
    explicit QfnApiClient (const juce::String& apiBaseUrl);
    ~QfnApiClient() override;

    const juce::String& getBaseUrl() const noexcept { return baseUrl; }
    // The base URL followed by the path (the path alone without a base URL).
    juce::String getEndpointUrl (const char* path) const;

    TimerDeleteThreadPool& getRequestPool() noexcept { return requestPool; }
    VeskFileCache& getImageCache() noexcept { return imageCache; }

    // --- Search -----------------------------------------------------------
    // Posts one block request to the source's search URL. The URL must be
    // an https address on the configured service host; any other is refused
    // at once with status notSent, since the body carries the credentials.
    ApiRequestJob* search (const juce::String& sourceId, const juce::String& searchUrl, const SearchQuery& query, int pageSize, SearchCallback callback,
                           const juce::String& continuationToken);
    bool isAllowedSearchUrl (const juce::String& searchUrl) const;

    // SearchApiClient, for the search sources.
    juce::ThreadPoolJob* search (const juce::String& sourceId, const juce::String& url, const SearchQuery& query, int count, SearchReply reply,
                                 const juce::String& continuationToken) override;
    juce::ThreadPoolJob* updateSounds (const juce::Array<VeskSound>& sounds, UpdateReply reply) override;
    void removeJob (juce::ThreadPoolJob* job) override;

    // --- Libraries, sound updates, artwork ---------------------------------
    ApiRequestJob* getLibraries (LibrariesCallback callback);
    ApiRequestJob* updateSounds (const juce::Array<VeskSound>& sounds, UpdateSoundsCallback callback);
    // A cache hit calls back at once, before returning null.
    ImageRequestJob* fetchImage (const juce::String& imageUrl, ImageCallback callback);
    // The cache name of a picture URL: its last path component without the
    // query; empty when that is no safe file name.
    static juce::String imageFileNameForUrl (const juce::String& imageUrl);

    // --- Collections -------------------------------------------------------
    ApiRequestJob* getUserCollections (UserCollectionsCallback callback);
    ApiRequestJob* manageCollection (const CollectionInfo& collection, CollectionCallback callback);
    ApiRequestJob* deleteCollection (const CollectionInfo& collection, StatusCallback callback);
    ApiRequestJob* unsubscribe (const CollectionInfo& collection, StatusCallback callback);
    ApiRequestJob* updateCollectionHierarchy (const juce::ValueTree& root, StatusCallback callback);
    ApiRequestJob* modifyCollectionMembers (const CollectionInfo& collection, const juce::Array<juce::ValueTree>& operations, MembersCallback callback);
    ApiRequestJob* getCollectionHistory (const CollectionInfo& collection, const juce::String& continuationToken, HistoryCallback callback);
    ApiRequestJob* shareCollection (const ShareInfo& share, ShareCallback callback);
    ApiRequestJob* getShareInfo (const CollectionInfo& collection, ShareInfoCallback callback);
    ApiRequestJob* setCollectionOwner (const ShareInfo& share, ShareInfoCallback callback);

    // --- Request bodies (each logs itself, the key masked) -----------------
    static juce::String createSearchRequestJson (const SearchQuery& query, int pageSize, const juce::String& continuationToken);
    static juce::String createUpdateSoundsRequestJson (const juce::Array<VeskSound>& sounds);
    static juce::String createUserRequestJson();
    static juce::String createManageCollectionRequestJson (const CollectionInfo& collection);
    static juce::String createUnsubscribeRequestJson (const CollectionInfo& collection);
    static juce::String createUpdateCollectionHierarchyRequestJson (const juce::ValueTree& root);
    static juce::String createModifyCollectionMembersRequestJson (const CollectionInfo& collection, const juce::Array<juce::ValueTree>& operations);
    static juce::String createCollectionHistoryRequestJson (const CollectionInfo& collection, const juce::String& continuationToken);
    static juce::String createShareCollectionRequestJson (const ShareInfo& share);
    static juce::String createSetCollectionOwnerRequestJson (const ShareInfo& share);
    // "?collectionId=...&apiKey=...&clientId=..." (values URL-encoded).
    static juce::String createShareInfoQuery (const CollectionInfo& collection);

    // --- Reply readers -----------------------------------------------------
    static bool parseJsonToVeskSound (const juce::var& json, VeskSound& sound);
    static juce::Array<CollectionInfo> parseLibrariesInfo (const juce::var& reply);
    static juce::Array<VeskSound> parseSoundsArray (const juce::var& reply);
    static juce::String parseContinuationToken (const juce::var& reply);

    using ReplyClosureForStatus = std::function<void (juce::var, ResponseStatus)>;

private:
    using ReplyClosure = ReplyClosureForStatus;

    // The delete, unsubscribe and hierarchy requests: empty replies allowed,
    // nothing read but the status.
    ApiRequestJob* postStatusOnly (const char* path, const juce::String& body, StatusCallback callback);

    // Posts the job; the closure runs on the message thread while the client lives.
    ApiRequestJob* post (const juce::String& url, const juce::String& body, bool allowEmptyReply, bool usePost, ReplyClosure onReply);

    void onImageReply (const juce::String& fileName, juce::Image image, ResponseStatus status, const ImageCallback& callback);

    TimerDeleteThreadPool requestPool { numberOfThreads };
    VeskFileCache imageCache { "artwork", maxArtworkFiles, "ImageCache", false };
    juce::String baseUrl;
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QfnApiClient)
};
