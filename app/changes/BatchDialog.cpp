/*
 * Keeps one dialog up between show and dismiss, whatever the user clicks. The button only passes
 * the wish to stop to the owner; the running flag then decides whether the dialog comes back.
 */
#include "app/changes/BatchDialog.h"

BatchDialog::BatchDialog (std::function<void()> onCancel)
    : requestCancel (std::move (onCancel))
{
}

void BatchDialog::build()
{
    if (dialog == nullptr)
        dialog = std::make_unique<MessageDialog>();

    // Rebuilding the dialog inside the button's callback keeps it from being
    // dismissed by the click.
    dialog->setOptions (MessageDialog::Options()
                            .withTitle ("Batch Operation", false)
                            .withMessage ("Scanning...")
                            .withPrimaryButton ("Cancel",
                                                [this]
                                                {
        if (requestCancel)
            requestCancel();
        // The flag is read after requestCancel, because a batch that ended during that call has
        // already gone through dismiss and its dialog must stay closed.
        if (running)
        {
            build();
            dialog->show (400, 183);
        }
                            }));
}

void BatchDialog::show()
{
    // Set before the dialog appears, so that a click on "Cancel" finds the batch running.
    running = true;
    if (dialog == nullptr)
        build();
    dialog->show (400, 183);
}

void BatchDialog::dismiss()
{
    running = false;
    if (dialog != nullptr)
        dialog->dismiss();
}

void BatchDialog::setProgressCount (int count)
{
    if (dialog != nullptr)
        dialog->setProgress (juce::String (count), 0.0f);
}
