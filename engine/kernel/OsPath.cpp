/*
 * Finds the on-disk spelling of an engine path where file names are case-sensitive. OsPathFromWide
 * trims and converts the text, then ResolveOsPath tries the path as it stands and only on a miss
 * walks it component by component, searching directories with folded names. For "maps\world.kxw"
 * the walk can give "Maps", then "Maps/World.KXW".
 */
#include "engine/kernel/OsPath.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "engine/kernel/WideString.h"
#include "platform/core/CodePage.h"

namespace
{

// Any kind of entry counts, directories included, which the walk over components relies on.
bool Exists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

std::u16string Folded(std::string_view utf8)
{
    std::u16string text = platform::Utf16FromUtf8(utf8);
    for (char16_t& c : text)
    {
        // ASCII and Latin-1 letters are enough for the game's data names.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        {
            // 0xE9 becomes 0xC9, its capital. 0xF7 is the division sign and 0xFF has its capital
            // elsewhere, so both stay out.
            c = static_cast<char16_t>(c - 0x20);
        }
    }
    return text;
}

// The entry of `dir` that matches `name` without regard to case, or an empty string.
std::string FindNoCase(const std::string& dir, const std::string& name)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
    {
        return {};
    }
    const std::u16string want = Folded(name);
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(d))
    {
        if (Folded(e->d_name) == want)
        {
            matches.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    if (matches.empty())
    {
        return {};
    }
    // Directory order is not fixed, so the smallest name is taken to give the same answer each
    // time: "MAPS" before "Maps".
    return *std::min_element(matches.begin(), matches.end());
}

} // namespace

std::string ResolveOsPath(std::string_view utf8Path)
{
    std::string path(utf8Path);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || Exists(path))
    {
        return path;
    }
    std::string out;
    std::size_t pos = 0;
    if (path[0] == '/')
    {
        out = "/";
        pos = 1;
    }
    // Turns false at the first component without a match. Nothing below it can exist, so the rest
    // is appended without searching.
    bool resolving = true;
    // `pos` may equal the size after a trailing slash; that last round sees an empty component and
    // ends the loop.
    while (pos <= path.size())
    {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
        {
            slash = path.size();
        }
        const std::string component = path.substr(pos, slash - pos);
        pos = slash + 1;
        // Doubled and trailing slashes vanish here: "Maps//a/" becomes "Maps/a".
        if (component.empty())
        {
            continue;
        }
        const std::string dir = out.empty() ? std::string() : out;
        std::string next = dir.empty() || dir.back() == '/' ? dir + component : dir + "/" + component;
        if (resolving && component != "." && component != ".." && !Exists(next))
        {
            const std::string match = FindNoCase(dir.empty() ? "." : dir, component);
            if (!match.empty())
            {
                next = dir.empty() || dir.back() == '/' ? dir + match : dir + "/" + match;
            }
            else
            {
                resolving = false;
            }
        }
        out = next;
    }
    return out;
}

std::string OsPathFromWide(std::u16string_view path)
{
    return ResolveOsPath(platform::Utf8FromUtf16(Trim(path)));
}
