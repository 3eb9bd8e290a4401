// The script loaders on the game's entity manager: the preview that the front end's mission list reads
// (the start trigger alone, its metadata, then the roots deleted) and the full load that triggers the roots
// in file order with subject 0.
#include <gtest/gtest.h>

#include "engine/files/FileSystem.h"
#include "engine/render/RenderTestSupport.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/MissionTestSupport.h"
#include "support/LogCapture.h"

namespace
{

std::vector<std::string> probeLog;

class ScriptLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxFileSystem::RemoveAllSources();
        auto source = std::make_unique<MemoryFileSource>();
        files = source.get();
        kxFileSystem::AddSource(std::move(source));
        GameEntities = &manager;
        probeLog.clear();
    }
    void TearDown() override
    {
        DeleteAll(manager);
        GameEntities = nullptr;
        kxFileSystem::RemoveAllSources();
    }
    void AddFile(const std::u16string& name, const kxScript& script)
    {
        files->files[MemoryFileSource::Upper(name)] = WriteScript(script);
    }

    MemoryFileSource* files = nullptr;
    TestEntityManager manager;
};

TEST_F(ScriptLoaderTest, TheMissionListPreviewsTheStartTriggerAloneAndDeletesIt)
{
    kxScript script;
    script.nodes = {ScriptNode("kxStartTrigger", {1},
                               {{"name", 101},
                                {"description", 102},
                                {"aiMode", 4},
                                {"playOnce", 0},
                                {"forcedCars", std::vector<kxScriptForcedCar>{{u"Van", 2}, {u"Cab", 0}}}}),
                    ScriptNode("kxTimeTrigger", {0})};
    script.roots = {0};
    AddFile(u"Scripts\\Mission.kxScript", script);

    // What the front end's mission list does for each script file.
    const std::vector<std::int32_t> roots = LoadScript(u"Scripts\\Mission.kxScript");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(manager.entities.size(), 1u);
    auto* start = NodeAt<kxStartTrigger>(manager, roots[0]);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->name, 101);
    EXPECT_EQ(start->description, 102);
    EXPECT_EQ(start->aiMode, 4);
    EXPECT_EQ(start->playOnce, 0);
    EXPECT_EQ(start->forcedCars[0].carType, u"Van");
    EXPECT_EQ(start->forcedCars[0].colour, 2);
    EXPECT_EQ(start->forcedCars[1].carType, u"Cab");
    EXPECT_EQ(start->forcedCars[3].carType, u"");
    EXPECT_TRUE(start->links.empty());
    for (const std::int32_t root : roots)
    {
        manager.DeleteById(root);
    }
    EXPECT_TRUE(manager.entities.empty());

    // A root of another class reads its links in a preview too.
    std::swap(script.nodes[0], script.nodes[1]);
    script.nodes[0].links = {1};
    script.nodes[1].links = {0};
    AddFile(u"Scripts\\Other.kxScript", script);
    EXPECT_EQ(LoadScript(u"Scripts\\Other.kxScript").size(), 1u);
    EXPECT_EQ(manager.entities.size(), 2u);
}

TEST_F(ScriptLoaderTest, StartScriptTriggersTheRootsInFileOrderWithSubjectZero)
{
    // Probes join the factory for this test: the first root's dummy fires probe 1, the second root is
    // probe 2.
    BuildClassFactory();
    static int made = 0;
    made = 0;
    kxClassFactory.push_back(kxClassCreator{ProbeNode::StaticTypeName().Id(), [] () -> kxMessageHandler* {
        return new ProbeNode(probeLog, "probe " + std::to_string(++made));
    }});
    kxScript script;
    script.nodes = {ScriptNode("kxDummyTrigger", {1, 3}), ScriptNode("ProbeNode"), ScriptNode("ProbeNode"),
                    ScriptNode("kxTimeTrigger")};
    script.roots = {0, 2, -1};
    AddFile(u"Scripts\\Two.kxScript", script);
    StartScript(u"Scripts\\Two.kxScript");
    kxClassFactory.pop_back();
    EXPECT_EQ(probeLog, (std::vector<std::string>{"probe 1 0", "probe 2 0"}));
    // The time trigger behind the first root was started too.
    bool started = false;
    for (const auto& [id, entity] : manager.entities)
    {
        if (auto* time = dynamic_cast<kxTimeTrigger*>(entity))
        {
            started = time->remaining > 0.0f;
        }
    }
    EXPECT_TRUE(started);
}

TEST_F(ScriptLoaderTest, AMissingFileLoadsNothingAndSaysNothing)
{
    LogCapture captured;
    EXPECT_TRUE(LoadScript(u"Scripts\\Missing.kxScript").empty());
    StartScript(u"Scripts\\Missing.kxScript");
    EXPECT_TRUE(manager.entities.empty());
    EXPECT_TRUE(captured.Lines().empty());
}

} // namespace
