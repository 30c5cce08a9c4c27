#pragma once

#include "ui/waveform/EdgeHandle.h"

// A fade flag at the fade-in end (side 0) or the fade-out start (side 1).
class FadeHandle : public EdgeHandle
{
public:
    explicit FadeHandle (int handleSide);

    int getSide() const { return side; }

private:
    int side;
};
