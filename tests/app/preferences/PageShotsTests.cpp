#include "PreferencesFixture.h"
#include "app/preferences/OptionsComponent.h"
#include "scan/PathRemapper.h"
#include "ui/look/SkinController.h"

#include <set>

// Each page, painted into an image inside the window's frame, shows
// something beyond the background. With ORVANTA_PREFS_SHOTS naming a folder
// the pictures are also saved there as PNG files, one per page.

namespace
{
// With the skin the application starts with.
struct PageShots : orvanta::test::PreferencesTest
{
    PageShots()
    {
        skins.addListener (&cache);
        skins.loadSkin ("Dark Mode");
    }
    ~PageShots() override { skins.removeListener (&cache); }

    SkinController skins;
};

int distinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}
} // namespace

TEST_F (PageShots, EveryPageDrawsItsControls)
{
    OptionsComponent prefs (deviceManager, cache);
    Options::setValue (OptionKeys::TranslateEnabled, "1");
    prefs.remapperPage.setMapping ("C:\\Sounds\\Library\\", "/media/sounds/Library/");
    orvanta::test::pumpPostedMessages();

    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVANTA_PREFS_SHOTS", {});
    for (int i = 0; i < prefs.tabNames.size(); ++i)
    {
        prefs.getTabs().setCurrentTabIndex (i);
        orvanta::test::pumpPostedMessages();
        const auto image = prefs.createComponentSnapshot (prefs.getLocalBounds(), true, 1.0f);
        const auto pageArea = prefs.getLocalArea (prefs.getPage (i), prefs.getPage (i)->getLocalBounds());
        EXPECT_GT (distinctColours (image, pageArea), 3) << prefs.tabNames[i];

        if (folder.isNotEmpty())
        {
            juce::File dir (folder);
            dir.createDirectory();
            auto file = dir.getChildFile (juce::String (i) + "-" + prefs.tabNames[i].replace ("/", "-") + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
    Remapper::getInstance()->removeMapping ("C:\\Sounds\\Library\\");
}
