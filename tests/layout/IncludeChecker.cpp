/*
 * Checks the include lines of a source tree against a table of which folders may use which, and
 * against a table of libraries kept behind particular folders. CheckIncludes lists the source
 * files, works out for each the rule and exemptions that apply, expands that rule into the set of
 * folders it can reach, and judges each include by that set. The project's own tables stand at the
 * end and are not read by the checker, which takes its tables as arguments. Paths are compared as
 * text with forward slashes, relative to the root.
 */
#include "layout/IncludeChecker.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace
{

// The slash test stops a folder from matching a longer name that merely starts the same way:
// "engine/renderer" is not within "engine/render", but "engine/render/anim" is.
bool Within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The longest matching folder wins, so "platform/mfc/wx" gets its own row and not that of
// "platform/mfc". The result is null when no row covers the path.
const LayerRule* RuleOf(const std::vector<LayerRule>& layers, const std::string& path)
{
    const LayerRule* best = nullptr;
    for (const LayerRule& rule : layers)
    {
        if (Within(path, rule.folder) && (best == nullptr || rule.folder.size() > best->folder.size()))
        {
            best = &rule;
        }
    }
    return best;
}

// The rule's own folder and everything it may include, following the uses of the folders it uses.
std::set<std::string> Reach(const std::vector<LayerRule>& layers, const LayerRule& rule)
{
    std::set<std::string> reach{rule.folder};
    std::deque<std::string> open(rule.uses.begin(), rule.uses.end());
    while (!open.empty())
    {
        const std::string folder = open.front();
        open.pop_front();
        // A folder already in the set is not expanded again, which also ends the walk if rows use
        // each other in a circle.
        if (!reach.insert(folder).second)
        {
            continue;
        }
        for (const LayerRule& other : layers)
        {
            // Only an exact name brings in further uses. A name without a row of its own, such as
            // "engine" in the row for "tools", stays in the set as a plain prefix.
            if (other.folder == folder)
            {
                open.insert(open.end(), other.uses.begin(), other.uses.end());
            }
        }
    }
    return reach;
}

// Being below a reached folder is enough, so reaching "engine" covers "engine/maths" too.
bool Reaches(const std::set<std::string>& reach, const std::string& folder)
{
    return std::any_of(reach.begin(), reach.end(), [&](const std::string& r) { return Within(folder, r); });
}

bool IsSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

// What the file's includes are checked against.
struct Context
{
    bool unrestricted = false; // benchmarks and test folders that mirror nothing
    bool checkLibraries = true;
    bool inTests = false;
    // Stays null for unrestricted files, and also when no row covers the folder, which the caller
    // reports.
    const LayerRule* rule = nullptr;
};

const char* const kSourceRoots[] = {"platform", "engine", "game", "editor", "app", "tools", "bench", "tests"};
// The roots that have layers, which a folder under tests may mirror. A tests folder matching none
// of them is unrestricted.
const char* const kLayerRoots[] = {"platform", "engine", "game", "editor", "app", "tools"};

// A test is held to the rule of the folder it mirrors: "tests/game/vehicles/people/A.cpp" becomes
// "game/vehicles/people/A.cpp" and gets the row "game/vehicles".
Context ContextOf(const std::vector<LayerRule>& layers, const std::string& rel)
{
    Context context;
    std::string path = rel;
    if (Within(path, "bench"))
    {
        context.unrestricted = true;
        context.checkLibraries = false;
        return context;
    }
    if (Within(path, "tests"))
    {
        context.inTests = true;
        context.checkLibraries = false;
        // Six is the length of "tests/".
        path = path.substr(6);
        const bool mirrors = std::any_of(std::begin(kLayerRoots), std::end(kLayerRoots),
                                         [&](const char* root) { return Within(path, root); });
        if (!mirrors)
        {
            context.unrestricted = true;
            return context;
        }
    }
    if (Within(path, "tools"))
    {
        context.checkLibraries = false;
    }
    // Rows name folders, so the file name is dropped before the lookup.
    context.rule = RuleOf(layers, fs::path(path).parent_path().generic_string());
    return context;
}

} // namespace

