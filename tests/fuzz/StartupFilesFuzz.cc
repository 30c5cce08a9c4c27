// libFuzzer target for the files the application reads at start: the input
// is written to a file and read from it as a skin file (its colours by
// name), as a view preset (the column layout the results table's header
// restores, then lays out) and as the window state file (the state the main
// window restores). Needs a display (the window's screen areas): scripts/fuzz
// runs it under a virtual X server. Built by scripts/fuzz (the ".cc" name
// keeps it out of the test executables).

#include "app/WindowStateFile.h"
#include "core/VeskLogger.h"
#include "ui/look/SkinController.h"
#include "ui/results/ViewPresetFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
juce::ScopedJuceInitialiser_GUI* gui = nullptr;

void readSkin (const juce::File& file)
{
    std::map<juce::String, juce::Colour> colours;
    SkinController::parseSkin (file.loadFileAsString(), colours);
}

void readViewPreset (const juce::File& file)
{
    const auto text = ViewPresetFile::readColumnLayout (file, "fuzz:");
    if (! text)
        return;

    juce::TableHeaderComponent header;
    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    for (int id = 1; id <= 8; ++id)
        header.addColumn ("Column " + juce::String (id), id, 100, 20, -1, Flags::visible | Flags::resizable | Flags::draggable | Flags::sortable);

    header.restoreFromString (*text);
    header.setSize (1200, 30);
    (void) header.getTotalWidth();
    for (int i = 0; i < header.getNumColumns (true); ++i)
        (void) header.getColumnPosition (i);
    header.resizeAllColumnsToFit (1200);
    (void) header.toString();
}

void readWindowState (const juce::File& file)
{
    const auto state = WindowStateFile::read (file);
    if (state.isEmpty())
        return;

    juce::DocumentWindow window ("fuzz", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setResizable (true, false);
    window.setResizeLimits (1000, 600, 10000, 10000);
    window.restoreWindowStateFromString (state);
    (void) window.getWindowStateAsString();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VeskLogger::getInstance().setLevel (VeskLogger::Level::fatal);
    gui = new juce::ScopedJuceInitialiser_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = juce::File::createTempFile ("startup");
    file.replaceWithData (data, size);

    readSkin (file);
    readViewPreset (file);
    readWindowState (file);
    return 0;
}
