#include "engine/files/Package.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/OsPath.h"
#include "engine/core/WideString.h"
#include "platform/core/CodePage.h"

namespace kxpackage
{

// One open cursor on the archive's bytes, handed to minizip through its file callbacks.
class Handle
{
public:
    virtual ~Handle() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::uint64_t Tell() = 0;
    // origin: 0 from the start, 1 from the position, 2 from the end.
    virtual bool Seek(std::int64_t offset, int origin) = 0;
    virtual bool Error() = 0;
};

// A file read with pread behind a small buffer: minizip asks for headers a byte or two at a time and
// seeks before every block it reads, so seeks only move a position and small reads come from the buffer.
class FileHandle final : public Handle
{
public:
    FileHandle(int descriptor, std::uint64_t length) : fd(descriptor), fileSize(length), buffer(kBufferSize) {}
    ~FileHandle() override { ::close(fd); }

    std::size_t Read(void* destination, std::size_t count) override
    {
        auto* out = static_cast<std::uint8_t*>(destination);
        std::size_t done = 0;
        while (done < count)
        {
            if (at >= bufferStart && at < bufferStart + bufferLength)
            {
                const std::size_t offset = static_cast<std::size_t>(at - bufferStart);
                const std::size_t n = std::min(count - done, bufferLength - offset);
                std::memcpy(out + done, buffer.data() + offset, n);
                done += n;
                at += n;
                continue;
            }
            const bool direct = count - done >= kBufferSize / 2;
            const ssize_t got = direct ? ::pread(fd, out + done, count - done, static_cast<off_t>(at))
                                       : ::pread(fd, buffer.data(), kBufferSize, static_cast<off_t>(at));
            if (got <= 0)
            {
                failed = failed || got < 0;
                break;
            }
            if (direct)
            {
                done += static_cast<std::size_t>(got);
                at += static_cast<std::uint64_t>(got);
            }
            else
            {
                bufferStart = at;
                bufferLength = static_cast<std::size_t>(got);
            }
        }
        return done;
    }
    std::uint64_t Tell() override { return at; }
    bool Seek(std::int64_t offset, int origin) override
    {
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(at) : static_cast<std::int64_t>(fileSize);
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        {
            return false;
        }
        at = static_cast<std::uint64_t>(base + offset);
        return true;
    }
    bool Error() override { return failed; }

private:
    static constexpr std::size_t kBufferSize = 16 * 1024;

    int fd;
    std::uint64_t fileSize;
    std::vector<std::uint8_t> buffer;
    std::uint64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    std::uint64_t at = 0;
    bool failed = false;
};

class MemoryHandle final : public Handle
{
public:
    explicit MemoryHandle(const std::vector<std::uint8_t>& b) : bytes(b) {}

