#pragma once

#include "ui/look/MainLookAndFeel.h"
#include "ui/look/SkinChangeListener.h"

#include <functional>
#include <map>
#include <memory>

// The keys of the cached look-and-feels; also the order in which they are
// created and skinned.
namespace LookAndFeelType
{
enum : int
{
    Main = 0,
    AudioSettings = 1,
    MetaData = 2,
    LevelMeter = 3,
    StatusBar = 4,
    Import = 5,
    Account = 6,
    Collections = 7,
    Splash = 8,
    Sharing = 9
};
}

// Owns the ten look-and-feels of the interface for the application's life
// and hands them out by key; re-skins all of them whenever a skin is loaded.
// The map is complete after construction and never changes, so the audio
// thread may look key 3 up while audio runs.
class LookAndFeelCache : public SkinChangeListener
{
public:
    LookAndFeelCache();
    ~LookAndFeelCache() override;

    // The look-and-feel of a key, or null for a key that has none.
    MainLookAndFeel* getLookAndFeel (int type) const;

    int size() const { return (int) lookAndFeels.size(); }

    void skinChanged (SkinApplier& applier) override;

    // Called with each key just before its look-and-feel is deleted.
    std::function<void (int)> onDeleting;

private:
    std::map<int, std::unique_ptr<MainLookAndFeel>> lookAndFeels;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeelCache)
};
