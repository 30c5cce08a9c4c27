#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace service::test
{

// One running orvanta-service on free ports with its own temporary data
// folder; stopped (and its folder removed) when the object goes away. The
// child is also told to die with the test process, so nothing outlives a
// crashed test.
class ServiceProcess
{
public:
    struct Options
    {
        bool seed = true;
        bool testHooks = true;
        bool plainHttp = false;
        std::vector<std::string> extraArgs;
        std::string dataFolder; // empty: a fresh temporary folder owned by this object
    };

    ServiceProcess();
    explicit ServiceProcess (Options options);
    ~ServiceProcess();

    ServiceProcess (const ServiceProcess&) = delete;
    ServiceProcess& operator= (const ServiceProcess&) = delete;

    void start();
    // Asks the service to stop (SIGTERM) and waits; returns its exit status.
    int stop();

    const std::string& baseUrl() const noexcept { return base; }
    const std::string& httpUrl() const noexcept { return plainBase; }
    const std::string& dataFolder() const noexcept { return data; }
    const std::string& logFile() const noexcept { return logPath; }
    std::string url (const std::string& path) const { return base + path; }
    pid_t pid() const noexcept { return child; }

    // Starts args[0] with these arguments as a child that dies with this
    // process; prepareChild runs in the child just before the program starts.
    static pid_t spawnTiedToThisProcess (std::vector<std::string> args, const std::function<void()>& prepareChild);

private:
    Options options;
    std::string data;
    std::string scratch; // temporary folder owned by this object
    std::string logPath;
    std::string base;
    std::string plainBase;
    pid_t child = -1;
};

} // namespace service::test