    std::size_t Read(void* buffer, std::size_t count) override
    {
        if (at >= bytes.size())
        {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(count, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return n;
    }
    std::uint64_t Tell() override { return at; }
    bool Seek(std::int64_t offset, int origin) override
    {
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(at) : static_cast<std::int64_t>(bytes.size());
        if (offset > INT64_MAX - base)
        {
            return false;
        }
        const std::int64_t target = base + offset;
        if (target < 0)
        {
            return false;
        }
        at = static_cast<std::size_t>(target); // past the end is allowed; reads there give nothing
        return true;
    }
    bool Error() override { return false; }

private:
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

} // namespace kxpackage

class kxPackageStorage
{
public:
    virtual ~kxPackageStorage() = default;
    // False when there is nothing to open (the file is missing).
    virtual bool Available() const = 0;
    // The archive's length in bytes now; 0 when it cannot be told.
    virtual std::uint64_t Length() const = 0;
    // A new cursor, or null.
    virtual kxpackage::Handle* Open() const = 0;
};

namespace
{

class DiskStorage final : public kxPackageStorage
{
public:
    explicit DiskStorage(const std::u16string& p) : path(p) {}

    bool Available() const override
    {
        struct stat st{};
        return ::stat(OsPathFromWide(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    std::uint64_t Length() const override
    {
        struct stat st{};
        return ::stat(OsPathFromWide(path).c_str(), &st) == 0 && S_ISREG(st.st_mode)
                   ? static_cast<std::uint64_t>(st.st_size)
                   : 0;
    }
    kxpackage::Handle* Open() const override
    {
        // The name is looked up again at every open, as the working folder may have changed.
        const int fd = ::open(OsPathFromWide(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            return nullptr;
        }
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            ::close(fd);
            return nullptr;
        }
        return new kxpackage::FileHandle(fd, static_cast<std::uint64_t>(st.st_size));
    }

private:
    std::u16string path;
};

class MemoryStorage final : public kxPackageStorage
{
public:
    explicit MemoryStorage(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}

    bool Available() const override { return true; }
    std::uint64_t Length() const override { return bytes.size(); }
    kxpackage::Handle* Open() const override { return new kxpackage::MemoryHandle(bytes); }

private:
    std::vector<std::uint8_t> bytes;
};

kxpackage::Handle* AsHandle(voidpf stream)
{
    return static_cast<kxpackage::Handle*>(stream);
}

voidpf ZCALLBACK OpenCallback(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0)
    {
        return nullptr;
    }
    return static_cast<const kxPackageStorage*>(opaque)->Open();
}

uLong ZCALLBACK ReadCallback(voidpf, voidpf stream, void* buffer, uLong size)
{
    return static_cast<uLong>(AsHandle(stream)->Read(buffer, size));
}

uLong ZCALLBACK WriteCallback(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK TellCallback(voidpf, voidpf stream)
{
    return AsHandle(stream)->Tell();
}

long ZCALLBACK SeekCallback(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    const int from = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? 1 : 2;
    return AsHandle(stream)->Seek(static_cast<std::int64_t>(offset), from) ? 0 : -1;
}

int ZCALLBACK CloseCallback(voidpf, voidpf stream)
{
    delete AsHandle(stream);
    return 0;
}

int ZCALLBACK ErrorCallback(voidpf, voidpf stream)
{
    return AsHandle(stream)->Error() ? 1 : 0;
}

unzFile OpenArchive(const kxPackageStorage& storage)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenCallback;
    functions.zread_file = ReadCallback;
    functions.zwrite_file = WriteCallback;
    functions.ztell64_file = TellCallback;
    functions.zseek64_file = SeekCallback;
    functions.zclose_file = CloseCallback;
    functions.zerror_file = ErrorCallback;
    functions.opaque = const_cast<kxPackageStorage*>(&storage);
    return unzOpen2_64("package", &functions);
}

// Upper case, backslashes, no trailing backslash (folder entries keep their bare name).
std::u16string IndexName(std::u16string name)
{
    ToUpper(name);
    std::replace(name.begin(), name.end(), u'/', u'\\');
    if (!name.empty() && name.back() == u'\\')
    {
        name.pop_back();
    }
    return name;
}

struct NameParts
{
    std::u16string_view folder;
    std::u16string_view stem;
    std::u16string_view extension;
};

// Folder up to and including the last backslash; stem up to and including the last dot after it;
// extension after that dot.
NameParts Split(std::u16string_view name)
{
    const std::size_t slash = name.rfind(u'\\');
    const std::size_t folderEnd = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view rest = name.substr(folderEnd);
    const std::size_t dot = rest.rfind(u'.');
    if (dot == std::u16string_view::npos)
    {
        return {name.substr(0, folderEnd), rest, {}};
    }
    return {name.substr(0, folderEnd), rest.substr(0, dot + 1), rest.substr(dot + 1)};
}

// "?" takes any character, even past the end of the key; "*" takes the rest; a used-up pattern matches.
bool PartMatches(std::u16string_view pattern, std::u16string_view key)
{
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        const char16_t c = pattern[i];
        if (c == u'*')
        {
            return true;
        }
        if (c == u'?')
        {
            continue;
        }
        if (i >= key.size() || key[i] != c)
        {
            return false;
        }
    }
    return true;
}

constexpr std::size_t kNameBuffer = 1025; // names of up to 1024 bytes and their terminator
constexpr ZPOS64_T kZip64Marker = 0xFFFFFFFFu;

// What the central directory says of the current entry, with the sizes a Zip64 extra field holds in place
// of 0xFFFFFFFF (this minizip leaves them unread).
struct EntryInfo
{
    unz_file_info64 info{};
    bool read = false;       // the record itself could be read
    bool sizesKnown = false; // and its Zip64 sizes, where it has them
};

// False when the Zip64 field that should hold a size is missing or cut short.
bool ApplyZip64Sizes(unz_file_info64& info, const std::uint8_t* extra, std::size_t length)
{
    const bool wantUncompressed = info.uncompressed_size == kZip64Marker;
    const bool wantCompressed = info.compressed_size == kZip64Marker;
    if (!wantUncompressed && !wantCompressed)
    {
        return true;
    }
    std::size_t at = 0;
    while (at + 4 <= length)
    {
        const std::uint16_t id = LoadLE16(extra + at);
        const std::size_t size = LoadLE16(extra + at + 2);
        at += 4;
        if (size > length - at)
        {
            return false;
        }
        if (id == 0x0001)
        {
            // The fields present are exactly those whose header value is the marker, in this order.
            std::size_t field = at;
            const std::size_t end = at + size;
            for (ZPOS64_T* value : {wantUncompressed ? &info.uncompressed_size : nullptr,
                                    wantCompressed ? &info.compressed_size : nullptr})
            {
                if (value == nullptr)
                {
                    continue;
                }
                if (end - field < 8)
                {
                    return false;
                }
                *value = LoadLE64(extra + field);
                field += 8;
            }
            return true;
        }
        at += size;
    }
    return false;
}

// Room for any extra field: its length is 16 bits.
using ExtraBuffer = std::array<std::uint8_t, 65536>;

// The current entry's directory record; `name` (kNameBuffer bytes) receives its name when given.
EntryInfo ReadEntryInfo(unzFile zip, char* name, ExtraBuffer& extra)
{
    EntryInfo entry;
    if (unzGetCurrentFileInfo64(zip, &entry.info, name, name != nullptr ? kNameBuffer : 0, extra.data(),
                                extra.size(), nullptr, 0) != UNZ_OK)
    {
        return entry;
    }
    entry.read = true;
    entry.sizesKnown = ApplyZip64Sizes(entry.info, extra.data(),
                                       std::min<std::size_t>(entry.info.size_file_extra, extra.size()));
    return entry;
}

// Why an entry cannot be read, or null when it can.
const char* Unreadable(const EntryInfo& entry)
{
    const unz_file_info64& info = entry.info;
    if (!entry.sizesKnown)
    {
        return "has a damaged Zip64 size field";
    }
    if ((info.flag & 1u) != 0)
    {
        return "is encrypted";
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    {
        return "uses a compression method other than stored or deflate";
    }
    if (info.uncompressed_size > static_cast<ZPOS64_T>(INT32_MAX))
    {
        return "is too large";
    }
    return nullptr;
}

// Deflate turns at best two bits into a 258-byte match: about 1032 bytes from each compressed byte.
constexpr ZPOS64_T kMaxDeflateRatio = 1032;

// The most bytes the entry's data can hold: its compressed bytes within the archive, stored as they are or
// inflated at deflate's best ratio.
ZPOS64_T Capacity(const unz_file_info64& info, std::uint64_t archiveLength)
{
    const ZPOS64_T compressed = std::min<ZPOS64_T>(info.compressed_size, archiveLength);
    return info.compression_method == 0 ? compressed : (compressed + 1) * kMaxDeflateRatio;
}

// Why the directory's sizes cannot both be true, or null when they can.
const char* ImpossibleSize(const unz_file_info64& info, std::uint64_t archiveLength)
{
    if (info.compressed_size > archiveLength)
    {
        return "claims more compressed bytes than the archive holds";
    }
    if (info.compression_method == 0 && info.uncompressed_size != info.compressed_size)
    {
        return "is stored with a size other than its data's";
    }
    if (info.uncompressed_size > Capacity(info, archiveLength))
    {
        return "claims more than its compressed data can hold";
    }
    return nullptr;
}

// An archive of no entries is its end record alone, which minizip does not find at the archive's very
// start: told apart here so that it opens as empty.
bool IsEmptyArchive(const kxPackageStorage& storage, std::uint64_t length)
{
    constexpr std::size_t kEndRecord = 22;
    const std::unique_ptr<kxpackage::Handle> handle(storage.Open());
    std::uint8_t end[kEndRecord];
    if (handle == nullptr || length < kEndRecord || handle->Read(end, kEndRecord) != kEndRecord)
    {
        return false;
    }
    // Signature, this disk and the directory's disk 0, no entries on either count, a directory of 0 bytes at
    // offset 0, and a comment that runs exactly to the end.
    return std::memcmp(end, "PK\x05\x06", 4) == 0 && LoadLE16(end + 4) == 0 && LoadLE16(end + 6) == 0 &&
           LoadLE16(end + 8) == 0 && LoadLE16(end + 10) == 0 && LoadLE32(end + 12) == 0 &&
           LoadLE32(end + 16) == 0 && LoadLE16(end + 20) == length - kEndRecord;
}

} // namespace

// ---- the source ----

kxPackageSource::kxPackageSource(const std::u16string& archivePath)
    : path(archivePath), storage(std::make_shared<DiskStorage>(archivePath))
{
    ReadIndex();
}

kxPackageSource::kxPackageSource(const std::u16string& archivePath, std::vector<std::uint8_t> bytes)
    : path(archivePath), storage(std::make_shared<MemoryStorage>(std::move(bytes)))
{
    ReadIndex();
}

kxPackageSource::~kxPackageSource() = default;

void kxPackageSource::ReadIndex()
{
    // A directory of a million damaged entries says so in a burst of lines and a count.
    const kxLogSourceScope source(kxLogSource::File(path));
    if (!storage->Available())
    {
        // No fault: without its package the game reads the folder tree alone.
        LogTrace(gLog, "Package %s not found", path.c_str());
        return;
    }
    unzFile zip = OpenArchive(*storage);
    if (zip == nullptr)
    {
        if (!IsEmptyArchive(*storage, storage->Length()))
        {
            LogMessage(gLog, "Package %s is not a readable archive", path.c_str());
        }
        return;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
    {
        LogMessage(gLog, "Package %s is not a readable archive", path.c_str());
        unzClose(zip);
        return;
    }
    const std::uint64_t archiveLength = storage->Length();
    auto extra = std::make_unique<ExtraBuffer>();
    int status = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip);
    int walked = 0;
    while (status == UNZ_OK)
    {
        char name[kNameBuffer];
        const EntryInfo entry = ReadEntryInfo(zip, name, *extra);
        if (!entry.read)
        {
            status = UNZ_BADZIPFILE;
            break;
        }
        const unz_file_info64& info = entry.info;
        ++walked;
        if (info.size_filename >= sizeof name)
        {
            LogMessage(gLog, "Package %s: entry %d has a name of %d bytes and is skipped", path.c_str(), walked,
                       static_cast<int>(info.size_filename));
        }
        else
        {
            const std::u16string key = IndexName(AnsiToWide(name, static_cast<std::int32_t>(info.size_filename)));
            unz64_file_pos position{};
            if (const char* why = Unreadable(entry))
            {
                LogMessage(gLog, "Package %s: %s %hs and is skipped", path.c_str(), key.c_str(), why);
            }
            else if (unzGetFilePos64(zip, &position) == UNZ_OK)
            {
                kxPackagePosition entryPosition{position.pos_in_zip_directory, position.num_of_file,
                                                static_cast<std::int32_t>(info.uncompressed_size),
                                                static_cast<std::uint32_t>(info.crc), false};
                if (const char* why = ImpossibleSize(info, archiveLength))
                {
                    LogMessage(gLog, "Package %s: %s %hs and is damaged", path.c_str(), key.c_str(), why);
                    entryPosition.damaged = true;
                    entryPosition.size = static_cast<std::int32_t>(
                        std::min(info.uncompressed_size, Capacity(info, archiveLength)));
                }
                const auto [slot, added] = index.insert_or_assign(key, entryPosition);
                if (!added)
                {
                    LogMessage(gLog, "Package %s: %s appears more than once; the later entry is used", path.c_str(),
                               key.c_str());
                }
            }
        }
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
    {
        LogMessage(gLog, "Package %s is damaged after %d entries", path.c_str(), walked);
    }
    unzClose(zip);
}

bool kxPackageSource::CanRead(const std::u16string& name) const
{
    std::u16string key = name;
    ToUpper(key);
    return index.find(key) != index.end();
}

std::unique_ptr<kxStream> kxPackageSource::Open(const std::u16string& name) const
{
    std::u16string key = name;
    ToUpper(key);
    const auto it = index.find(key);
    if (it == index.end())
    {
        return nullptr;
    }
    auto stream = std::make_unique<kxPackageStream>(name, path, storage, it->second);
    if (!stream->Exists())
    {
        return nullptr;
    }
    return stream;
}

bool kxPackageSource::FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern,
                                bool withFolder, bool) const
{
    std::u16string upper = pattern;
    ToUpper(upper);
    const NameParts want = Split(upper);
    if (WildcardListsFolders(platform::Utf8FromUtf16(upper)))
    {
        // The archive has no folder entries: a folder is the component after the pattern's folder in the
        // names of the files below it, listed once and sorted.
        const std::string wildcard = platform::Utf8FromUtf16(upper.substr(want.folder.size()));
        std::set<std::u16string> folders;
        for (auto it = index.lower_bound(std::u16string(want.folder)); it != index.end(); ++it)
        {
            const std::u16string& key = it->first;
            if (key.compare(0, want.folder.size(), want.folder) != 0)
            {
                break;
            }
            const std::size_t slash = key.find(u'\\', want.folder.size());
            if (slash == std::u16string::npos)
            {
                continue;
            }
            std::u16string folder = key.substr(want.folder.size(), slash - want.folder.size());
            if (WildcardMatchNoCase(wildcard, platform::Utf8FromUtf16(folder)))
            {
                folders.insert(std::move(folder));
            }
        }
        for (const std::u16string& folder : folders)
        {
            output.push_back(withFolder ? std::u16string(want.folder) + folder : folder);
        }
        return !folders.empty();
    }
    for (const auto& entry : index)
    {
        const NameParts key = Split(entry.first);
        if (key.folder == want.folder && PartMatches(want.stem, key.stem) &&
            PartMatches(want.extension, key.extension))
        {
            output.push_back(withFolder ? entry.first : entry.first.substr(key.folder.size()));
        }
    }
    return !output.empty();
}

// ---- the stream ----

kxPackageStream::kxPackageStream(const std::u16string& name, const std::u16string& package,
                                 std::shared_ptr<kxPackageStorage> source, const kxPackagePosition& entry)
    : kxStream(name, -1), packagePath(package), storage(std::move(source)), expectedCrc(entry.crc)
{
    zip = OpenArchive(*storage);
    if (zip == nullptr)
    {
        LogMessage(gLog, "Package %s: cannot open the archive for %s", packagePath.c_str(), path.c_str());
        return;
    }
    // The index checked the entry's method, flags and size.
    unz64_file_pos where{entry.offset, entry.number};
    if (unzGoToFilePos64(zip, &where) != UNZ_OK || !OpenEntry())
    {
        LogMessage(gLog, "Package %s: %s cannot be opened", packagePath.c_str(), path.c_str());
        Close();
        return;
    }
    size = entry.size;
    if (entry.damaged)
    {
        // Nothing of it is read, not even after a seek back: no byte of it can be vouched for.
        Broken("is damaged: its directory claims more than its data can hold");
        Close();
        return;
    }
    CheckEnd();
}

kxPackageStream::~kxPackageStream()
{
    Close();
}

void kxPackageStream::Close()
{
    if (zip != nullptr)
    {
        if (entryOpen)
        {
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
    }
    zip = nullptr;
    entryOpen = false;
}

void kxPackageStream::Broken(const char* what)
{
    if (!failedEntry)
    {
        LogMessage(gLog, "Package %s: %s %hs", packagePath.c_str(), path.c_str(), what);
    }
    failedEntry = true;
    failed = true;
    if (entryOpen)
    {
        unzCloseCurrentFile(zip);
        entryOpen = false;
    }
}

bool kxPackageStream::OpenEntry()
{
    entryOpen = unzOpenCurrentFile(zip) == UNZ_OK;
    position = 0;
    crc = 0;
    return entryOpen;
}

// At the entry's end the bytes read must match the directory's CRC-32.
void kxPackageStream::CheckEnd()
{
    if (entryOpen && position == size && crc != expectedCrc)
    {
        Broken("does not match its CRC-32");
    }
}

std::int32_t kxPackageStream::Read(void* buffer, std::int32_t count)
{
    if (count <= 0)
    {
        return 0;
    }
    if (!entryOpen)
    {
        std::memset(buffer, 0, static_cast<std::size_t>(count));
        return 0;
    }
    // Never past the entry's size, whatever the data holds beyond it.
    const std::int32_t want = std::min(count, size - position);
    if (want == 0)
    {
        return 0;
    }
    const int got = unzReadCurrentFile(zip, buffer, static_cast<unsigned>(want));
    if (got < 0)
    {
        Broken("is damaged");
        return 0;
    }
    crc = static_cast<std::uint32_t>(::crc32(crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(got)));
    position += got;
    // minizip fills the whole buffer unless the entry's data has ended.
    if (got < want)
    {
        Broken("ends before its size");
        return got;
    }
    CheckEnd();
    return got;
}

void kxPackageStream::Discard(std::int64_t count)
{
    if (count <= 0 || !entryOpen)
    {
        return;
    }
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::min<std::int64_t>(count, 64 * 1024)));
    while (count > 0 && entryOpen)
    {
        const std::int32_t want = static_cast<std::int32_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(scratch.size())));
        const std::int32_t got = Read(scratch.data(), want);
        if (got <= 0)
        {
            break;
        }
        count -= got;
    }
}

void kxPackageStream::Seek(std::int32_t offset, int origin)
{
    if (zip == nullptr)
    {
        return;
    }
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position : size;
    const std::int64_t target = std::max<std::int64_t>(0, base + offset);
    if (target < position)
    {
        // Inflated data only runs forward: start the entry again.
        if (entryOpen)
        {
            unzCloseCurrentFile(zip);
        }
        if (!OpenEntry())
        {
            Broken("cannot be reopened");
            return;
        }
    }
    Discard(target - position);
}
