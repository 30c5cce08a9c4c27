/*
 * A candidate folder is created if missing, checked for type and owner, and then given its mode,
 * in that order. chooseRuntimeFolder() runs this for the XDG location and falls back to the
 * caller's folder when any step fails.
 */
#include "platform/instance/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace instance
{
namespace
{
bool makeFolders (const std::string& path)
{
    if (path.empty())
        return false;

    struct stat st
    {
    };
    if (::lstat (path.c_str(), &st) == 0)
        return true; // exists; prepareFolder checks what it is

    // Parents are made first, by recursion. For "/a" the slash is at 0, which ends the recursion
    // before the root.
    const auto slash = path.find_last_of ('/');
    if (slash != std::string::npos && slash > 0 && ! makeFolders (path.substr (0, slash)))
        return false;

    // EEXIST counts as success because another process may create the folder after the lstat
    // above.
    return ::mkdir (path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool isOwnFolder (const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow a link at the end of the path, so a link to a folder fails S_ISDIR.
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == ::getuid();
}
} // namespace

bool prepareFolder (const std::string& path)
{
    if (path.empty() || path.front() != '/' || ! makeFolders (path) || ! isOwnFolder (path))
        return false;

    struct stat st
    {
    };
    if (::lstat (path.c_str(), &st) != 0)
        return false;

    // The mask 07777 takes in the setuid, setgid and sticky bits, so 02700 is corrected just as
    // 0755 is.
    if ((st.st_mode & 07777) != 0700 && ::chmod (path.c_str(), 0700) != 0)
        return false;

    return true;
}

std::string chooseRuntimeFolder (const std::string& appName, const std::string& fallbackFolder)
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"))
    {
        const std::string base (runtime);
        // The base is tested before prepareFolder(), which would otherwise create it when missing.
        if (! base.empty() && base.front() == '/' && isOwnFolder (base))
        {
            const auto folder = base + "/" + appName;
            if (prepareFolder (folder))
                return folder;
        }
    }

    if (prepareFolder (fallbackFolder))
        return fallbackFolder;

    return {};
}
} // namespace instance
