/*
 * Builds the service's requests, queues them as jobs and turns their replies into sounds,
 * libraries and pictures. JSON requests go through post, which wraps the reply closure; pictures
 * take their own path through fetchImage, the image cache and onImageReply. The closures hold a
 * weak reference to aliveToken and do nothing once the destructor has reset it. A request that
 * cannot be sent is answered through its callback before the method returns null, except for
 * picture addresses without a usable file name, which get no callback. The static create and parse
 * methods translate between JSON and the program's own types.
 */
#include "cloud/api/QfnApiClient.h"

#include "cloud/account/VeskAuth.h"
#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/ApiLogCategories.h"
#include "cloud/api/ReplyInteger.h"
#include "cloud/api/RequestBody.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"

using QFN::APIClient::ResponseStatus;

namespace
{
// "https://host[:port]" of an address, lower-cased; empty when the address
// is not https or its authority holds anything but a host and a port.
juce::String httpsAuthority (const juce::String& address)
{
    if (! address.startsWith ("https://"))
        return {};
    const auto rest = address.substring (8);
    const int end = rest.indexOfAnyOf ("/?#");
    const auto authority = (end < 0 ? rest : rest.substring (0, end)).toLowerCase();
    // With an '@' the real host would be what follows it, not the start of the text, so such an
    // authority is refused rather than taken apart.
    if (authority.isEmpty() || authority.containsAnyOf ("@\\ \t\r\n%"))
        return {};
    return authority;
}
} // namespace

QfnApiClient::QfnApiClient()
    : QfnApiClient (Options::getInternalApiHostUrl())
{
}

QfnApiClient::QfnApiClient (const juce::String& apiBaseUrl)
    : baseUrl (apiBaseUrl.trimCharactersAtEnd ("/"))
{
}

QfnApiClient::~QfnApiClient()
{
    // No reply closure may run from here on, even one already posted.
    aliveToken.reset();
}

juce::String QfnApiClient::getEndpointUrl (const char* path) const { return baseUrl + path; }

// Queues a request and returns its job, which the caller can pass to removeJob. The closure
// captures the weak token instead of the client, so it neither keeps the client alive nor touches
// it after destruction. The check relies on closures and the destructor running on the same
// thread.
ApiRequestJob* QfnApiClient::post (const juce::String& url, const juce::String& body, bool allowEmptyReply, bool usePost, ReplyClosure onReply)
{
    std::weak_ptr<int> alive = aliveToken;
    auto* job = new ApiRequestJob (
        juce::URL (url), body,
        [alive, onReply = std::move (onReply)] (juce::var reply, ResponseStatus status)
        {
        if (alive.expired())
            return;
        onReply (std::move (reply), status);
        },
        allowEmptyReply, usePost);

    requestPool.addTimerDeleteJob (job);
    return job;
}

void QfnApiClient::removeJob (juce::ThreadPoolJob* job)
{
    // A null pointer or a job of another kind fails the cast and is ignored, as is a job this pool
    // does not own.
    auto* owned = dynamic_cast<TimerDeleteThreadJobBase*> (job);
    if (owned == nullptr || ! requestPool.ownsJob (owned))
        return;

    // The reply is suppressed before the job is stopped or removed, so that its callback is
    // already cut off when the pool acts on it.
    if (auto* request = dynamic_cast<ApiRequestJob*> (job))
        request->suppressReply();
    else if (auto* image = dynamic_cast<ImageRequestJob*> (job))
        image->suppressReply();

    auto& pool = requestPool.getThreadPool();
    // A queued job marked to stop is dropped by the sweep without running.
    if (! pool.isJobRunning (job))
        job->signalJobShouldExit();
    // False and 0 mean that a running job is neither interrupted nor waited for; it goes on to its
    // end with its reply suppressed.
    pool.removeJob (job, false, 0);
}

// --- Search ------------------------------------------------------------------

bool QfnApiClient::isAllowedSearchUrl (const juce::String& searchUrl) const
{
    // Both addresses go through the same reduction and are compared as text, so "host" and
    // "host:443" count as different. An empty result for the base URL refuses every search, which
    // also keeps two empty results from matching.
    const auto allowed = httpsAuthority (baseUrl);
    return allowed.isNotEmpty() && httpsAuthority (searchUrl) == allowed;
}

