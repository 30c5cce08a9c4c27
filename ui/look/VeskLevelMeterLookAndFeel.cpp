/*
 * Draws a level meter at fixed pixel places: drawBackground() paints the scale and channel
 * numbers, and drawMeterBars() walks the source's channels, turns each index into bar bounds and
 * hands the levels to drawMeterBar(). Meter colours sit in kitLookAndFeel, filled first with
 * defaults and later overwritten in part by refreshColours(), which also empties the cached
 * gradient. Measuring other than the bars' own bounds, and hit testing, goes straight to the kit.
 */
#include "ui/look/VeskLevelMeterLookAndFeel.h"

#include "ui/look/Fonts.h"

#include <cmath>

namespace
{
juce::Font regularFont14()
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getRegularFont14();
    return juce::Font (14.0f);
}
} // namespace

VeskLevelMeterLookAndFeel::VeskLevelMeterLookAndFeel()
{
    // Seven labels in all, from top to bottom; the loop in drawBackground() reads indexes 0 to 6,
    // so the two must change together.
    tickLabels.addArray ({ " 0", "-3", "-6", "-12", "-24", "-48" });
    tickLabels.add (juce::String::fromUTF8 ("-\xe2\x88\x9e"));
    setupDefaultMeterColours();
}

VeskLevelMeterLookAndFeel::~VeskLevelMeterLookAndFeel() = default;

void VeskLevelMeterLookAndFeel::refreshColours()
{
    MainLookAndFeel::refreshColours();

    kitLookAndFeel.setColour (levelmeter::LevelMeter::textColourId, findColour (::ColourIds::brightText));
    kitLookAndFeel.setColour (levelmeter::LevelMeter::ticksColourId, findColour (::ColourIds::inactiveContent));
    kitLookAndFeel.setColour (levelmeter::LevelMeter::textClipColourId, juce::Colour (0xFFFF0000U));
    kitLookAndFeel.setColour (levelmeter::LevelMeter::barBackgroundColourId, findColour (::ColourIds::transparentFill));
    kitLookAndFeel.setColour (levelmeter::LevelMeter::gradientLowColourId, findColour (::ColourIds::levelMeterGradientLow));
    kitLookAndFeel.setColour (levelmeter::LevelMeter::gradientMidColourId, findColour (::ColourIds::levelMeterGradientMid));
    updateMeterGradients();
}

void VeskLevelMeterLookAndFeel::setNumChannels (int n)
{
    // Affects the numbers painted by drawBackground(), not the count of bars, which comes from the
    // source. Nothing is repainted here.
    if (n != numChannels)
        numChannels = n;
}

void VeskLevelMeterLookAndFeel::setShowScale (bool shouldShow) { showScale = shouldShow; }

//==============================================================================
void VeskLevelMeterLookAndFeel::setupDefaultMeterColours()
{
    const std::pair<int, juce::uint32> table[] = {
        { 0x2200001, 0xFFD3D3D3U }, { 0x2200002, 0xFF555555U }, { 0x2200003, 0xFFFFFFFFU }, { 0x2200004, 0xFFC4C4C4U }, { 0x2200005, 0xFFFFA500U },
        { 0x2200006, 0xFF050A29U }, { 0x2200007, 0xFFFFFFFFU }, { 0x2200008, 0xFF008000U }, { 0x2200009, 0x00FFFFFFU }, { 0x220000B, 0xFFD3D3D3U },
        { 0x220000C, 0xFFFFA500U }, { 0x220000D, 0xFF8B0000U }, { 0x2200010, 0xFFFC625DU }, { 0x2200011, 0xFFFFA500U },
    };
    for (const auto& [id, argb] : table)
        kitLookAndFeel.setColour (id, juce::Colour (argb));
}

// With no colours left the gradient fails the test for two in drawMeterBar(), which then builds a
// new one from the current colours.
void VeskLevelMeterLookAndFeel::updateMeterGradients() { barGradient.clearColours(); }

