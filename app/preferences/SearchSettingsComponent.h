#pragma once

#include "app/preferences/PreferencePageComponent.h"
#include "ui/look/AttributedTextComponent.h"
#include "ui/look/Checkbox.h"
#include "ui/look/RectangleContainer.h"
#include "ui/look/VeskComboBox.h"

#include <map>

// The "Search" page: the thesaurus, translation of cloud searches with the
// source language, ranking of local results and the highlighting of search
// terms in the results table.
//
// The source languages come from "languages.json" in the resources'
// "Translation/" folder: {"data": {"languages": [{"name": ..., "code": ...},
// ...]}}. Item id 1 is always "Auto" ("auto"); element k of the list gets
// id k + 2 (an element without a name is not shown but keeps its id).
class SearchSettingsComponent : public PreferencePageComponent, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    SearchSettingsComponent();
    // The same with another language list (tests).
    explicit SearchSettingsComponent (const juce::File& languageListFile);
    ~SearchSettingsComponent() override;

    static juce::File getDefaultLanguageListFile();

    void resized() override;
    void lookAndFeelChanged() override;
    void updateFromOptions() override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Fills the source-language box and both maps from the language list.
    void buildLanguageList();

    Checkbox thesaurusBox { "Use Thesaurus" };
    AttributedTextComponent thesaurusText;
    RectangleContainer separator1, separator2, separator3;
    Checkbox translateBox { "Translate Searches" };
    juce::Label sourceLanguageLabel;
    VeskComboBox sourceLanguageBox;
    juce::Label targetLanguageLabel;
    VeskComboBox targetLanguageBox;
    Checkbox rankedBox { "Use Ranked Results (exact matches only)" };
    AttributedTextComponent rankedText;
    AttributedTextComponent highlightText;
    Checkbox highlightBackgroundBox { "Highlight Search Term Background" };
    Checkbox brightenTextBox { "Brighten Search Term Text" };
    std::map<int, juce::String> languageIdToCode;
    std::map<juce::String, int> languageCodeToId;

private:
    void fillDescriptions();

    juce::File languageListFile;

    JUCE_DECLARE_NON_COPYABLE (SearchSettingsComponent)
};
