#pragma once

#include "database/server/SchemaUpdateProgress.h"

#include <memory>

class ColouredLabel;
class MessageDialog;

// The modal "Optimizing Databases" dialog that a schema update keeps up to
// date: a progress bar with the position of the database being processed
// (or the error line) under it. Closing it does not stop the update. The
// dialog is made when the update begins, on the message thread.
class DatabaseUpdateDialog : public SchemaUpdateProgress
{
public:
    DatabaseUpdateDialog();
    ~DatabaseUpdateDialog() override;

    // Makes every schema update of this process show this dialog.
    static void install();

    void showProgress() override;
    void refreshProgress (double overallProgress, const juce::String& statusText) override;
    void dismissProgress() override;

    // Null before the update has begun.
    MessageDialog* getDialog() const { return dialog.get(); }

    static constexpr int width = 400;
    static constexpr int height = 183;

private:
    std::unique_ptr<ColouredLabel> content;
    std::unique_ptr<MessageDialog> dialog;
};
