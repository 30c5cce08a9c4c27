/*
 * Builds the collection and sharing requests and turns their replies into callback arguments. Each
 * operation makes its request text first; an empty text, or an empty collection id when share info
 * is asked for, ends it at once: the callback runs with notSent before the null job is returned.
 * Otherwise the URL, the text and a closure go to post, and the closure later gets the reply with
 * its status. Closures that read a reply do so only on success and pass empty values or -1
 * otherwise. They capture nothing but the callback, so they depend on neither the client nor the
 * caller's arguments.
 */
#include "cloud/api/QfnApiClient.h"

#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/ApiLogCategories.h"
#include "cloud/api/RequestBody.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/ValueTreeJson.h"
#include "core/VeskLogger.h"

using QFN::APIClient::ResponseStatus;

namespace
{
// The returned var holds the counted reference to the new object, while `body` is only a borrowed
// pointer for adding further properties. The caller must keep the var alive for as long as it uses
// the pointer, or the object is deleted under it.
juce::var collectionBody (const CollectionInfo& collection, juce::DynamicObject*& body)
{
    body = new juce::DynamicObject();
    juce::var holder (body);
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());
    body->setProperty ("CollectionId", collection.getId());
    return holder;
}

// indexOf gives -1 for a tree that is not a direct child, so both trees must be valid and sit
// immediately below the response tree. A valid tree that hangs anywhere else does not count.
bool repliedWithBothTrees (const UserCollectionsResponseInfo& info)
{
    return info.sources.isValid() && info.collections.isValid() && info.response.indexOf (info.sources) >= 0 && info.response.indexOf (info.collections) >= 0;
}
} // namespace

// --- Bodies ----------------------------------------------------------------------

juce::String QfnApiClient::createUserRequestJson()
{
    auto* body = new juce::DynamicObject();
    juce::var holder (body);
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());
    return RequestBody::finish (holder, "createUserRequestJson:");
}

juce::String QfnApiClient::createManageCollectionRequestJson (const CollectionInfo& collection)
{
    juce::DynamicObject* body = nullptr;
    const auto holder = collectionBody (collection, body);
    // Name and Description are written even when empty, whereas the icon and its colour are left
    // out when there is nothing to say.
    body->setProperty ("Name", collection.getName());
    body->setProperty ("Description", collection.getDescription());

    const auto icon = collection.getIcon();
    // An empty icon and "Collection_Stack" both leave the Icon key out, so the body does not tell
    // the two apart; any other name is sent as it is.
    if (icon.isNotEmpty() && icon != "Collection_Stack")
        body->setProperty ("Icon", icon);

    const auto colour = collection.getIconColor();
    if (colour.isNotEmpty())
        body->setProperty ("IconColor", colour);

    return RequestBody::finish (holder, "createManageCollectionRequestJson: ");
}

juce::String QfnApiClient::createUnsubscribeRequestJson (const CollectionInfo& collection)
{
    juce::DynamicObject* body = nullptr;
    const auto holder = collectionBody (collection, body);
    return RequestBody::finish (holder, "createUnsubscribeRequestJson: ");
}

// The JSON object made from the tree is itself the request, with the credentials added beside its
// own properties. If the conversion yields no object, the empty text returned here makes
// postStatusOnly report notSent.
juce::String QfnApiClient::createUpdateCollectionHierarchyRequestJson (const juce::ValueTree& root)
{
    auto holder = jsonFromValueTree (root, "Tree");
    auto* body = holder.getDynamicObject();
    if (body == nullptr)
        return {};
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());
    return RequestBody::finish (holder, "createUpdateCollectionHierarchyRequestJson: ");
}

juce::String QfnApiClient::createModifyCollectionMembersRequestJson (const CollectionInfo& collection, const juce::Array<juce::ValueTree>& operations)
{
    juce::DynamicObject* body = nullptr;
    const auto holder = collectionBody (collection, body);

    juce::Array<juce::var> members;
    // One entry per operation, in the order given; an empty list still sends an empty Members
    // array.
    for (const auto& operation : operations)
        members.add (createCollectionOperationJson (operation));
    body->setProperty ("Members", members);

    return RequestBody::finish (holder, "createModifyCollectionMembersRequestJson: ");
}

juce::String QfnApiClient::createCollectionHistoryRequestJson (const CollectionInfo& collection, const juce::String& continuationToken)
{
    juce::DynamicObject* body = nullptr;
    const auto holder = collectionBody (collection, body);

    const auto version = collection.getVersion();
    // With version 0 and an empty token the body holds just the credentials, CollectionId and
    // PageSize 500. With version 7 and token "abc" it also has Version 7 and ContinuationToken
    // "abc".
    if (version > 0)
        body->setProperty ("Version", version);
    body->setProperty ("PageSize", historyPageSize);
    if (continuationToken.isNotEmpty())
        body->setProperty ("ContinuationToken", continuationToken);

    return RequestBody::finish (holder, "createCollectionHistoryRequestJson: ");
}

