/*
 * Drives the real search settings page against small language lists and checks what it shows,
 * enables and stores. Each test builds a page from a list file. It then either acts on the page's
 * controls and reads the option back, or changes the option and reads the controls. Options that
 * should count at start must be set before the page is built. A change made later needs the
 * message queue pumped before the controls are read.
 */
#include "PreferencesFixture.h"
#include "app/preferences/SearchSettingsComponent.h"

namespace
{
using orvanta::test::click;
using orvanta::test::storedOption;

struct SearchPage : orvanta::test::PreferencesTest
{
    // A language list written for the test.
    juce::File writeList (const juce::String& json)
    {
        auto file = folder.getChildFile ("languages.json");
        EXPECT_TRUE (file.replaceWithText (json));
        return file;
    }

    // Joins text and id as "French=2", so that one array comparison covers the order, the names
    // and the ids together. An empty box gives an empty array.
    static juce::StringArray itemNames (const juce::ComboBox& box)
    {
        juce::StringArray names;
        for (int i = 0; i < box.getNumItems(); ++i)
            names.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return names;
    }

    juce::File folder = orvanta::test::makeTempFolder ("languages");
    // The order matters to the tests: "Auto" has id 1, and an entry at index n has id n + 2, so
    // French is 2, German 3 and Spanish 4.
    const juce::String threeLanguages = R"({"data": {"languages": [
        {"name": "French", "code": "fr"}, {"name": "German", "code": "de"}, {"name": "Spanish", "code": "es"}]}})";
};
} // namespace

TEST_F (SearchPage, WithoutOptionsShowsTheDefaults)
{
    SearchSettingsComponent page (writeList (threeLanguages));
    orvanta::test::pumpPostedMessages();
    EXPECT_TRUE (page.thesaurusBox.getToggleState());
    EXPECT_FALSE (page.translateBox.getToggleState());
    EXPECT_EQ (page.sourceLanguageBox.getText(), "Auto");
    EXPECT_FALSE (page.rankedBox.getToggleState());
    EXPECT_TRUE (page.highlightBackgroundBox.getToggleState());
    EXPECT_TRUE (page.brightenTextBox.getToggleState());
    EXPECT_EQ (itemNames (page.sourceLanguageBox), juce::StringArray ({ "Auto=1", "French=2", "German=3", "Spanish=4" }));

    // Translation off: the source choice and both labels are disabled; the
    // target is always disabled and English.
    EXPECT_FALSE (page.sourceLanguageBox.isEnabled());
    EXPECT_FALSE (page.sourceLanguageLabel.isEnabled());
    EXPECT_FALSE (page.targetLanguageLabel.isEnabled());
    EXPECT_FALSE (page.targetLanguageBox.isEnabled());
    EXPECT_EQ (page.targetLanguageBox.getText(), "English");

    // The same page is now checked with translation on. Source box and labels must follow the
    // click, while the target box stays disabled.
    click (page.translateBox);
    EXPECT_EQ (storedOption ("TranslateEnabled"), juce::String ("1"));
    EXPECT_TRUE (page.sourceLanguageBox.isEnabled());
    EXPECT_TRUE (page.sourceLanguageLabel.isEnabled());
    EXPECT_TRUE (page.targetLanguageLabel.isEnabled());
    EXPECT_FALSE (page.targetLanguageBox.isEnabled());
}

TEST_F (SearchPage, TheStoredCodeSelectsItsEntryAndAChoiceStoresItsCode)
{
    // Stored before the page exists, so this covers the initial selection: "es" is at index 2 of
    // the list, which gives id 4.
    Options::setValue (OptionKeys::TranslationSourceLanguage, "es");
    SearchSettingsComponent page (writeList (threeLanguages));
    orvanta::test::pumpPostedMessages();
    EXPECT_EQ (page.sourceLanguageBox.getSelectedId(), 4);

    // A synchronous notification runs the box's callbacks before this call returns, so the stored
    // code can be read on the next line without pumping.
    page.sourceLanguageBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (storedOption ("TranslationSourceLanguage"), juce::String ("de"));
    // Id 1 has no entry in the JSON; it must store the word "auto" and not an empty code.
    page.sourceLanguageBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (storedOption ("TranslationSourceLanguage"), juce::String ("auto"));

    // The opposite direction on a living page: the option changes outside the box, and the
    // selection follows once messages are delivered. "fr" is at index 0, hence id 2.
    Options::setValue (OptionKeys::TranslationSourceLanguage, "fr");
    orvanta::test::pumpPostedMessages();
    EXPECT_EQ (page.sourceLanguageBox.getSelectedId(), 2);
}

