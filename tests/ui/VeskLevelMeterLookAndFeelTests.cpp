/*
 * Paints a level meter into an image through the look under test and checks single pixels and the
 * bounds of what was drawn. MeterScene joins look, source and meter, measure feeds the source a
 * constant level, and paint returns the image. The background is transparent, so a pixel with
 * alpha was drawn by the look. Colours reach the drawing through refreshColours, so it has to
 * follow setColour.
 */
#include "LookTestHelpers.h"

#include "ui/levelmeter/LevelMeter.h"
#include "ui/look/VeskLevelMeterLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ColourIds;

namespace
{
// Used for both the low and the middle gradient stop, which makes the lower part of a bar one flat
// colour that can be compared exactly.
constexpr juce::uint32 gradientColour = 0xFF0000FFU;

// A 64 x 200 meter (the width for two channels) on a fully transparent
// background, with distinct colours for everything it draws.
struct MeterScene
{
    MeterScene()
    {
        lnf.setColour (backgroundA, juce::Colour (0xFF00FF00U)); // tick lines (derived) and bar base lines
        lnf.setColour (textB, juce::Colour (0xFFFF00FFU)); // clipped channel numbers
        lnf.setColour (levelMeterGradientLow, juce::Colour (gradientColour));
        lnf.setColour (levelMeterGradientMid, juce::Colour (gradientColour));
        // Needed after the setColour calls: the gradient is cached and would otherwise keep its
        // earlier colours.
        lnf.refreshColours();

        meter.setLookAndFeel (&lnf);
        meter.setMeterSource (&source);
        meter.setSize (VeskLevelMeterLookAndFeel::getMeterWidth (2), 200);
        source.setNumChannels (2);
    }
    ~MeterScene() { meter.setLookAndFeel (nullptr); }

    // Fills both channels with the same constant sample, so the bars have equal height and the
    // level in dB follows directly from the value.
    void measure (float level, bool keepClip = false)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, 64);
        source.measureBlock (buffer);
        // Samples at 1.0 set the clip flag, and a clipped channel gets its number drawn even
        // without the scale. That extra ink above the bars would upset the bounds the tests
        // measure.
        if (! keepClip)
            source.clearAllClipFlags();
    }

    juce::Image paint() { return looktest::paint (meter); }

    // Members are destroyed in reverse order, so the meter goes before the source and the look it
    // points to.
    VeskLevelMeterLookAndFeel lnf;
    levelmeter::LevelMeterSource source;
    levelmeter::LevelMeter meter;
};

bool isInk (juce::Colour c) { return c.getAlpha() > 0; }

// Searches only the given area but answers in coordinates of the whole image: the clipped image
// starts at 0,0, so the area's position is added back. An empty result means that no pixel
// matched.
juce::Rectangle<int> inkIn (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& pred)
{
    auto clipped = image.getClippedImage (area);
    auto bounds = looktest::boundsWhere (clipped, pred);
    return bounds.isEmpty() ? bounds : bounds + area.getPosition();
}
} // namespace

TEST (VeskLevelMeterLookAndFeel, StartsWithTheDocumentedStateAndKitColours)
{
    VeskLevelMeterLookAndFeel lnf;
    EXPECT_TRUE (lnf.isPlaying());
    EXPECT_FALSE (lnf.isShowingScale());
    EXPECT_EQ (lnf.getNumChannels(), 2);
    // The two widths differ by 12 pixels for one channel: 40 + 2 * 12 = 64 and 40 + 12 = 52.
    EXPECT_EQ (VeskLevelMeterLookAndFeel::getMeterWidth (2), 64);
    EXPECT_EQ (VeskLevelMeterLookAndFeel::getMeterWidth (1), 52);

    const std::pair<int, juce::uint32> table[] = {
        { 0x2200001, 0xFFD3D3D3U }, { 0x2200002, 0xFF555555U }, { 0x2200003, 0xFFFFFFFFU }, { 0x2200004, 0xFFC4C4C4U }, { 0x2200005, 0xFFFFA500U },
        { 0x2200006, 0xFF050A29U }, { 0x2200007, 0xFFFFFFFFU }, { 0x2200008, 0xFF008000U }, { 0x2200009, 0x00FFFFFFU }, { 0x220000B, 0xFFD3D3D3U },
        { 0x220000C, 0xFFFFA500U }, { 0x220000D, 0xFF8B0000U }, { 0x2200010, 0xFFFC625DU }, { 0x2200011, 0xFFFFA500U },
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.getKitLookAndFeel().findColour (id).getARGB(), argb) << std::hex << id;

    lnf.setColour (brightText, juce::Colour (0xFF111111U));
    lnf.setColour (inactiveContent, juce::Colour (0xFF222222U));
    lnf.refreshColours();
    const auto& kit = lnf.getKitLookAndFeel();
    EXPECT_EQ (kit.findColour (0x2200001), juce::Colour (0xFF111111U));
    EXPECT_EQ (kit.findColour (0x2200004), juce::Colour (0xFF222222U));
    // This id was white in the table above and is red after the refresh, although neither colour
    // set here is red.
    EXPECT_EQ (kit.findColour (0x2200003), juce::Colour (0xFFFF0000U));
    EXPECT_EQ (kit.findColour (0x220000A), lnf.findColour (transparentFill));
}

