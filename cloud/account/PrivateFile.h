#pragma once

#include <juce_core/juce_core.h>

// Files holding a secret (the auth file, the per-attempt response files):
// the folder is made (or narrowed to) mode 0700 and the file is written
// through a temporary file created with mode 0600 before any byte of the
// secret goes in, flushed to disk and renamed over the old file, so a reader
// sees either the old content or the new, never a mix.
namespace PrivateFile
{
// Creates the folder when missing and sets its mode to 0700.
bool preparePrivateFolder (const juce::File& folder);
// UTF-8 without byte-order mark; true when the file holds the text.
bool write (const juce::File& file, const juce::String& text);
} // namespace PrivateFile
