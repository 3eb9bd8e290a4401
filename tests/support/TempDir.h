#pragma once
// A temporary folder of a test's own, removed with everything in it when the test ends. CTest runs tests
// in parallel, so tests never share a folder.
#include <string>

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    // `relative` below the folder; creates the parent folders.
    std::string File(const std::string& relative) const;
    // Writes a file below the folder and returns its path.
    std::string Write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path;
};
