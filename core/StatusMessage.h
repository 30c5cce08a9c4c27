#pragma once

#include <juce_core/juce_core.h>

class StatusBroadcaster;

// One status of the status bar.
struct StatusMessage
{
    // What a status reports; a smaller value is a more important status. The
    // numbers are those of the log. A value outside the named ones is passed
    // on unchanged.
    enum class Type : int
    {
        connectionLost = -2,
        syncError = -1,
        syncFinished = 0,
        syncing = 1,
        idle = 2 // or ready
    };

    Type type = Type::idle;
    juce::String message;
    StatusBroadcaster* source = nullptr; // not owned; null only in the default

    // Shown before any source has reported.
    static StatusMessage defaultStatus() { return { Type::idle, "Idle: Nothing to Sync...", nullptr }; }
};