juce::String QfnApiClient::createSearchRequestJson (const SearchQuery& query, int pageSize, const juce::String& continuationToken)
{
    auto* body = new juce::DynamicObject();
    // Takes a reference to the object at once, so body stays valid until the text is made.
    juce::var holder (body);

    body->setProperty ("Query", searchQueryToText (query));

    if (! query.filters.empty())
    {
        // Filters other than collections are skipped, yet the array is sent whenever the query has
        // a filter at all, even if it ends up empty.
        juce::Array<juce::var> filters;
        for (const auto& filter : query.filters)
        {
            if (filter.kind != SearchFilter::collections)
                continue;

            // Blank values are dropped and duplicates are found ignoring case, the first spelling
            // being kept: "Rain", "rain" and " " give "Rain". Several values are joined by commas
            // into one string.
            juce::StringArray values;
            for (const auto& v : filter.values)
                if (v.trim().isNotEmpty() && ! values.contains (v, true))
                    values.add (v);

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("Key", filter.field);
            entry->setProperty ("Value", values.joinIntoString (","));
            entry->setProperty ("Op", "in");
            filters.add (juce::var (entry));
        }
        body->setProperty ("Filters", filters);
    }

    // Sent as text, so a page size of 50 goes out as "50".
    body->setProperty ("PageSize", juce::String (pageSize));
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());

    const bool translate = Options::getTranslateEnabled();
    body->setProperty ("translate", translate);
    if (translate)
    {
        const auto language = Options::getTranslationSourceLanguage();
        // With "auto" the language member is left out, while translate is still sent as true.
        if (language != "auto")
            body->setProperty ("language", language);
    }

    if (query.sort.field.isNotEmpty())
    {
        // Sorting is asked for by the plain field name plus a direction: "name_normalized"
        // ascending is cut at index 4 and becomes "name_asc", while "name" descending becomes
        // "name_desc". The cut is made at the last occurrence, and anything after it goes too.
        const auto& field = query.sort.field;
        const int cut = field.lastIndexOf ("_normalized");
        body->setProperty ("Sort", (cut < 0 ? field : field.substring (0, cut)) + "_" + (query.sort.ascending ? "asc" : "desc"));
    }

    if (continuationToken.isNotEmpty())
        body->setProperty ("ContinuationToken", continuationToken);

    return RequestBody::finish (holder, "createSearchRequestJson: ");
}

// Returns null when nothing was sent, and the callback has then already run with notSent inside
// this call. Callers must therefore be ready for the callback before they have a job pointer. The
// first parameter is not used.
ApiRequestJob* QfnApiClient::search (const juce::String&, const juce::String& searchUrl, const SearchQuery& query, int pageSize, SearchCallback callback,
                                     const juce::String& continuationToken)
{
    // Comes before the body is built, because the body carries the user's credentials and must go
    // to no host but the service's own.
    if (! isAllowedSearchUrl (searchUrl))
    {
        VeskLogger::getInstance().logWarning ("QfnApiClient::search:", maskApiKey ("Refusing a search address outside the service: " + searchUrl));
        callback (ResponseStatus::notSent, {}, {});
        return nullptr;
    }

    const auto body = createSearchRequestJson (query, pageSize, continuationToken);
    // An empty text from RequestBody::finish means there is no body to send.
    if (body.isEmpty())
    {
        callback (ResponseStatus::notSent, {}, {});
        return nullptr;
    }

    return post (searchUrl, body, true, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback (status, {}, {});
        // The token is empty when the reply has none. Passed to a later search, an empty token
        // leaves ContinuationToken out of the request.
        callback (ResponseStatus::success, parseSoundsArray (reply), parseContinuationToken (reply));
    });
}

juce::ThreadPoolJob* QfnApiClient::search (const juce::String& sourceId, const juce::String& url, const SearchQuery& query, int count, SearchReply reply,
                                           const juce::String& continuationToken)
{
    // Wrapping the lambda in SearchCallback selects the overload above. That one does the work,
    // and here just the status is converted to an int.
    return search (sourceId, url, query, count,
                   SearchCallback ([reply] (ResponseStatus status, juce::Array<VeskSound> sounds, juce::String token)
                                   { reply (QFN::APIClient::toInt (status), std::move (sounds), std::move (token)); }),
                   continuationToken);
}