// The share record's own JSON object becomes the body, so its properties must be settled and the
// credentials added before finish makes the text. Without an object the text is empty and
// shareCollection answers notSent.
juce::String QfnApiClient::createShareCollectionRequestJson (const ShareInfo& share)
{
    auto holder = share.toJson (false);
    auto* body = holder.getDynamicObject();
    if (body == nullptr)
        return {};
    // A record without an owner names none: an empty owner is no request
    // to change it (the hand-over has its own call).
    if (share.getOwnerId().isEmpty())
        body->removeProperty ("ownerId");
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());
    return RequestBody::finish (holder, "createShareCollectionRequestJson: ");
}

// Takes only the collection id and the owner id from the share; the rest of the record is not
// sent.
juce::String QfnApiClient::createSetCollectionOwnerRequestJson (const ShareInfo& share)
{
    auto* body = new juce::DynamicObject();
    juce::var holder (body);
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());
    body->setProperty ("CollectionId", share.getCollectionId());
    body->setProperty ("Owner", share.getOwnerId());
    return RequestBody::finish (holder, "createSetCollectionOwnerRequestJson:");
}

juce::String QfnApiClient::createShareInfoQuery (const CollectionInfo& collection)
{
    const auto credentials = RequestBody::currentCredentials();
    // The true selects the escaping for parameters, so a separator inside a value cannot split the
    // query: the id "a&b" goes out as "a%26b".
    auto encode = [] (const juce::String& v) { return juce::URL::addEscapeChars (v, true); };
    return "?collectionId=" + encode (collection.getId()) + "&apiKey=" + encode (credentials.apiKey) + "&clientId=" + encode (credentials.clientId);
}

// --- Operations -------------------------------------------------------------------

ApiRequestJob* QfnApiClient::getUserCollections (UserCollectionsCallback callback)
{
    const auto body = createUserRequestJson();
    if (body.isEmpty())
    {
        callback ({}, ResponseStatus::notSent);
        return nullptr;
    }

    // The two flags say that an empty reply is not accepted and that the request is a POST.
    return post (getEndpointUrl (Paths::userCollections), body, false, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback ({}, status);

        UserCollectionsResponseInfo info (reply);
        ApiLogCategories::logMasked (ApiLogCategories::apiClient, [&] { return "getUserCollections:\n" + juce::JSON::toString (reply, false) + "\n"; });
        // A reply that lacks either tree is still handed over, but as malformedReply, so the
        // receiver has to look at the status before it uses the info.
        callback (info, repliedWithBothTrees (info) ? ResponseStatus::success : ResponseStatus::malformedReply);
    });
}

ApiRequestJob* QfnApiClient::manageCollection (const CollectionInfo& collection, CollectionCallback callback)
{
    const auto body = createManageCollectionRequestJson (collection);
    if (body.isEmpty())
    {
        callback ({}, ResponseStatus::notSent);
        return nullptr;
    }

    return post (getEndpointUrl (Paths::manage), body, false, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback ({}, status);

        CollectionInfo result (reply);
        // Once the reply names an icon or an icon URL, the image URL is blanked, so the callback
        // does not get a collection with both kinds of picture.
        if (result.getIcon().isNotEmpty() || result.getIconUrl().isNotEmpty())
            result.setImageUrl ({});
        // A reply without an id counts as malformed even though the service reported success; the
        // collection read from it is passed on all the same.
        callback (result, result.getId().isNotEmpty() ? ResponseStatus::success : ResponseStatus::malformedReply);
    });
}

namespace
{
// Adapts a status callback to the closure type that post expects. The reply value is dropped, so
// its shape does not matter.
QfnApiClient::ReplyClosureForStatus statusOnly (QfnApiClient::StatusCallback callback)
{
    return [callback] (juce::var, ResponseStatus status) { callback (status); };
}
} // namespace

// Checks for an empty text on behalf of its three callers, which can therefore pass a body
// straight from its builder. The first flag given to post allows an empty reply, so a request read
// whole with nothing in it is a success here.
ApiRequestJob* QfnApiClient::postStatusOnly (const char* path, const juce::String& body, StatusCallback callback)
{
    if (body.isEmpty())
    {
        callback (ResponseStatus::notSent);
        return nullptr;
    }
    return post (getEndpointUrl (path), body, true, true, statusOnly (std::move (callback)));
}

// Shares the body of manageCollection, so the name, description and icon fields travel along with
// the id. A change to that builder changes this request too.
ApiRequestJob* QfnApiClient::deleteCollection (const CollectionInfo& collection, StatusCallback callback)
{
    return postStatusOnly (Paths::deleteCollection, createManageCollectionRequestJson (collection), std::move (callback));
}

ApiRequestJob* QfnApiClient::unsubscribe (const CollectionInfo& collection, StatusCallback callback)
{
    return postStatusOnly (Paths::unsubscribe, createUnsubscribeRequestJson (collection), std::move (callback));
}

