/*
 * Checks the cache that owns the ten look-and-feels and keeps them in step with the current skin.
 * A skin travels from the controller through its listener call to the cache, which hands it to
 * every look; each look derives the shared colours first and then sets its own. The tests cover
 * lookup by key, the colours before and after a skin arrives, and the order of destruction. The
 * default look-and-feel is global state, so the cache has to give it up if it points to one of its
 * own looks.
 */
#include "core/ResourceUtilities.h"
#include "ui/look/AccountLookAndFeel.h"
#include "ui/look/AudioSettingsLookAndFeel.h"
#include "ui/look/CollectionsLookAndFeel.h"
#include "ui/look/Fonts.h"
#include "ui/look/ImportLookAndFeel.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/MetaDataLookAndFeel.h"
#include "ui/look/SharingLookAndFeel.h"
#include "ui/look/SkinController.h"
#include "ui/look/SplashLookAndFeel.h"
#include "ui/look/StatusBarLookAndFeel.h"
#include "ui/look/VeskLevelMeterLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ColourIds;

namespace
{
// The look-and-feel steps of application start-up, without a window.
struct StartedLook
{
    // The order matters. The controller already has its first skin when the cache starts
    // listening, so that skin is passed on by hand; later ones arrive through the listener call.
    // The typeface is set last, on the main look only.
    StartedLook()
    {
        cache = std::make_unique<LookAndFeelCache>();
        juce::LookAndFeel::setDefaultLookAndFeel (cache->getLookAndFeel (LookAndFeelType::Main));
        skins = std::make_unique<SkinController>();
        skins->addListener (cache.get());
        cache->skinChanged (*skins);
        cache->getLookAndFeel (LookAndFeelType::Main)->setDefaultSansSerifTypeface (Fonts::getInstance()->getRegularTypeface().getTypefacePtr());
    }

    // The controller goes first because it still has the cache registered as a listener.
    ~StartedLook()
    {
        skins.reset();
        cache.reset();
    }

    // The key must be 0 to 9; for others the cache returns null, which is dereferenced here
    // unchecked.
    MainLookAndFeel& lf (int key) { return *cache->getLookAndFeel (key); }

    std::unique_ptr<LookAndFeelCache> cache;
    std::unique_ptr<SkinController> skins;
};

struct SkinFile
{
    // Writes a skin into the themes folder, where the controller finds it by name without the
    // extension. entries is a comma-separated run of JSON objects that is placed inside the
    // colours array. The random name keeps it apart from existing themes, and the destructor
    // removes the file.
    explicit SkinFile (const juce::String& entries)
        : name ("test-skin-" + juce::Uuid().toString())
        , file (ResourceUtilities::getThemesFolder().getChildFile (name + ".json"))
    {
        file.replaceWithText (R"({ "data": { "colours": [ )" + entries + " ] } }");
    }
    ~SkinFile() { file.deleteFile(); }

    // Must stay ahead of file: members are initialised in declaration order, and the path is built
    // from the name.
    juce::String name;
    juce::File file;
};
} // namespace

TEST (LookAndFeelCache, HoldsTheTenLookAndFeelsByKey)
{
    LookAndFeelCache cache;
    EXPECT_EQ (cache.size(), 10);

    // Compared by exact type, because every entry is reached through MainLookAndFeel and a
    // dynamic_cast to it would succeed for any of them.
    EXPECT_EQ (typeid (*cache.getLookAndFeel (0)), typeid (MainLookAndFeel));
    EXPECT_NE (dynamic_cast<AudioSettingsLookAndFeel*> (cache.getLookAndFeel (1)), nullptr);
    EXPECT_NE (dynamic_cast<MetaDataLookAndFeel*> (cache.getLookAndFeel (2)), nullptr);
    EXPECT_NE (dynamic_cast<VeskLevelMeterLookAndFeel*> (cache.getLookAndFeel (3)), nullptr);
    EXPECT_NE (dynamic_cast<StatusBarLookAndFeel*> (cache.getLookAndFeel (4)), nullptr);
    EXPECT_NE (dynamic_cast<ImportLookAndFeel*> (cache.getLookAndFeel (5)), nullptr);
    EXPECT_NE (dynamic_cast<AccountLookAndFeel*> (cache.getLookAndFeel (6)), nullptr);
    EXPECT_NE (dynamic_cast<CollectionsLookAndFeel*> (cache.getLookAndFeel (7)), nullptr);
    EXPECT_NE (dynamic_cast<SplashLookAndFeel*> (cache.getLookAndFeel (8)), nullptr);
    EXPECT_NE (dynamic_cast<SharingLookAndFeel*> (cache.getLookAndFeel (9)), nullptr);

    // An unknown key gives null and must not add an entry, which the size check below confirms.
    EXPECT_EQ (cache.getLookAndFeel (10), nullptr);
    EXPECT_EQ (cache.getLookAndFeel (-1), nullptr);
    EXPECT_EQ (cache.size(), 10);
    EXPECT_EQ (cache.getLookAndFeel (7), cache.getLookAndFeel (7));
}

