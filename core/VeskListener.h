#pragma once

// Base of the program's listener interfaces (scanning, sign-in, sound
// loading, export). Broadcasters keep VeskListener pointers and cast each to
// their own interface when they notify.
class VeskListener
{
public:
    virtual ~VeskListener() = default;

    // Kept empty; the derived interfaces add their own notifications.
    virtual void listenerBaseHook() {}
};
