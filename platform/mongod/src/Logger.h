#pragma once

#include <mutex>
#include <string>

namespace mongod
{

// The server log: one line per call, written whole. With a log path the
// file is created 0600; an existing file is first moved aside under a name
// that ends in the time of the move, and logRotate does the same.
class Logger
{
public:
    ~Logger();
    // Returns false (with a reason) when the file cannot be opened.
    bool open (const std::string& path, bool append, std::string& error);
    bool rotate (std::string& error);
    void log (char severity, const char* component, const std::string& message);
    bool verbose = false;
    bool quiet = false;

private:
    bool moveAside (std::string& error);
    std::mutex mutex;
    std::string path;
    int fd = -1;
};

} // namespace mongod
