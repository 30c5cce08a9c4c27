#pragma once

#include "ui/levelmeter/LevelMeterLookAndFeel.h"
#include "ui/look/MainLookAndFeel.h"

#include <atomic>

// The look of the output level meter: one narrow bar per channel filled with
// a three-colour gradient, a dB scale with tick lines and labels on the
// right, channel numbers above the bars and a one-pixel peak line. Only the
// minimal meter type is served. The meter's own colours live in the kit's
// look-and-feel held inside; the operations this look does not draw itself
// are passed on to it.
class VeskLevelMeterLookAndFeel : public MainLookAndFeel, public levelmeter::LevelMeter::LookAndFeelMethods
{
public:
    VeskLevelMeterLookAndFeel();
    ~VeskLevelMeterLookAndFeel() override;

    void refreshColours() override;

    void setNumChannels (int numChannels);
    int getNumChannels() const { return numChannels; }
    void setShowScale (bool shouldShow);
    bool isShowingScale() const { return showScale; }

    // Audio thread, once per block: bars are drawn only while playing.
    void setPlaying (bool isPlaying) { playing.store (isPlaying); }
    bool isPlaying() const { return playing.load(); }

    // The width the level-meter panel needs for a channel count.
    static int getMeterWidth (int numChannels) { return 12 * numChannels + 40; }

    const levelmeter::LevelMeterLookAndFeel& getKitLookAndFeel() const { return kitLookAndFeel; }

    //==============================================================================
    void setupDefaultMeterColours() override;
    void updateMeterGradients() override;

    juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, int meterType) const override;
    juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, int meterType, int numChannels, int channel) const override;
    juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> meterBounds, int meterType) const override;
    juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> meterBounds, int meterType) const override;
    juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> meterBounds, int meterType) const override;

    juce::Rectangle<float> drawBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) override;
    void drawMeterBars (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, const levelmeter::LevelMeterSource* source, int fixedNumChannels,
                        int selectedChannel) override;
    void drawMeterBarsBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, int numChannels, int fixedNumChannels) override;
    void drawMeterChannel (juce::Graphics&, int meterType, juce::Rectangle<float> meterBounds, const levelmeter::LevelMeterSource* source,
                           int channel) override;
    void drawMeterChannelBackground (juce::Graphics&, int meterType, juce::Rectangle<float> meterBounds) override;
    void drawMeterBar (juce::Graphics&, int meterType, juce::Rectangle<float> barBounds, float rms, float peak) override;
    void drawMeterReduction (juce::Graphics&, int meterType, juce::Rectangle<float> barBounds, float reduction) override;
    void drawMeterBarBackground (juce::Graphics&, int meterType, juce::Rectangle<float> barBounds) override;
    void drawTickMarks (juce::Graphics&, int meterType, juce::Rectangle<float> tickBounds) override;
    void drawClipIndicator (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, bool hasClipped) override;
    void drawClipIndicatorBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) override;

    juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> meterBounds, int meterType) const override;
    void drawMaxNumber (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, float maxGain) override;
    void drawMaxNumberBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) override;

    int hitTestClipIndicator (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds,
                              const levelmeter::LevelMeterSource* source) const override;
    int hitTestMaxNumber (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const levelmeter::LevelMeterSource* source) const override;

private:
    std::atomic<bool> playing { true };
    bool showScale = false;
    int numChannels = 2;
    juce::ColourGradient barGradient;
    juce::StringArray tickLabels;
    levelmeter::LevelMeterLookAndFeel kitLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskLevelMeterLookAndFeel)
};
