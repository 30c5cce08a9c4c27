#pragma once

#include <string>
#include <vector>

namespace mongod
{

// The command line of the server.
class ServerOptions
{
public:
    // Returns false with a message for an unknown or incomplete option.
    bool parse (int argc, char** argv, std::string& error);

    std::vector<std::string> argv;
    std::string dbPath = "/data/db";
    int port = 27017;
    std::string bindIp = "127.0.0.1";
    std::string logPath;
    bool logAppend = false;
    bool quiet = false;
    int verbosity = 0;
    bool version = false;
};

} // namespace mongod
