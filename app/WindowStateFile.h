#pragma once

#include <juce_core/juce_core.h>

// The window state file ("window.state"): one line, the main window's state
// as the window writes it: "fs " when full screen, then x, y, width and
// height, and on Linux "frame" with the frame's four sizes.
namespace WindowStateFile
{
// A state file larger than this is no window state.
constexpr juce::int64 maxFileSize = 4096;
// No coordinate or size of a state lies beyond this, either way (the
// window's restoring adds and subtracts them without checking).
constexpr int maxCoordinate = 1 << 20;

// The state the file holds, or empty text when there is none or it is not a
// state the window can restore: another form, numbers that are no integers
// or lie beyond maxCoordinate, a file beyond maxFileSize.
juce::String read (const juce::File& file);

// Whether the text is a state of the form above within the bounds.
bool isRestorable (const juce::String& state);
} // namespace WindowStateFile
