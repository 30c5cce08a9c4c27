#pragma once

#include "ui/waveform/EdgeHandle.h"

// A crop handle at one edge of the selection (side 0 the start, side 1 the end).
class CropHandle : public EdgeHandle
{
public:
    explicit CropHandle (int handleSide);

    int getSide() const { return side; }

private:
    int side;
};
