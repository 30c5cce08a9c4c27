#pragma once

#include <juce_core/juce_core.h>

// Hides the value of every API key in a text meant for the log: query
// parameters ("apiKey=...", "ApiKey=...") and JSON members ("apiKey": "...",
// "ApiKey": "...", on one line or laid out on several), in request URLs,
// request bodies and replies alike. The key name is matched ignoring case.
// The text that is sent is never passed through this.
juce::String maskApiKey (const juce::String& text);

// What a masked value reads as in the log.
extern const char* const apiKeyMaskText;
