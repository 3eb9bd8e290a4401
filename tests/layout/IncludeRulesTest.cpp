/*
 * Runs the include checker over two trees. The real source tree, with the project's own tables,
 * must give no violation at all. A small tree written to a temporary directory, with tables made
 * for it, must give exactly the planted faults, which shows that an empty result for the real tree
 * is not just a checker that finds nothing.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "layout/IncludeChecker.h"
#include "support/TempDir.h"

namespace
{

// Used for failure messages: one "file:line: include (reason)" line per violation, so a failed run
// says what to change.
std::string Describe(const std::vector<IncludeViolation>& violations)
{
    std::ostringstream out;
    for (const IncludeViolation& v : violations)
    {
        out << v.file << ":" << v.line << ": " << v.include << " (" << v.reason << ")\n";
    }
    return out.str();
}

} // namespace

TEST(IncludeRules, TheTreeIncludesOnlyDownwards)
{
    const auto violations = CheckIncludes(VR_SOURCE_DIR, ProjectLayers(), ProjectLibraries());
    EXPECT_TRUE(violations.empty()) << Describe(violations);
}

// A small tree with one file of each kind the checker tells apart, and the faults it must name.
TEST(IncludeRules, PlantedFaultsAreNamedWithFileAndLine)
{
    TempDir dir;
    dir.Write("engine/core/Log.h", "#pragma once\n#include \"platform/core/Format.h\"\n");
    dir.Write("engine/core/Stream.cpp", "#include \"engine/core/Log.h\"\n\n#include \"engine/render/Video.h\"\n");
    dir.Write("engine/render/Video.h", "#pragma once\n#include \"engine/render/formats/PixelFormat.h\"\n");
    dir.Write("engine/render/formats/PixelFormat.h", "#pragma once\n#include \"engine/render/Video.h\"\n");
    dir.Write("engine/audio/Ogg.cpp", "#include <vorbis/vorbisfile.h>\n#include <SDL.h>\n#include \"Local.h\"\n");
    dir.Write("engine/audio/Local.h", "#pragma once\n");
    dir.Write("tests/engine/core/LogTest.cpp",
              "#include <SDL.h>\n#include \"engine/core/Log.h\"\n#include \"support/TempDir.h\"\n"
              "#include \"tools/kxt/KxtWriter.h\"\n#include \"engine/runtime/Engine.h\"\n");
    // Reaches the top engine layer from a fuzz test, which must not be reported.
    dir.Write("tests/fuzz/AnyFuzz.cpp", "#include \"engine/runtime/Engine.h\"\n");
    dir.Write("game/taxi/Taxi.cpp", "#include \"engine/core/Log.h\"\n");

    // Uses are followed transitively: engine/render reaches platform/core through engine/audio and
    // engine/core. The formats row does not name engine/render, so that include is a fault.
    const std::vector<LayerRule> layers = {
        {"platform/core", {}},           {"engine/core", {"platform/core"}},
        {"engine/audio", {"engine/core"}}, {"engine/render/formats", {"engine/core"}},
        {"engine/render", {"engine/audio", "engine/render/formats"}},
        {"engine/runtime", {"engine/render"}}, {"tools", {"engine"}},
    };
    const std::vector<LibraryRule> libraries = {{"SDL", {"platform"}}, {"vorbis/", {"engine/audio"}}};
    const auto violations = CheckIncludes(dir.Path(), layers, libraries);

    struct Expected
    {
        const char* file;
        int line;
        const char* include;
    };
    // Compared by index, so the rows must stand in the order the checker reports, here sorted by
    // path.
    const Expected expected[] = {
        {"engine/audio/Ogg.cpp", 2, "SDL.h"},                            // a library outside its wrapper
        {"engine/core/Stream.cpp", 3, "engine/render/Video.h"},          // an upward include
        {"engine/render/formats/PixelFormat.h", 2, "engine/render/Video.h"}, // a sub-library reaching its parent
        {"game/taxi/Taxi.cpp", 0, ""},                                   // a folder without a row
        {"tests/engine/core/LogTest.cpp", 5, "engine/runtime/Engine.h"}, // a test reaching above its module
    };
    // Fatal on a wrong count, because the loop below indexes violations by the expected rows.
    ASSERT_EQ(violations.size(), std::size(expected)) << Describe(violations);
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(violations[i].file, expected[i].file);
        EXPECT_EQ(violations[i].line, expected[i].line) << violations[i].file;
        EXPECT_EQ(violations[i].include, expected[i].include) << violations[i].file;
    }
}