TEST (VeskLevelMeterLookAndFeel, BarGeometryOfTheWorkedExample)
{
    MeterScene scene;
    const auto inner = juce::Rectangle<float> (0.0f, 0.0f, 64.0f, 200.0f);
    EXPECT_EQ (scene.lnf.getMeterBounds (inner, 0x20, 2, 0), juce::Rectangle<float> (12.0f, 0.0f, 8.0f, 201.0f));
    // The shifted x of 30 has no effect on the result: channel 1 sits 12 pixels right of channel
    // 0, at 24.
    EXPECT_EQ (scene.lnf.getMeterBounds (inner.withX (30.0f), 0x20, 2, 1), juce::Rectangle<float> (24.0f, 0.0f, 8.0f, 201.0f));
    // The bar leaves 20 pixels free at the top and 8 at the bottom: 201 - 20 - 8 = 173.
    EXPECT_EQ (scene.lnf.getMeterBarBounds ({ 12.0f, 0.0f, 8.0f, 201.0f }, 0x20), juce::Rectangle<float> (12.0f, 20.0f, 8.0f, 173.0f));

    scene.measure (1.0f); // 0 dB: the whole bar
    const auto image = scene.paint();

    // Starts at x = 4 to keep the left edge line out of the bounds.
    const auto bars = inkIn (image, { 4, 0, 60, 200 }, isInk);
    // One pixel inside the bar bounds at top and bottom: rows 21 to 191 of the range 20 to 193.
    // The width of 20 is two bars of 8 and a gap of 4.
    EXPECT_EQ (bars, juce::Rectangle<int> (12, 21, 20, 171));
    for (int x : { 12, 19, 24, 31 })
        EXPECT_TRUE (isInk (image.getPixelAt (x, 100))) << x;
    // The columns just outside each bar, which pins both widths to exactly 8 pixels.
    for (int x : { 11, 20, 23, 32 })
        EXPECT_FALSE (isInk (image.getPixelAt (x, 100))) << x;

    // The peak line at the top in the over colour, the base line in backgroundA.
    EXPECT_EQ (image.getPixelAt (15, 21), juce::Colour (0xFF8B0000U));
    EXPECT_EQ (image.getPixelAt (15, 191), juce::Colour (0xFF00FF00U));
    EXPECT_EQ (image.getPixelAt (15, 120), juce::Colour (gradientColour));

    // The left edge line.
    EXPECT_TRUE (isInk (image.getPixelAt (0, 2)));
    EXPECT_TRUE (isInk (image.getPixelAt (0, 197)));
    EXPECT_FALSE (isInk (image.getPixelAt (0, 1)));
    // The line runs from row 2 to row 197, so it stops 2 pixels short of both ends of the 200
    // pixel height.
    EXPECT_FALSE (isInk (image.getPixelAt (0, 198)));
}

