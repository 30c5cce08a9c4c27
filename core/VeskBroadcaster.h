#pragma once

#include "core/VeskListener.h"

#include <vector>

// Base of the program's broadcasters: a plain list of listeners that each
// subclass adds to, removes from and notifies itself (no lock of its own).
class VeskBroadcaster
{
public:
    virtual ~VeskBroadcaster() = default;

    std::vector<VeskListener*> listeners;
};
