/*
 * Lists the numeric entries of /proc and keeps the processes that pass a chain of tests on owner,
 * executable name, data folder and product. findMatching() drives the scan and matches() decides
 * on one process. A process may end between two steps; its /proc entries then fail to open and the
 * helpers report empty or false, so it drops out of the result.
 */
#include "platform/process/ProcessScanner.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string procPath (pid_t pid, const char* entry) { return "/proc/" + std::to_string (pid) + "/" + entry; }

std::string baseName (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::vector<pid_t> listProcessIds()
{
    std::vector<pid_t> ids;
    if (DIR* dir = ::opendir ("/proc"))
    {
        while (const dirent* e = ::readdir (dir))
        {
            const char* name = e->d_name;
            // Names such as "self" or "meminfo" are passed over. The cast is needed because
            // isdigit is undefined for negative char values.
            if (*name == 0 || ! std::all_of (name, name + std::char_traits<char>::length (name), [] (char c) { return std::isdigit ((unsigned char) c) != 0; }))
                continue;
            const long value = std::strtol (name, nullptr, 10);
            if (value > 0 && value <= INT_MAX)
                ids.push_back ((pid_t) value);
        }
        ::closedir (dir);
    }
    // The folder order is not relied upon; sorting is what makes findFirstMatching() return the
    // lowest matching id.
    std::sort (ids.begin(), ids.end());
    return ids;
}
} // namespace

std::string ProcessScanner::resolvePath (const std::string& path)
{
    if (path.empty())
        return path;
    char buffer[PATH_MAX];
    if (::realpath (path.c_str(), buffer) != nullptr)
        return buffer;
    return path;
}

std::string ProcessScanner::getExecutablePath (pid_t pid)
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink (procPath (pid, "exe").c_str(), buffer, sizeof (buffer) - 1);
    if (n <= 0)
        return {};

    std::string path (buffer, (size_t) n);
    // The kernel adds this mark when the file was unlinked: "/opt/x/mongod (deleted)" becomes
    // "/opt/x/mongod", so base name and path tests still work.
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare (path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize (path.size() - deleted.size());
    return path;
}

bool ProcessScanner::isOwnedByCurrentUser (pid_t pid)
{
    struct stat info;
    if (::stat (procPath (pid, "").c_str(), &info) != 0)
        return false;
    return info.st_uid == ::getuid();
}

// An empty word is refused first, since it would be found in the path of any mapped file.
bool ProcessScanner::mapsFileContaining (pid_t pid, const std::string& word)
{
    if (word.empty())
        return false;

    std::ifstream maps (procPath (pid, "maps"));
    std::string line;
    while (std::getline (maps, line))
    {
        // address perms offset dev inode path: the path starts at the first '/'.
        const auto slash = line.find ('/');
        if (slash != std::string::npos && line.find (word, slash) != std::string::npos)
            return true;
    }
    return false;
}

bool ProcessScanner::usesDataFolder (pid_t pid, const std::string& folder)
{
    std::ifstream in (procPath (pid, "cmdline"), std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    // The arguments in cmdline are separated by zero bytes, so blanks inside a folder name do not
    // split it.
    while (std::getline (in, arg, '\0'))
        args.push_back (arg);
    for (size_t i = 0; i < args.size(); ++i)
    {
        // Folders are compared as plain text: "/data/" does not match "/data", nor does a link to
        // it.
        if (args[i] == "--dbpath=" + folder)
            return true;
        if (args[i] == "--dbpath" && i + 1 < args.size() && args[i + 1] == folder)
            return true;
    }
    return false;
}

// Owner, name and, when given, data folder must all fit. After that one sign of the product is
// enough: the word in the executable's path, a known path, or the word in a mapped file. Reading
// the mappings comes last because it may go through many lines.
bool ProcessScanner::matches (pid_t pid, const Criteria& criteria)
{
    if (! isOwnedByCurrentUser (pid))
        return false;

    const auto exe = getExecutablePath (pid);
    if (exe.empty() || baseName (exe) != criteria.executableName)
        return false;

    if (! criteria.dataFolder.empty() && ! usesDataFolder (pid, criteria.dataFolder))
        return false;

    // Without the empty test an unset word would match here, as find() locates an empty string at
    // 0.
    if (! criteria.productWord.empty() && exe.find (criteria.productWord) != std::string::npos)
        return true;

    // The path read from /proc has its links resolved already, so a known path that is a link must
    // be resolved before it can equal it.
    for (const auto& known : criteria.knownExecutablePaths)
        if (! known.empty() && (exe == known || exe == resolvePath (known)))
            return true;

    return mapsFileContaining (pid, criteria.productWord);
}

std::vector<pid_t> ProcessScanner::findMatching (const Criteria& criteria, const std::set<pid_t>& skip)
{
    std::vector<pid_t> found;
    // Without a name to look for the result is empty, not a list of all processes.
    if (criteria.executableName.empty())
        return found;

    const pid_t self = ::getpid();
    for (const pid_t pid : listProcessIds())
        if (pid != self && skip.count (pid) == 0 && matches (pid, criteria))
            found.push_back (pid);
    return found;
}

std::optional<pid_t> ProcessScanner::findFirstMatching (const Criteria& criteria, const std::set<pid_t>& skip)
{
    const auto all = findMatching (criteria, skip);
    if (all.empty())
        return std::nullopt;
    return all.front();
}
