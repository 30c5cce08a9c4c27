/*
 * Runs one table of check boxes through the same steps, so a new switch is tested by adding a row.
 * Each row ties a box to its tab, its name in the options file, its default and a function that
 * sets the option without the box. The first test walks the rows on a single preferences window
 * and puts each option back to its default before going on. The second uses the same rows to
 * compare the boxes' descriptions with their labels.
 */
#include "PreferencesFixture.h"
#include "app/preferences/OptionsComponent.h"

// Every check box of every page against its option: the default shows, a
// click writes "1" or "0" at once, and a change made elsewhere shows.

namespace
{
using orvanta::test::click;
using orvanta::test::storedOption;

// Holds a plain pointer into the preferences window, so a row is usable only while that window
// lives.
struct Switch
{
    // Must match a tab name exactly, because the test looks up the tab index with it.
    const char* page;
    Checkbox* box;
    juce::String elementName; // in the options file
    std::function<void (bool)> setElsewhere;
    bool defaultValue;
};

// The key is captured by value, so the returned function does not depend on the lifetime of the
// reference passed in.
std::function<void (bool)> setBool (const juce::Identifier& key)
{
    return [key] (bool v) { Options::setBool (key, v); };
}

std::vector<Switch> allSwitches (OptionsComponent& p)
{
    auto& adv = p.advancedPage;
    // For plain options the element name equals the key. The log categories add their number, so
    // category 9 is stored as "VeskLogCategory_9", and the auto-hide setter called without a
    // column stores under the suffix -1. These rows need their own lambdas.
    return {
        { "Playback", &p.playbackPage.autoplayBox, "AutoplayEnabled", setBool (OptionKeys::AutoplayEnabled), true },
        { "Playback", &p.playbackPage.stopOnSearchBox, "StopPlaybackOnSearch", setBool (OptionKeys::StopPlaybackOnSearch), true },
        { "Playback", &p.playbackPage.followSystemBox, "FollowSystemOutputDevice", setBool (OptionKeys::FollowSystemOutputDevice), true },
        { "Search", &p.searchPage.thesaurusBox, "ThesaurusEnabled", setBool (OptionKeys::ThesaurusEnabled), true },
        { "Search", &p.searchPage.translateBox, "TranslateEnabled", setBool (OptionKeys::TranslateEnabled), false },
        { "Search", &p.searchPage.rankedBox, "ScoreTextSearchResults", setBool (OptionKeys::ScoreTextSearchResults), false },
        { "Search", &p.searchPage.highlightBackgroundBox, "highlightTermBackground", setBool (OptionKeys::highlightTermBackground), true },
        { "Search", &p.searchPage.brightenTextBox, "highlightTermText", setBool (OptionKeys::highlightTermText), true },
        { "Update", &p.updatePage.checkForUpdatesBox, "CheckForUpdatesEnabled", setBool (OptionKeys::CheckForUpdatesEnabled), true },
        { "Import/Export", &p.exportPage.focusDAWBox, "focusDAWAfterExport", setBool (OptionKeys::focusDAWAfterExport), true },
        { "Import/Export", &p.exportPage.focusFolderBox, "focusFolderAfterExport", setBool (OptionKeys::focusFolderAfterExport), true },
        { "Remapper", &p.remapperPage.missingOnlyBox, "RemapperRemapMissingFilesOnly", setBool (OptionKeys::RemapperRemapMissingFilesOnly), false },
        { "Advanced", &adv.offlineModeBox, "OfflineModeEnabled", setBool (OptionKeys::OfflineModeEnabled), false },
        { "Advanced", &adv.autoHideTargetBox, "AutoHideTargetColumn_-1", [] (bool v) { Options::setAutoHideTargetColumn (v); }, true },
        { "Advanced", &adv.analyticsBox, "VeskLogCategory_9", [] (bool v) { Options::setLogCategoryEnabled (9, v); }, false },
        { "Advanced", &adv.apiClientBox, "VeskLogCategory_6", [] (bool v) { Options::setLogCategoryEnabled (6, v); }, false },
        { "Advanced", &adv.authenticateBox, "VeskLogCategory_2", [] (bool v) { Options::setLogCategoryEnabled (2, v); }, false },
    };
}

struct PreferenceSwitches : orvanta::test::PreferencesTest
{
};
} // namespace

TEST_F (PreferenceSwitches, ShowTheDefaultsWriteAtOnceAndFollowOutsideChanges)
{
    OptionsComponent prefs (deviceManager, cache);
    for (const auto& s : allSwitches (prefs))
    {
        // Names the page and the box in each failure message, since all rows share the same
        // expectations.
        SCOPED_TRACE (juce::String (s.page) + ": " + s.box->getLabelText());
        prefs.getTabs().setCurrentTabIndex (prefs.tabNames.indexOf (s.page));
        EXPECT_EQ (s.box->getToggleState(), s.defaultValue);

        // The click is in the file before any notification is delivered.
        s.box->triggerClick();
        // JUCE's triggerClick only posts the click, so messages must run before the box flips. The
        // wait ends as soon as it does, which lets the next line read the file at the earliest
        // moment.
        orvanta::test::pumpUntil ([&] { return s.box->getToggleState() != s.defaultValue; }, 2000);
        EXPECT_EQ (storedOption (s.elementName), juce::String (s.defaultValue ? "0" : "1"));
        orvanta::test::pumpPostedMessages();
        // Checked again after the notifications have run: the page's own refresh must not undo the
        // click.
        EXPECT_EQ (s.box->getToggleState(), ! s.defaultValue);

        // The second click brings back the default, so the outside change below starts from a
        // known state. For a box that is ticked by default the file goes "0" and then "1".
        click (*s.box);
        EXPECT_EQ (storedOption (s.elementName), juce::String (s.defaultValue ? "1" : "0"));

        s.setElsewhere (! s.defaultValue);
        orvanta::test::pumpPostedMessages();
        EXPECT_EQ (s.box->getToggleState(), ! s.defaultValue) << "an outside change is not shown";
        // Covers the other direction and leaves the option at its default for the rows that
        // follow.
        s.setElsewhere (s.defaultValue);
        orvanta::test::pumpPostedMessages();
        EXPECT_EQ (s.box->getToggleState(), s.defaultValue);
    }
}

TEST_F (PreferenceSwitches, EveryBoxIsDescribedByItsTextSaveTheListedOnes)
{
    OptionsComponent prefs (deviceManager, cache);
    // Maps a box's label to the description expected for it. A label not listed must be its own
    // description. The empty value is an expectation too: that box must have no description.
    const std::map<juce::String, juce::String> described = {
        { "Translate Searches", "Translate searches" },
        { "Highlight Search Term Background", "Highlight Term Background" },
        { "Brighten Search Term Text", "Brighten Term Text" },
        { "Focus file/folder after export", "Focus file/folder in Finder after export" },
        { "Remap sound files only when missing from original location.", "" },
    };
    for (const auto& s : allSwitches (prefs))
    {
        const auto text = s.box->getLabelText();
        // Searching with find keeps a listed empty description apart from a label that is not
        // listed at all.
        const auto it = described.find (text);
        EXPECT_EQ (s.box->getDescription(), it != described.end() ? it->second : text) << text;
    }
}
