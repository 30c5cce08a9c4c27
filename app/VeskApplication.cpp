#include "app/VeskApplication.h"

#include "core/Options.h"
#include "core/VeskLogger.h"

class VeskApplication::MainWindow : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("Orvanta", juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        setResizeLimits (1000, 600, 10000, 10000);
        centreWithSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

VeskApplication::VeskApplication() = default;
VeskApplication::~VeskApplication() = default;

void VeskApplication::initialise (const juce::String&)
{
    VeskLogger::getInstance().logInfo ("VeskApplication::initialise:", "Starting");
    mainWindow = std::make_unique<MainWindow>();
}

void VeskApplication::shutdown()
{
    mainWindow.reset();
    Options::releaseTree();
}

void VeskApplication::systemRequestedQuit() { quit(); }

void VeskApplication::anotherInstanceStarted (const juce::String&) {}