TEST (LookAndFeelCache, BeforeTheFirstSkinVariantsHaveTheMainDefaults)
{
    LookAndFeelCache cache;
    // Keys 7 and 8 set these two colours themselves, but only when a skin is applied; until then
    // they show the same values as the main look.
    EXPECT_EQ (cache.getLookAndFeel (7)->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0x4C8CA8B4U));
    EXPECT_EQ (cache.getLookAndFeel (8)->findColour (loadingBarBackground), juce::Colour (0x33000000U));
}

TEST (LookAndFeelCache, StartUpGivesEveryLookTheSkinAndItsOwnColours)
{
    StartedLook look;
    const auto& skin = look.skins->getColours();
    // With an empty skin the loop below would check nothing and the at() calls would throw.
    ASSERT_FALSE (skin.empty());

    for (int key = 0; key < 10; ++key)
    {
        auto& lf = look.lf (key);
        for (const auto& [name, colour] : skin)
        {
            int id = 0;
            // Each name in the skin must map to a known colour id; otherwise id would stay 0 and
            // the comparison would mean nothing.
            ASSERT_TRUE (lookUpSkinColourId (name, id));
            if (key == LookAndFeelType::Sharing && id == textEditorText)
                continue; // replaced by the sharing look's own editor colour
            EXPECT_EQ (lf.findColour (id), colour) << "key " << key << " " << name;
        }
        // The base derivation ran on every look.
        EXPECT_EQ (lf.findColour (labelText), skin.at ("textA")) << key;
        // The popup background is the skin's backgroundC with its alpha replaced by 0xFC, so it is
        // slightly see-through.
        EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), skin.at ("backgroundC").withAlpha ((juce::uint8) 0xFC)) << key;
    }

    // Variant colours where the variants differ.
    const auto thumbDefault = juce::Colour (0x4C8CA8B4U);
    // The main and sharing looks keep the default thumb, while the collections and import looks
    // replace it.
    EXPECT_EQ (look.lf (0).findColour (juce::ScrollBar::thumbColourId), thumbDefault);
    EXPECT_EQ (look.lf (7).findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF536067U));
    EXPECT_EQ (look.lf (5).findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF536067U));
    EXPECT_EQ (look.lf (9).findColour (juce::ScrollBar::thumbColourId), thumbDefault);

    EXPECT_EQ (look.lf (0).findColour (juce::TextEditor::backgroundColourId), skin.at ("backgroundC"));
    // The metadata look makes editors fully transparent where the main look fills them with
    // backgroundC.
    EXPECT_EQ (look.lf (2).findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000U));

    // In the audio settings look the on and off states share the same colours, so toggling a
    // button doesn't change them.
    EXPECT_EQ (look.lf (1).findColour (juce::TextButton::buttonColourId), skin.at ("selectedItem"));
    EXPECT_EQ (look.lf (1).findColour (juce::TextButton::buttonOnColourId), skin.at ("selectedItem"));
    EXPECT_EQ (look.lf (1).findColour (juce::TextButton::textColourOffId), skin.at ("textA"));
    EXPECT_EQ (look.lf (1).findColour (juce::TextButton::textColourOnId), skin.at ("textA"));
    EXPECT_EQ (look.lf (1).findColour (juce::ListBox::textColourId), skin.at ("textA"));
    EXPECT_EQ (look.lf (0).findColour (juce::TextButton::textColourOffId), skin.at ("iconButtonOff"));

    EXPECT_EQ (look.lf (9).findColour (juce::TextEditor::textColourId), juce::Colour (0x59FFFFFFU));
    EXPECT_EQ (look.lf (9).findColour (checkboxTicked), skin.at ("selectedItem"));
    EXPECT_EQ (look.lf (9).findColour (checkboxUnticked), skin.at ("textB"));
    EXPECT_EQ (look.lf (0).findColour (checkboxTicked), juce::Colour (0xFFEAEBECU));

    EXPECT_EQ (look.lf (4).findColour (juce::Label::textColourId), skin.at ("textC"));
    EXPECT_EQ (look.lf (0).findColour (juce::Label::textColourId), juce::Colour (0xEBFFFFFFU));

    EXPECT_EQ (look.lf (8).findColour (loadingBarBackground), juce::Colour (0xFF0E1B22U));
    EXPECT_EQ (look.lf (0).findColour (loadingBarBackground), juce::Colour (0x33000000U));
    // Derived by the base refresh before the splash look set its own track.
    EXPECT_EQ (look.lf (8).findColour (juce::ProgressBar::backgroundColourId), juce::Colour (0x33000000U));

    auto& meter = dynamic_cast<VeskLevelMeterLookAndFeel&> (look.lf (3));
    const auto& kit = meter.getKitLookAndFeel();
    // The meter look wraps a separate kit look, so skin colours have to be copied into it under
    // the kit's own ids. The maximum colour is compared with a fixed value, not a skin entry.
    EXPECT_EQ (kit.findColour (levelmeter::LevelMeter::gradientLowColourId), skin.at ("levelMeterGradientLow"));
    EXPECT_EQ (kit.findColour (levelmeter::LevelMeter::gradientMidColourId), skin.at ("levelMeterGradientMid"));
    EXPECT_EQ (kit.findColour (levelmeter::LevelMeter::gradientMaxColourId), juce::Colour (0xFFFC625DU));
    EXPECT_EQ (kit.findColour (levelmeter::LevelMeter::textColourId), look.lf (3).findColour (brightText));

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &look.lf (0));
}

