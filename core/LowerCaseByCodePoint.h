#pragma once

#include <juce_core/juce_core.h>

// The text lower-cased code point by code point by the Unicode simple case
// mapping (utf8proc), whatever the process locale: "ÄRGER" gives "ärger",
// "ΣΟΦΙΑ" "σοφια", "МОСКВА" "москва". juce::String::toLowerCase goes through
// towlower, which in the C locale the program runs in folds ASCII only.
// Every text lower-cased for storing, sorting or comparing goes through here.
// A byte that starts no valid UTF-8 sequence is kept as it is (the database
// edge repairs such texts).
juce::String lowerCaseByCodePoint (const juce::String& text);