TEST_F (SearchPage, TwoEntriesWithOneCodeEndOnTheLaterOne)
{
    SearchSettingsComponent page (writeList (R"({"data": {"languages": [
        {"name": "Portuguese", "code": "pt"}, {"name": "Brazilian", "code": "pt"}]}})"));
    orvanta::test::pumpPostedMessages();
    // Ids 2 and 3 both stand for "pt". Choosing 2 stores "pt", and when the page selects by that
    // code again it ends on 3, the later of the two.
    page.sourceLanguageBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (storedOption ("TranslationSourceLanguage"), juce::String ("pt"));
    // The selection moves only while messages run, so this polls for up to 2 seconds. The pump
    // after it shows that the move to id 3 leaves the stored code as it was.
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return page.sourceLanguageBox.getSelectedId() == 3; }, 2000));
    orvanta::test::pumpPostedMessages();
    EXPECT_EQ (storedOption ("TranslationSourceLanguage"), juce::String ("pt"));
}

TEST_F (SearchPage, LanguageListsOfEveryShape)
{
    struct Case
    {
        const char* what;
        juce::String json; // empty: no file
        juce::StringArray items;
    };
    // Without a "data" member the box stays wholly empty, even without "Auto". With "data" present
    // "Auto" appears, though "languages" may be no array. In the last case the nameless object and
    // the number 7 use up ids 2 and 3, so Dutch at index 2 gets 4.
    const Case cases[] = {
        { "no file", {}, {} },
        { "not JSON", "{{{", {} },
        { "no data member", R"({"languages": []})", {} },
        { "languages not an array", R"({"data": {"languages": 5}})", { "Auto=1" } },
        { "entries without a name keep their id", R"({"data": {"languages": [{"code": "xx"}, 7, {"name": "Dutch", "code": "nl"}]}})", { "Auto=1", "Dutch=4" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = c.json.isEmpty() ? folder.getChildFile ("missing.json") : writeList (c.json);
        SearchSettingsComponent page (file);
        EXPECT_EQ (itemNames (page.sourceLanguageBox), c.items);
    }
}

TEST_F (SearchPage, TheShippedListOffersAutoFirstAndCodesForEveryName)
{
    const auto file = SearchSettingsComponent::getDefaultLanguageListFile();
    // Asserted first, so that a missing list is reported with its path and not as an empty box
    // further down.
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    SearchSettingsComponent page;
    ASSERT_GT (page.sourceLanguageBox.getNumItems(), 1);
    EXPECT_EQ (page.sourceLanguageBox.getItemText (0), "Auto");
    for (int i = 1; i < page.sourceLanguageBox.getNumItems(); ++i)
    {
        // The map is keyed by item id, not by position in the box. The loop starts at 1 because
        // position 0 is "Auto", the one item allowed to have the code "auto".
        const auto code = page.languageIdToCode[page.sourceLanguageBox.getItemId (i)];
        EXPECT_TRUE (code.isNotEmpty() && code != "auto") << page.sourceLanguageBox.getItemText (i);
    }
}

TEST_F (SearchPage, DescriptionsAndLayout)
{
    SearchSettingsComponent page (writeList (threeLanguages));
    EXPECT_TRUE (page.thesaurusText.getText().getText().contains ("\"whoosh\""));
    EXPECT_TRUE (page.rankedText.getText().getText().contains ("list.  Note:"));
    EXPECT_TRUE (page.highlightText.getText().getText().startsWith ("Search Term Highlights:"));

    page.setSize (770, 422);
    // Rows build on each other: a separator at y 96 is 1 high and is followed by a gap of 16, so
    // the next box is at 113. The second language column starts at 30 + 164 + 16 = 210. Separators
    // run from x 30 to the right edge, 770 - 30 = 740 wide.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &page.thesaurusBox, { 30, 12, 180, 12 } },
        { &page.thesaurusText, { 30, 36, 360, 60 } },
        { &page.separator1, { 30, 96, 740, 1 } },
        { &page.translateBox, { 30, 113, 180, 12 } },
        { &page.sourceLanguageLabel, { 30, 141, 164, 10 } },
        { &page.sourceLanguageBox, { 30, 161, 164, 25 } },
        { &page.targetLanguageLabel, { 210, 141, 164, 10 } },
        { &page.targetLanguageBox, { 210, 161, 164, 25 } },
        { &page.separator2, { 30, 202, 740, 1 } },
        { &page.rankedBox, { 30, 219, 360, 12 } },
        { &page.rankedText, { 30, 243, 360, 60 } },
        { &page.separator3, { 30, 319, 740, 1 } },
        { &page.highlightBackgroundBox, { 30, 336, 360, 12 } },
        { &page.brightenTextBox, { 222, 336, 360, 12 } },
        { &page.highlightText, { 30, 360, 360, 60 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getDescription();
}
