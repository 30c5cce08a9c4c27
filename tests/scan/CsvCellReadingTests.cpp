// The metadata import's readings of single cells, with inputs the CSV fuzz
// target found. Skipped until the import mends them (each says which).

#include "scan/VeskCSVScanner.h"

#include <gtest/gtest.h>

// A cell is taken as UTF-8 whatever its bytes; the list reading then walks
// the text character by character and reads past the end of a sequence cut
// short ("\xe2" at the end) or of one whose lead byte promises more.
TEST (CsvCellReading, AListCellThatIsNoValidUtf8IsReadWithinItsBytes)
{
    GTEST_SKIP() << "fuzz finding: VeskCSVScanner::parseCSVList reads past the end of a cell that is no valid UTF-8 (heap-buffer-overflow "
                    "in juce::CharPointer_UTF8::operator*); the import is to repair cells before reading them";

    for (const char* cell : { "[a, b\xe2]", "\xf0", "x,\xc3" })
    {
        auto text = juce::String::fromUTF8 (cell, (int) std::strlen (cell));
        for (const auto& item : VeskCSVScanner::parseCSVList (text))
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (item.toRawUTF8(), (int) item.getNumBytesAsUTF8())) << cell;
    }
}

// A date whose year (or any other field) is beyond the calendar's range
// overflows the date arithmetic (signed overflow in juce::Time's days
// from year 0); it is no date.
TEST (CsvCellReading, ADateWithFieldsBeyondTheCalendarIsNoDate)
{
    GTEST_SKIP() << "fuzz finding: VeskCSVScanner::parseCSVDate hands years like 123456787 to juce::Time, whose day count overflows "
                    "(juce_Time.cpp:145, daysFromYear0); the date reading is to bound its fields";

    for (const char* cell : { "123456787-01-01T00:00:00", "2024-999999999-01T00:00:00", "2024-01-01T2147483647:00:00" })
        EXPECT_EQ (VeskCSVScanner::parseCSVDate (cell), 0) << cell;
}