ApiRequestJob* QfnApiClient::updateCollectionHierarchy (const juce::ValueTree& root, StatusCallback callback)
{
    return postStatusOnly (Paths::hierarchy, createUpdateCollectionHierarchyRequestJson (root), std::move (callback));
}

ApiRequestJob* QfnApiClient::modifyCollectionMembers (const CollectionInfo& collection, const juce::Array<juce::ValueTree>& operations,
                                                      MembersCallback callback)
{
    const auto body = createModifyCollectionMembersRequestJson (collection, operations);
    if (body.isEmpty())
    {
        callback (-1, ResponseStatus::notSent);
        return nullptr;
    }

    return post (getEndpointUrl (Paths::members), body, false, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback (-1, status);
        // The reply has to be a bare whole number, which a var may hold as int or int64: 42
        // reaches the callback as 42. An object such as {"code": 0} gets past the status check,
        // because code 0 means success, but is no number and ends as -1 with malformedReply.
        if (reply.isInt64() || reply.isInt())
            return callback ((juce::int64) reply, ResponseStatus::success);
        callback (-1, ResponseStatus::malformedReply);
    });
}

ApiRequestJob* QfnApiClient::getCollectionHistory (const CollectionInfo& collection, const juce::String& continuationToken, HistoryCallback callback)
{
    const auto body = createCollectionHistoryRequestJson (collection, continuationToken);
    if (body.isEmpty())
    {
        callback ({}, {}, {}, {}, ResponseStatus::notSent);
        return nullptr;
    }

    return post (getEndpointUrl (Paths::history), body, false, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback ({}, {}, {}, {}, status);

        CollectionInfo returned (reply.getProperty ("collection", {}));
        auto sounds = parseSoundsArray (reply);

        juce::StringArray removed;
        // A missing or non-array "degens" leaves the list empty, and elements that are not strings
        // are skipped rather than converted.
        if (const auto* degens = reply.getProperty ("degens", {}).getArray())
            for (const auto& id : *degens)
                if (id.isString())
                    removed.add (id.toString());

        // One call fetches one page. The token goes to the callback, and a caller that wants the
        // next page passes it back in as continuationToken.
        const auto token = parseContinuationToken (reply);

        // Sets userLib on each sound to a one-element array with the id from the reply's own
        // collection record, not the id that was asked for. If the reply names "c1", each sound
        // carries ["c1"]. This is why the collection is read before the loop.
        for (auto& sound : sounds)
        {
            juce::Array<juce::var> userLib;
            userLib.add (returned.getId());
            sound.setProperty (SoundFields::userLib, userLib);
        }

        callback (returned, sounds, removed, token, ResponseStatus::success);
    });
}

ApiRequestJob* QfnApiClient::shareCollection (const ShareInfo& share, ShareCallback callback)
{
    const auto body = createShareCollectionRequestJson (share);
    if (body.isEmpty())
    {
        callback ({}, {}, ResponseStatus::notSent);
        return nullptr;
    }

    return post (getEndpointUrl (Paths::share), body, false, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback ({}, {}, status);
        // Both records are read from the same reply object, so the collection and share fields are
        // expected side by side in it.
        callback (CollectionInfo (reply), ShareInfo (reply), ResponseStatus::success);
    });
}

namespace
{
// Common reply reader of getShareInfo and setCollectionOwner, whose replies are both a share
// record.
QfnApiClient::ReplyClosureForStatus shareInfoReply (QfnApiClient::ShareInfoCallback callback)
{
    return [callback] (juce::var reply, ResponseStatus status)
    {
        if (status != ResponseStatus::success)
            return callback ({}, status);
        callback (ShareInfo (reply), ResponseStatus::success);
        };
}
} // namespace

ApiRequestJob* QfnApiClient::getShareInfo (const CollectionInfo& collection, ShareInfoCallback callback)
{
    // The id is checked here because the query text is never empty and so could not signal a
    // missing id.
    if (collection.getId().isEmpty())
    {
        callback ({}, ResponseStatus::notSent);
        return nullptr;
    }

    const auto query = createShareInfoQuery (collection);
    // The query contains the API key, so the line must go through the masking logger.
    ApiLogCategories::logMasked (ApiLogCategories::apiClient, [&] { return "getShareInfo: " + getEndpointUrl (Paths::share) + query; });
    // This is the one request here that is not a POST: the second flag is false, and the query
    // takes the place of the body text.
    return post (getEndpointUrl (Paths::share), query, false, false, shareInfoReply (std::move (callback)));
}

ApiRequestJob* QfnApiClient::setCollectionOwner (const ShareInfo& share, ShareInfoCallback callback)
{
    const auto body = createSetCollectionOwnerRequestJson (share);
    if (body.isEmpty())
    {
        callback ({}, ResponseStatus::notSent);
        return nullptr;
    }
    return post (getEndpointUrl (Paths::setCollectionOwner), body, false, true, shareInfoReply (std::move (callback)));
}
