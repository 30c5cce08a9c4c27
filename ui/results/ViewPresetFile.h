#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A view preset file ("ViewPreset_<n>.viewpreset", "Default.viewpreset") is
// the results table's column layout as the table header writes it: an XML
// document whose root is "TABLELAYOUT".
namespace ViewPresetFile
{
// A preset file larger than this is not a column layout.
constexpr juce::int64 maxFileSize = 1 << 20;

// The column layout the file holds, as a well-formed document for the table
// header to restore; otherwise nothing, and a warning with the
// prefix is logged. A file that is not well-formed XML, or nests its
// elements deeper than the options file may, holds none.
std::optional<juce::String> readColumnLayout (const juce::File& file, const juce::String& prefix);
} // namespace ViewPresetFile
