#pragma once
// Builds ZIP archives in the layout of the package "Data.KXP", in memory or into a file, for tests,
// fuzz seeds and benchmarks. Entries are stored or deflated; names are written as given (use "/" the way
// archivers do, or "\" to test the reader's folding).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PackageWriter
{
public:
    // In memory; Finish() returns the archive.
    PackageWriter();
    // Into a file.
    explicit PackageWriter(const std::string& fileName);
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    bool IsOpen() const { return zip != nullptr; }
    // level 0 stores the bytes; 1 to 9 deflate them.
    bool Add(std::string_view name, std::string_view bytes, int level = 6);
    // A folder entry: the name with a trailing "/".
    bool AddFolder(std::string_view name);
    // Writes the central directory. The in-memory archive, empty for a file.
    std::vector<std::uint8_t> Finish();

    struct MemoryFile;

private:
    std::unique_ptr<MemoryFile> memory;
    void* zip = nullptr;
};
