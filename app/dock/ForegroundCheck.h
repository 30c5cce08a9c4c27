#pragma once

#include <functional>

// Whether this application is the one in front: true when the desktop has
// no active window, tells none (no window manager, no display), or when
// the active window is one of this process's windows. On X11 it reads the
// root window's _NET_ACTIVE_WINDOW and compares it with our windows and
// with the window's _NET_WM_PID. Message thread.
bool isApplicationInForeground();

// The check that the panels and the main component use; tests replace it.
using ForegroundQuery = std::function<bool()>;
