/*
 * Checks the playback, export and update pages: their default ticks, what a click stores, their
 * layout at a fixed size and their release of the options listener. The playback tests also share
 * the fixture's device manager, where a counting listener shows which boxes cause a device change
 * message. Clicks go through the shared helper, and the effects that arrive as messages are read
 * after pumping.
 */
#include "PreferencesFixture.h"
#include "app/preferences/ExportSettingsComponent.h"
#include "app/preferences/PlaybackSettingsComponent.h"
#include "app/preferences/UpdateSettingsComponent.h"

namespace
{
using orvanta::test::click;
using orvanta::test::storedOption;

// JUCE delivers change messages asynchronously and merges those still pending from one
// broadcaster. The count therefore moves only while messages are pumped, and it counts deliveries,
// not sends.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct PreferencePages : orvanta::test::PreferencesTest
{
};
} // namespace

TEST_F (PreferencePages, PlaybackFollowsTheSystemDeviceByDefaultWithTheSelectorDisabled)
{
    PlaybackSettingsComponent page (deviceManager, cache);
    EXPECT_TRUE (page.autoplayBox.getToggleState());
    EXPECT_TRUE (page.stopOnSearchBox.getToggleState());
    EXPECT_TRUE (page.followSystemBox.getToggleState());
    EXPECT_FALSE (page.deviceSelector.isEnabled());
    // Compares addresses: the selector must use the very object held by the cache, not an equal
    // one.
    EXPECT_EQ (&page.deviceSelector.getLookAndFeel(), cache.getLookAndFeel (LookAndFeelType::AudioSettings));
    EXPECT_EQ (page.hardwareTitle.getText(), "Hardware");
    EXPECT_EQ (page.optionsTitle.getText(), "Options");
}

TEST_F (PreferencePages, UntickingFollowEnablesTheSelectorAndTellsTheDeviceMonitorOnce)
{
    PlaybackSettingsComponent page (deviceManager, cache);
    ChangeCounter monitor;
    // Delivers whatever building the page has posted before the counter is attached, so that the
    // count starts with the first click.
    orvanta::test::pumpPostedMessages();
    deviceManager.addChangeListener (&monitor);

    click (page.followSystemBox);
    EXPECT_EQ (storedOption ("FollowSystemOutputDevice"), juce::String ("0"));
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return page.deviceSelector.isEnabled(); }, 2000));
    // Pumps once more after the selector is enabled, so that a second change message would show up
    // as a count of 2.
    orvanta::test::pumpPostedMessages();
    EXPECT_EQ (monitor.count, 1);

    // Ticks the box again: the selector is disabled and the device manager sends one more message,
    // which takes the count from 1 to 2.
    click (page.followSystemBox);
    orvanta::test::pumpPostedMessages();
    EXPECT_FALSE (page.deviceSelector.isEnabled());
    EXPECT_EQ (monitor.count, 2);

    // The other two boxes leave the device manager alone.
    click (page.autoplayBox);
    click (page.stopOnSearchBox);
    orvanta::test::pumpPostedMessages();
    EXPECT_EQ (monitor.count, 2);
    EXPECT_EQ (storedOption ("AutoplayEnabled"), juce::String ("0"));
    EXPECT_EQ (storedOption ("StopPlaybackOnSearch"), juce::String ("0"));
    // The device manager belongs to the fixture and outlives the local counter, so the counter
    // must be detached before it is destroyed.
    deviceManager.removeChangeListener (&monitor);
}

TEST_F (PreferencePages, PlaybackLaysOutHardwareThenOptions)
{
    PlaybackSettingsComponent page (deviceManager, cache);
    page.setSize (770, 422);
    EXPECT_EQ (page.hardwareTitle.getBounds(), juce::Rectangle<int> (30, 12, 740, 20));
    // The selector then fits its height to what it shows.
    EXPECT_EQ (page.deviceSelector.getBounds().withHeight (160), juce::Rectangle<int> (30, 32, 740, 160));
    EXPECT_EQ (page.optionsTitle.getBounds(), juce::Rectangle<int> (30, 267, 740, 20));
    // The three option boxes are 28 apart, at 305, 333 and 361, with the follow box first.
    EXPECT_EQ (page.followSystemBox.getBounds(), juce::Rectangle<int> (35, 305, 200, 12));
    EXPECT_EQ (page.autoplayBox.getBounds(), juce::Rectangle<int> (35, 333, 200, 12));
    EXPECT_EQ (page.stopOnSearchBox.getBounds(), juce::Rectangle<int> (35, 361, 230, 12));
}

TEST_F (PreferencePages, ExportBoxesKeepTheirStateAndLayOutBelowTheSeparator)
{
    {
        // The inner scope destroys the first page, so the second one can know of the click only
        // through the stored option.
        ExportSettingsComponent page;
        EXPECT_TRUE (page.focusDAWBox.getToggleState());
        EXPECT_TRUE (page.focusFolderBox.getToggleState());
        click (page.focusDAWBox);
        EXPECT_EQ (storedOption ("focusDAWAfterExport"), juce::String ("0"));
        page.setSize (770, 422);
        EXPECT_EQ (page.separator.getBounds(), juce::Rectangle<int> (30, 48, 740, 1));
        EXPECT_EQ (page.focusDAWBox.getBounds(), juce::Rectangle<int> (30, 68, 180, 12));
        EXPECT_EQ (page.focusFolderBox.getBounds(), juce::Rectangle<int> (30, 98, 180, 12));
    }
    ExportSettingsComponent rebuilt;
    EXPECT_FALSE (rebuilt.focusDAWBox.getToggleState());
    EXPECT_TRUE (rebuilt.focusFolderBox.getToggleState());
}

TEST_F (PreferencePages, UpdateBoxIsTickedByDefaultAndSitsAt30x15)
{
    UpdateSettingsComponent page;
    EXPECT_TRUE (page.checkForUpdatesBox.getToggleState());
    click (page.checkForUpdatesBox);
    EXPECT_EQ (storedOption ("CheckForUpdatesEnabled"), juce::String ("0"));
    // Reads the option through its typed getter as well, to show that the stored "0" comes back as
    // false.
    EXPECT_FALSE (Options::getCheckForUpdatesEnabled());
    page.setSize (210, 30);
    EXPECT_EQ (page.checkForUpdatesBox.getBounds(), juce::Rectangle<int> (30, 15, 180, 12));
}

TEST_F (PreferencePages, PagesStopListeningWhenTheyGo)
{
    auto* options = Options::getInstance();
    // Taken as a baseline because the options object may already have listeners. Each of the three
    // pages must add exactly one, and the count must return to this value.
    const int before = options->getNumListeners();
    {
        UpdateSettingsComponent update;
        ExportSettingsComponent exportPage;
        PlaybackSettingsComponent playback (deviceManager, cache);
        EXPECT_EQ (options->getNumListeners(), before + 3);
    }
    EXPECT_EQ (options->getNumListeners(), before);
    Options::setBool (OptionKeys::CheckForUpdatesEnabled, false); // reaches no deleted page
    // Pumping here makes a late notification run inside this test, where a call to a destroyed
    // page would surface.
    orvanta::test::pumpPostedMessages();
}