juce::ThreadPoolJob* QfnApiClient::updateSounds (const juce::Array<VeskSound>& sounds, UpdateReply reply)
{
    // Status and counts are dropped, so a failed update and one that returned no sounds look alike
    // to this reply.
    return updateSounds (sounds, UpdateSoundsCallback ([reply] (juce::Array<VeskSound> updated, int, int, ResponseStatus) { reply (std::move (updated)); }));
}

// Expects an object with a "sounds" array; anything else gives an empty list. Items that cannot be
// read are left out, so the result can be shorter than the array and its positions need not match.
juce::Array<VeskSound> QfnApiClient::parseSoundsArray (const juce::var& reply)
{
    juce::Array<VeskSound> sounds;
    if (reply.getDynamicObject() == nullptr)
        return sounds;

    if (const auto* items = reply.getProperty ("sounds", {}).getArray())
    {
        for (const auto& item : *items)
        {
            // A new sound for each item, because parseJsonToVeskSound writes just the members it
            // finds and would leave values of the previous item in place.
            VeskSound sound;
            if (parseJsonToVeskSound (item, sound))
                sounds.add (sound);
        }
    }
    return sounds;
}

juce::String QfnApiClient::parseContinuationToken (const juce::var& reply)
{
    if (reply.getDynamicObject() == nullptr)
        return {};
    return reply.getProperty ("continuationToken", {}).toString();
}

// --- Records -------------------------------------------------------------------

bool QfnApiClient::parseJsonToVeskSound (const juce::var& json, VeskSound& sound)
{
    static const juce::String prefix ("QfnApiClient::parseJsonToVeskSound:");

    // A value that is not an object resets the caller's sound, so no earlier contents remain after
    // a false return.
    if (json.getDynamicObject() == nullptr)
    {
        VeskLogger::getInstance().logWarning (prefix, "Error parsing sound id: id");
        sound = VeskSound();
        return false;
    }

    // The member names, pooled once: a reply of many sounds is read on the
    // message thread while the pool threads parse other replies.
    struct Members
    {
        juce::Identifier id { "id" }, description { "description" }, category { "category" }, subCategory { "subCategory" }, artist { "artist" },
            library { "library" }, libraryId { "libraryId" }, collectionId { "collectionId" }, filename { "filename" }, previewUrl { "previewUrl" },
            durationSeconds { "durationSeconds" }, sampleRate { "sampleRate" }, bitDepth { "bitDepth" }, channelNumber { "channelNumber" },
            artworkUrl { "artworkUrl" }, downloadUrl { "downloadUrl" }, userFlagIndex { "userFlagIndex" }, userFlagGroup { "userFlagGroup" };
    };
    static const Members m;

    // Missing members read as empty text or 0, which setText and setPositive then skip. An absent
    // value thus stays an absent property instead of being stored as blank or zero.
    auto text = [&] (const juce::Identifier& member) { return json.getProperty (member, {}).toString(); };
    auto integer = [&] (const juce::Identifier& member) { return QFN::APIClient::replyInteger (json.getProperty (member, 0), 0); };

    const auto id = text (m.id);
    const auto description = text (m.description);
    const auto category = text (m.category);
    const auto subCategory = text (m.subCategory);
    const auto artist = text (m.artist);
    const auto library = text (m.library);
    const auto libraryId = text (m.libraryId);
    const auto collectionId = text (m.collectionId);
    const auto filename = text (m.filename);
    const auto previewUrl = text (m.previewUrl);
    const auto durationSeconds = (double) json.getProperty (m.durationSeconds, 0.0);
    const auto sampleRate = integer (m.sampleRate);
    const auto bitDepth = integer (m.bitDepth);
    const auto channelNumber = integer (m.channelNumber);
    const auto artworkUrl = text (m.artworkUrl);
    const auto downloadUrl = text (m.downloadUrl);
    const auto userFlagIndex = integer (m.userFlagIndex);
    const auto userFlagGroup = integer (m.userFlagGroup);

    auto setText = [&] (const juce::Identifier& field, const juce::String& value)
    {
        if (value.isNotEmpty())
            sound.setProperty (field, value);
    };
    auto setPositive = [&] (const juce::Identifier& field, auto value)
    {
        if (value > 0)
            sound.setProperty (field, value);
    };

    setText (SoundFields::veskUUID, id);
    setText (SoundFields::description, description);
    setText (SoundFields::category, category);
    setText (SoundFields::subcategory, subCategory);
    setText (SoundFields::artist, artist);
    setText (SoundFields::library, library);
    setText (SoundFields::libraryId, libraryId);
    setText (SoundFields::collectionId, collectionId);
    setText (SoundFields::filename, filename);

    if (previewUrl.isNotEmpty())
    {
        // Only an https preview is taken; a reply never names a local file.
        if (previewUrl.startsWith ("https"))
            sound.setProperty (SoundFields::previewUrl, previewUrl);
        sound.setProperty (SoundFields::filePath, "Cloud");
    }

    // The user comes from the signed-in account, not from the reply. Without one the problem is
    // logged and parsing goes on with an empty userId.
    juce::String userId;
    if (auto* auth = VeskAuth::getInstance())
        userId = auth->getUser().id;
    if (userId.isEmpty())
        VeskLogger::getInstance().logError (prefix, "userId is empty!!!");
    sound.setProperty (SoundFields::userId, userId);

    setPositive (SoundFields::durationSeconds, durationSeconds);
    setPositive (SoundFields::sampleRate, sampleRate);
    setPositive (SoundFields::bitDepth, bitDepth);
    setPositive (SoundFields::channelNumber, channelNumber);
    setText (SoundFields::artworkUrl, artworkUrl);
    setText (SoundFields::downloadUrl, downloadUrl);
    setPositive (SoundFields::userFlagIndex, userFlagIndex);
    setPositive (SoundFields::userFlagGroup, userFlagGroup);

    return sound.tree.isValid() && sound.tree.getNumProperties() > 0;
}

