/*
 * Shows the progress of a schema update in a modal dialog. Once install has registered the
 * factory, each object it makes serves as a progress display: showProgress builds the dialog on
 * the first call, and later calls update or dismiss it. Both owned components are deleted on the
 * message thread, whichever thread drops the object.
 */
#include "ui/database/DatabaseUpdateDialog.h"

#include "ui/look/ColourIds.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/MessageDialog.h"

#include <juce_events/juce_events.h>

DatabaseUpdateDialog::DatabaseUpdateDialog() = default;

DatabaseUpdateDialog::~DatabaseUpdateDialog()
{
    // On the message thread, or with no dialog made, the members can be destroyed in the normal
    // way.
    if (dialog == nullptr || juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    // The last owner may let go on the updater's thread: components are
    // destroyed on the message thread only.
    auto* d = dialog.release();
    auto* c = content.release();
    juce::MessageManager::callAsync (
        [d, c]
        {
        // The dialog goes first because its options hold a plain pointer to the content.
        delete d;
        delete c;
    });
}

void DatabaseUpdateDialog::install()
{
    SchemaUpdateProgress::setFactory ([] { return std::make_unique<DatabaseUpdateDialog>(); });
}

void DatabaseUpdateDialog::showProgress()
{
    // Later calls show the same dialog again.
    if (dialog == nullptr)
    {
        content = std::make_unique<ColouredLabel> (juce::String ("Optimizing databases for new version. ") + "\n"
                                                       + "Please be patient - this might take a while for large databases.",
                                                   ColourIds::labelText);
        dialog = std::make_unique<MessageDialog>();
        MessageDialog::Options options;
        options.title = "Optimizing Databases";
        options.progressText = "Optimizing database...";
        options.content = content.get();
        options.showCloseButton = true;
        options.presentation = MessageDialog::Presentation::modalWindow;
        dialog->setOptions (options);
    }
    dialog->show (width, height);
}

void DatabaseUpdateDialog::refreshProgress (double overallProgress, const juce::String& statusText)
{
    // Progress reported before the dialog exists is dropped.
    if (dialog != nullptr)
        dialog->setProgressDetail (statusText, (float) overallProgress);
}

void DatabaseUpdateDialog::dismissProgress()
{
    if (dialog != nullptr)
        dialog->dismiss();
}
