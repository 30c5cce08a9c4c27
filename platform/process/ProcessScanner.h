#pragma once

#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// Finds running processes through /proc: those whose executable has a given
// base name and that belong to a given product (its word appears in the
// executable's path or in the path of a file the process has mapped, or the
// executable is one of a list of known paths).
//
// Only processes of the current user are considered: processes of other
// users are skipped (their details are unreadable to us, and they are never
// ours to stop).
class ProcessScanner
{
public:
    struct Criteria
    {
        std::string executableName; // exact, case-sensitive base name ("mongod")
        std::string productWord; // case-sensitive ("Orvanta"); empty: no word match
        std::vector<std::string> knownExecutablePaths; // matched exactly after resolving links
        // When set, the process's data folder: a match must also have been
        // started with "--dbpath <folder>" (or "--dbpath=<folder>"), so that a
        // server of another home or profile is never taken for ours.
        std::string dataFolder;
    };

    // Every matching process, in ascending process id, except those in skip
    // and this process itself.
    static std::vector<pid_t> findMatching (const Criteria& criteria, const std::set<pid_t>& skip = {});
    static std::optional<pid_t> findFirstMatching (const Criteria& criteria, const std::set<pid_t>& skip = {});

    static bool matches (pid_t pid, const Criteria& criteria);
    // Whether the process was started with "--dbpath folder" or "--dbpath=folder".
    static bool usesDataFolder (pid_t pid, const std::string& folder);

    // The executable's full path (" (deleted)" removed when the file was
    // replaced while running); empty when unreadable.
    static std::string getExecutablePath (pid_t pid);
    static bool isOwnedByCurrentUser (pid_t pid);
    static bool mapsFileContaining (pid_t pid, const std::string& word);

    // A path with its symbolic links resolved (the path itself when it cannot be).
    static std::string resolvePath (const std::string& path);
};