// The libraries reply is itself an array, unlike the sounds reply, which wraps its array in an
// object. A reply of another shape is logged with its keys masked and gives an empty list; entries
// without an id are dropped.
juce::Array<CollectionInfo> QfnApiClient::parseLibrariesInfo (const juce::var& reply)
{
    juce::Array<CollectionInfo> libraries;
    const auto* items = reply.getArray();
    if (items == nullptr)
    {
        VeskLogger::getInstance().logError ("QfnApiClient::parseLibrariesInfo:", maskApiKey (juce::JSON::toString (reply, true)));
        return libraries;
    }

    for (const auto& item : *items)
    {
        CollectionInfo library (item);
        if (library.getId().isNotEmpty())
            libraries.add (library);
    }
    return libraries;
}

// --- Libraries, sound updates, artwork --------------------------------------------

ApiRequestJob* QfnApiClient::getLibraries (LibrariesCallback callback)
{
    // Sent as a GET with an empty body, so nothing is appended to the endpoint address. The
    // callback receives no status: a failure and an account without libraries both arrive as an
    // empty list.
    return post (getEndpointUrl (Paths::libraries), {}, false, false,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback ({});
        callback (parseLibrariesInfo (reply));
    });
}

// Writes one entry per sound in the given order, with its three ids. An id the sound lacks is read
// through toString like the others, and the entry is still sent.
juce::String QfnApiClient::createUpdateSoundsRequestJson (const juce::Array<VeskSound>& sounds)
{
    const auto credentials = RequestBody::currentCredentials();
    auto* body = new juce::DynamicObject();
    juce::var holder (body);
    body->setProperty ("apiKey", credentials.apiKey);
    body->setProperty ("clientId", credentials.clientId);

    juce::Array<juce::var> list;
    for (const auto& sound : sounds)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("soundId", sound.getProperty (SoundFields::veskUUID).toString());
        entry->setProperty ("libraryId", sound.getProperty (SoundFields::libraryId).toString());
        entry->setProperty ("collectionId", sound.getProperty (SoundFields::collectionId).toString());
        list.add (juce::var (entry));
    }
    body->setProperty ("sounds", list);

    return RequestBody::finish (holder, "createUpdateSoundsRequestJson: ");
}

