/*
 * Carries the search options between the page's controls and Options in both directions. A click
 * or a selection stores one key through buttonClicked or comboBoxChanged; a changed key arrives in
 * optionChanged, and updateFromOptions then sets the controls again from the stored values. The
 * language box works with item ids while the option holds a code, so two maps filled by
 * buildLanguageList translate between them, and that method has to run before updateFromOptions.
 * The description texts carry their own colour and are built again when the look changes.
 */
#include "app/preferences/SearchSettingsComponent.h"

#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"

namespace
{
const char* const thesaurusDescription = "If enabled, a thesaurus is used on your search terms to expand your search results. For example, search "
                                         "term \"whoosh\" will also include thesaurus entries like \"woosh\", \"swish\", and \"swoosh\".";
const char* const rankedDescription = "If enabled, the database will pre-sort the results by filtering those containing multiple matches and in "
                                      "indexed fields to the top of the list.  Note: Currently, the database only scores results using exact match "
                                      "terms.";
const char* const highlightDescription = "Search Term Highlights: In the search results windows, enables highlighting matching search term text "
                                         "and/or text background for better visibility/accessibility.";

// Every key the page shows.
bool isPageKey (const juce::Identifier& key)
{
    // The list holds pointers, so the identifiers are compared in place and not copied. A key
    // missing here would leave its control unchanged when the option is set elsewhere.
    for (const auto* k : { &OptionKeys::ThesaurusEnabled, &OptionKeys::TranslateEnabled, &OptionKeys::TranslationSourceLanguage,
                           &OptionKeys::ScoreTextSearchResults, &OptionKeys::highlightTermBackground, &OptionKeys::highlightTermText })
        if (key == *k)
            return true;
    return false;
}
} // namespace

juce::File SearchSettingsComponent::getDefaultLanguageListFile()
{
    return ResourceUtilities::getResourcesFolder().getChildFile ("Translation/").getChildFile ("languages.json");
}

SearchSettingsComponent::SearchSettingsComponent()
    : SearchSettingsComponent (getDefaultLanguageListFile())
{
}

SearchSettingsComponent::SearchSettingsComponent (const juce::File& listFile)
    : languageListFile (listFile)
{
    addCheckbox (thesaurusBox, *this);
    // Set without notification: the value comes from the options, so it must not go back to them
    // through buttonClicked.
    thesaurusBox.setToggleState (Options::getThesaurusEnabled(), juce::dontSendNotification);
    addAndMakeVisible (thesaurusText);
    addSeparator (separator1);
    addCheckbox (translateBox, *this);
    translateBox.setDescription ("Translate searches");
    translateBox.setToggleState (Options::getTranslateEnabled(), juce::dontSendNotification);

    sourceLanguageLabel.setText ("Source language", juce::dontSendNotification);
    targetLanguageLabel.setText ("Target language", juce::dontSendNotification);
    for (auto* label : { &sourceLanguageLabel, &targetLanguageLabel })
    {
        label->setFont (juce::Font (13.0f));
        label->setBorderSize ({ 0, 0, 0, 0 });
        addAndMakeVisible (label);
    }

    // Fills the maps that updateFromOptions needs at the end of this constructor to turn the
    // stored code into an item id.
    buildLanguageList();
    sourceLanguageBox.addListener (this);
    // The target is fixed: one item, selected and disabled. updateFromOptions leaves this box out
    // when it enables the language controls, so it stays disabled while translation is on.
    targetLanguageBox.addItem ("English", 1);
    targetLanguageBox.setSelectedId (1, juce::sendNotificationAsync);
    targetLanguageBox.setEnabled (false);
    sourceLanguageBox.setDescription ("Source language");
    targetLanguageBox.setDescription ("Target language");
    addAndMakeVisible (sourceLanguageBox);
    addAndMakeVisible (targetLanguageBox);

    addSeparator (separator2);
    addCheckbox (rankedBox, *this);
    addAndMakeVisible (rankedText);
    addSeparator (separator3);
    addAndMakeVisible (highlightText);
    addCheckbox (highlightBackgroundBox, *this);
    highlightBackgroundBox.setDescription ("Highlight Term Background");
    addCheckbox (brightenTextBox, *this);
    brightenTextBox.setDescription ("Brighten Term Text");
    highlightBackgroundBox.setToggleState (Options::getHighlightTermBackground(), juce::dontSendNotification);
    brightenTextBox.setToggleState (Options::getHighlightTermText(), juce::dontSendNotification);
    fillDescriptions();

    // Listening starts before the final update, so a change made from here on is reported, and an
    // earlier one is picked up by the update itself.
    startListeningToOptions();
    updateFromOptions();
}

