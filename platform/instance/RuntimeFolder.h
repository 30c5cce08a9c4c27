#pragma once

#include <string>

namespace instance
{
// The per-user folder for the lock and the socket of the single-instance
// hand-over: "<$XDG_RUNTIME_DIR>/<appName>" when that variable names an
// absolute folder owned by this user, else the fallback folder the caller
// gives (the application-data folder's "Runtime" folder). The first of the
// two that can be prepared (see prepareFolder) is returned; empty when
// neither can.
std::string chooseRuntimeFolder (const std::string& appName, const std::string& fallbackFolder);

// Creates the folder (and missing parents) when needed and makes sure that
// it is a real folder (not a link) owned by this user with mode 0700.
// False when it is not and cannot be made so.
bool prepareFolder (const std::string& path);
} // namespace instance
