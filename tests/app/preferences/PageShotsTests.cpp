/*
 * Paints the preferences component offscreen once per tab, plus once with a remapper row in edit
 * mode, and counts the colours found in the page's area. The fixture connects a skin controller to
 * the look cache so that the pages are drawn with a loaded skin.
 */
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
        // The cache must be listening before the skin loads, or it would miss the notice of that
        // load.
        skins.addListener (&cache);
        skins.loadSkin ("Dark Mode");
    }
    // The cache belongs to the base class and outlives the controller, so the link is cut while
    // both exist.
    ~PageShots() override { skins.removeListener (&cache); }

    SkinController skins;
};

// Looks at every second pixel in both directions, about a quarter of the area, so the result is a
// lower bound.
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
    PreferencesActions actions;
    actions.getRenderingEngines = [] { return juce::StringArray ({ "Software Renderer", "OpenGL Renderer" }); };
    OptionsComponent prefs (deviceManager, cache, actions);
    Options::setValue (OptionKeys::TranslateEnabled, "1");
    prefs.remapperPage.setMapping ("C:\\Sounds\\Library\\", "/media/sounds/Library/");
    prefs.remapperPage.setMapping ("/Volumes/Old/Effects/", "/Volumes/New/Effects/");
    orvanta::test::pumpPostedMessages();

    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVANTA_PREFS_SHOTS", {});
    // Expects the tab to be selected already; the index serves to find the page's area.
    const auto shoot = [&] (int tab, const juce::String& name)
    {
        const auto image = prefs.createComponentSnapshot (prefs.getLocalBounds(), true, 1.0f);
        // The snapshot is at scale 1, so the page's area in the component's coordinates is also
        // its area in pixels.
        const auto pageArea = prefs.getLocalArea (prefs.getPage (tab), prefs.getPage (tab)->getLocalBounds());
        EXPECT_GT (distinctColours (image, pageArea), 3) << name;
        if (folder.isEmpty())
            return;
        juce::File dir (folder);
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        // A JUCE file stream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    };

    for (int i = 0; i < prefs.tabNames.size(); ++i)
    {
        prefs.getTabs().setCurrentTabIndex (i);
        orvanta::test::pumpPostedMessages();
        // A slash would name a subfolder, so "Import/Export" at index 3 becomes "3-Import-Export".
        shoot (i, juce::String (i) + "-" + prefs.tabNames[i].replace ("/", "-"));
    }

    // The remapper with its second row being edited.
    prefs.getTabs().setCurrentTabIndex (OptionsComponent::remapperTab);
    prefs.remapperPage.selectRow (1);
    orvanta::test::pumpPostedMessages();
    shoot (OptionsComponent::remapperTab, "4-Remapper-editing");

    // Editing ends before the shared map loses the two entries added above.
    prefs.remapperPage.selectRow (-1);
    Remapper::getInstance()->removeMapping ("C:\\Sounds\\Library\\");
    Remapper::getInstance()->removeMapping ("/Volumes/Old/Effects/");
}
