#pragma once

#include <cstdint>
#include <string>

// Hands one region of an exported file to a running workstation.
class RegionSpotter
{
public:
    virtual ~RegionSpotter() = default;

    // 0 sent and accepted, -1 no receiver window, -2 the receiver did not
    // accept the request (or did not answer in time).
    virtual int spotRegion (std::int16_t trackOffset, std::int32_t sampleLocation, std::int16_t stream, const std::string& name) = 0;
};
