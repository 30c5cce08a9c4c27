#pragma once

#include "ui/look/SkinApplier.h"

// Told after a skin has been loaded; the argument holds the new skin.
class SkinChangeListener
{
public:
    virtual ~SkinChangeListener() = default;
    virtual void skinChanged (SkinApplier& applier) = 0;
};
