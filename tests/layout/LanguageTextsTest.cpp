// Every language text the program and the sample scripts ask for is in the sample tables: a missing one
// shows on screen as "Undefined key" and its number. The texts are found where the sources name them: an
// int32 constant whose name ends in "Text" or "TextKey", a literal passed to a text lookup, a car type's
// display name, and the script fields that hold text numbers; texts chosen by an offset from such a number
// are listed here with their ranges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Text number -> where it was found.
using Uses = std::map<long, std::string>;

void Collect(const std::string& text, const std::regex& pattern, const std::string& where, Uses& uses)
{
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m)
    {
        // Every number of the matched expression ("police ? 501 : 500").
        const std::string found = (*m)[1].str();
        const std::regex number("\\d+");
        for (std::sregex_iterator n(found.begin(), found.end(), number); n != end; ++n)
        {
            uses.emplace(std::stol(n->str()), where);
        }
    }
}

Uses CodeUses()
{
    const std::regex constant(R"(std::int32_t\s+k\w*(?:Text|TextKey)\s*=\s*(\d+)\s*;)");
    const std::regex lookup(R"((?:GetText|[^.\w]Text)\((?:language,\s*)?(\d+)\b)");
    // A sample car's name, a number or a choice of two.
    const std::regex displayName(R"(displayNameText\s*=\s*([\w.]+\s*\?\s*\d+\s*:\s*\d+|[1-9]\d*)\s*;)");
    Uses uses;
    for (const char* folder : {"app", "engine", "game", "editor", "tools"})
    {
        const fs::path root = fs::path(VR_SOURCE_DIR) / folder;
        if (!fs::exists(root))
        {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root))
        {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h")
            {
                continue;
            }
            const std::string text = ReadFile(entry.path());
            const std::string where = fs::relative(entry.path(), VR_SOURCE_DIR).string();
            for (const std::regex* pattern : {&constant, &lookup, &displayName})
            {
                Collect(text, *pattern, where, uses);
            }
        }
    }
    return uses;
}

Uses ScriptUses()
{
    // The create-text node's key and the rush player's computer name.
    const std::regex field(R"(\b(?:key|aiName)=(\d+)\b)");
    Uses uses;
    for (const auto& entry : fs::directory_iterator(fs::path(VR_SOURCE_DIR) / "data/scripts"))
    {
        Collect(ReadFile(entry.path()), field, "data/scripts/" + entry.path().filename().string(), uses);
    }
    return uses;
}

std::set<long> TableKeys(const fs::path& table)
{
    std::set<long> keys;
    std::istringstream lines(ReadFile(table));
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty() && line[0] != '#')
        {
            keys.insert(std::stol(line.substr(0, line.find('\t'))));
        }
    }
    return keys;
}

TEST(LanguageTexts, EveryTextTheProgramAndTheScriptsUseIsInEveryTable)
{
    Uses uses = CodeUses();
    const Uses scripts = ScriptUses();
    uses.insert(scripts.begin(), scripts.end());
    // The scan finds the texts it is meant to find.
    for (const long known : {9900606L, 99105L, 555661L, 60040L, 500L, 34001L, 60060L})
    {
        EXPECT_EQ(uses.count(known), 1u) << known << " is not found where it is used";
    }
    struct Range
    {
        long first;
        long count;
        const char* what;
    };
    const Range offsets[] = {
        {60000, 4, "the rush start's count: 3, 2, 1, go"},
        {60010, 4, "the finish screen's place, up to the last place's own text"},
        {60042, 8, "ordinals of eight racers' places and of the gears"},
        {32770, 8, "mouse buttons"},
        {32778, 6, "mouse axes"},
        {32785, 6, "joystick axes"},
    };
    for (const Range& range : offsets)
    {
        for (long key = range.first; key < range.first + range.count; ++key)
        {
            uses.emplace(key, range.what);
        }
    }

    int tables = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VR_SOURCE_DIR) / "data/language"))
    {
        ++tables;
        const std::set<long> keys = TableKeys(entry.path());
        for (const auto& [key, where] : uses)
        {
            EXPECT_EQ(keys.count(key), 1u) << entry.path().filename().string() << " lacks text " << key
                                           << ", used in " << where;
        }
    }
    EXPECT_GT(tables, 0);
}

} // namespace
