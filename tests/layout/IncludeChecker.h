#pragma once
// Checks the include lines of the source tree against the table of layers: which folders a folder's files
// may include (quoted includes, from the repository root) and which folders may include a third-party
// library's headers (angle includes). Includes point only down; a folder that is its own library inside
// another (engine/render/formats) is a layer of its own.
#include <filesystem>
#include <string>
#include <vector>

struct LayerRule
{
    // A folder of the tree ("engine/audio"); the rule of a file is the longest folder that holds it.
    std::string folder;
    // The folders it may include besides itself, and through them everything they may include.
    std::vector<std::string> uses;
};

struct LibraryRule
{
    // The start of the library's header paths in angle includes ("SDL", "ode/").
    std::string headerPrefix;
    // The source folders that may include them; tests, benchmarks and tools may include any library.
    std::vector<std::string> folders;
};

struct IncludeViolation
{
    std::string file; // relative to the root, with '/'
    int line = 0;
    std::string include;
    std::string reason;
};

// Every include line of the source folders below `root` (platform, engine, game, editor, app, tools, bench,
// tests) that the rules do not allow. A source file whose folder has no rule is a violation too, so that a
// new folder gets its row in the table. tests/<path> follows the rule of <path> and may also include the
// test support and the tools; other test folders (fuzz, e2e, support) and benchmarks may include anything
// quoted. Quoted includes found beside the including file are local and always allowed.
std::vector<IncludeViolation> CheckIncludes(const std::filesystem::path& root, const std::vector<LayerRule>& layers,
                                            const std::vector<LibraryRule>& libraries);

// The project's own table.
const std::vector<LayerRule>& ProjectLayers();
const std::vector<LibraryRule>& ProjectLibraries();