std::vector<IncludeViolation> CheckIncludes(const fs::path& root, const std::vector<LayerRule>& layers,
                                            const std::vector<LibraryRule>& libraries)
{
    std::vector<std::string> files;
    for (const char* top : kSourceRoots)
    {
        // The calls taking an error code report failure through it instead of throwing. A root
        // that isn't there is skipped, so a partial tree can be checked.
        std::error_code error;
        if (!fs::is_directory(root / top, error))
        {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(root / top, error); it != fs::recursive_directory_iterator();
             it.increment(error))
        {
            if (it->is_regular_file(error) && IsSource(it->path()))
            {
                files.push_back(fs::relative(it->path(), root, error).generic_string());
            }
        }
    }
    // Directory iteration has no fixed order; sorting makes the violations come out the same on
    // each run.
    std::sort(files.begin(), files.end());

    std::vector<IncludeViolation> violations;
    for (const std::string& rel : files)
    {
        const Context context = ContextOf(layers, rel);
        if (!context.unrestricted && context.rule == nullptr)
        {
            violations.push_back({rel, 0, "", "the folder has no row in the table of layers"});
            continue;
        }
        std::set<std::string> reach;
        if (context.rule != nullptr)
        {
            reach = Reach(layers, *context.rule);
            if (context.inTests)
            {
                // Restricted tests may use the tools on top of what the folder they mirror may
                // use.
                reach.insert("tools");
            }
        }
        std::ifstream in(root / rel);
        std::string text;
        int number = 0;
        while (std::getline(in, text))
        {
            ++number;
            // Lines are read as text, with no preprocessing, so an include inside an inactive #if
            // branch is checked as well. Blanks before and after the hash are allowed.
            const std::size_t hash = text.find_first_not_of(" \t");
            if (hash == std::string::npos || text.compare(hash, 1, "#") != 0)
            {
                continue;
            }
            const std::size_t word = text.find_first_not_of(" \t", hash + 1);
            if (word == std::string::npos || text.compare(word, 7, "include") != 0)
            {
                continue;
            }
            const std::size_t open = text.find_first_of("\"<", word + 7);
            // An include that names a macro has no quote or angle bracket and is passed over.
            if (open == std::string::npos)
            {
                continue;
            }
            const char close = text[open] == '"' ? '"' : '>';
            const std::size_t end = text.find(close, open + 1);
            if (end == std::string::npos)
            {
                continue;
            }
            const std::string include = text.substr(open + 1, end - open - 1);
            if (close == '>')
            {
                if (!context.checkLibraries)
                {
                    continue;
                }
                for (const LibraryRule& library : libraries)
                {
                    // The header is matched by its beginning, and the file must then lie in one of
                    // the library's folders. A header that matches no library, such as <vector>,
                    // is accepted.
                    if (include.compare(0, library.headerPrefix.size(), library.headerPrefix) == 0 &&
                        std::none_of(library.folders.begin(), library.folders.end(),
                                     [&](const std::string& folder) { return Within(rel, folder); }))
                    {
                        violations.push_back({rel, number, include, "a library header outside the folders that wrap it"});
                    }
                }
                continue;
            }
            std::error_code error;
            // Looked for beside the including file first, as compilers do for quoted includes. A
            // match is accepted without asking the layers, and that includes paths going up
            // through "..".
            if (fs::exists((root / rel).parent_path() / include, error))
            {
                continue; // beside the including file
            }
            if (context.unrestricted || (context.inTests && Within(include, "support")))
            {
                continue;
            }
            const std::string folder = fs::path(include).parent_path().generic_string();
            const LayerRule* target = RuleOf(layers, folder);
            // An include is judged by the row that covers it: "engine/render/anim/Skeleton.h"
            // needs "engine/render" to be reachable. A folder with no row is judged by its own
            // name, and an include with no folder at all is never reachable.
            const bool allowed = target != nullptr ? Reaches(reach, target->folder) : Reaches(reach, folder);
            if (!allowed)
            {
                // The rule can't be null here: restricted files without one were reported before
                // reading, and unrestricted files have already moved on.
                violations.push_back({rel, number, include, "not among the folders " + context.rule->folder + " may use"});
            }
        }
    }
    return violations;
}

