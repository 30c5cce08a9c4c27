/*
 * Turns the text of the search box into a command by looking it up in a fixed table, then tells
 * the Return handler whether a search should follow.
 */
#include "app/commands/SearchBoxCommands.h"

namespace SearchBoxCommands
{
Command find (const juce::String& text)
{
    static const std::pair<const char*, Command> table[] = { { "fault2741", Command::reserved },
                                                             { "qfn:listany", Command::listAllFields },
                                                             { "qfn:lab", Command::developer },
                                                             { "qfn:sweepdb", Command::sweepDatabase },
                                                             { "qfn:togglewordsuggester", Command::toggleWordSuggester },
                                                             { "qfn:buildPeakThumbnailsNow", Command::buildPeakThumbnails } };
    // The comparison respects case, so "QFN:lab" matches no row and falls through to none, which
    // is searched as ordinary text.
    for (const auto& [commandText, command] : table)
        if (text == commandText)
            return command;
    return Command::none;
}

// This names the commands that do search, so a command newly added to the enum stops before the
// search until it is listed here.
bool searchesAfter (Command command) { return command == Command::none || command == Command::sweepDatabase || command == Command::toggleWordSuggester; }

juce::String autocompleteNotice (bool enabledNow)
{
    return juce::String (enabledNow ? "Autocomplete Enabled." : "Autocomplete Disabled.") + " Please restart.";
}
} // namespace SearchBoxCommands
