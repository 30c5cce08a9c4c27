/*
 * Runs the exchange between two dialogs: "Cancel" on the scanning dialog leads to the
 * confirmation, which either brings the scanning dialog back or drops the scans. Nothing is
 * cancelled until the confirmation's second button is pressed. The scanning dialog, once built, is
 * only hidden and shown again, so its existence does not mean that it is visible.
 */
#include "app/changes/WatchedScanDialogs.h"

#include "app/status/ScanProgressFeedback.h"

namespace
{
constexpr int dialogWidth = 400, dialogHeight = 183;
}

WatchedScanDialogs::WatchedScanDialogs (std::function<void()> cancelPendingScans)
    : cancelScans (std::move (cancelPendingScans))
{
}

WatchedScanDialogs::~WatchedScanDialogs() { *alive = false; }

void WatchedScanDialogs::showScanning()
{
    if (scanning == nullptr)
    {
        scanning = std::make_unique<MessageDialog>();
        scanning->setOptions (MessageDialog::Options()
                                  .withTitle ("Scanning watched folders", false)
                                  .withMessage ("We are scanning your watched folders...")
                                  .withPrimaryButton ("Cancel", [this] { confirmCancel(); }));
    }
    scanning->show (dialogWidth, dialogHeight);
}

void WatchedScanDialogs::dismissScanning()
{
    if (scanning != nullptr)
        scanning->dismiss();
}

void WatchedScanDialogs::confirmCancel()
{
    // The scanning dialog makes way for the question; the scans themselves carry on while the user
    // decides.
    dismissScanning();
    if (cancelConfirmation == nullptr)
        cancelConfirmation = std::make_unique<MessageDialog>();

    MessageDialog::Options options;
    options = options.withTitle ("Cancel Watched Folder Import?", false)
                  .withMessage ("Cancelling this import will not delete the partially imported collection, and importing will resume when Orvanta restarts.")
                  .withPrimaryButton ("Continue Importing",
                                      [this]
                                      {
        // Continuing only has to bring the dialog back, since no scan was stopped.
        if (scanning != nullptr)
            scanning->show (dialogWidth, dialogHeight);
                  })
        .withSecondaryButton ("Cancel Import",
                              [this, token = std::weak_ptr<bool> (alive)]
                              {
        // The confirmation closes at once; the scans are dropped and the
        // scanning dialog closed on the next turn of the message loop.
        juce::MessageManager::callAsync (
            [this, token]
            {
            // The object holds the only shared pointer to the token, so the token expires with it.
            // This test has to come before any member is touched, because the call runs later.
            if (token.expired())
                return;
            if (cancelScans)
                cancelScans();
            // Dismissed a second time in case showScanning has brought the dialog back since
            // confirmCancel hid it.
            dismissScanning();
        });
        });
    options.presentation = MessageDialog::Presentation::pseudoModalFixed;
    cancelConfirmation->setOptions (options);
    cancelConfirmation->show (dialogWidth, dialogHeight);
}

void WatchedScanDialogs::showStatus (const juce::String& path)
{
    // A status that arrives before the first showScanning is dropped.
    if (scanning != nullptr)
        scanning->showLoadingBar (ScanProgressFeedback::watchedFolderStatusText (path));
}
