#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// What shows the user how far a schema update has come. The database area
// knows only this interface; the application installs the dialog that
// implements it. Every call arrives on the message thread.
class SchemaUpdateProgress
{
public:
    virtual ~SchemaUpdateProgress() = default;

    // The update has begun.
    virtual void showProgress() = 0;
    // The overall progress (from -1/7 up to 1) and the status line under it.
    virtual void refreshProgress (double overallProgress, const juce::String& statusText) = 0;
    // The update has ended, successfully or not. Not called when the update
    // was stopped because the application is quitting.
    virtual void dismissProgress() = 0;

    using Factory = std::function<std::unique_ptr<SchemaUpdateProgress>()>;

    // Installs what makes the view for each updater (an empty factory: none).
    static void setFactory (Factory factory);
    // A new view, or null when no factory is installed.
    static std::unique_ptr<SchemaUpdateProgress> make();
};
