/*
 * Translates the colour names of a skin into the numeric ids that components look up. The table is
 * built once and shared by later calls. lookUpSkinColourId searches it and reports an unknown name
 * through its return value.
 */
#include "ui/look/ColourIds.h"

using namespace ColourIds;

const std::map<juce::String, int>& skinColourIds()
{
    // Being local to the function, the table is built on the first call, so it can be used from
    // other static initialisers. Names match exactly, including case. Not every id has an entry:
    // callToActionPrimaryBackground, for one, cannot be found by name here.
    static const std::map<juce::String, int> table {
        { "backgroundA", backgroundA },
        { "backgroundB", backgroundB },
        { "backgroundC", backgroundC },
        { "textA", textA },
        { "textB", textB },
        { "textC", textC },
        { "dimText", dimText },
        { "selectedText", selectedText },
        { "selectedItem", selectedItem },
        { "hintIcons", hintIcons },
        { "iconButtonOn", iconButtonOn },
        { "iconButtonOff", iconButtonOff },
        { "iconButtonHover", iconButtonHover },
        { "iconButtonDisabled", iconButtonDisabled },
        { "mainBackground", mainBackground },
        { "waveform", waveform },
        { "separator", separator },
        { "resultsRowHighlight", resultsRowHighlight },
        { "resultsTextHighlight", resultsTextHighlight },
        { "resultsSeparator", resultsSeparator },
        { "browserMissingFileText", browserMissingFileText },
        { "searchIcon", searchIcon },
        { "textEditorText", textEditorText },
        { "dragGrip", dragGrip },
        { "checkboxBorder", checkboxBorder },
        { "panelBackground", panelBackground },
        { "waveformCropHandle", waveformCropHandle },
        { "waveformFadeHandle", waveformFadeHandle },
        { "levelMeterGradientLow", levelMeterGradientLow },
        { "levelMeterGradientMid", levelMeterGradientMid },
        { "levelMeterGradientMax", levelMeterGradientMax },
    };
    return table;
}

bool lookUpSkinColourId (const juce::String& name, int& id)
{
    const auto& table = skinColourIds();
    const auto it = table.find (name);
    // An unknown name leaves id untouched, so a caller can preset a default in it.
    if (it == table.end())
        return false;
    id = it->second;
    return true;
}

// Ends in a slash, so a file name can be appended as it is.
const char* const themesFolderPath = "Contents/Resources/Themes/";