juce::Rectangle<float> VeskLevelMeterLookAndFeel::getMeterInnerBounds (juce::Rectangle<float> bounds, int meterType) const
{
    return kitLookAndFeel.getMeterInnerBounds (bounds, meterType);
}

juce::Rectangle<float> VeskLevelMeterLookAndFeel::getMeterBounds (juce::Rectangle<float> bounds, int, int, int channel) const
{
    // Bars stand at fixed places from the left edge, whatever the bounds' x.
    const auto top = (int) bounds.getY();
    const auto bottom = (int) (bounds.getY() + bounds.getHeight());
    // Channel 0 starts at x 12 and channel 1 at 24, so the 8-pixel bars leave gaps of 4. Bounds
    // from y 0 with height 200 give a height of 201.
    return { (float) (12 * (channel + 1)), (float) top, 8.0f, (float) (bottom - top + 1) };
}

juce::Rectangle<float> VeskLevelMeterLookAndFeel::getMeterBarBounds (juce::Rectangle<float> m, int) const
{
    // 20 pixels above the bar for the channel number, 8 below it.
    return { m.getX(), m.getY() + 20.0f, m.getWidth(), m.getHeight() - 28.0f };
}

juce::Rectangle<float> VeskLevelMeterLookAndFeel::getMeterTickmarksBounds (juce::Rectangle<float> meterBounds, int meterType) const
{
    return kitLookAndFeel.getMeterTickmarksBounds (meterBounds, meterType);
}

juce::Rectangle<float> VeskLevelMeterLookAndFeel::getMeterClipIndicatorBounds (juce::Rectangle<float> meterBounds, int meterType) const
{
    return kitLookAndFeel.getMeterClipIndicatorBounds (meterBounds, meterType);
}

juce::Rectangle<float> VeskLevelMeterLookAndFeel::drawBackground (juce::Graphics& g, int, juce::Rectangle<float> b)
{
    const auto W = b.getWidth(), H = b.getHeight();

    g.setColour (kitLookAndFeel.findColour (levelmeter::LevelMeter::barBackgroundColourId));
    g.fillRect (b);

    g.setColour (juce::Colour (0x1AFFFFFFU));
    // A faint rule down the left edge, 2 pixels short at both ends; jmax keeps its height from
    // going negative in a very low meter.
    g.fillRect (0, 2, 1, juce::jmax (0, (int) H - 4));

    // Without the scale the channel numbers further down are skipped as well, and the caller gets
    // an empty rectangle.
    if (! showScale)
        return {};

    // Evenly spaced labels; they do not follow the bars' dB mapping.
    const auto spacing = (H - 30.0f) / 6.0f;
    // With H at 210 the spacing is 30, which puts the lines at y 21, 51 and so on to 201.
    for (int i = 0; i < 7; ++i)
    {
        const auto y = (int) (21.0f + (float) i * spacing);

        g.setColour (findColour (::ColourIds::disabledContent));
        if (W - 28.0f > 8.0f)
            g.fillRect (8, y, (int) (W - 36.0f), 1);

        g.setColour (findColour (::ColourIds::inactiveContent));
        g.setFont (juce::Font (13.0f));
        g.drawText (tickLabels[i], (int) (W - 26.0f), y - 10, 20, 20, juce::Justification::centredLeft, true);
    }

    if (numChannels > 0)
    {
        g.setColour (kitLookAndFeel.findColour (levelmeter::LevelMeter::textColourId));
        g.setFont (regularFont14());
        // Number n is centred over its bar: for n = 1 the text box spans x 10 to 22 and the bar 12
        // to 20, both centred on 16.
        for (int n = 1; n <= numChannels; ++n)
            g.drawText (juce::String (n), 12 * n - 2, 0, 12, 20, juce::Justification::centred, false);
    }

    return b;
}

