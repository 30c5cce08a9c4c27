#pragma once

#include <juce_core/juce_core.h>

// The maintenance commands typed into the search box and confirmed with
// Return. Only the exact texts act (case and blanks count); any other text
// is searched.
namespace SearchBoxCommands
{
enum class Command
{
    none, // an ordinary search
    reserved, // "fault2741": kept back, neither acts nor searches
    listAllFields, // "qfn:listany": the file-info panel shows every field, or the shown columns again
    developer, // "qfn:lab": no effect
    sweepDatabase, // "qfn:sweepdb": removes the sound records without a file path, then searches
    toggleWordSuggester, // "qfn:togglewordsuggester": autocomplete on or off, then searches
    buildPeakThumbnails // "qfn:buildPeakThumbnailsNow": waveform previews of the latest results
};

Command find (const juce::String& text);

// Whether the search steps follow the command.
bool searchesAfter (Command command);

// The notice after the autocomplete switch.
juce::String autocompleteNotice (bool enabledNow);
} // namespace SearchBoxCommands
