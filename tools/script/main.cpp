// kxscript-write <source.txt> <out.kxScript>: builds a mission script from its text form.
// kxscript-write seeds <folder>: writes the fuzz target's seed corpus: a node of every class at the data
// versions where fields appear, a generated graph with cycles, and a few damaged files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tools/script/ScriptGenerator.h"
#include "tools/script/ScriptSource.h"
#include "tools/script/ScriptWriter.h"

namespace
{

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

int WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (const kxScriptClass& type : ScriptClasses())
    {
        // Every version at which the class gains or drops a field, the oldest and the newest.
        std::set<std::int32_t> versions{0, 41};
        for (const kxScriptFieldSpec& field : type.fields)
        {
            versions.insert(field.fromVersion);
            for (const std::int32_t other : {field.untilVersion, field.absentIn, field.absentIn + 1})
            {
                if (other > 0 && other < 41)
                {
                    versions.insert(other);
                }
            }
        }
        for (const std::int32_t version : versions)
        {
            kxScript script;
            script.version = version;
            kxScriptNode& node = script.nodes.emplace_back();
            node.className = type.name;
            node.links = {0, -1};
            script.roots = {0};
            ok &= WriteScriptFile(folder + "/" + type.name + "-" + std::to_string(version) + ".kxScript", script);
        }
    }
    kxScriptTreeOptions tree;
    tree.nodeCount = 40;
    const std::vector<std::uint8_t> graph = WriteScript(GenerateScriptTree(tree));
    ok &= WriteBytes(folder + "/tree.kxScript", graph);
    // Cut inside a node, a root count far beyond the bytes, an unknown class.
    ok &= WriteBytes(folder + "/truncated.kxScript", std::vector<std::uint8_t>(graph.begin(), graph.begin() + graph.size() / 2));
    std::vector<std::uint8_t> lying = graph;
    lying[15] = 0xFF;
    lying[16] = 0xFF;
    lying[17] = 0xFF;
    lying[18] = 0x7F;
    ok &= WriteBytes(folder + "/lying-count.kxScript", lying);
    kxScript unknown;
    unknown.nodes.push_back(kxScriptNode{"kxNearEvent", {}, {}, {}});
    unknown.roots = {0};
    ok &= WriteScriptFile(folder + "/unknown-class.kxScript", unknown);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "seeds")
    {
        return WriteSeeds(argv[2]);
    }
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <source.txt> <out.kxScript>\n       %s seeds <folder>\n", argv[0], argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "kxscript-write: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kxScript script;
    std::string error;
    if (!ParseScriptSource(source, script, error))
    {
        std::fprintf(stderr, "kxscript-write: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!WriteScriptFile(argv[2], script))
    {
        std::fprintf(stderr, "kxscript-write: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
