// Every sample script, read from its text source through the tool that builds it, has a way out of each mode
// it plays: a race's end links, a taxi manager's won and lost links, and the links of every count node and
// every end node that has any lead, on every branch a compare node or a random node may take, to an end node
// that leaves the mission, the credits or another script. A player never waits on a screen nothing closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/script/ScriptSource.h"

namespace
{

using Links = std::vector<std::int32_t>;

const Links& ReferencesOf(const kxScriptNode& node, const char* field)
{
    static const Links none;
    const auto found = node.values.find(field);
    const Links* list = found != node.values.end() ? std::get_if<Links>(&found->second) : nullptr;
    return list != nullptr ? *list : none;
}

class EndWalk
{
public:
    explicit EndWalk(const kxScript& walked) : script(walked) {}

    // The nodes that end a mode and cannot lead the player out, each named by its index.
    std::vector<std::int32_t> DeadEnds()
    {
        std::vector<std::int32_t> dead;
        for (std::size_t i = 0; i < script.nodes.size(); ++i)
        {
            const kxScriptNode& node = script.nodes[i];
            const std::string& type = node.className;
            bool out = true;
            if (type == "kxFinish")
            {
                // Won or lost, the race is over once the player is through; its end links are the way on.
                out = Branch(ReferencesOf(node, "endLinks"));
            }
            else if (type == "kxTaxiManager")
            {
                out = Branch(node.links) && Branch(ReferencesOf(node, "failures"));
            }
            else if (type == "kxRushEndGame" || (type == "kxCountTrigger" && !node.links.empty()))
            {
                out = Reaches(static_cast<std::int32_t>(i));
            }
            if (!out)
            {
                dead.push_back(static_cast<std::int32_t>(i));
            }
        }
        return dead;
    }

private:
    // A list of links fires together: one that gets out is enough.
    bool Branch(const Links& list)
    {
        return std::any_of(list.begin(), list.end(), [this](std::int32_t next) { return Reaches(next); });
    }

    bool Reaches(std::int32_t index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= script.nodes.size() || onPath.count(index) != 0)
        {
            return false;
        }
        const kxScriptNode& node = script.nodes[static_cast<std::size_t>(index)];
        const std::string& type = node.className;
        if ((type == "kxRushEndGame" && node.links.empty()) || type == "kxEndGame" || type == "kxScriptLink")
        {
            return true;
        }
        // These act on their links (reset, switch on or off) and fire none of them.
        if (type == "kxResetTrigger" || type == "kxEnableTrigger" || type == "kxDisableTrigger")
        {
            return false;
        }
        onPath.insert(index);
        bool out = false;
        if (type == "kxCompareTrigger")
        {
            out = Branch(node.links) && Branch(ReferencesOf(node, "else"));
        }
        else if (type == "kxRandomTrigger")
        {
            // Any of them may be the one drawn.
            out = !node.links.empty() && std::all_of(node.links.begin(), node.links.end(),
                                                      [this](std::int32_t next) { return Reaches(next); });
        }
        else
        {
            out = Branch(node.links);
        }
        onPath.erase(index);
        return out;
    }

    const kxScript& script;
    std::set<std::int32_t> onPath;
};

// The labels of the source's nodes, in node order: the script itself keeps only indices.
std::vector<std::string> NodeLabels(const std::string& text)
{
    std::vector<std::string> labels;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string keyword;
        std::string label;
        if (words >> keyword >> label && keyword == "node")
        {
            labels.push_back(label);
        }
    }
    return labels;
}

// "label (class)" for each dead end, or a parse error.
std::vector<std::string> DeadEndsOf(const std::string& text)
{
    kxScript script;
    std::string error;
    if (!ParseScriptSource(text, script, error))
    {
        return {"unreadable: " + error};
    }
    const std::vector<std::string> labels = NodeLabels(text);
    std::vector<std::string> named;
    for (const std::int32_t index : EndWalk(script).DeadEnds())
    {
        const auto i = static_cast<std::size_t>(index);
        named.push_back((i < labels.size() ? labels[i] : "?") + " (" + script.nodes[i].className + ")");
    }
    return named;
}

TEST(ScriptEndsTest, EverySampleScriptLeadsOutOfEachModeItPlays)
{
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VR_DATA_DIR "/scripts"))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
        {
            sources.push_back(entry.path());
        }
    }
    std::sort(sources.begin(), sources.end());
    ASSERT_GE(sources.size(), 18u) << "the sample scripts are where they were";
    for (const std::filesystem::path& source : sources)
    {
        std::ifstream file(source, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(DeadEndsOf(text), std::vector<std::string>{}) << source.filename().string();
    }
}

// The walk itself, on small graphs that show each way a mode's end goes nowhere.
TEST(ScriptEndsTest, TheWalkFindsEachKindOfDeadEnd)
{
    const std::string line = "node line kxCheckpoint x=0 y=0 z=0 links=race\n";
    const struct
    {
        const char* what;
        std::string nodes;
        std::vector<std::string> dead;
    } cases[] = {
        {"a race whose end leads to an end node",
         "node race kxFinish endLinks=end\nnode end kxRushEndGame\n", {}},
        {"a race without end links", "node race kxFinish\n", {"race (kxFinish)"}},
        {"a judge with a way out only when won",
         "node race kxFinish endLinks=judge\nnode judge kxCompareTrigger links=end\nnode end kxRushEndGame\n",
         {"race (kxFinish)"}},
        {"a judge with both ways out",
         "node race kxFinish endLinks=judge\nnode judge kxCompareTrigger else=lost links=end\n"
         "node end kxRushEndGame\nnode lost kxScriptLink script=Autoload\n",
         {}},
        {"a count that resets the race rather than ending it",
         "node race kxFinish endLinks=out\nnode out kxEndGame\nnode laps kxCountTrigger links=again\n"
         "node again kxResetTrigger links=race\n",
         {"laps (kxCountTrigger)"}},
        {"an end node whose links loop back to themselves",
         "node race kxFinish endLinks=end\nnode end kxRushEndGame links=wait\nnode wait kxTimeTrigger links=end\n",
         {"race (kxFinish)", "end (kxRushEndGame)"}},
        {"a taxi shift that is lost without a way out",
         "node race kxFinish endLinks=end\nnode shift kxTaxiManager links=end\nnode end kxRushEndGame\n",
         {"shift (kxTaxiManager)"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeadEndsOf("version 41\n" + line + c.nodes + "root line\n"), c.dead) << c.what;
    }
}

} // namespace
