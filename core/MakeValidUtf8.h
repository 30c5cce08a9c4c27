#pragma once

#include <juce_core/juce_core.h>

// Repairs a text that may hold invalid UTF-8 (service replies, file
// metadata): every invalid byte sequence becomes one "?". With
// stripNullEscapes set, the JSON escape text "\u0000" and the text "\0" are
// removed as well, since the JSON parser refuses embedded nulls.
// The argument is repaired in place; the repaired text is also returned.
juce::String makeValidUtf8 (juce::String& text, bool stripNullEscapes);
