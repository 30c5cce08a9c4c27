#pragma once

#include "ui/look/MessageDialog.h"

#include <functional>
#include <memory>

// The "Scanning watched folders" dialog shown while the folder watcher's
// scans change the library, and the confirmation its "Cancel" asks for.
// Cancelling drops the watcher's pending scans; what was imported so far
// stays. Both dialogs are built on first use and reused. Message thread.
class WatchedScanDialogs
{
public:
    // cancelPendingScans drops every queued and scheduled scan of the watcher.
    explicit WatchedScanDialogs (std::function<void()> cancelPendingScans);
    ~WatchedScanDialogs();

    // Builds the scanning dialog when missing, then shows it.
    void showScanning();
    // Whether the scanning dialog was ever built.
    bool hasScanningDialog() const noexcept { return scanning != nullptr; }
    void dismissScanning();
    // The scanning dialog's "Cancel": the dialog goes and the confirmation
    // asks whether to stop the import.
    void confirmCancel();
    // The loading text for the folder being scanned (none without the dialog).
    void showStatus (const juce::String& path);

    MessageDialog* getScanningDialog() const noexcept { return scanning.get(); }
    MessageDialog* getCancelDialog() const noexcept { return cancelConfirmation.get(); }

private:
    std::function<void()> cancelScans;
    std::unique_ptr<MessageDialog> scanning, cancelConfirmation;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (WatchedScanDialogs)
};
