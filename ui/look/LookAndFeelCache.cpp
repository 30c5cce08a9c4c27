/*
 * Builds one look-and-feel per key, hands out raw pointers that stay owned by the map, and passes
 * a loaded skin through them in key order. At destruction the JUCE default is detached first, then
 * the entries go from the highest key down, so a pointer from getLookAndFeel must not be used past
 * the cache's life.
 */
#include "ui/look/LookAndFeelCache.h"

#include "ui/look/AccountLookAndFeel.h"
#include "ui/look/AudioSettingsLookAndFeel.h"
#include "ui/look/CollectionsLookAndFeel.h"
#include "ui/look/ImportLookAndFeel.h"
#include "ui/look/MetaDataLookAndFeel.h"
#include "ui/look/SharingLookAndFeel.h"
#include "ui/look/SplashLookAndFeel.h"
#include "ui/look/StatusBarLookAndFeel.h"
#include "ui/look/VeskLevelMeterLookAndFeel.h"

LookAndFeelCache::LookAndFeelCache()
{
    lookAndFeels[LookAndFeelType::Main] = std::make_unique<MainLookAndFeel>();
    lookAndFeels[LookAndFeelType::AudioSettings] = std::make_unique<AudioSettingsLookAndFeel>();
    lookAndFeels[LookAndFeelType::MetaData] = std::make_unique<MetaDataLookAndFeel>();
    lookAndFeels[LookAndFeelType::LevelMeter] = std::make_unique<VeskLevelMeterLookAndFeel>();
    lookAndFeels[LookAndFeelType::StatusBar] = std::make_unique<StatusBarLookAndFeel>();
    lookAndFeels[LookAndFeelType::Import] = std::make_unique<ImportLookAndFeel>();
    lookAndFeels[LookAndFeelType::Account] = std::make_unique<AccountLookAndFeel>();
    lookAndFeels[LookAndFeelType::Collections] = std::make_unique<CollectionsLookAndFeel>();
    lookAndFeels[LookAndFeelType::Splash] = std::make_unique<SplashLookAndFeel>();
    lookAndFeels[LookAndFeelType::Sharing] = std::make_unique<SharingLookAndFeel>();
}

LookAndFeelCache::~LookAndFeelCache()
{
    // The desktop must not be left with a default look-and-feel that is
    // about to be deleted: components still on screen would paint with it.
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // Null makes JUCE fall back to its built-in look.
    for (const auto& entry : lookAndFeels)
        if (entry.second.get() == &defaultLookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Highest key first, the main look-and-feel last.
    while (! lookAndFeels.empty())
    {
        auto last = std::prev (lookAndFeels.end());
        if (onDeleting)
            onDeleting (last->first);
        // Deleted while its key is still in the map, so a lookup made during the deletion finds
        // null.
        last->second.reset();
        lookAndFeels.erase (last);
    }
}

MainLookAndFeel* LookAndFeelCache::getLookAndFeel (int type) const
{
    // find, unlike operator[], adds no entry for an unknown key.
    const auto it = lookAndFeels.find (type);
    return it != lookAndFeels.end() ? it->second.get() : nullptr;
}

void LookAndFeelCache::skinChanged (SkinApplier& applier)
{
    for (const auto& entry : lookAndFeels)
    {
        // Skin first: refreshColours derives its colours from values the skin may have just
        // replaced.
        applier.applySkin (*entry.second);
        entry.second->refreshColours();
    }
}
