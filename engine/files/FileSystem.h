#pragma once
// The virtual file system: every file the engine reads is found through an ordered list of file sources,
// each able to say whether it has a file, open it as a kxStream and list the files matching a pattern.
// Start-up registers the folder tree first and the package "Data.KXP" second, so a loose file wins over
// the packed one of the same name. Names are engine paths with backslashes ("Maps\World.KXW").
//
// The list is filled at start-up and only read afterwards; opening files needs no lock, since every stream
// has its own handle.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Array.h"

class kxDiskNames;
class kxStream;

class kxFileSource
{
public:
    virtual ~kxFileSource() = default;

    virtual bool Exists(const std::u16string& name) const = 0;
    virtual bool CanRead(const std::u16string& name) const = 0;
    // Whether the file could be created for writing.
    virtual bool CanCreate(const std::u16string& name) const = 0;
    // Null when this source does not have the file.
    virtual std::unique_ptr<kxStream> Open(const std::u16string& name) const = 0;
    // Appends the names matching `pattern` ("Misc\*.KXL"), with the pattern's folder in front when
    // `withFolder`; `sort` sorts the whole output list. True when the output list holds any entry.
    virtual bool FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool withFolder,
                           bool sort) const = 0;
};

// The folder tree. Every path component is matched without regard to case and listings come out in a
// stable order. What a name resolves to is remembered until its folders change (kxDiskNames).
class kxDiskSource final : public kxFileSource
{
public:
    // Names are taken below `root`, or below the working folder when it is empty.
    explicit kxDiskSource(const std::u16string& root = {});
    ~kxDiskSource() override;

    bool Exists(const std::u16string& name) const override { return CanRead(name); }
    bool CanRead(const std::u16string& name) const override;
    // Tests for write access without creating or emptying anything.
    bool CanCreate(const std::u16string& name) const override;
    std::unique_ptr<kxStream> Open(const std::u16string& name) const override;
    bool FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool withFolder,
                   bool sort) const override;

private:
    std::string OsName(const std::u16string& name) const;

    std::string root;
    std::unique_ptr<kxDiskNames> names;
};

namespace kxFileSystem
{

// Sources are asked in the order they were added and live until RemoveAllSources.
void AddSource(std::unique_ptr<kxFileSource> source);
bool HasSources();
void RemoveAllSources();

bool Exists(const std::u16string& name);
bool CanRead(const std::u16string& name);
// The first source's stream; a kxEmptyStream (size -1, reads give zeros) when no source has the file, or
// when it is larger than its kind may be (SizeCeiling), which is logged.
std::unique_ptr<kxStream> OpenRead(const std::u16string& name);
// The most bytes a file of the name's kind (its extension) may hold: the engine reads such files whole or
// record by record, and none of them runs to gigabytes. Kinds played as streams (music, movies) and kinds
// the engine does not know have no ceiling (the largest int32).
std::int32_t SizeCeiling(const std::u16string& name);
// Stops at the first source that returns true, so when the folder tree lists files the package's are not
// listed. A listing names each entry once, in the source's order.
bool FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool withFolder, bool sort);
// The bare names matching `pattern`, sorted.
kxArray<std::u16string> ListFiles(const std::u16string& pattern);
// Whether a name that came from outside (a console line, a script) stays below the game folder when a
// source takes it: not empty, not absolute, no drive and no ".." component.
bool IsInsideGameFolder(const std::u16string& name);

} // namespace kxFileSystem
