// The metadata import's readings of single cells, with inputs the CSV fuzz
// target found.

#include "scan/VeskCSVScanner.h"

#include <gtest/gtest.h>

// A cell is taken as UTF-8 whatever its bytes; the list reading then walks
// the text character by character and reads past the end of a sequence cut
// short ("\xe2" at the end) or of one whose lead byte promises more.
TEST (CsvCellReading, AListCellThatIsNoValidUtf8IsReadWithinItsBytes)
{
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
    for (const char* cell : { "123456787-01-01T00:00:00", "2024-999999999-01T00:00:00", "2024-01-01T2147483647:00:00" })
        EXPECT_EQ (VeskCSVScanner::parseCSVDate (cell), 0) << cell;
}