// The two integers passed to the callback are 0 and -1 on every path, so they say nothing about
// the outcome; the status does. As in search, a request that could not be built is answered with
// notSent before null is returned.
ApiRequestJob* QfnApiClient::updateSounds (const juce::Array<VeskSound>& sounds, UpdateSoundsCallback callback)
{
    const auto body = createUpdateSoundsRequestJson (sounds);
    if (body.isEmpty())
    {
        callback ({}, 0, -1, ResponseStatus::notSent);
        return nullptr;
    }

    return post (getEndpointUrl (Paths::updateSounds), body, false, true,
                 [callback] (juce::var reply, ResponseStatus status)
                 {
        if (status != ResponseStatus::success)
            return callback ({}, 0, -1, status);
        callback (parseSoundsArray (reply), 0, -1, ResponseStatus::success);
    });
}

juce::String QfnApiClient::imageFileNameForUrl (const juce::String& imageUrl)
{
    const auto withoutQuery = imageUrl.upToFirstOccurrenceOf ("?", false, false);
    const auto name = withoutQuery.fromLastOccurrenceOf ("/", false, false);

    // The name comes from a reply and becomes a file name on disk, so anything that could point to
    // another folder is refused, along with overlong names.
    if (name.isEmpty() || name.length() > 128 || name == "." || name.contains (".."))
        return {};
    if (name.containsAnyOf ("\"#@,;:<>*^|?\\/"))
        return {};
    // Refuses control characters, which have no place in a file name.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return {};
    return name;
}

// Null has two meanings here. For an empty address or an unusable name the callback does not run
// at all; on a cache hit it has already run inside this call, with the picture decoded on the
// calling thread. With a job returned, the answer comes later through onImageReply.
ImageRequestJob* QfnApiClient::fetchImage (const juce::String& imageUrl, ImageCallback callback)
{
    if (imageUrl.isEmpty())
        return nullptr;

    const auto fileName = imageFileNameForUrl (imageUrl);
    if (fileName.isEmpty())
        return nullptr;

    // The file name alone is the cache key, so the host, the folders and the query of the address
    // play no part in the lookup.
    const auto cachedPath = imageCache.getCachedFilePath (fileName);
    if (cachedPath.isNotEmpty())
    {
        const juce::File cached (cachedPath);
        if (cached.isAChildOf (imageCache.getCacheFolder()))
        {
            callback (juce::ImageFileFormat::loadFrom (cached), cached.getFullPathName(), ResponseStatus::success);
            return nullptr;
        }
        // An entry that points outside the cache folder is dropped, and the picture is fetched
        // anew.
        imageCache.removeFromCache (fileName);
    }

    std::weak_ptr<int> alive = aliveToken;
    auto* job = new ImageRequestJob (juce::URL (imageUrl),
                                     [this, alive, fileName, callback] (juce::Image image, ResponseStatus status)
                                     {
        // Must come before onImageReply, which uses this and its imageCache.
        if (alive.expired())
            return;
        onImageReply (fileName, std::move (image), status, callback);
    });
    requestPool.addTimerDeleteJob (job);
    return job;
}

// Stores a fetched picture in the cache and passes it on. The path is given just with success;
// when storing fails, the callback still gets the valid image, but with noImage and an empty path.
void QfnApiClient::onImageReply (const juce::String& fileName, juce::Image image, ResponseStatus status, const ImageCallback& callback)
{
    // An invalid image is reported as noImage whatever the status was, so a lost connection
    // without a picture also arrives as noImage. The original status is kept only if a valid image
    // came with it.
    if (status != ResponseStatus::success || ! image.isValid())
        return callback (image, {}, image.isValid() ? status : ResponseStatus::noImage);

    const auto file = imageCache.addToCache (fileName, fileName);
    if (! file.isAChildOf (imageCache.getCacheFolder()))
    {
        imageCache.removeFromCache (fileName);
        return callback (image, {}, ResponseStatus::noImage);
    }

    // The format follows from the file extension, and the picture is encoded again from its
    // decoded form. A name such as "cover" without an extension finds no format and is not
    // written.
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file);
    if (format == nullptr)
        return callback (image, {}, ResponseStatus::noImage);

    bool written = false;
    {
        // FileOutputStream appends to an existing file, so the old one must go first. The inner
        // block closes the stream, which flushes it, before the path is handed out.
        file.deleteFile();
        juce::FileOutputStream out (file, 16384);
        written = out.openedOk() && format->writeImageToStream (image, out);
    }

    if (! written)
        return callback (image, {}, ResponseStatus::noImage);
    callback (image, file.getFullPathName(), ResponseStatus::success);
}
