/*
 * Creates a uniquely named folder under the system's temporary directory, hands out paths below it
 * whose parent folders it makes on the way, and deletes the whole tree on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velvet-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal goes unreported instead of throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::File(const std::string& relative) const
{
    const std::filesystem::path full = std::filesystem::path(path) / relative;
    std::filesystem::create_directories(full.parent_path());
    return full.string();
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const
{
    const std::string full = File(relative);
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}
