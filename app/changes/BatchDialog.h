#pragma once

#include "ui/look/MessageDialog.h"

#include <atomic>
#include <functional>
#include <memory>

// The dialog shown while a batch operation runs. Its "Cancel" button asks
// the batch to stop; the dialog stays up until the batch reports that it has
// finished or stopped, so that the user sees when the work has really ended.
// Built at the first batch and reused for every later one. Message thread.
class BatchDialog
{
public:
    // Called when the user asks the running batch to stop.
    explicit BatchDialog (std::function<void()> onCancel);

    void show();
    // The batch has finished or stopped.
    void dismiss();

    // The number of sounds the batch has gone through, as the dialog's
    // loading text.
    void setProgressCount (int count);

    bool isShowing() const { return dialog != nullptr && dialog->isShowing(); }
    // Between show and dismiss; any thread.
    bool isRunning() const noexcept { return running; }
    MessageDialog* getDialog() const { return dialog.get(); }

private:
    void build();

    std::function<void()> requestCancel;
    std::unique_ptr<MessageDialog> dialog;
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE (BatchDialog)
};
