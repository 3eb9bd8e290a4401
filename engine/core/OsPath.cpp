/*
 * Finds files on a case-sensitive disk from names in any letter case, and lists folders by
 * wildcard. Path resolution walks component by component, trying the exact name first and scanning
 * the folder only when that fails. Comparisons use upper-cased UTF-16, while matched names keep
 * their spelling on disk. Nothing is cached between calls, so answers follow the disk as it
 * stands.
 */
#include "engine/core/OsPath.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "engine/core/WideString.h"
#include "platform/core/CodePage.h"

namespace
{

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
            // 0xE9 becomes 0xC9. 0xF7 is skipped because it is the division sign, and 0xFF because
            // its capital lies outside Latin-1.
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
    // readdir promises no order, so the smallest name by bytes is taken: with both "Map" and "MAP"
    // present, "MAP" wins every time.
    return *std::min_element(matches.begin(), matches.end());
}

// "*" any run, "?" any one character, everything else equal after folding.
bool GlobMatch(std::u16string_view pattern, std::u16string_view name)
{
    // Both arguments must already be folded. Only the latest star is remembered: on a mismatch it
    // swallows one more character and matching restarts behind it. For "*AB" against "AAB", B
    // fails on the second A, the star takes the first A, and AB then matches.
    std::size_t p = 0, n = 0;
    std::size_t star = std::u16string_view::npos, resume = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n]))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == u'*')
        {
            star = p++;
            resume = n;
        }
        else if (star != std::u16string_view::npos)
        {
            p = star + 1;
            n = ++resume;
        }
        else
        {
            return false;
        }
    }
    // The name is used up, so only stars, which can match nothing, may remain.
    while (p < pattern.size() && pattern[p] == u'*')
    {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

bool WildcardMatchNoCase(std::string_view pattern, std::string_view name)
{
    if (name == "." || name == "..")
    {
        return false;
    }
    const std::u16string p = Folded(pattern);
    const std::u16string n = Folded(name);
    const bool hasDot = n.find(u'.') != std::u16string::npos;
    // A final dot asks for names without an extension: "*." is tested as "*" and takes "MAPS" but
    // not "A.TXT". Patterns made only of dots skip this rule.
    if (p.size() > 1 && p.back() == u'.' && p.find_first_not_of(u'.') != std::u16string::npos)
    {
        return !hasDot && GlobMatch(std::u16string_view(p).substr(0, p.size() - 1), n);
    }
    // For a name without a dot the ".*" may be dropped, so "*.*" takes "README" too.
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0 && !hasDot &&
        GlobMatch(std::u16string_view(p).substr(0, p.size() - 2), n))
    {
        return true;
    }
    return GlobMatch(p, n);
}

bool WildcardListsFolders(std::string_view pattern)
{
    const std::size_t slash = pattern.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    return last.size() > 1 && last.back() == '.' && last.find_first_not_of('.') != std::string_view::npos;
}

std::vector<std::string> FindOsFiles(std::string_view utf8Pattern)
{
    std::string pattern(utf8Pattern);
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : ResolveOsPath(pattern.substr(0, slash + 1));
    const std::string wildcard = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (d == nullptr)
    {
        return names;
    }
    while (const dirent* e = ::readdir(d))
    {
        if (WildcardMatchNoCase(wildcard, e->d_name))
        {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    std::vector<std::pair<std::u16string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names)
    {
        // Each name is folded once, not in each comparison. std::move is only a cast here, so
        // Folded still reads the name before the pair takes it.
        keyed.emplace_back(Folded(name), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& entry : keyed)
    {
        names.push_back(std::move(entry.second));
    }
    return names;
}

std::string ResolveOsPath(std::string_view utf8Path)
{
    std::string path(utf8Path);
    std::replace(path.begin(), path.end(), '\\', '/');
    // An exact hit needs no folder scan, and keeps doubled or trailing slashes that the walk below
    // drops.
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
    // Turns false at the first component without a match: nothing can be found below it, so the
    // rest is appended as given.
    bool resolving = true;
    while (pos <= path.size())
    {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
        {
            slash = path.size();
        }
        const std::string component = path.substr(pos, slash - pos);
        pos = slash + 1;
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