TEST (VeskLevelMeterLookAndFeel, LevelsAndPeakColours)
{
    struct Case
    {
        float level;
        int firstFilledRow; // -1: nothing filled
        int peakRow; // -1: no peak line
        juce::uint32 peakColour;
    };
    // The rows fit a scale that is linear in dB, with 80 dB over the bar's height. A level of 0.1
    // is -20 dB, a quarter of the way down: 21 + 170 / 4 = 63.5, so filling starts at row 64.
    const Case cases[] = {
        { 0.99f, 21, 21, 0xFF8B0000U }, { 0.5f, 34, 33, 0xFFD3D3D3U }, // about -6 dB
        { 0.1f, 64, 63, 0xFFD3D3D3U }, // -20 dB: the top quarter stays empty
        { 0.003f, 129, -1, 0 }, // about -50.5 dB: no peak line
        { 0.0001f, -1, -1, 0 }, // -80 dB: nothing
    };

    for (const auto& c : cases)
    {
        // A new scene for each case, so no peak held from a louder level can show up in the next
        // one.
        MeterScene scene;
        scene.measure (c.level);
        const auto image = scene.paint();

        // Covers rows 21 to 190 of the first bar. The base line at row 191 is left out, since it
        // would make the -80 dB case look filled.
        const auto barInk = inkIn (image, { 12, 21, 8, 170 }, isInk);
        if (c.firstFilledRow < 0)
        {
            EXPECT_TRUE (barInk.isEmpty()) << c.level;
            continue;
        }
        // A peak line is the topmost ink, at or one row above the filling, so it decides where the
        // ink starts.
        EXPECT_NEAR (barInk.getY(), c.peakRow >= 0 ? c.peakRow : c.firstFilledRow, 1) << c.level;
        // Below the top quarter the gradient is the low (= middle) colour.
        EXPECT_EQ (image.getPixelAt (15, juce::jmax (c.firstFilledRow + 1, 70)), juce::Colour (gradientColour)) << c.level;
        EXPECT_TRUE (isInk (image.getPixelAt (15, c.firstFilledRow + 1))) << c.level;
        // Two rows up rather than one, because the row directly above the filling may hold the
        // peak line.
        EXPECT_FALSE (isInk (image.getPixelAt (15, c.firstFilledRow - 2))) << c.level;

        // Without a peak line the filling still leaves ink, so the other branch searches for the
        // peak colour itself.
        if (c.peakRow >= 0)
            EXPECT_EQ (image.getPixelAt (15, c.peakRow).getARGB(), c.peakColour) << c.level;
        else
            EXPECT_TRUE (inkIn (image, { 12, 21, 8, 170 }, [] (juce::Colour p) { return p == juce::Colour (0xFFD3D3D3U); }).isEmpty());
    }
}

TEST (VeskLevelMeterLookAndFeel, ScaleTicksLabelsAndChannelNumbers)
{
    MeterScene scene;
    scene.lnf.setShowScale (true);
    // Hides the bars, which would otherwise cover the tick lines at x = 12 to 31.
    scene.lnf.setPlaying (false);
    scene.measure (1.0f);
    const auto image = scene.paint();

    // No bars while not playing.
    EXPECT_FALSE (isInk (image.getPixelAt (15, 120)));

    const auto green = juce::Colour (0xFF00FF00U);
    // Seven ticks in six equal steps from row 21 to row 191: 170 / 6 is about 28.3, which gives
    // 49, 77, 106 and so on. Each runs from x = 8 to x = 35.
    for (int y : { 21, 49, 77, 106, 134, 162, 191 })
    {
        EXPECT_EQ (image.getPixelAt (8, y), green) << y;
        EXPECT_EQ (image.getPixelAt (35, y), green) << y;
        EXPECT_NE (image.getPixelAt (7, y), green) << y;
        EXPECT_NE (image.getPixelAt (36, y), green) << y;
        // The row below must differ, so a tick is one pixel thick.
        EXPECT_NE (image.getPixelAt (20, y + 1), green) << y;

        // Each label lies in (38, y - 10, 20, 20).
        const auto label = inkIn (image, { 36, y - 12, 28, 24 }, isInk);
        // The searched area reaches 2 pixels beyond the label's box on the left, top and bottom.
        // Text that strays outside is therefore seen by the checks below instead of being cut off.
        EXPECT_FALSE (label.isEmpty()) << y;
        EXPECT_GE (label.getX(), 38) << y;
        EXPECT_GE (label.getY(), y - 10) << y;
        EXPECT_LE (label.getBottom(), y + 10) << y;
    }

    // Channel numbers centred at x 16 and 28 in the kit's text colour.
    const auto text = scene.lnf.getKitLookAndFeel().findColour (levelmeter::LevelMeter::textColourId);
    // Text edges are antialiased: faint pixels are skipped, and the rest are compared without
    // their alpha and with some tolerance.
    const auto isText = [text] (juce::Colour p) { return p.getAlpha() > 100 && looktest::near (p.withAlpha (1.0f), text, 40); };
    const auto one = inkIn (image, { 8, 0, 14, 20 }, isText);
    const auto two = inkIn (image, { 22, 0, 12, 20 }, isText);
    ASSERT_FALSE (one.isEmpty());
    ASSERT_FALSE (two.isEmpty());
    // The number stands over the middle of its bar: 12 + 8 / 2 = 16, and 24 + 4 = 28 for the
    // second.
    EXPECT_NEAR (one.getCentreX(), 16, 2);
    EXPECT_NEAR (two.getCentreX(), 28, 2);
}

