/*
 * Checks that two lookups by column id, one giving an optional field and the other its text, agree
 * with each other.
 */
#include "core/SoundFieldInfo.h"

#include <gtest/gtest.h>

TEST (SoundFieldInfo, FieldOfAColumnIsNoneExactlyWhereTheTextSaysUnknown)
{
    for (const auto& row : getSoundFieldSchema())
        EXPECT_NE (row.field.toString(), unknownFieldIdentifier) << "no field may be named like the sentinel";

    // Starts below the schema's ids, which are positive, so the branch without a field runs too.
    for (int column = -1; column <= 100; ++column)
    {
        SCOPED_TRACE (column);
        const auto field = findFieldForColumn (column);
        const auto text = getFieldIdentifierForColumn (column);
        if (field)
        {
            EXPECT_EQ (field->toString(), text);
        }
        else
        {
            EXPECT_EQ (text, unknownFieldIdentifier);
        }
    }
}

TEST (SoundFieldInfo, EveryTwinColumnNamesAField)
{
    for (const auto& row : getSoundFieldSchema())
    {
        const auto twin = getNormalizedColumnId (row.columnId);
        // A column without a twin gives back its own id: 9 gives 9, while 3 gives 4.
        if (twin != row.columnId)
        {
            EXPECT_TRUE (findFieldForColumn (twin).has_value()) << row.field.toString();
        }
    }
}
