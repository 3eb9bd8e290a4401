#pragma once
// Makes a folder the process's current directory for a scope, for code that reads or writes relative to
// it (the engine's log file, screenshots, the game folder).
#include <filesystem>
#include <string>

class CurrentDirectory
{
public:
    explicit CurrentDirectory(const std::string& folder) : before(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(before, ec);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path before;
};