void VeskLevelMeterLookAndFeel::drawMeterBars (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds, const levelmeter::LevelMeterSource* source, int,
                                               int)
{
    if (source == nullptr || (meterType & levelmeter::LevelMeter::Minimal) == 0)
        return;

    const auto inner = getMeterInnerBounds (bounds, meterType);
    const auto n = source->getNumChannels();

    for (int j = 0; j < n; ++j)
    {
        const auto m = getMeterBounds (inner, meterType, n, j);
        const auto r = getMeterBarBounds (m, meterType);

        // When not playing, what drawMeterBar() paints is left out; the reduction, clip and
        // maximum readings below are still drawn.
        if (playing.load())
            drawMeterBar (g, meterType, r, source->getRMSLevel (j), source->getMaxLevel (j));

        // At 1.0 or above nothing is drawn. Below that the reduction takes the right half of the
        // bar: a bar at x 12 with width 8 gives x 16 to 20.
        if (source->getReductionLevel (j) < 1.0f)
        {
            const auto mid = r.getX() + r.getWidth() * 0.5f;
            drawMeterReduction (g, meterType, { mid, r.getY(), juce::jmax (0.0f, r.getRight() - mid), r.getHeight() }, source->getReductionLevel (j));
        }

        if (source->getClipFlag (j))
        {
            // Paints the channel number in another colour at the place where drawBackground() puts
            // it. With the scale hidden, a clipped channel is the only one whose number shows.
            g.setColour (findColour (::ColourIds::textB));
            g.setFont (regularFont14());
            g.drawText (juce::String (j + 1), (int) r.getX(), 0, (int) r.getWidth(), 20, juce::Justification::centred, true);
        }

        // The maximum reading gets an equal share of the inner width, not the bars' 12-pixel step:
        // 100 pixels and 2 channels give columns of 50.
        const auto column =
            juce::Rectangle<float> (inner.getX() + (float) j * inner.getWidth() / (float) n, inner.getY(), inner.getWidth() / (float) n, inner.getHeight());
        const auto maxBounds = getMeterMaxNumberBounds (column, meterType);
        if (! maxBounds.isEmpty())
            drawMaxNumber (g, meterType, maxBounds, source->getMaxOverallLevel (j));
    }
}

void VeskLevelMeterLookAndFeel::drawMeterBarsBackground (juce::Graphics&, int, juce::Rectangle<float>, int, int) {}

void VeskLevelMeterLookAndFeel::drawMeterChannel (juce::Graphics& g, int meterType, juce::Rectangle<float> meterBounds,
                                                  const levelmeter::LevelMeterSource* source, int channel)
{
    kitLookAndFeel.drawMeterChannel (g, meterType, meterBounds, source, channel);
}

void VeskLevelMeterLookAndFeel::drawMeterChannelBackground (juce::Graphics& g, int meterType, juce::Rectangle<float> meterBounds)
{
    kitLookAndFeel.drawMeterChannelBackground (g, meterType, meterBounds);
}

