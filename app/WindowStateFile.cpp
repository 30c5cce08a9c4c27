/*
 * Reads the first line of the state file and hands it on only when its shape and its numbers pass
 * a check. Anything else becomes empty text, so the caller has a single failure case.
 */
#include "app/WindowStateFile.h"

namespace
{
bool isBoundedInteger (const juce::String& token)
{
    // One leading minus is allowed, so "--5" fails. At most eight digits keeps the value within an
    // int before it is compared with maxCoordinate.
    const auto digits = token.startsWithChar ('-') ? token.substring (1) : token;
    return digits.isNotEmpty() && digits.length() <= 8 && digits.containsOnly ("0123456789")
           && std::abs (token.getIntValue()) <= WindowStateFile::maxCoordinate;
}
} // namespace

bool WindowStateFile::isRestorable (const juce::String& state)
{
    // Split as the window splits it.
    juce::StringArray tokens;
    tokens.addTokens (state, false);
    tokens.removeEmptyStrings();
    tokens.trim();

    // For "fs 0 0 800 600", first is 1 and count is 4. Empty text gives a count of 0 and is
    // refused.
    const int first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;
    const int count = tokens.size() - first;
    if (count != 4 && ! (count == 9 && tokens[first + 4] == "frame"))
        return false;

    for (int i = first; i < tokens.size(); ++i)
        if (i != first + 4 && ! isBoundedInteger (tokens[i]))
            return false;
    return true;
}

juce::String WindowStateFile::read (const juce::File& file)
{
    // The size is tested before any line is read, so an oversized file is never loaded.
    if (file.getSize() > maxFileSize)
        return {};

    juce::StringArray lines;
    file.readLines (lines);
    const auto state = lines.isEmpty() ? juce::String() : lines[0];
    return isRestorable (state) ? state : juce::String();
}
