// The sample race script, built from its source as the data build does and read as the game reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "RaceTestSupport.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "tools/script/ScriptSource.h"

namespace
{

// Turns the race source text into a script, reads that script into a test entity manager and
// checks the nodes it made. Nodes finds them by their C++ type: it walks the manager's entity map
// with a dynamic_cast, so a class derived from T matches too. The pointers it hands back are
// borrowed from the manager and must not be used after DeleteAll.
template <class T> std::vector<T*> Nodes(kxEntityManager& manager)
{
    std::vector<T*> found;
    for (const auto& [id, entity] : manager.entities)
    {
        if (auto* node = dynamic_cast<T*>(entity))
        {
            found.push_back(node);
        }
    }
    return found;
}

TEST(RaceScriptTest, TheSampleRaceHasEightCheckpointsAPairOfAlternatesAndTwoLaps)
{
    // Binary mode hands the parser the file's bytes as they are, with no line-end translation.
    std::ifstream file(VR_DATA_DIR "/scripts/Race.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    kxScript script;
    std::string error;
    ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
    TestEntityManager manager;
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScript(manager, script, roots));

    const std::vector<kxCheckpoint*> checkpoints = Nodes<kxCheckpoint>(manager);
    EXPECT_EQ(checkpoints.size(), 8u);
    int paired = 0;
    for (const kxCheckpoint* checkpoint : checkpoints)
    {
        if (!checkpoint->alternateLinks.empty())
        {
            ++paired;
            // The link is an id, so the partner is looked up in the manager; the cast also yields
            // null if that entity is not a checkpoint.
            auto* other = dynamic_cast<kxCheckpoint*>(manager.FindEntity(checkpoint->alternateLinks.at(0)));
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->alternateLinks, std::vector<std::int32_t>{checkpoint->id}) << "each switches the other off";
        }
    }
    // Each checkpoint of a pair counts itself, so one pair makes two.
    EXPECT_EQ(paired, 2);
    const std::vector<kxFinish*> races = Nodes<kxFinish>(manager);
    ASSERT_EQ(races.size(), 1u);
    EXPECT_EQ(races[0]->lapCount, 2);
    EXPECT_EQ(races[0]->racerSources.size(), 1u);
    EXPECT_EQ(races[0]->lapLinks.size(), 1u);
    DeleteAll(manager);
}

} // namespace
