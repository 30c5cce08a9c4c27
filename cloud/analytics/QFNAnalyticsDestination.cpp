/*
 * Usage events are turned into JSON batches and posted over HTTP from the analytics thread, and an
 * XML file carries undelivered events over to the next run. The base class drives it: its thread
 * first calls restoreUnloggedEvents, then hands batches to logBatchedEvents, whose result decides
 * whether a batch leaves the queue. Destruction cancels an open request, waits for the thread and
 * has the remaining events saved. The stream and the stop flag are shared between the sending and
 * the stopping thread under streamLock, while the period and the sending switch are atomic.
 */
#include "cloud/analytics/QFNAnalyticsDestination.h"

#include "cloud/account/VeskAuth.h"
#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/ApiLogCategories.h"
#include "cloud/api/ApiRequestJob.h"
#include "cloud/api/QfnApiClient.h"
#include "cloud/api/RequestBody.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

namespace
{
void logAnalytics (const juce::String& text)
{
    ApiLogCategories::logMasked (ApiLogCategories::analytics, [&] { return text; });
}

bool isJsonParameter (const juce::String& key) { return key == "SearchCollectionFilters" || key == "SearchLibraryFilters" || key == "SearchCategoryFilters"; }
} // namespace

juce::File QFNAnalyticsDestination::getDefaultUnsentEventsFile()
{
    return ResourceUtilities::getAppDataFolder().getChildFile ("Analytics").getChildFile ("analytics_events.xml");
}

// Doubles the period once per failure until it reaches the cap: 30000 ms becomes 240000 after 3
// failures, and after 7 the doubled 3840000 is cut to 3600000. The loop ends at the cap, so a long
// run of failures cannot overflow. Starting from at least 1 lets a zero period grow.
int QFNAnalyticsDestination::periodAfterFailures (int initialPeriodMs, int failures, int maxPeriodMs) noexcept
{
    juce::int64 period = juce::jmax (1, initialPeriodMs);
    for (int i = 0; i < failures && period < maxPeriodMs; ++i)
        period *= 2;
    return (int) juce::jmin<juce::int64> (period, juce::jmax (initialPeriodMs, maxPeriodMs));
}

QFNAnalyticsDestination::QFNAnalyticsDestination()
    : QFNAnalyticsDestination (Settings())
{
}

QFNAnalyticsDestination::QFNAnalyticsDestination (Settings settings)
    : juce::ThreadedAnalyticsDestination ("QFNAnalyticsThread")
    , initialPeriod (settings.initialPeriodMs)
    , maxPeriod (settings.maxPeriodMs)
    , currentPeriod (settings.initialPeriodMs)
    , unsentEventsFile (settings.unsentEventsFile == juce::File() ? getDefaultUnsentEventsFile() : settings.unsentEventsFile)
    , sessionId (juce::Uuid().toString())
{
    const auto base = settings.baseUrl.isNotEmpty() ? settings.baseUrl : Options::getInternalApiHostUrl();
    // Trailing slashes are trimmed, so a base address gives the same endpoint with or without
    // them.
    endpointUrl = base.trimCharactersAtEnd ("/") + QfnApiClient::Paths::analytics;

    unsentEventsFile.getParentDirectory().createDirectory();
    logAnalytics ("startAnalytics: " + unsentEventsFile.getFullPathName());
    // Started last, because the thread uses the file, the session id and the endpoint set up
    // above.
    startAnalyticsThread (initialPeriod);
}

// Stopping has to happen here and not in the base destructor: it calls stopLoggingEvents and
// saveUnloggedEvents, which can be reached only while this object is whole.
QFNAnalyticsDestination::~QFNAnalyticsDestination() { stopAnalyticsThread (1000); }

// Label and Value go to the top level as text, the three filter lists go there as parsed JSON, and
// other parameters go into Properties. Of the user properties only Source is sent.
juce::var QFNAnalyticsDestination::createEventJson (const AnalyticsEvent& event) const
{
    auto* json = new juce::DynamicObject();
    juce::var holder (json);
    json->setProperty ("Source", event.userProperties.getValue ("Source", {}));
    json->setProperty ("Name", event.name);
    // The saved file holds no session id, so an event restored from an earlier run goes out under
    // the current one.
    json->setProperty ("SessionId", sessionId);

    auto* properties = new juce::DynamicObject();
    juce::var propertiesHolder (properties);

    const auto& keys = event.parameters.getAllKeys();
    const auto& values = event.parameters.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        if (key == "Label" || key == "Value")
        {
            json->setProperty (key, values[i]);
        }
        else if (isJsonParameter (key))
        {
            juce::var parsed;
            // A filter list arrives as JSON text such as ["Rain","Wind"] and is parsed so that it
            // is sent as an array, not as a quoted string. Text that does not parse is sent as
            // null.
            if (juce::JSON::parse (values[i], parsed).failed())
                parsed = juce::var();
            json->setProperty (key, parsed);
        }
        else
        {
            properties->setProperty (key, values[i]);
        }
    }

    json->setProperty ("Properties", propertiesHolder);
    return holder;
}

