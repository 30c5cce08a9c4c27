#include "database/driver/DriverInstance.h"

#include <mongoc/mongoc.h>

#include <mutex>
#include <stdexcept>

namespace driver
{
namespace
{
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

int liveInstances = 0;
bool cleanedUp = false;
} // namespace

DriverInstance::DriverInstance()
{
    const std::lock_guard<std::mutex> l (lock());
    if (cleanedUp)
        throw std::logic_error ("the database driver cannot be initialised again after its clean-up");
    if (liveInstances++ == 0)
    {
        mongoc_init();
        // libmongoc's own log goes to standard error by default; the
        // application reports failures through the exceptions instead.
        mongoc_log_set_handler (nullptr, nullptr);
    }
}

DriverInstance::~DriverInstance()
{
    const std::lock_guard<std::mutex> l (lock());
    if (--liveInstances == 0)
    {
        mongoc_cleanup();
        cleanedUp = true;
    }
}

bool DriverInstance::isActive() noexcept
{
    const std::lock_guard<std::mutex> l (lock());
    return liveInstances > 0;
}
} // namespace driver