// Row order has no effect on the check, since rows are found by longest match or by exact name.
// "game/common" lists only "engine/runtime", yet may include "engine/maths", which comes through
// "engine/render".
const std::vector<LayerRule>& ProjectLayers()
{
    // Bottom up. Each row lists what the folder uses directly; what those use comes with them.
    static const std::vector<LayerRule> layers = {
        {"platform/core", {}},
        {"platform/window", {"platform/core"}},
        {"platform/audio", {"platform/core"}},
        {"platform/input", {"platform/core"}},
        {"platform/net", {"platform/core"}},
        {"platform/font", {"platform/core"}},
        {"platform/gfx", {"platform/core"}},
        {"platform/movie", {"platform/core"}},
        {"platform/mfc", {"platform/core"}},
        {"platform/mfc/wx", {"platform/mfc"}},
        {"engine/core", {"platform/core"}},
        {"engine/maths", {"engine/core"}},
        {"engine/files", {"engine/core"}},
        {"engine/window", {"engine/core", "platform/window"}},
        {"engine/audio", {"engine/core", "engine/maths", "engine/files", "engine/window", "platform/audio"}},
        {"engine/input", {"engine/core", "engine/maths", "engine/files", "engine/window", "platform/input"}},
        {"engine/net", {"engine/core", "platform/net"}},
        {"engine/physics", {"engine/core", "engine/maths"}},
        {"engine/render/formats", {"engine/core", "platform/gfx"}},
        {"engine/render/hlsl", {"engine/core", "platform/gfx"}},
        {"engine/render",
         {"engine/core", "engine/maths", "engine/files", "engine/window", "engine/audio", "engine/input",
          "engine/net", "engine/physics", "engine/render/formats", "engine/render/hlsl", "platform/gfx",
          "platform/font"}},
        {"engine/runtime", {"engine/render"}},
        {"game/common", {"engine/runtime"}},
        {"game/effects", {"game/common"}},
        {"game/vehicles", {"game/effects"}},
        {"game/mission", {"game/vehicles"}},
        {"game/session", {"game/effects", "game/vehicles", "game/mission", "platform/movie"}},
        {"game/frontend", {"game/session"}},
        {"game/taxi", {"game/mission", "game/frontend"}},
        // The editor's node model needs no window system; its user interface is built over wxWidgets.
        {"editor/graph", {"game/session", "game/taxi", "platform/mfc"}},
        {"editor", {"game/frontend", "editor/graph", "platform/mfc/wx"}},
        {"app", {"editor", "game/taxi"}},
        {"tools", {"engine", "platform"}},
        // The data builder that runs the game's own visibility compiler.
        {"tools/vis-compile", {"game/session", "tools"}},
        // The settings-file writer of the end-to-end tests writes the game's own format.
        {"tools/settings", {"game/common", "tools"}},
    };
    return layers;
}

// Prefixes are compared from the first character of the header name, so "GL/" does not catch
// "EGL/egl.h". A trailing slash limits a prefix to a header folder; without one it also matches
// longer names, as "SDL" does "SDL_audio.h".
const std::vector<LibraryRule>& ProjectLibraries()
{
    // Each library stays behind the one folder that wraps it.
    static const std::vector<LibraryRule> libraries = {
        {"SDL", {"platform"}},
        {"GL/", {"platform/gfx"}},
        {"EGL/", {"platform/gfx"}},
        {"ode/", {"engine/physics"}},
        {"vorbis/", {"engine/audio"}},
        {"minizip/", {"engine/files"}},
        {"expat", {"engine/render/formats"}},
        {"glslang/", {"engine/render"}},
        {"spirv", {"engine/render"}},
        {"ft2build", {"platform/font"}},
        {"freetype", {"platform/font"}},
        {"fontconfig/", {"platform/font"}},
        {"wx/", {"editor", "platform/mfc/wx"}},
        {"libav", {"platform/movie"}},
    };
    return libraries;
}
