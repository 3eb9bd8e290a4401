/*
 * Answers questions about engine names by walking one shared list of sources in the order they
 * were added. The folder source turns a name into an operating-system path and asks its
 * kxDiskNames memory before touching the disk, while tests for writing go to the disk directly.
 * Opening and listing stop at the first source that succeeds, so the order of the AddSource calls
 * decides which copy of a file is used. The list has no lock of its own and must not change while
 * other threads look names up.
 */
#include "engine/files/FileSystem.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/OsPath.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/DiskNames.h"
#include "platform/core/CodePage.h"

namespace
{

// The list is a local static, so it is built on first use and code that runs before main can
// already add sources.
std::vector<std::unique_ptr<kxFileSource>>& Sources()
{
    static std::vector<std::unique_ptr<kxFileSource>> sources;
    return sources;
}

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// ---- the folder tree ----

kxDiskSource::kxDiskSource(const std::u16string& rootFolder) : root(platform::Utf8FromUtf16(Trim(rootFolder)))
{
    // kxDiskNames::Watch compares the front of a path with this root and expects a slash right
    // after it, and OsName adds that slash itself. "Data//" becomes "Data"; the size test keeps a
    // lone "/" from turning into the empty root, which means the working folder.
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\'))
    {
        root.pop_back();
    }
    names = std::make_unique<kxDiskNames>(root);
}

kxDiskSource::~kxDiskSource() = default;

std::string kxDiskSource::OsName(const std::u16string& name) const
{
    if (root.empty())
    {
        return OsPathFromWide(name);
    }
    return ResolveOsPath(root + "/" + platform::Utf8FromUtf16(Trim(name)));
}

bool kxDiskSource::CanRead(const std::u16string& name) const
{
    if (Trim(name).empty())
    {
        return false;
    }
    // OsName runs only when the name is not remembered. It is called while kxDiskNames holds its
    // mutex, so the callback must not use `names` itself.
    return names->Lookup(name, [this](const std::u16string& n) { return OsName(n); }).file;
}

bool kxDiskSource::CanCreate(const std::u16string& name) const
{
    if (Trim(name).empty())
    {
        return false;
    }
    // Resolved afresh each time, because a remembered entry tells only whether a file can be read,
    // not whether it can be written.
    const std::string path = OsName(name);
    if (IsFolder(path))
    {
        return false;
    }
    // A file that is already there must itself be writable; the folder's permissions count only
    // for a new one.
    if (::access(path.c_str(), F_OK) == 0)
    {
        return ::access(path.c_str(), W_OK) == 0;
    }
    const std::size_t slash = path.rfind('/');
    // The folder that would receive the file: "a.txt" gives ".", "/a.txt" gives "/" and
    // "Misc/a.txt" gives "Misc".
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Making an entry in a folder takes both write and search permission on it. A parent that does
    // not exist gives false.
    return IsFolder(parent) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

std::unique_ptr<kxStream> kxDiskSource::Open(const std::u16string& name) const
{
    if (Trim(name).empty())
    {
        return nullptr;
    }
    const kxDiskNames::Entry entry = names->Lookup(name, [this](const std::u16string& n) { return OsName(n); });
    if (!entry.file)
    {
        return nullptr;
    }
    auto stream = std::make_unique<kxFileStream>(name, entry.path);
    // The file can vanish between the lookup and the open. Null then lets OpenRead go on to the
    // next source.
    if (!stream->Exists())
    {
        return nullptr;
    }
    return stream;
}

bool kxDiskSource::FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool withFolder,
                             bool sort) const
{
    // Listings hold bare names, so the folder is put back from the pattern: "Misc\*.KXL" gives
    // "Misc\", and a found "a.KXL" is returned as "Misc\a.KXL".
    std::u16string prefix;
    if (withFolder)
    {
        const std::size_t slash = pattern.rfind(u'\\');
        if (slash != std::u16string::npos)
        {
            prefix = pattern.substr(0, slash + 1);
        }
    }
    const std::string trimmed = platform::Utf8FromUtf16(Trim(pattern));
    const std::string osPattern = root.empty() ? trimmed : root + "/" + trimmed;
    // The listing is remembered under the pattern alone, so the folder filter belongs inside the
    // callback, while the prefix and the sorting, which depend on this call's arguments, come
    // after it. Like the one in CanRead, the callback runs under the kxDiskNames mutex.
    const std::vector<std::string> names = this->names->Listing(osPattern, [&](std::string& folder) {
        std::vector<std::string> found = FindOsFiles(osPattern);
        folder = osPattern;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        const std::size_t slash = folder.rfind('/');
        // Reported back so that kxDiskNames can watch the folder that was read; the filter below
        // needs the same path to test each name.
        folder = slash == std::string::npos ? std::string(".") : ResolveOsPath(folder.substr(0, slash));
        if (WildcardListsFolders(trimmed))
        {
            // Files without an extension match such a pattern too, but the callers want the folders.
            std::erase_if(found, [&](const std::string& name) { return !IsFolder(folder + "/" + name); });
        }
        return found;
    });
    // No match gives false even when the caller's list already held entries, so that
    // kxFileSystem::FindFiles asks the next source.
    if (names.empty())
    {
        return false;
    }
    for (const std::string& name : names)
    {
        output.push_back(prefix + platform::Utf16FromUtf8(name));
    }
    if (sort)
    {
        std::stable_sort(output.begin(), output.end());
    }
    return !output.empty();
}

// ---- the source list ----

namespace kxFileSystem
{

void AddSource(std::unique_ptr<kxFileSource> source)
{
    // A null source is dropped here because the loops below call through each pointer without
    // testing it.
    if (source != nullptr)
    {
        Sources().push_back(std::move(source));
    }
}

bool HasSources()
{
    return !Sources().empty();
}

void RemoveAllSources()
{
    // The list owns its sources, so this destroys them.
    Sources().clear();
}

bool Exists(const std::u16string& name)
{
    for (const auto& source : Sources())
    {
        if (source->Exists(name))
        {
            return true;
        }
    }
    return false;
}

bool CanRead(const std::u16string& name)
{
    for (const auto& source : Sources())
    {
        if (source->CanRead(name))
        {
            return true;
        }
    }
    return false;
}

std::int32_t SizeCeiling(const std::u16string& name)
{
    constexpr std::int32_t kMegabyte = 1 << 20;
    // Extensions must be written in upper case, since the name's extension is raised before the
    // comparison. A ceiling has to stay below 2048 megabytes, which would overflow the int32.
    static const struct
    {
        const char16_t* extension;
        std::int32_t ceiling;
    } kCeilings[] = {
        // Texts: effect, lighting and shader sources, scripts, language tables, settings and tuning.
        {u"KXS", 4 * kMegabyte},      {u"KXLS", 4 * kMegabyte},     {u"VSH", 4 * kMegabyte},
        {u"PSH", 4 * kMegabyte},      {u"FX", 4 * kMegabyte},       {u"HLSL", 4 * kMegabyte},
        {u"XML", 4 * kMegabyte},      {u"GRS", 4 * kMegabyte},      {u"KXC", 4 * kMegabyte},
        {u"CAM", 4 * kMegabyte},      {u"FFE", 4 * kMegabyte},      {u"KXSCRIPT", 16 * kMegabyte},
        {u"KXL", 16 * kMegabyte},
        // Pictures, models, skeletons, animations, fonts, sounds played from memory.
        {u"KXT", 256 * kMegabyte},    {u"KXM", 256 * kMegabyte},    {u"KXSK", 64 * kMegabyte},
        {u"KXA", 256 * kMegabyte},    {u"MOT", 256 * kMegabyte},    {u"TTF", 64 * kMegabyte},
        {u"OTF", 64 * kMegabyte},     {u"WAV", 256 * kMegabyte},
        // The city and its visibility.
        {u"KXW", 512 * kMegabyte},    {u"KXV", 512 * kMegabyte},
    };
    // Separators are searched together with the dot so that a dot in a folder name does not count:
    // in "Maps.old\World" the last hit is the backslash, and the name has no extension.
    const std::size_t dot = name.find_last_of(u".\\/");
    if (dot == std::u16string::npos || name[dot] != u'.')
    {
        return 0x7FFFFFFF;
    }
    const std::u16string extension = ToUpperCopy(name.substr(dot + 1));
    for (const auto& entry : kCeilings)
    {
        if (extension == entry.extension)
        {
            return entry.ceiling;
        }
    }
    return 0x7FFFFFFF;
}

std::unique_ptr<kxStream> OpenRead(const std::u16string& name)
{
    for (const auto& source : Sources())
    {
        if (std::unique_ptr<kxStream> stream = source->Open(name))
        {
            // A file of exactly the ceiling is still accepted. For kinds without a ceiling the
            // test cannot be true, as no int32 exceeds 0x7FFFFFFF.
            if (const std::int32_t ceiling = SizeCeiling(name); stream->Size() > ceiling)
            {
                const kxLogSourceScope scope(kxLogSource::File(name));
                LogMessage(gLog, "%s is %d bytes, more than a file of its kind may be (%d); it is not read",
                           name.c_str(), stream->Size(), ceiling);
                // Ends the search instead of trying later sources, so an oversized file is not
                // silently replaced by another source's copy.
                break;
            }
            return stream;
        }
    }
    // Callers get a stream in every case and need no null test.
    return std::make_unique<kxEmptyStream>(name);
}

bool FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool withFolder, bool sort)
{
    // Kept as an index because the source appends to the vector, which may reallocate and
    // invalidate an iterator.
    const std::size_t before = output.size();
    for (const auto& source : Sources())
    {
        if (source->FindFiles(output, pattern, withFolder, sort))
        {
            // A listing names each entry once, in the source's order.
            std::set<std::u16string> seen;
            auto first = output.begin() + static_cast<std::ptrdiff_t>(before);
            // A name stays only when its insertion into `seen` succeeds, so A, B, A becomes A, B.
            // The comparison is exact, including case.
            output.erase(std::remove_if(first, output.end(),
                                        [&](const std::u16string& name)
                                        { return !seen.insert(name).second; }),
                         output.end());
            return true;
        }
    }
    return false;
}

kxArray<std::u16string> ListFiles(const std::u16string& pattern)
{
    std::vector<std::u16string> names;
    // The result can be ignored: without matches `names` stays empty and so does the array.
    FindFiles(names, pattern, false, true);
    kxArray<std::u16string> out(static_cast<std::int32_t>(names.size()), std::u16string());
    for (std::int32_t i = 0; i < out.count; ++i)
    {
        out[i] = std::move(names[static_cast<std::size_t>(i)]);
    }
    return out;
}

bool IsInsideGameFolder(const std::u16string& name)
{
    // Trimmed first because OsName trims too; otherwise a leading blank could hide a slash from
    // the test below.
    const std::u16string path = Trim(name);
    if (path.empty() || path[0] == u'\\' || path[0] == u'/' || path.find(u':') != std::u16string::npos)
    {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size())
    {
        const std::size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
        // Whole components are compared, so "Maps\..\x" is refused at its second component while
        // "a..b" passes.
        if (path.compare(start, end - start, u"..") == 0)
        {
            return false;
        }
        // After the last component `end` is the path's length, so this moves `start` past it and
        // ends the loop.
        start = end + 1;
    }
    return true;
}

} // namespace kxFileSystem
