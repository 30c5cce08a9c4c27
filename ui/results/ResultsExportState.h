#pragma once

#include "core/VeskSound.h"

// What the results table needs to know of the exporter: whether a sound was
// already sent since the application started (its rows are marked). The
// export controller implements it; without one no row is marked.
class ResultsExportState
{
public:
    virtual ~ResultsExportState() = default;
    virtual bool wasExported (const VeskSound& sound) const = 0;
};
