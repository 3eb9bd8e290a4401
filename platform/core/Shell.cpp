/*
 * Finds the per-user configuration folder from the environment and creates its last level if that
 * is missing; the parent folders must already exist.
 */
#include "platform/core/Shell.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform
{

namespace
{

bool IsFolder(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void DropTrailingSlashes(std::string& path)
{
    // The size test keeps the root folder "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
}

} // namespace

bool ApplicationDataFolder(std::string& folder)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
    {
        folder = config;
        DropTrailingSlashes(folder);
        return IsFolder(folder) || (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
    {
        return false;
    }
    // Built in a local, so a failure on this path leaves the caller's string unchanged.
    std::string path = home;
    DropTrailingSlashes(path);
    path += "/.config";
    if (!IsFolder(path) && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        return false;
    }
    folder = path;
    return true;
}

} // namespace platform
