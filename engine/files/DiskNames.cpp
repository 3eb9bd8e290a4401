#include "engine/files/DiskNames.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Everything that can change what a name resolves to or whether it opens.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string WorkingFolder()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OpensForReading(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return false;
    }
    std::fclose(file);
    // A folder opens for reading here but is no file.
    return !IsFolder(path);
}

} // namespace

kxDiskNames::kxDiskNames(std::string rootFolder) : root(std::move(rootFolder)) {}

kxDiskNames::~kxDiskNames()
{
    if (notify >= 0)
    {
        ::close(notify);
    }
}

void kxDiskNames::Forget(bool watchesToo)
{
    entries.clear();
    listings.clear();
    if (watchesToo && notify >= 0)
    {
        for (const auto& [descriptor, paths] : byDescriptor)
        {
            ::inotify_rm_watch(notify, descriptor);
        }
        byDescriptor.clear();
        watched.clear();
        // What the removals themselves report is of no interest.
        char drain[4096];
        while (::read(notify, drain, sizeof drain) > 0)
        {
        }
    }
}

void kxDiskNames::Refresh()
{
    if (root.empty() || root[0] != '/')
    {
        std::string now = WorkingFolder();
        if (now != workingFolder)
        {
            // The watches name folders of the old working folder.
            Forget(true);
            workingFolder = std::move(now);
        }
    }
    if (notify < 0)
    {
        return;
    }
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(notify, buffer, sizeof buffer);
        if (got <= 0)
        {
            break;
        }
        entries.clear();
        listings.clear();
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0)
            {
                Forget(true);
                return;
            }
            // The folder went (or its file system): its watch is gone with it.
            if ((event->mask & IN_IGNORED) != 0)
            {
                const auto found = byDescriptor.find(event->wd);
                if (found != byDescriptor.end())
                {
                    for (const std::string& path : found->second)
                    {
                        watched.erase(path);
                    }
                    byDescriptor.erase(found);
                }
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool kxDiskNames::Watch(const std::string& path)
{
    if (notify < 0)
    {
        if (notifyFailed)
        {
            return false;
        }
        notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify < 0)
        {
            notifyFailed = true;
            return false;
        }
    }
    // The folders from the root down: "." (or the root) and each folder of the path below it.
    std::string top = root.empty() ? std::string(".") : root;
    std::size_t start = 0;
    if (!root.empty())
    {
        if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() || path[root.size()] != '/')
        {
            return false;
        }
        start = root.size() + 1;
    }
    else if (!path.empty() && path[0] == '/')
    {
        // A name outside the working folder: its folders up to the file system's root would all need watching.
        return false;
    }
    bool knownBefore = true;
    std::string folder = top;
    for (;;)
    {
        if (watched.count(folder) == 0)
        {
            const int descriptor = ::inotify_add_watch(notify, folder.c_str(), kWatchMask);
            if (descriptor >= 0)
            {
                knownBefore = false;
                watched.insert(folder);
                byDescriptor[descriptor].push_back(folder);
            }
            else if (errno != ENOENT && errno != ENOTDIR)
            {
                // Out of watches: the name cannot be kept.
                return false;
            }
            else
            {
                // A folder that is not there is watched through its parent, where it would appear.
                break;
            }
        }
        const std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
        {
            break;
        }
        folder = path.substr(0, slash);
        start = slash + 1;
    }
    return knownBefore;
}

kxDiskNames::Entry kxDiskNames::Lookup(const std::u16string& name,
                                       const std::function<std::string(const std::u16string&)>& resolve)
{
    std::lock_guard<std::mutex> lock(mutex);
    Refresh();
    const auto found = entries.find(name);
    if (found != entries.end())
    {
        return found->second;
    }
    Entry entry;
    entry.path = resolve(name);
    entry.file = OpensForReading(entry.path);
    // Kept only when every folder it passed through was watched before it was resolved: a change made
    // meanwhile is then reported by the next Refresh.
    if (Watch(entry.path))
    {
        entries.emplace(name, entry);
    }
    return entry;
}

std::vector<std::string> kxDiskNames::Listing(const std::string& pattern,
                                              const std::function<std::vector<std::string>(std::string& folder)>& list)
{
    std::lock_guard<std::mutex> lock(mutex);
    Refresh();
    const auto found = listings.find(pattern);
    if (found != listings.end())
    {
        return found->second;
    }
    std::string folder;
    std::vector<std::string> names = list(folder);
    // The folder's own entries and the folders above it decide the listing.
    if (Watch(folder + "/*"))
    {
        listings.emplace(pattern, names);
    }
    return names;
}
