#pragma once

#include <juce_core/juce_core.h>

class StatusBroadcaster;

// One status of the status bar. Types: -2 connection lost, -1 sync error,
// 0 sync finished, 1 syncing, 2 idle or ready; a smaller type is more
// important.
struct StatusMessage
{
    int type = 2;
    juce::String message;
    StatusBroadcaster* source = nullptr; // not owned; null only in the default

    // Shown before any source has reported.
    static StatusMessage defaultStatus() { return { 2, "Idle: Nothing to Sync...", nullptr }; }
};
