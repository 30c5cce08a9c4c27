#pragma once

#include "ui/levelmeter/LevelMeter.h"

namespace levelmeter
{
// The meter's ready-made look: vertical bars side by side, each with a clip
// light above it, a dB-scaled fill with a peak line, tick marks and, unless
// the meter is minimal, a border and the maximum level as a number below
// the bar. Its colour table holds the meter colours (LevelMeter::ColourIds).
class LevelMeterLookAndFeel : public juce::LookAndFeel_V3, public LevelMeter::LookAndFeelMethods
{
public:
    LevelMeterLookAndFeel();
    ~LevelMeterLookAndFeel() override;

    // The lowest level a bar shows, in dB, for a meter type.
    static float getFloorDb (int meterType);
    // A linear gain in dB, never below the floor (a gain of 0 or less gives the floor).
    static float gainToDb (float gain, float floorDb);

    void setupDefaultMeterColours() override;
    void updateMeterGradients() override;

    juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, int meterType) const override;
    juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, int meterType, int numChannels, int channel) const override;
    juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> meterBounds, int meterType) const override;
    juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> meterBounds, int meterType) const override;
    juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> meterBounds, int meterType) const override;

    juce::Rectangle<float> drawBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds) override;
    void drawMeterBars (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source, int fixedNumChannels,
                        int selectedChannel) override;
    void drawMeterBarsBackground (juce::Graphics&, int meterType, juce::Rectangle<float> bounds, int numChannels, int fixedNumChannels) override;
    void drawMeterChannel (juce::Graphics&, int meterType, juce::Rectangle<float> meterBounds, const LevelMeterSource* source, int channel) override;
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

    int hitTestClipIndicator (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source) const override;
    int hitTestMaxNumber (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source) const override;

    static constexpr float clipIndicatorHeight = 20.0f;
    static constexpr float maxNumberHeight = 16.0f;

private:
    juce::ColourGradient gradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterLookAndFeel)
};
} // namespace levelmeter