void VeskLevelMeterLookAndFeel::drawMeterBar (juce::Graphics& g, int meterType, juce::Rectangle<float> r, float rms, float peak)
{
    // Both levels are turned into decibels with the same floor, so that the bar and the peak line
    // share one scale.
    const auto floorDb = levelmeter::LevelMeterLookAndFeel::getFloorDb (meterType);
    const auto rmsDb = levelmeter::LevelMeterLookAndFeel::gainToDb (rms, floorDb);
    const auto peakDb = levelmeter::LevelMeterLookAndFeel::gainToDb (peak, floorDb);

    // Leaves one pixel free at each end. A bar at y 20 with height 173 gives top 21, height 171
    // and bottom 192.
    const auto top = std::ceil (r.getY()) + 1.0f;
    const auto height = std::floor (r.getY() + r.getHeight()) - std::ceil (r.getY()) - 2.0f;
    const auto bottom = top + height;
    const auto x = std::ceil (r.getX());

    // Kept until the next gradient update, also when the meter is resized.
    if (barGradient.getNumColours() < 2)
    {
        // Runs upwards: the low colour holds to the middle, the mid colour stands at three
        // quarters and the maximum colour at the top. The gradient is vertical, so one serves bars
        // at different x.
        const auto low = kitLookAndFeel.findColour (levelmeter::LevelMeter::gradientLowColourId);
        barGradient = juce::ColourGradient (low, x, bottom, kitLookAndFeel.findColour (levelmeter::LevelMeter::gradientMaxColourId), x, top, false);
        barGradient.addColour (0.5, low);
        barGradient.addColour (0.75, kitLookAndFeel.findColour (levelmeter::LevelMeter::gradientMidColourId));
    }

    // Decibels over the floor give the share of the height left empty: 0 dB gives a full bar, half
    // the floor value a half bar, and the floor itself puts y1 at bottom.
    const auto y1 = top + height * rmsDb / floorDb;
    g.setGradientFill (barGradient);
    g.fillRoundedRectangle (x, y1, r.getWidth(), juce::jmax (0.0f, bottom - y1), 2.0f);

    // The peak line is left out at -49 dB and below. Its colour goes by level: -0.2 dB counts as
    // over, -3 dB as a warning and -20 dB as normal.
    if (peakDb > -49.0f)
    {
        const auto id = peakDb > -0.3f   ? levelmeter::LevelMeter::peakOverColourId
                        : peakDb > -5.0f ? levelmeter::LevelMeter::peakWarnColourId
                                         : levelmeter::LevelMeter::peakNormalColourId;
        g.setColour (kitLookAndFeel.findColour (id));
        // A peak above 0 dB would give a negative offset, so jmax holds the line at the top; the
        // cast puts it on a whole pixel.
        if (r.getWidth() > 0.0f)
            g.fillRect (x, (float) (int) (top + juce::jmax (0.0f, height * peakDb / floorDb)), r.getWidth(), 1.0f);
    }

    // Drawn last, so that this line at the bar's foot stays on top of the fill.
    g.setColour (findColour (::ColourIds::backgroundA));
    g.fillRect ((int) r.getX(), (int) (r.getY() + r.getHeight() - 2.0f), (int) r.getWidth(), 1);
}

void VeskLevelMeterLookAndFeel::drawMeterReduction (juce::Graphics& g, int meterType, juce::Rectangle<float> barBounds, float reduction)
{
    kitLookAndFeel.drawMeterReduction (g, meterType, barBounds, reduction);
}

void VeskLevelMeterLookAndFeel::drawMeterBarBackground (juce::Graphics&, int, juce::Rectangle<float>) {}
void VeskLevelMeterLookAndFeel::drawTickMarks (juce::Graphics&, int, juce::Rectangle<float>) {}
void VeskLevelMeterLookAndFeel::drawClipIndicator (juce::Graphics&, int, juce::Rectangle<float>, bool) {}
void VeskLevelMeterLookAndFeel::drawClipIndicatorBackground (juce::Graphics&, int, juce::Rectangle<float>) {}

juce::Rectangle<float> VeskLevelMeterLookAndFeel::getMeterMaxNumberBounds (juce::Rectangle<float> meterBounds, int meterType) const
{
    return kitLookAndFeel.getMeterMaxNumberBounds (meterBounds, meterType);
}

void VeskLevelMeterLookAndFeel::drawMaxNumber (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds, float maxGain)
{
    kitLookAndFeel.drawMaxNumber (g, meterType, bounds, maxGain);
}

void VeskLevelMeterLookAndFeel::drawMaxNumberBackground (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds)
{
    kitLookAndFeel.drawMaxNumberBackground (g, meterType, bounds);
}

int VeskLevelMeterLookAndFeel::hitTestClipIndicator (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds,
                                                     const levelmeter::LevelMeterSource* source) const
{
    return kitLookAndFeel.hitTestClipIndicator (position, meterType, bounds, source);
}

int VeskLevelMeterLookAndFeel::hitTestMaxNumber (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds,
                                                 const levelmeter::LevelMeterSource* source) const
{
    return kitLookAndFeel.hitTestMaxNumber (position, meterType, bounds, source);
}
