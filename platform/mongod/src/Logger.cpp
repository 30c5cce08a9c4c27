/*
 * Writes time-stamped log lines to a file, or to standard output when no log path was set. open()
 * records the path and gets the descriptor, rotate() moves the file aside and swaps in a new
 * descriptor, and log() writes to whichever is current. The three take the same mutex, so a
 * rotation cannot fall in the middle of a line; moveAside() relies on its caller holding it.
 */
#include "Logger.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mongod
{

static std::string timestamp (bool forFileName)
{
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (now.time_since_epoch()).count();
    time_t secs = (time_t) (ms / 1000);
    struct tm tmv;
    gmtime_r (&secs, &tmv);
    char buf[64];
    // The form for file names has dashes in place of the colons and no closing Z.
    if (forFileName)
        snprintf (buf, sizeof buf, "%04d-%02d-%02dT%02d-%02d-%02d.%03d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                  (int) (ms % 1000));
    else
        snprintf (buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                  (int) (ms % 1000));
    return buf;
}

Logger::~Logger()
{
    if (fd >= 0)
        ::close (fd);
}

bool Logger::moveAside (std::string& error)
{
    struct stat st;
    // No file at path means there is nothing to move, which counts as success.
    if (stat (path.c_str(), &st) != 0)
        return true;
    std::string target;
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        target = path + "." + timestamp (true);
        if (stat (target.c_str(), &st) != 0)
            break;
        // Names differ by the millisecond, so waiting one gives a new name to try when this one is
        // taken.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (rename (path.c_str(), target.c_str()) != 0)
    {
        error = "cannot rename log file: " + std::string (strerror (errno));
        return false;
    }
    return true;
}

bool Logger::open (const std::string& logPath, bool append, std::string& error)
{
    std::lock_guard<std::mutex> lock (mutex);
    path = logPath;
    if (! append && ! moveAside (error))
        return false;
    fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = "cannot open log file " + path + ": " + strerror (errno);
        return false;
    }
    return true;
}

bool Logger::rotate (std::string& error)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (path.empty())
        return true;
    if (! moveAside (error))
        return false;
    // The new file is opened before the old descriptor is closed. If that fails, fd still refers
    // to the renamed file and logging goes on there.
    int nfd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (nfd < 0)
    {
        error = "cannot reopen log file: " + std::string (strerror (errno));
        return false;
    }
    if (fd >= 0)
        ::close (fd);
    fd = nfd;
    return true;
}

void Logger::log (char severity, const char* component, const std::string& message)
{
    std::string line = timestamp (false) + " " + severity + " " + component + " " + message + "\n";
    std::lock_guard<std::mutex> lock (mutex);
    // Standard output is used only if no path was ever set and quiet is off; quiet does not
    // silence a log file.
    int target = fd >= 0 ? fd : (path.empty() && ! quiet ? 1 : -1);
    if (target < 0)
        return;
    size_t off = 0;
    while (off < line.size())
    {
        // A write may take only part of the line, so the rest is sent from off. An interrupted
        // call is repeated; after another error the rest of the line is dropped.
        ssize_t n = ::write (target, line.data() + off, line.size() - off);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        off += (size_t) n;
    }
}

} // namespace mongod