TEST (VeskLevelMeterLookAndFeel, NarrowMeterDrawsLabelsButNoTickLines)
{
    MeterScene scene;
    scene.lnf.setShowScale (true);
    scene.lnf.setPlaying (false);
    scene.meter.setSize (30, 200);
    const auto image = scene.paint();

    // Column 0 is skipped because the edge line is drawn there.
    EXPECT_TRUE (inkIn (image, { 1, 0, 29, 200 }, [] (juce::Colour p) { return p == juce::Colour (0xFF00FF00U); }).isEmpty());
    const auto label = inkIn (image, { 2, 11, 28, 20 }, isInk);
    ASSERT_FALSE (label.isEmpty());
    // Labels keep their distance from the right side: 38 in the 64 pixel meter is 26 from the
    // right, and 30 - 26 = 4.
    EXPECT_GE (label.getX(), 4);
}

TEST (VeskLevelMeterLookAndFeel, WithoutScaleOnlyBackgroundEdgeAndBars)
{
    MeterScene scene;
    scene.lnf.setPlaying (false);
    const auto image = scene.paint();
    EXPECT_TRUE (inkIn (image, { 1, 0, 63, 200 }, isInk).isEmpty());

    scene.lnf.setPlaying (true);
    scene.measure (0.5f);
    // The same area that was empty before now has ink, so the first check did not pass merely by
    // looking in the wrong place.
    EXPECT_FALSE (inkIn (scene.paint(), { 1, 0, 63, 200 }, isInk).isEmpty());
}

TEST (VeskLevelMeterLookAndFeel, AClippedChannelNumberTurnsTextB)
{
    MeterScene scene;
    scene.lnf.setPlaying (false);
    scene.measure (0.5f);
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    // One full-scale sample in an otherwise silent block is enough to flag the second channel,
    // while the first stays unflagged.
    buffer.setSample (1, 3, 1.0f);
    // Goes straight to the source, since scene.measure would clear the clip flag again.
    scene.source.measureBlock (buffer);
    ASSERT_TRUE (scene.source.getClipFlag (1));

    const auto image = scene.paint();
    const auto isMagenta = [] (juce::Colour p) { return p.getAlpha() > 100 && p.getRed() > 200 && p.getGreen() < 60 && p.getBlue() > 200; };
    // The first channel's number area must stay free of the clip colour.
    EXPECT_TRUE (inkIn (image, { 6, 0, 16, 20 }, isMagenta).isEmpty());
    const auto two = inkIn (image, { 22, 0, 12, 20 }, isMagenta);
    ASSERT_FALSE (two.isEmpty());
    EXPECT_NEAR (two.getCentreX(), 28, 2);
}

TEST (VeskLevelMeterLookAndFeel, GradientFollowsTheSkinAfterARefresh)
{
    MeterScene scene;
    scene.measure (1.0f);
    EXPECT_EQ (scene.paint().getPixelAt (15, 150), juce::Colour (gradientColour));

    // A colour set without a refresh does not reach the cached gradient.
    scene.lnf.setColour (levelMeterGradientLow, juce::Colours::red);
    scene.lnf.setColour (levelMeterGradientMid, juce::Colours::red);
    EXPECT_EQ (scene.paint().getPixelAt (15, 150), juce::Colour (gradientColour));

    scene.lnf.refreshColours();
    EXPECT_EQ (scene.paint().getPixelAt (15, 150), juce::Colour (juce::Colours::red));
}
