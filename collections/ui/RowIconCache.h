#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Copies of the collection rows' icons, each file parsed once per process:
// rows are made and dropped as the tree scrolls, and parsing SVG files for
// every new row would cost more than the row's painting. Message thread.
namespace RowIconCache
{
// A copy of the icon at a path under the images folder; an empty drawable
// when the file is missing or unreadable.
std::unique_ptr<juce::Drawable> copyOf (const juce::String& relativePath);
} // namespace RowIconCache
