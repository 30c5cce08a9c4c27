/*
 * Checks how seconds become timecode text, in a full form and in a short form that drops leading
 * zeros.
 */
#include "core/TimeText.h"

#include <gtest/gtest.h>

TEST (TimeText, FullAndShortForms)
{
    struct Case
    {
        double seconds;
        const char* full;
        const char* shortForm;
    };
    // Rounding to whole milliseconds comes before the split into parts: 59.9996 becomes 60000 ms
    // and carries into a minute, while 59.9994 becomes 59999 ms and does not.
    const Case cases[] = {
        { 3723.5, "01:02:03.500", "1:02:03.500" },
        { 65.5, "00:01:05.500", "1:05.500" },
        { 10.0, "00:00:10.000", "10.000" },
        { 0.25, "00:00:00.250", ".250" },
        { 0.0, "00:00:00.000", ".000" },
        { 59.9996, "00:01:00.000", "1:00.000" },
        { 59.9994, "00:00:59.999", "59.999" },
        { 0.0005, "00:00:00.001", ".001" },
        { 0.0004999, "00:00:00.000", ".000" },
        { 3599.9995, "01:00:00.000", "1:00:00.000" },
        { 360000.0, "100:00:00.000", "100:00:00.000" },
        { 600.0, "00:10:00.000", "10:00.000" },
        { 0.999, "00:00:00.999", ".999" },
        { 86400.0 * 30, "720:00:00.000", "720:00:00.000" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (formatTimecode (c.seconds), juce::String (c.full)) << c.seconds;
        EXPECT_EQ (formatTimecodeShort (c.seconds), juce::String (c.shortForm)) << c.seconds;
    }
}

TEST (TimeText, ShortFormOfLargeValuesDoesNotOverflow)
{
    // Beyond 2^31 milliseconds (about 24.8 days).
    EXPECT_EQ (formatTimecodeShort (2147484.0), "596:31:24.000");
    // The hours already have more than two digits here, so the short form has nothing to drop.
    EXPECT_EQ (formatTimecodeShort (1.0e9), formatTimecode (1.0e9));
    // Here the milliseconds exceed even 64 bits, so only some text is required.
    EXPECT_FALSE (formatTimecodeShort (1.0e30).isEmpty());
}
