#pragma once
// The package source: a ZIP archive ("Data.KXP") read through minizip. Construction walks the central
// directory once and keeps every entry's position under its normalised name (upper case, backslashes, no
// trailing backslash); each opened stream reopens the archive with a handle of its own, goes straight to
// the entry's position and inflates it as it is read.
//
// Damaged archives never take the program down: an archive that cannot be read leaves the index empty (the
// folder tree then serves alone), a damaged directory keeps the entries read before the damage, and an
// entry that cannot be opened or read fails on its own. Each case leaves a log line.
//
// The directory's sizes are claims. An entry claiming more than its data can hold (a stored entry more or
// less than its compressed bytes, a deflated one more than about 1032 times them, compressed bytes beyond
// the archive's end) is damaged: its stream is no longer than the data could hold and fails from the start.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"

// Where an archive's bytes come from: a file below the working folder, or memory.
class kxPackageStorage;

// minizip's position of an entry (its offset in the central directory and its number), with the size and
// CRC-32 the directory gives for its data. The size of a damaged entry is cut to what its data can hold.
struct kxPackagePosition
{
    std::uint64_t offset = 0;
    std::uint64_t number = 0;
    std::int32_t size = 0;
    std::uint32_t crc = 0;
    bool damaged = false;
};

class kxPackageSource final : public kxFileSource
{
public:
    // The archive `path` below the working folder, looked up again by each stream it opens.
    explicit kxPackageSource(const std::u16string& path);
    // An archive held in memory; `path` names it in log lines.
    kxPackageSource(const std::u16string& path, std::vector<std::uint8_t> bytes);
    ~kxPackageSource() override;

    // The name is only upper-cased: "Maps/World.KXW" with a forward slash is not found.
    bool Exists(const std::u16string& name) const override { return CanRead(name); }
    bool CanRead(const std::u16string& name) const override;
    bool CanCreate(const std::u16string&) const override { return false; }
    std::unique_ptr<kxStream> Open(const std::u16string& name) const override;
    // Folder equal, stem and extension matched by "?" and "*" ("*" takes the rest, a used-up pattern
    // part matches a longer name part), in index order. `sort` is not needed: the index is sorted.
    bool FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool withFolder,
                   bool sort) const override;

    const std::u16string& Path() const { return path; }
    const std::map<std::u16string, kxPackagePosition>& Index() const { return index; }

private:
    void ReadIndex();

    std::u16string path;
    std::map<std::u16string, kxPackagePosition> index;
    std::shared_ptr<kxPackageStorage> storage;
};

// One entry of the package, inflated as it is read. Seeking forward reads and discards; seeking backward
// reopens the entry and reads from its start. Data that ends before the entry's size, fails to inflate or,
// read to its end, does not match the entry's CRC-32 logs a line and sets the failed flag; a damaged entry
// has it set from the start. Bytes read short of the end are what inflating the entry gave so far: only a
// read to the end is vouched for by the CRC-32.
class kxPackageStream final : public kxStream
{
public:
    // Check Exists(): size is -1 when the entry could not be opened.
    kxPackageStream(const std::u16string& name, const std::u16string& packagePath,
                    std::shared_ptr<kxPackageStorage> storage, const kxPackagePosition& position);
    ~kxPackageStream() override;
    kxPackageStream(const kxPackageStream&) = delete;
    kxPackageStream& operator=(const kxPackageStream&) = delete;

    void Seek(std::int32_t offset, int origin) override;
    std::int32_t Tell() override { return position; }
    std::int32_t Read(void* buffer, std::int32_t count) override;

private:
    void Close();
    bool OpenEntry();
    void Discard(std::int64_t count);
    void CheckEnd();
    void Broken(const char* what);

    std::u16string packagePath;
    std::shared_ptr<kxPackageStorage> storage;
    void* zip = nullptr;
    bool entryOpen = false;
    bool failedEntry = false; // logged once per stream
    std::int32_t position = 0;
    std::uint32_t expectedCrc = 0;
    std::uint32_t crc = 0; // of the bytes read since the entry was opened
};