juce::String QFNAnalyticsDestination::createBatchJson (const juce::Array<AnalyticsEvent>& events) const
{
    auto* body = new juce::DynamicObject();
    juce::var holder (body);
    RequestBody::addCredentials (*body, RequestBody::currentCredentials());

    juce::Array<juce::var> list;
    for (const auto& event : events)
        list.add (createEventJson (event));
    body->setProperty ("Events", list);

    return juce::JSON::toString (holder, true);
}

void QFNAnalyticsDestination::batchFailed()
{
    const int failures = ++failuresInARow;
    currentPeriod = periodAfterFailures (initialPeriod, failures, maxPeriod);
    setBatchPeriod (currentPeriod.load());
}

bool QFNAnalyticsDestination::logBatchedEvents (const juce::Array<AnalyticsEvent>& events)
{
    // Returning true takes the batch off the queue, which is how events are dropped while sending
    // is off.
    if (! sendingEnabled.load() || events.isEmpty())
        return true;

    const auto body = createBatchJson (events);
    logAnalytics (body);

    const auto url = juce::URL (endpointUrl).withPOSTData (body);
    juce::WebInputStream* current = nullptr;
    {
        const juce::ScopedLock sl (streamLock);
        // Flag and stream are handled under one lock, so a stop either prevents this stream from
        // being made or finds it and cancels it. Returning false leaves the batch queued, to be
        // saved at shutdown.
        if (stopRequested)
            return false;
        stream = std::make_unique<juce::WebInputStream> (url, true);
        stream->withExtraHeaders (ApiRequestJob::getRequestHeaders());
        // Connecting and reading run outside the lock; otherwise stopLoggingEvents would wait for
        // the network instead of cancelling. The raw pointer stays valid because the stream is
        // replaced only here, on the analytics thread.
        current = stream.get();
    }

    // A refused or failed connection can still leave the stream "connected"
    // with no reply: status 0 is no connection, not a reply.
    if (! current->connect (nullptr) || current->getStatusCode() == 0)
    {
        batchFailed();
        logAnalytics ("Failed to connect to analytics endpoint");
        return false;
    }

    const int httpCode = current->getStatusCode();
    const auto reply = current->readEntireStreamAsString();
    logAnalytics ("response: " + reply);

    if (httpCode < 200 || httpCode > 299)
    {
        // Not delivered: the batch stays queued and is tried again later.
        batchFailed();
        return false;
    }

    failuresInARow = 0;
    currentPeriod = initialPeriod;
    setBatchPeriod (initialPeriod);
    return true;
}

void QFNAnalyticsDestination::stopLoggingEvents()
{
    const juce::ScopedLock sl (streamLock);
    // Not reset anywhere, so once stopped this object opens no further requests.
    stopRequested = true;
    if (stream != nullptr)
        stream->cancel();
}

void QFNAnalyticsDestination::saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave)
{
    if (! sendingEnabled.load())
        return;

    // New events are appended to those already in the file; a missing or unreadable file starts an
    // empty list.
    auto root = juce::parseXML (unsentEventsFile);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("events");

    for (const auto& event : eventsToSave)
    {
        auto* element = root->createNewChildElement ("qfn_analytics_event");
        element->setAttribute ("name", event.name);
        element->setAttribute ("type", event.eventType);
        // Written as signed because restoring reads a signed int and casts it back: 3000000000 is
        // stored as -1294967296 and returns unchanged.
        element->setAttribute ("timestamp", juce::String ((juce::int32) event.timestamp));
        element->setAttribute ("user_id", event.userID);

        auto* parameters = element->createNewChildElement ("parameters");
        for (int i = 0; i < event.parameters.size(); ++i)
            parameters->setAttribute (event.parameters.getAllKeys()[i], event.parameters.getAllValues()[i]);

        auto* userProperties = element->createNewChildElement ("user_properties");
        for (int i = 0; i < event.userProperties.size(); ++i)
        {
            const auto& key = event.userProperties.getAllKeys()[i];
            // Compared without regard to case, so "apikey" is left out too. The restored event
            // lacks this property, which createEventJson does not need.
            if (! key.equalsIgnoreCase ("ApiKey"))
                userProperties->setAttribute (key, event.userProperties.getAllValues()[i]);
        }
    }

    root->writeTo (unsentEventsFile);
}

void QFNAnalyticsDestination::restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue)
{
    auto root = juce::parseXML (unsentEventsFile);
    if (root == nullptr)
        return;

    for (auto* element : root->getChildIterator())
    {
        AnalyticsEvent event;
        event.name = element->getStringAttribute ("name");
        event.eventType = element->getIntAttribute ("type");
        event.timestamp = (juce::uint32) element->getIntAttribute ("timestamp");
        event.userID = element->getStringAttribute ("user_id");

        if (auto* parameters = element->getChildByName ("parameters"))
            for (int i = 0; i < parameters->getNumAttributes(); ++i)
                event.parameters.set (parameters->getAttributeName (i), parameters->getAttributeValue (i));

        if (auto* userProperties = element->getChildByName ("user_properties"))
            for (int i = 0; i < userProperties->getNumAttributes(); ++i)
                event.userProperties.set (userProperties->getAttributeName (i), userProperties->getAttributeValue (i));

        restoredEventQueue.push_back (event);
    }

    // Deleted once the events are back in memory; otherwise the next save would append to them and
    // they would be sent twice.
    unsentEventsFile.deleteFile();
}
