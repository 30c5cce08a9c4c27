/*
 * Draws level meters and finds the channel under a click. The geometry methods cut the bounds into
 * one slot per channel, and each slot into clip indicator, bar and, unless the type is Minimal, a
 * maximum number; drawing and hit tests share these methods. drawMeterBars calls drawMeterChannel
 * for each slot, which reads the source and calls the methods for the single parts. Levels arrive
 * as linear gains and are placed on a decibel scale whose lower end is getFloorDb. The one cached
 * gradient is shared by all bars drawn through this object.
 */
#include "ui/levelmeter/LevelMeterLookAndFeel.h"

#include <cmath>

namespace levelmeter
{
namespace
{
// Marks at or below the floor are left out: the -30 dB scale shows the first four, the -80 dB
// scale all five.
constexpr float tickDbs[] = { -3.0f, -6.0f, -12.0f, -24.0f, -48.0f };

bool isMinimal (int meterType) { return (meterType & LevelMeter::Minimal) != 0; }
} // namespace

// A virtual call in a constructor does not reach a subclass, so an override of the colour setup
// has to be called by that subclass itself.
LevelMeterLookAndFeel::LevelMeterLookAndFeel() { setupDefaultMeterColours(); }

LevelMeterLookAndFeel::~LevelMeterLookAndFeel() = default;

// The drawing code divides by this value, so it must stay negative and never become zero.
float LevelMeterLookAndFeel::getFloorDb (int meterType) { return (meterType & LevelMeter::Reduction) != 0 ? -30.0f : -80.0f; }

float LevelMeterLookAndFeel::gainToDb (float gain, float floorDb)
{
    // The logarithm has no finite value at zero, so silence is mapped to the floor here. A gain of
    // 0.5 gives about -6.0 dB. There is no upper limit: a gain of 2 gives about +6.0 dB.
    if (gain <= 0.0f)
        return floorDb;
    return juce::jmax (floorDb, 20.0f * std::log10 (gain));
}

void LevelMeterLookAndFeel::setupDefaultMeterColours()
{
    setColour (LevelMeter::textColourId, juce::Colour (0xFFD3D3D3U));
    setColour (LevelMeter::textDimColourId, juce::Colour (0xFF555555U));
    setColour (LevelMeter::textClipColourId, juce::Colour (0xFFFF0000U));
    setColour (LevelMeter::ticksColourId, juce::Colour (0xFFC4C4C4U));
    setColour (LevelMeter::outlineColourId, juce::Colour (0xFF808080U));
    setColour (LevelMeter::backgroundColourId, juce::Colour (0xFF050A29U));
    setColour (LevelMeter::backgroundClipColourId, juce::Colour (0xFFFF0000U));
    setColour (LevelMeter::barForegroundColourId, juce::Colour (0xFF008000U));
    setColour (LevelMeter::barOutlineColourId, juce::Colour (0xFF303030U));
    setColour (LevelMeter::barBackgroundColourId, juce::Colour (0xFF101010U));
    setColour (LevelMeter::peakNormalColourId, juce::Colour (0xFFD3D3D3U));
    setColour (LevelMeter::peakWarnColourId, juce::Colour (0xFFFFA500U));
    setColour (LevelMeter::peakOverColourId, juce::Colour (0xFF8B0000U));
    setColour (LevelMeter::gradientLowColourId, juce::Colour (0xFF008000U));
    setColour (LevelMeter::gradientMidColourId, juce::Colour (0xFFFFFF00U));
    setColour (LevelMeter::gradientMaxColourId, juce::Colour (0xFFFF0000U));
    setColour (LevelMeter::reductionColourId, juce::Colour (0xFFFFA500U));
    // Drops a gradient built from earlier colours; it has to come after the last setColour.
    updateMeterGradients();
}

// An empty gradient makes the next drawMeterBar build a new one from the current colours.
void LevelMeterLookAndFeel::updateMeterGradients() { gradient.clearColours(); }

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterInnerBounds (juce::Rectangle<float> bounds, int meterType) const
{
    return isMinimal (meterType) ? bounds : bounds.reduced (4.0f);
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterBounds (juce::Rectangle<float> bounds, int, int numChannels, int channel) const
{
    // Also keeps the division below from a zero channel count; the caller gets an empty rectangle.
    if (numChannels <= 0 || channel < 0 || channel >= numChannels)
        return {};
    // Slots are equal and not rounded to whole pixels. With x 10, width 100 and two channels,
    // channel 1 starts at 60 and is 50 wide.
    const auto w = bounds.getWidth() / (float) numChannels;
    return { bounds.getX() + (float) channel * w, bounds.getY(), w, bounds.getHeight() };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterBarBounds (juce::Rectangle<float> meterBounds, int meterType) const
{
    auto r = meterBounds.reduced (2.0f, 0.0f);
    // The space for the clip indicator and the maximum number is taken off together with a gap of
    // 2. jmin limits it to the height that is left, so a very low meter ends with an empty bar.
    r.removeFromTop (juce::jmin (r.getHeight(), clipIndicatorHeight + 2.0f));
    if (! isMinimal (meterType))
        r.removeFromBottom (juce::jmin (r.getHeight(), maxNumberHeight + 2.0f));
    return r;
}

// Same area as the bar, so that a tick and a level of equal decibels fall on the same height.
juce::Rectangle<float> LevelMeterLookAndFeel::getMeterTickmarksBounds (juce::Rectangle<float> meterBounds, int meterType) const
{
    return getMeterBarBounds (meterBounds, meterType);
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterClipIndicatorBounds (juce::Rectangle<float> meterBounds, int) const
{
    return meterBounds.reduced (2.0f, 0.0f).withHeight (juce::jmin (meterBounds.getHeight(), clipIndicatorHeight));
}

juce::Rectangle<float> LevelMeterLookAndFeel::drawBackground (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds)
{
    g.setColour (findColour (LevelMeter::backgroundColourId));
    g.fillRect (bounds);

    if (! isMinimal (meterType))
    {
        g.setColour (findColour (LevelMeter::outlineColourId));
        g.drawRect (bounds, 1.0f);
    }
    // Minimal meters have no border and give the whole bounds to the bars; other types keep 4 free
    // on each side.
    return getMeterInnerBounds (bounds, meterType);
}

void LevelMeterLookAndFeel::drawMeterBars (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source,
                                           int fixedNumChannels, int selectedChannel)
{
    if (source == nullptr)
        return;

    const auto inner = getMeterInnerBounds (bounds, meterType);
    // Zero or a negative fixed count means the source's own channel count.
    const auto n = fixedNumChannels > 0 ? fixedNumChannels : source->getNumChannels();

    // A selected channel gets the full inner width instead of its slot.
    if (selectedChannel >= 0)
    {
        drawMeterChannel (g, meterType, inner, source, selectedChannel);
        return;
    }

    for (int channel = 0; channel < n; ++channel)
        drawMeterChannel (g, meterType, getMeterBounds (inner, meterType, n, channel), source, channel);
}

// Needs only a channel count and no source, so empty bars can be drawn before there are levels. A
// positive fixed count takes precedence, as in drawMeterBars.
void LevelMeterLookAndFeel::drawMeterBarsBackground (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds, int numChannels, int fixedNumChannels)
{
    const auto inner = getMeterInnerBounds (bounds, meterType);
    const auto n = fixedNumChannels > 0 ? fixedNumChannels : numChannels;
    for (int channel = 0; channel < n; ++channel)
        drawMeterChannelBackground (g, meterType, getMeterBounds (inner, meterType, n, channel));
}

void LevelMeterLookAndFeel::drawMeterChannel (juce::Graphics& g, int meterType, juce::Rectangle<float> meterBounds, const LevelMeterSource* source, int channel)
{
    if (source == nullptr)
        return;

    // The order matters, as later parts cover earlier ones: background, level, reduction, then
    // ticks on top of the bar.
    drawMeterChannelBackground (g, meterType, meterBounds);

    const auto bar = getMeterBarBounds (meterBounds, meterType);
    drawMeterBar (g, meterType, bar, source->getRMSLevel (channel), source->getMaxLevel (channel));

    const auto reduction = source->getReductionLevel (channel);
    // A reduction gain of 1 means no reduction, so nothing is drawn for it.
    if (reduction < 1.0f)
        drawMeterReduction (g, meterType, bar, reduction);

    drawTickMarks (g, meterType, getMeterTickmarksBounds (meterBounds, meterType));
    drawClipIndicator (g, meterType, getMeterClipIndicatorBounds (meterBounds, meterType), source->getClipFlag (channel));

    const auto maxBounds = getMeterMaxNumberBounds (meterBounds, meterType);
    // The bounds are empty for Minimal meters, which show no number.
    if (! maxBounds.isEmpty())
        drawMaxNumber (g, meterType, maxBounds, source->getMaxOverallLevel (channel));
}

void LevelMeterLookAndFeel::drawMeterChannelBackground (juce::Graphics& g, int meterType, juce::Rectangle<float> meterBounds)
{
    drawMeterBarBackground (g, meterType, getMeterBarBounds (meterBounds, meterType));
    drawClipIndicatorBackground (g, meterType, getMeterClipIndicatorBounds (meterBounds, meterType));

    const auto maxBounds = getMeterMaxNumberBounds (meterBounds, meterType);
    if (! maxBounds.isEmpty())
        drawMaxNumberBackground (g, meterType, maxBounds);
}

void LevelMeterLookAndFeel::drawMeterBar (juce::Graphics& g, int meterType, juce::Rectangle<float> bar, float rms, float peak)
{
    if (bar.isEmpty())
        return;

    const auto floorDb = getFloorDb (meterType);
    const auto rmsDb = gainToDb (rms, floorDb);
    const auto peakDb = gainToDb (peak, floorDb);

    // Rebuilt when the bar moves or after updateMeterGradients.
    if (gradient.getNumColours() < 2 || gradient.point1.y != bar.getBottom() || gradient.point2.y != bar.getY())
    {
        // The gradient spans the whole bar, not just the filled part, so a colour stands for a
        // fixed level. The low colour holds up to half height, the middle colour is reached at
        // three quarters and the maximum colour at the top. On the -80 dB scale these points are
        // -40, -20 and 0 dB.
        gradient = juce::ColourGradient (findColour (LevelMeter::gradientLowColourId), bar.getX(), bar.getBottom(),
                                         findColour (LevelMeter::gradientMaxColourId), bar.getX(), bar.getY(), false);
        gradient.addColour (0.5, findColour (LevelMeter::gradientLowColourId));
        gradient.addColour (0.75, findColour (LevelMeter::gradientMidColourId));
    }

    // Both values are negative, so the quotient is the distance from the top: 0 dB gives 0 and the
    // floor gives 1. At -20 dB on the -80 dB scale it is 0.25, and the lower three quarters are
    // filled. Silence fills nothing.
    const auto top = bar.getY() + bar.getHeight() * rmsDb / floorDb;
    g.setGradientFill (gradient);
    g.fillRect (bar.withTop (top));

    if (peak > 0.0f)
    {
        // The peak line changes colour above -5 dB and again above -0.3 dB. A peak of 0.8 is about
        // -1.9 dB and takes the warning colour.
        const auto colour = peakDb > -0.3f ? LevelMeter::peakOverColourId : peakDb > -5.0f ? LevelMeter::peakWarnColourId : LevelMeter::peakNormalColourId;
        g.setColour (findColour (colour));
        g.fillRect (bar.getX(), bar.getY() + bar.getHeight() * peakDb / floorDb, bar.getWidth(), 1.0f);
    }
}

void LevelMeterLookAndFeel::drawMeterReduction (juce::Graphics& g, int, juce::Rectangle<float> bar, float reduction)
{
    // Linear in gain, not in decibels: a reduction of 0.25 covers 75 % of the bar. The limit keeps
    // the depth between nothing and the full bar, and withHeight lets it hang from the top.
    const auto depth = bar.getHeight() * (1.0f - juce::jlimit (0.0f, 1.0f, reduction));
    g.setColour (findColour (LevelMeter::reductionColourId));
    g.fillRect (bar.withHeight (depth));
}

void LevelMeterLookAndFeel::drawMeterBarBackground (juce::Graphics& g, int, juce::Rectangle<float> bar)
{
    g.setColour (findColour (LevelMeter::barBackgroundColourId));
    g.fillRect (bar);
    g.setColour (findColour (LevelMeter::barOutlineColourId));
    g.drawRect (bar, 1.0f);
}

void LevelMeterLookAndFeel::drawTickMarks (juce::Graphics& g, int meterType, juce::Rectangle<float> ticks)
{
    const auto floorDb = getFloorDb (meterType);
    g.setColour (findColour (LevelMeter::ticksColourId));
    // Uses the same quotient as drawMeterBar; -24 dB lies 30 % down on the -80 dB scale and 80 %
    // down on the -30 dB scale.
    for (auto db : tickDbs)
        if (db > floorDb)
            g.fillRect (ticks.getX(), ticks.getY() + ticks.getHeight() * db / floorDb, ticks.getWidth(), 1.0f);
}

void LevelMeterLookAndFeel::drawClipIndicator (juce::Graphics& g, int, juce::Rectangle<float> bounds, bool hasClipped)
{
    g.setColour (findColour (hasClipped ? LevelMeter::backgroundClipColourId : LevelMeter::barBackgroundColourId));
    // Inset by 1 so that the outline from drawClipIndicatorBackground stays visible.
    g.fillRect (bounds.reduced (1.0f));
}

void LevelMeterLookAndFeel::drawClipIndicatorBackground (juce::Graphics& g, int, juce::Rectangle<float> bounds)
{
    g.setColour (findColour (LevelMeter::barOutlineColourId));
    g.drawRect (bounds, 1.0f);
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterMaxNumberBounds (juce::Rectangle<float> meterBounds, int meterType) const
{
    if (isMinimal (meterType))
        return {};
    const auto h = juce::jmin (meterBounds.getHeight(), maxNumberHeight);
    // Trimming from the top leaves a strip along the lower edge, which getMeterBarBounds keeps
    // free of the bar.
    return meterBounds.reduced (2.0f, 0.0f).withTrimmedTop (meterBounds.getHeight() - h);
}

void LevelMeterLookAndFeel::drawMaxNumber (juce::Graphics& g, int meterType, juce::Rectangle<float> bounds, float maxGain)
{
    const auto floorDb = getFloorDb (meterType);
    const auto db = gainToDb (maxGain, floorDb);

    g.setColour (findColour (db > -0.3f ? LevelMeter::textClipColourId : LevelMeter::textColourId));
    g.setFont (juce::Font (juce::jmin (12.0f, bounds.getHeight())));
    // gainToDb never returns less than the floor, so reaching it reads as "-inf"; on the -30 dB
    // scale this applies to everything from -30 dB down. A gain of 0.5 reads "-6.0".
    g.drawFittedText (db <= floorDb ? juce::String ("-inf") : juce::String (db, 1), bounds.toNearestInt(), juce::Justification::centred, 1, 0.5f);
}

void LevelMeterLookAndFeel::drawMaxNumberBackground (juce::Graphics& g, int, juce::Rectangle<float> bounds)
{
    g.setColour (findColour (LevelMeter::barBackgroundColourId));
    g.fillRect (bounds);
}

int LevelMeterLookAndFeel::hitTestClipIndicator (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source) const
{
    if (source == nullptr)
        return -1;

    const auto inner = getMeterInnerBounds (bounds, meterType);
    const auto n = source->getNumChannels();
    // Indicators are inset by 2 on both sides, so a click in the gap of 4 between two neighbours
    // hits neither and gives -1.
    for (int channel = 0; channel < n; ++channel)
        if (getMeterClipIndicatorBounds (getMeterBounds (inner, meterType, n, channel), meterType).contains (position.toFloat()))
            return channel;
    return -1;
}

int LevelMeterLookAndFeel::hitTestMaxNumber (juce::Point<int> position, int meterType, juce::Rectangle<float> bounds, const LevelMeterSource* source) const
{
    if (source == nullptr)
        return -1;

    const auto inner = getMeterInnerBounds (bounds, meterType);
    const auto n = source->getNumChannels();
    // For Minimal meters the bounds are empty and contain no point, so the result is -1 for every
    // position.
    for (int channel = 0; channel < n; ++channel)
        if (getMeterMaxNumberBounds (getMeterBounds (inner, meterType, n, channel), meterType).contains (position.toFloat()))
            return channel;
    return -1;
}
} // namespace levelmeter
