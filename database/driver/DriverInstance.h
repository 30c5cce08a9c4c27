#pragma once

namespace driver
{
// The database driver's process-wide set-up (mongoc_init / mongoc_cleanup).
// The application creates one before any other driver object and destroys
// it after the last. Instances may nest: the first one initialises the
// driver, the last one to go cleans it up. libmongoc cannot be set up again
// after its clean-up, so a DriverInstance made after that throws
// std::logic_error. libmongoc's own log messages are switched off: every
// failure reaches the caller as a DriverException.
class DriverInstance
{
public:
    DriverInstance();
    ~DriverInstance();
    DriverInstance (const DriverInstance&) = delete;
    DriverInstance& operator= (const DriverInstance&) = delete;

    // Whether a DriverInstance is alive now.
    static bool isActive() noexcept;
};
} // namespace driver
