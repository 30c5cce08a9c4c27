#pragma once

#include "platform/levelmeter/LevelMeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace levelmeter
{
class LevelMeterLookAndFeel;

// A meter component that shows the levels of a LevelMeterSource, one bar
// per channel. It paints entirely through LookAndFeelMethods, which it asks
// its look-and-feel for (falling back to a LevelMeterLookAndFeel of its own
// when its look-and-feel does not implement them), and repaints itself at a
// fixed rate. Message thread only.
class LevelMeter : public juce::Component, private juce::Timer
{
public:
    // Meter-type flags; a meter's type is any combination of them.
    enum MeterFlags
    {
        Default = 0x00,
        Reduction = 0x10, // a gain-reduction range: the scale ends at -30 dB
        Minimal = 0x20 // bars only: no border, no maximum-level number
    };

    // The meter's colour ids, held in the colour table of its look-and-feel.
    enum ColourIds
    {
        textColourId = 0x2200001,
        textDimColourId = 0x2200002,
        textClipColourId = 0x2200003,
        ticksColourId = 0x2200004,
        outlineColourId = 0x2200005,
        backgroundColourId = 0x2200006,
        backgroundClipColourId = 0x2200007,
        barForegroundColourId = 0x2200008,
        barOutlineColourId = 0x2200009,
        barBackgroundColourId = 0x220000A,
        peakNormalColourId = 0x220000B,
        peakWarnColourId = 0x220000C,
        peakOverColourId = 0x220000D,
        gradientLowColourId = 0x220000E,
        gradientMidColourId = 0x220000F,
        gradientMaxColourId = 0x2200010,
        reductionColourId = 0x2200011
    };

    // The drawing of a meter. Bounds are in the meter component's
    // coordinates; meterType is the meter's combination of MeterFlags.
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void setupDefaultMeterColours() = 0;
        virtual void updateMeterGradients() = 0;

        virtual juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, int meterType) const = 0;
        virtual juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, int meterType, int numChannels, int channel) const = 0;
        virtual juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> meterBounds, int meterType) const = 0;
        virtual juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> meterBounds, int meterType) const = 0;
        virtual juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> meterBounds, int meterType) const = 0;

        // Paints what lies behind the bars and returns the area left to
        // them; an empty result leaves them the whole bounds.
        virtual juce::Rectangle<float> drawBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) = 0;

        // selectedChannel -1 draws every channel; fixedNumChannels -1 takes
        // the source's channel count.
        virtual void drawMeterBars (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source, int fixedNumChannels,
                                    int selectedChannel) = 0;
        virtual void drawMeterBarsBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, int numChannels, int fixedNumChannels) = 0;
        virtual void drawMeterChannel (juce::Graphics&, int meterType, juce::Rectangle<float> meterBounds, const LevelMeterSource* source, int channel) = 0;
        virtual void drawMeterChannelBackground (juce::Graphics&, int meterType, juce::Rectangle<float> meterBounds) = 0;

        // rms and peak are linear gains.
        virtual void drawMeterBar (juce::Graphics&, int meterType, juce::Rectangle<float> barBounds, float rms, float peak) = 0;
        virtual void drawMeterReduction (juce::Graphics&, int meterType, juce::Rectangle<float> barBounds, float reduction) = 0;
        virtual void drawMeterBarBackground (juce::Graphics&, int meterType, juce::Rectangle<float> barBounds) = 0;
        virtual void drawTickMarks (juce::Graphics&, int meterType, juce::Rectangle<float> tickBounds) = 0;
        virtual void drawClipIndicator (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, bool hasClipped) = 0;
        virtual void drawClipIndicatorBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) = 0;

        virtual juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> meterBounds, int meterType) const = 0;
        virtual void drawMaxNumber (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, float maxGain) = 0;
        virtual void drawMaxNumberBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) = 0;

        // The channel whose clip indicator / maximum number lies under the
        // position, or -1.
        virtual int hitTestClipIndicator (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source) const = 0;
        virtual int hitTestMaxNumber (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source) const = 0;
    };

    // Told about clicks on a channel's clip indicator or maximum number, after
    // the meter has cleared that channel's clip flag or maximum.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void clipLightClicked (LevelMeter* meter, int channel, juce::ModifierKeys modifiers);
        virtual void maxLevelClicked (LevelMeter* meter, int channel, juce::ModifierKeys modifiers);
    };

    static constexpr int defaultRefreshRateHz = 30;

    explicit LevelMeter (int meterType = Minimal);
    ~LevelMeter() override;

    // The source is not owned; null shows no levels.
    void setMeterSource (LevelMeterSource* source);
    LevelMeterSource* getMeterSource() const { return source; }

    void setMeterFlags (int meterType);
    int getMeterFlags() const { return type; }

    void setRefreshRateHz (int hz);
    void setFixedNumChannels (int numChannels);
    void setSelectedChannel (int channel);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;
    template <typename Call>
    void notifyListeners (Call&& call);
    LookAndFeelMethods& getMeterLookAndFeel();

    LevelMeterSource* source = nullptr;
    int type;
    int fixedNumChannels = -1;
    int selectedChannel = -1;
    std::vector<Listener*> listeners;
    std::unique_ptr<LevelMeterLookAndFeel> fallbackLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace levelmeter
