#pragma once

#include "ui/levelmeter/LevelMeter.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <memory>

class LookAndFeelCache;

// The main window's panel that holds the output level meter, drawn in the
// level-meter look of the look-and-feel cache.
class LevelMeterPanel : public juce::Component, public levelmeter::LevelMeter::Listener, public SettableHelpInfoClient
{
public:
    explicit LevelMeterPanel (LookAndFeelCache& cache);
    ~LevelMeterPanel() override;

    levelmeter::LevelMeter& getMeter() { return *meter; }

    // The number of channel numbers the meter's look draws.
    void setChannelCount (int numChannels);

    // A click on any clip light clears the clip lights of all channels.
    void clipLightClicked (levelmeter::LevelMeter* meter, int channel, juce::ModifierKeys modifiers) override;

    void resized() override;

private:
    std::unique_ptr<levelmeter::LevelMeter> meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterPanel)
};
