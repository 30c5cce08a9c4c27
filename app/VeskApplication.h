#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The application object. For now it opens the main window and starts the
// log; the start-up strands (sign-in, database, search) join it later.
class VeskApplication : public juce::JUCEApplication
{
public:
    VeskApplication();
    ~VeskApplication() override;

    const juce::String getApplicationName() override { return "Orvanta"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    class MainWindow;
    std::unique_ptr<MainWindow> mainWindow;
};