// Ends the option callbacks while the controls they set still exist; the members are destroyed
// after this body.
SearchSettingsComponent::~SearchSettingsComponent() { stopListeningToOptions(); }

// The colour is stored inside each attributed string, so a new look has no effect on a text until
// it is built again here.
void SearchSettingsComponent::fillDescriptions()
{
    // With false, colours set on parent components are not considered, only this component's own
    // and those of its look and feel.
    const auto colour = findColour (::ColourIds::checkboxUnticked, false);
    // Only the first entry names the pair type; the braced entries after it are converted to the
    // type deduced from that one.
    for (const auto& [component, text] : { std::pair<AttributedTextComponent*, const char*> { &thesaurusText, thesaurusDescription },
                                           { &rankedText, rankedDescription },
                                           { &highlightText, highlightDescription } })
    {
        juce::AttributedString paragraph;
        paragraph.append (text, juce::Font (13.0f), colour);
        paragraph.setLineSpacing (3.0f);
        paragraph.setJustification (juce::Justification::left);
        paragraph.setWordWrap (juce::AttributedString::byWord);
        component->setText (paragraph);
    }
}

void SearchSettingsComponent::lookAndFeelChanged() { fillDescriptions(); }

// Without a list file, or when its JSON has no "data" object with a "languages" property, the box
// stays empty, without even "Auto". When "languages" is there but is not an array, "Auto" is the
// only item.
void SearchSettingsComponent::buildLanguageList()
{
    if (sourceLanguageBox.getNumItems() > 0)
        sourceLanguageBox.clear (juce::dontSendNotification);

    if (! languageListFile.existsAsFile())
        return;

    const auto parsed = juce::JSON::parse (languageListFile.loadFileAsString());
    const auto data = parsed.getProperty ("data", {});
    if (! data.isObject() || ! data.hasProperty ("languages"))
        return;

    const auto languages = data["languages"];
    const int numEntries = languages.isArray() ? languages.size() : 0;
    // Ids start at 1 because a combo box uses 0 for "nothing selected". With three languages in
    // the file the loop runs from 1 to 4: id 1 is "Auto" and id 4 reads element 2.
    for (int id = 1; id <= numEntries + 1; ++id)
    {
        juce::String name = "Auto", code = "auto";
        if (id > 1)
        {
            const auto entry = languages[id - 2];
            // An element that is not an object gets an empty name and code. It still uses up its
            // id, so the ids after it keep matching their places in the file.
            name = entry.isObject() ? entry.getProperty ("name", {}).toString() : juce::String();
            code = entry.isObject() ? entry.getProperty ("code", {}).toString() : juce::String();
        }
        languageIdToCode[id] = code;
        // When two elements have the same code, the later id replaces the earlier one here, so the
        // stored code selects the later item.
        languageCodeToId[code] = id;
        if (name.isNotEmpty())
            sourceLanguageBox.addItem (name, id);
    }
}

void SearchSettingsComponent::updateFromOptions()
{
    thesaurusBox.setToggleState (Options::getThesaurusEnabled(), juce::dontSendNotification);

    // A selection that differs from the box's comes back through
    // comboBoxChanged and writes the code back.
    sourceLanguageBox.setSelectedId (languageCodeToId[Options::getTranslationSourceLanguage()], juce::sendNotificationAsync);

    const bool translate = Options::getTranslateEnabled();
    translateBox.setToggleState (translate, juce::dontSendNotification);
    // The element type is spelled out because the list mixes a combo box with labels, which have
    // no common pointer type to deduce.
    for (auto* c : std::initializer_list<juce::Component*> { &sourceLanguageBox, &sourceLanguageLabel, &targetLanguageLabel })
        c->setEnabled (translate);

    rankedBox.setToggleState (Options::getScoreTextSearchResults(), juce::dontSendNotification);
    highlightBackgroundBox.setToggleState (Options::getHighlightTermBackground(), juce::dontSendNotification);
    brightenTextBox.setToggleState (Options::getHighlightTermText(), juce::dontSendNotification);
}

void SearchSettingsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    // One changed key sets all the option-driven controls again, which keeps the enabled state of
    // the language controls in step with the translate option.
    if (isPageKey (key))
        updateFromOptions();
}

void SearchSettingsComponent::buttonClicked (juce::Button* button)
{
    // Pairs each checkbox with the key it stores. A new checkbox needs an entry here, its key in
    // isPageKey and a line in updateFromOptions.
    const std::pair<juce::Button*, const juce::Identifier*> boxes[] = { { &thesaurusBox, &OptionKeys::ThesaurusEnabled },
                                                                        { &translateBox, &OptionKeys::TranslateEnabled },
                                                                        { &rankedBox, &OptionKeys::ScoreTextSearchResults },
                                                                        { &highlightBackgroundBox, &OptionKeys::highlightTermBackground },
                                                                        { &brightenTextBox, &OptionKeys::highlightTermText } };
    for (const auto& [box, key] : boxes)
        if (button == box)
            Options::setBool (*key, box->getToggleState());
}

void SearchSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The option stores the language code and not the item id, because ids depend on the order of
    // the list file. Selecting "Auto" (id 1) stores "auto".
    if (box == &sourceLanguageBox)
        Options::setValue (OptionKeys::TranslationSourceLanguage, languageIdToCode[sourceLanguageBox.getSelectedId()]);
}

void SearchSettingsComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (30);
    // Centres a 180 wide box in a strip of at most 180. With 400 left after the margin, s is 180
    // and boxX is 30; with 140 left, s is 140 and boxX is 30 - 20 = 10, so the box keeps its width
    // and moves left.
    const int s = juce::jmin (area.getWidth(), 180);
    const int boxX = area.getX() + (s - 180) / 2;
    const auto boxIn = [boxX] (juce::Rectangle<int> row, int width) { return row.withX (boxX).withWidth (width); };

    thesaurusBox.setBounds (boxIn (takeStrip (area, 12, 12), 180));
    // The fixed width makes the text wrap at the same places however wide the page is.
    thesaurusText.setBounds (takeStrip (area, 12, 60).withWidth (360));
    separator1.setBounds (takeStrip (area, 0, 1));
    translateBox.setBounds (boxIn (takeStrip (area, 16, 12), 180));

    auto languages = takeStrip (area, 16, 45);
    auto left = languages.removeFromLeft (164);
    languages.removeFromLeft (16);
    auto right = languages.removeFromLeft (164);
    sourceLanguageLabel.setBounds (left.removeFromTop (10));
    targetLanguageLabel.setBounds (right.removeFromTop (10));
    // In each column the label has taken 10 and this gap takes 10 more; the combo box gets all the
    // height that is left.
    left.removeFromTop (10);
    right.removeFromTop (10);
    sourceLanguageBox.setBounds (left);
    targetLanguageBox.setBounds (right);

    separator2.setBounds (takeStrip (area, 16, 1));
    rankedBox.setBounds (boxIn (takeStrip (area, 16, 12), 360));
    rankedText.setBounds (takeStrip (area, 12, 60).withWidth (360));
    separator3.setBounds (takeStrip (area, 16, 1));

    auto highlightRow = takeStrip (area, 16, 12);
    highlightBackgroundBox.setBounds (boxIn (highlightRow, 360));
    // The second checkbox starts 180 + 12 = 192 to the right of the row's left edge, at x = 222
    // with the margin of 30. boxIn works on a copy, so the row is still whole at this point.
    highlightRow.removeFromLeft (180 + 12);
    brightenTextBox.setBounds (highlightRow.withWidth (360));
    highlightText.setBounds (takeStrip (area, 12, 60).withWidth (360));
}
