#pragma once

#include <juce_core/juce_core.h>

// Names of files that a send writes or deletes, made from texts that come
// from outside (a cloud sound's "filename", a record's path).
namespace ExportFileNames
{
// The last path component of the name (either separator family), or ""
// when that is empty, "." or "..", or holds a control character.
juce::String safeFileName (const juce::String& name);

// The file of that name directly inside the folder, or an empty File when
// the name is not safe or the result would lie anywhere else.
juce::File childInside (const juce::File& folder, const juce::String& name);

// The name up to its last "." (the whole name when it has none).
juce::String withoutExtension (const juce::String& name);
} // namespace ExportFileNames
