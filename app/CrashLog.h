#pragma once

#include <juce_core/juce_core.h>

// The process crash handler: on a fatal signal (JUCE's crash handler hook)
// it appends one error line naming the signal to the application log,
// followed by the stack backtrace, one frame per line. Everything it does
// in the handler is async-signal-safe: the path is prepared at install
// time, the file is opened with open(2), the time is computed from time(2)
// with the time-zone offset taken at install time, and the frames are
// written by backtrace_symbols_fd (primed at install, so it loads nothing
// while crashing). JUCE then ends the process.
namespace CrashLog
{
void install (const juce::File& logFile);

// What the handler writes, for a signal at a time (seconds since 1970):
// the line opening the entry, with its line end.
juce::String formatHeaderLine (int signalNumber, long long secondsSince1970, long utcOffsetSeconds);
} // namespace CrashLog
