/*
 * Appends time-stamped lines to a file and masks secrets in JSON values. A mutex guards the file
 * handle, so threads can share one log, and lines are dropped while no file is open. write does
 * not mask anything itself; callers run maskSecrets on a value before turning it into text.
 */
#include "ServiceLog.h"

#include "QueryMatcher.h"

#include <chrono>
#include <ctime>

namespace service
{

// Takes no lock, so no other thread may still be using the log.
ServiceLog::~ServiceLog()
{
    if (file != nullptr)
        std::fclose (file);
}

bool ServiceLog::open (const std::string& path)
{
    std::lock_guard<std::mutex> g (lock);
    // Opening again closes the earlier file first; if the new one fails, file is null and later
    // writes do nothing.
    if (file != nullptr)
        std::fclose (file);
    file = std::fopen (path.c_str(), "a");
    return file != nullptr;
}

void ServiceLog::write (const std::string& level, const std::string& text)
{
    const auto now = std::chrono::system_clock::now();
    const auto t = std::chrono::system_clock::to_time_t (now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (now.time_since_epoch()).count() % 1000;
    std::tm tm {};
    // gmtime_r fills the local struct, so this can run before the lock is taken.
    gmtime_r (&t, &tm);
    char stamp[64];
    std::snprintf (stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   static_cast<int> (ms));

    std::string clean;
    clean.reserve (text.size());
    // Line breaks become blanks, so one text cannot spread over several log lines.
    for (char c : text)
        clean += (static_cast<unsigned char> (c) < 0x20) ? ' ' : c;

    std::lock_guard<std::mutex> g (lock);
    if (file == nullptr)
        return;
    std::fprintf (file, "%s %s %s\n", stamp, level.c_str(), clean.c_str());
    std::fflush (file);
}

bool ServiceLog::isSecretName (const std::string& key)
{
    const auto k = QueryMatcher::toLower (key);
    // Whole names are compared: "ApiKey" is masked, "apiKey2" is not.
    return k == "apikey" || k == "api_key" || k == "token" || k == "password" || k == "secret" || k == "authorization";
}

Json ServiceLog::maskSecrets (const Json& value)
{
    if (value.is_object())
    {
        Json out = Json::object();
        // A secret member is replaced whole, even when its value is an object or array.
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = isSecretName (it.key()) ? Json ("***") : maskSecrets (it.value());
        return out;
    }
    if (value.is_array())
    {
        Json out = Json::array();
        for (const auto& v : value)
            out.push_back (maskSecrets (v));
        return out;
    }
    return value;
}

} // namespace service
