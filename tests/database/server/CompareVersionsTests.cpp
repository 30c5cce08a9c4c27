/*
 * Checks that compareVersions compares numerically and counts missing fields as zero: "4.4" equals
 * "4.4.0" but comes before "4.4.18", "10.0" comes after "9.9", and an empty version precedes
 * "4.4".
 */
#include "database/server/CompareVersions.h"

#include <gtest/gtest.h>

TEST (CompareVersions, ComparesFieldByFieldAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    for (auto c :
         { Case { "4.4.18", "4.4.18", 0 }, Case { "4.4", "4.4.18", -1 }, Case { "4.4.0", "4.4", 0 }, Case { "5.0", "4.4.18", 1 }, Case { "10.0", "9.9", 1 },
           Case { "", "", 0 }, Case { "", "4.4", -1 }, Case { "", "4.4.18", -1 }, Case { "4.2.0", "4.4.18", -1 }, Case { "4.4.29", "4.4.18", 1 } })
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}
