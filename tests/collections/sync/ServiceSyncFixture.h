#pragma once

// The collection cache and its sync against the service stand-in (one per
// test process, reset to its seeded state before every test), over the
// in-memory store, signed in as a seeded user.

#include "FakeCollectionStore.h"
#include "SyncTestSupport.h"
#include "cloud/ServiceStandIn.h"

#include "collections/sync/CollectionCache.h"
#include "collections/sync/CollectionSyncHandler.h"
#include "core/CollectionInfoFields.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvanta::test
{
inline cloudtest::ServiceStandIn& syncService()
{
    static std::unique_ptr<cloudtest::ServiceStandIn> instance;
    if (instance == nullptr)
    {
        instance = std::make_unique<cloudtest::ServiceStandIn>();
        if (instance->isRunning())
            Options::setValue (OptionKeys::InternalApiHostUrl, instance->baseUrl());
    }
    return *instance;
}

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    juce::var v (o);
    for (const auto& [k, value] : properties)
        o->setProperty (k, value);
    return v;
}

class ServiceSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& service = syncService();
        ASSERT_TRUE (service.isRunning()) << service.getError().toStdString();
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
        service.post ("/test/reset", object ({}));
        signInAs ("ada");
    }

    void TearDown() override
    {
        cache.reset();
        client.reset();
        setOnline (false);
    }

    void signInAs (const juce::String& user)
    {
        cache.reset();
        client.reset();
        syncService().signIn (user);
        setOnline (true);
        client = std::make_unique<QfnApiClient> (syncService().baseUrl());
        cache = std::make_unique<CollectionCache> (store, client.get());
    }

    // Waits until no pass and no handler is running any more.
    bool settle (int timeoutMs = 30000)
    {
        return pumpUntil ([this] { return ! cache->isPassPending() && cache->getNumActiveHandlers() == 0 && cache->getNumRetiredHandlers() == 0; }, timeoutMs);
    }

    bool runPass (int timeoutMs = 30000)
    {
        cache->syncWithCloud();
        return settle (timeoutMs);
    }

    juce::ValueTree node (const juce::String& id) { return findDescendantWithProperty (cache->getCollectionsTree().tree, CollectionInfoFields::id, id); }

    // A collection made here under the parent, as the collections panel makes it.
    CollectionInfo addLocalCollection (const juce::String& parentId, const juce::String& name)
    {
        CollectionInfo made;
        made.setUserLibId ("col-" + juce::Uuid().toString().substring (0, 16));
        made.setName (name);
        made.setSource ("localDatabaseSource");
        made.setUserId ("user-ada");
        made.setSyncState (CollectionSyncHandler::NewCollection);
        CollectionInfo parent (node (parentId));
        // Its uniqueId first, so that joining the tree is no edit to sync:
        // the test's own passes are the only ones.
        made.setUniqueId (parent.getUniqueIdForChild (made.getId()));
        parent.addChild (made);
        store.saveCollection (made);
        store.saveCollection (parent);
        return made;
    }

    // The requests the service received from index on, of one path.
    juce::Array<juce::var> requests (const juce::String& path, int from = 0)
    {
        juce::Array<juce::var> out;
        const auto all = syncService().requests();
        for (int i = from; i < all.size(); ++i)
            if (all[i]["path"].toString() == path)
                out.add (all[i]);
        return out;
    }

    int requestCount() { return syncService().requests().size(); }

    // Fails the next calls of a path with an internal failure.
    void failNext (const juce::String& path, int count, int status = 500)
    {
        syncService().post ("/test/fail", object ({ { "path", path }, { "count", count }, { "status", status }, { "code", 18 } }));
    }

    FakeCollectionStore store;
    std::unique_ptr<QfnApiClient> client;
    std::unique_ptr<CollectionCache> cache;
};
} // namespace orvanta::test
