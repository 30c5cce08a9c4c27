/*
 * Builds the options document for a find from the values that were set. Presence decides for
 * numbers, so a limit of 0 is sent, while an empty sort or projection is left out.
 */
#include "database/driver/FindOptions.h"

#include "database/driver/DocumentBuilder.h"

namespace driver
{
Document FindOptions::toDocument() const
{
    DocumentBuilder b;
    if (limit)
        b.appendInt64 ("limit", *limit);
    if (batchSize)
        b.appendInt32 ("batchSize", *batchSize);
    if (skip)
        b.appendInt64 ("skip", *skip);
    if (sort && ! sort->empty())
        b.appendDocument ("sort", *sort);
    if (projection && ! projection->empty())
        b.appendDocument ("projection", *projection);
    return b.build();
}
} // namespace driver