TEST (LookAndFeelCache, ALaterSkinReachesAllTenThroughTheController)
{
    StartedLook look;
    // The hex values have six digits and no alpha; they are read as opaque, so 102030 becomes
    // 0xFF102030.
    SkinFile skin (R"({ "name": "textA", "hex": "102030" }, { "name": "textC", "hex": "405060" },
                      { "name": "levelMeterGradientLow", "hex": "708090" })");
    // Nothing calls skinChanged by hand here and no message loop runs, so the controller must
    // notify the cache before loadSkin returns.
    look.skins->loadSkin (skin.name);

    for (int key = 0; key < 10; ++key)
        EXPECT_EQ (look.lf (key).findColour (textA), juce::Colour (0xFF102030U)) << key;

    // Derived colours have to be computed again, not just the skin's own entries: the status bar's
    // label follows the new textC. The splash track keeps its fixed colour instead of falling back
    // to the base default.
    EXPECT_EQ (look.lf (4).findColour (juce::Label::textColourId), juce::Colour (0xFF405060U));
    EXPECT_EQ (look.lf (1).findColour (juce::ListBox::textColourId), juce::Colour (0xFF102030U));
    EXPECT_EQ (look.lf (8).findColour (loadingBarBackground), juce::Colour (0xFF0E1B22U));

    auto& meter = dynamic_cast<VeskLevelMeterLookAndFeel&> (look.lf (3));
    EXPECT_EQ (meter.getKitLookAndFeel().findColour (levelmeter::LevelMeter::gradientLowColourId), juce::Colour (0xFF708090U));
}

TEST (LookAndFeelCache, DeletesHighestKeyFirstAfterLeavingTheDefault)
{
    auto cache = std::make_unique<LookAndFeelCache>();
    auto* main = cache->getLookAndFeel (0);
    juce::LookAndFeel::setDefaultLookAndFeel (main);

    juce::Array<int> order;
    // Starts as true, so the check at the end also fails if the callback never runs for key 9.
    bool defaultStillMain = true;
    cache->onDeleting = [&] (int key)
    {
        order.add (key);
        // Key 9 is the first to be deleted, so this is the earliest point at which the default can
        // be seen. Every look, including main, still exists then.
        if (key == 9)
            defaultStillMain = &juce::LookAndFeel::getDefaultLookAndFeel() == main;
    };

    cache.reset();
    EXPECT_EQ (order, juce::Array<int> ({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }));
    EXPECT_FALSE (defaultStillMain) << "the default is reset before anything is deleted";

    // The desktop falls back to the library's own look, which still paints.
    juce::Label label ("l", "text");
    label.setSize (50, 20);
    juce::Image image (juce::Image::ARGB, 50, 20, true);
    juce::Graphics g (image);
    // Painting a component without a look of its own goes through the default, and would touch a
    // deleted object if that still pointed to main.
    label.paintEntireComponent (g, false);
}

TEST (LookAndFeelCache, LeavesAnotherDefaultAlone)
{
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    {
        // Created and destroyed within this scope while a foreign look is the default; the cache
        // may only reset a default that is its own.
        LookAndFeelCache cache;
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    // Returns to the library's own default before other goes out of scope, so later tests don't
    // start with it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
