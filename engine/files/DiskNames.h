#pragma once
// What the folder source has learnt about names: the operating-system path each engine name resolves to and
// whether a readable file is there. Resolving a name costs directory reads and a trial open; a name is
// resolved once and then answered from memory until one of the folders it passed through changes (a file
// or folder made, removed, renamed or its permissions changed: Linux tells through inotify) or, for names
// below the working folder, the working folder changes. A file the program writes itself is found by the
// next lookup. Without inotify (no instance left) every lookup resolves afresh.
//
// Safe to use from several threads.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class kxDiskNames
{
public:
    struct Entry
    {
        std::string path;
        // A regular file that opens for reading.
        bool file = false;
    };

    // `root` is the folder names are taken below ("" for the working folder), as the source has it.
    explicit kxDiskNames(std::string root);
    ~kxDiskNames();
    kxDiskNames(const kxDiskNames&) = delete;
    kxDiskNames& operator=(const kxDiskNames&) = delete;

    // The entry of the name; `resolve` turns it into its path when it is not known.
    Entry Lookup(const std::u16string& name, const std::function<std::string(const std::u16string&)>& resolve);
    // The entries a folder listing found for the pattern; `list` lists them when they are not known and
    // names the folder it read.
    std::vector<std::string> Listing(const std::string& pattern,
                                     const std::function<std::vector<std::string>(std::string& folder)>& list);

private:
    // Forgets every entry when a watched folder changed or the working folder moved.
    void Refresh();
    // Watches the folders from the root down to the resolved path's own folder; true when all of them were
    // watched before (so nothing can have changed unseen while the name was resolved).
    bool Watch(const std::string& path);
    void Forget(bool watchesToo);

    std::mutex mutex;
    std::string root;
    int notify = -1;
    bool notifyFailed = false;
    std::string workingFolder;
    std::unordered_map<std::u16string, Entry> entries;
    std::unordered_map<std::string, std::vector<std::string>> listings;
    std::set<std::string> watched;
    std::map<int, std::vector<std::string>> byDescriptor;
};
