// The visibility manager: grid sizes, the camera's block, how a gather files what it finds, the ".KXV" reader
// over every version (written by tools/kxv) with the identifier offset, the game's writer with widening, and
// files that lie about their contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/core/Stream.h"
#include "engine/maths/Camera.h"
#include "game/common/OcclusionMessages.h"
#include "game/session/VisManager.h"
#include "game/session/world/WorldRender.h"
#include "support/LogCapture.h"
#include "support/TestEntityManager.h"
#include "tools/kxv/KxvWriter.h"

namespace
{

// Answers kxVisTest as told and counts the questions.
class Answering : public kxEntity
{
    KX_DECLARE_TYPE(Answering)
    KX_DECLARE_HANDLERS(Answering, kxEntity, kxOn<kxVisTest, &Answering::OnVisTest>)

public:
    void OnVisTest(kxVisTestPayload* payload)
    {
        ++asked;
        payload->visible = visible;
        payload->draw = payload->draw && draws;
    }

    bool visible = true;
    bool draws = true;
    int asked = 0;
};

// An occluder of the city: describes itself and answers kxVisTest too.
class Occluding : public Answering
{
    KX_DECLARE_TYPE(Occluding)
    KX_DECLARE_HANDLERS(Occluding, Answering, kxOn<kxOcclusionData, &Occluding::OnOcclusionData>)

public:
    void OnOcclusionData() {}
};

class RenderOnly : public kxEntity
{
    KX_DECLARE_TYPE(RenderOnly)
    KX_DECLARE_HANDLERS(RenderOnly, kxEntity, kxOn<kxRender, &RenderOnly::OnRender>)

public:
    void OnRender() {}
};

Box Square(float half)
{
    return Box{Vec3{}, Vec3{half, 10.0f, half}};
}

class VisManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { registry.AddListener(&manager); }

    // A registered entity of the class.
    template <class T> T* Make()
    {
        auto* entity = new T();
        owned.emplace_back(entity);
        registry.Add(entity);
        return entity;
    }

    kxCamera* CameraAt(float x, float z)
    {
        camera.SetPosition(Vec3{x, 0.0f, z});
        return &camera;
    }

    // The grid of the split count over the box.
    void Grid(std::int32_t split, const Box& box)
    {
        const std::int32_t saved = VisSplitCount;
        VisSplitCount = split;
        manager.BuildGrid(box);
        VisSplitCount = saved;
    }

    bool Read(const KxvData& data)
    {
        kxMemoryStream stream(u"Maps\\Test.KXV", EncodeKxv(data));
        return manager.ReadVisibility(stream, &registry);
    }

    TestEntityManager registry{1000};
    kxVisManager manager;
    std::vector<std::unique_ptr<kxEntity>> owned;
    kxCamera camera;
    kxRenderSet set;
};

TEST_F(VisManagerTest, TheShorterSideTakesTheSplitCountAndTheLongerProportionallyMore)
{
    struct Case
    {
        float hx, hz;
        std::int32_t split;
        std::int32_t nx, nz;
    };
    const Case cases[] = {
        {1000.0f, 2000.0f, 80, 80, 160},
        {2000.0f, 1000.0f, 4, 8, 4},
        {300.0f, 300.0f, 6, 6, 6},
        // Cut toward zero: 3 x 1000 / 700 = 4.28.
        {700.0f, 1000.0f, 3, 3, 4},
    };
    for (const Case& c : cases)
    {
        Grid(c.split, Box{Vec3{100.0f, 0.0f, -50.0f}, Vec3{c.hx, 500.0f, c.hz}});
        ASSERT_EQ(manager.blocks.size(), static_cast<std::size_t>(c.nx * c.nz)) << c.hx << " " << c.hz;
        const float bhx = c.hx / static_cast<float>(c.nx);
        const float bhz = c.hz / static_cast<float>(c.nz);
        // Block (1, 2) sits at index 1 x nz + 2, one block in from the low x edge and two from the low z
        // edge.
        const Box& block = manager.blocks[static_cast<std::size_t>(c.nz + 2)].box;
        EXPECT_FLOAT_EQ(block.centre.x, 100.0f - c.hx + 3.0f * bhx);
        EXPECT_FLOAT_EQ(block.centre.z, -50.0f - c.hz + 5.0f * bhz);
        EXPECT_EQ(block.centre.y, 75.0f);
        EXPECT_FLOAT_EQ(block.halfExtents.x, bhx);
        EXPECT_EQ(block.halfExtents.y, 80.0f);
        EXPECT_FLOAT_EQ(block.halfExtents.z, bhz);
    }
    EXPECT_FLOAT_EQ(manager.blocks[0].box.halfExtents.z, 250.0f);

    // A mistyped split count makes no grid rather than taking all memory.
    LogCapture log;
    Grid(100000, Box{Vec3{}, Vec3{1000.0f, 10.0f, 2000.0f}});
    EXPECT_TRUE(manager.blocks.empty());
    EXPECT_TRUE(log.Has(u"split count 100000 makes no grid over this world"));
    manager.GatherVisible(CameraAt(0.0f, 0.0f), 1, 31, set);
    EXPECT_EQ(set.blockIndex, -1);
}

TEST_F(VisManagerTest, TheCameraUsesItsBlockOrTheLastOneWithEntitiesAndNoneOutsideTheGrid)
{
    Grid(2, Square(100.0f));
    Occluding* near = Make<Occluding>();
    // Block (1, 1) covers x and z from 0 to 100; block (0, 0) stays empty.
    manager.blocks[3].entities = {near};

    struct Step
    {
        float x, z;
        int asked;
        std::int32_t remembered;
    };
    const Step steps[] = {
        // The set has used no block yet: an empty block gives nothing.
        {-50.0f, -50.0f, 0, -1},
        {50.0f, 50.0f, 1, 3},
        // Back in the empty block: the block last used is gathered again.
        {-50.0f, -50.0f, 2, 3},
        // Exactly on the far edge is outside.
        {100.0f, 50.0f, 2, 3},
        {50.0f, 100.0f, 2, 3},
        {-100.0f, -100.0f, 3, 3},
    };
    for (const Step& step : steps)
    {
        manager.GatherVisible(CameraAt(step.x, step.z), 1, 31, set);
        EXPECT_EQ(near->asked, step.asked) << step.x << " " << step.z;
        EXPECT_EQ(set.blockIndex, step.remembered) << step.x << " " << step.z;
    }
}

TEST_F(VisManagerTest, ABlockEntityLandsInOneListAndATestedOneInTheVisibleListAsWell)
{
    Grid(1, Square(100.0f));
    Occluding* drawnFromBlock = Make<Occluding>();
    Occluding* batchedFromBlock = Make<Occluding>();
    batchedFromBlock->draws = false;
    Occluding* hiddenFromBlock = Make<Occluding>();
    hiddenFromBlock->visible = false;
    Answering* drawnTested = Make<Answering>();
    Answering* batchedTested = Make<Answering>();
    batchedTested->draws = false;
    RenderOnly* plain = Make<RenderOnly>();
    manager.blocks[0].entities = {drawnFromBlock, nullptr, batchedFromBlock, hiddenFromBlock};

    // Occluders join only through AddOccluder, even when they answer kxVisTest.
    EXPECT_EQ(manager.visTest, (std::vector<kxMessageHandler*>{drawnTested, batchedTested}));
    EXPECT_EQ(manager.renderOnly, std::vector<kxMessageHandler*>{plain});

    manager.GatherVisible(CameraAt(0.0f, 0.0f), 1, 31, set);
    EXPECT_EQ(set.draw, (std::vector<kxMessageHandler*>{drawnFromBlock, drawnTested}));
    EXPECT_EQ(set.visible, (std::vector<kxMessageHandler*>{batchedFromBlock, drawnTested, batchedTested}));
    EXPECT_EQ(manager.lastTested, 5);
}

TEST_F(VisManagerTest, AnEntityThatLeavesTheRegistryLeavesEveryListWithIt)
{
    Occluding* going = Make<Occluding>();
    Occluding* staying = Make<Occluding>();
    manager.AddOccluder(going);
    KxvData file;
    file.splitCount = 2;
    file.worldBox = Square(100.0f);
    file.smallestId = 1000;
    manager.smallestOccluderId = 1000;
    for (int i = 0; i < 4; ++i)
    {
        file.blocks.push_back({Square(50.0f), {1000, 1001}, {}});
    }
    ASSERT_TRUE(Read(file));
    registry.Remove(going);
    owned.erase(owned.begin());

    EXPECT_TRUE(manager.occluders.empty());
    for (const kxVisBlock& block : manager.blocks)
    {
        EXPECT_EQ(block.entities, (std::vector<kxMessageHandler*>{nullptr, staying}));
    }
    manager.GatherVisible(CameraAt(10.0f, 10.0f), 1, 31, set);
    EXPECT_EQ(set.draw, std::vector<kxMessageHandler*>{staying});
}

// A city that goes takes its occluders and block lists with it: the next cull asks none of them, even
// while they are still registered, and the next city's file measures its identifiers afresh.
TEST_F(VisManagerTest, ADiscardedCityLeavesNothingForTheNextCull)
{
    Grid(1, Square(100.0f));
    Occluding* listed = Make<Occluding>();
    Occluding* occluder = Make<Occluding>();
    manager.AddOccluder(occluder);
    manager.blocks[0].entities = {listed};
    Answering* tested = Make<Answering>();

    manager.ForgetCity();
    manager.GatherVisible(CameraAt(0.0f, 0.0f), 1, 31, set);
    EXPECT_EQ(set.draw, std::vector<kxMessageHandler*>{tested});
    EXPECT_EQ(listed->asked + occluder->asked, 0);
    EXPECT_EQ(manager.smallestOccluderId, kxVisManager::kNoOccluder);
}

TEST_F(VisManagerTest, EveryVersionReadsWhatItHoldsWithStoredIdentifiersShiftedByTheOffset)
{
    // Entities 1000 to 1005.
    std::vector<kxEntity*> entity;
    for (int i = 0; i < 6; ++i)
    {
        entity.push_back(Make<Occluding>());
    }
    const Box grid{Vec3{5.0f, 0.0f, 5.0f}, Vec3{40.0f, 100.0f, 20.0f}};
    struct Case
    {
        std::int32_t version;
        std::uint32_t storedSmallest;
        std::uint32_t currentSmallest;
        // Resolved entries, by entity index (-1 for an empty entry).
        std::vector<int> resolved;
    };
    const Case cases[] = {
        {0, 0, 1000, {0, 3, -1}},
        {1, 0, 1004, {0, 3, -1}},
        {2, 998, 1000, {2, 5, -1}},
        {3, 1000, 1000, {0, 3, -1}},
        // Identifier 1 named no entity when the file was read: an empty entry.
        {3, 1000, 999, {-1, 2, -1}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        manager.blocks.clear();
        manager.splitCount = 7;
        manager.worldBox = Square(1.0f);
        manager.smallestOccluderId = c.currentSmallest;
        KxvData file;
        file.version = c.version;
        file.splitCount = 2;
        file.worldBox = grid;
        file.smallestId = c.storedSmallest;
        file.blocks = {{Box{Vec3{1.0f, 2.0f, 3.0f}, Vec3{4.0f, 5.0f, 6.0f}}, {1000, 1003, 7}, {11, 12}},
                       {Square(2.0f), {}, {13}}};
        ASSERT_TRUE(Read(file)) << c.version;
        ASSERT_EQ(manager.blocks.size(), 2u);
        EXPECT_EQ(manager.blocks[0].box.halfExtents.z, 6.0f);
        std::vector<int> resolved;
        for (kxMessageHandler* e : manager.blocks[0].entities)
        {
            const auto found = std::find(entity.begin(), entity.end(), e);
            resolved.push_back(e == nullptr ? -1 : static_cast<int>(found - entity.begin()));
        }
        EXPECT_EQ(resolved, c.resolved) << c.version;
        const std::vector<std::int32_t> nodes =
            c.version >= 3 ? std::vector<std::int32_t>{11, 12} : std::vector<std::int32_t>{};
        EXPECT_EQ(manager.blocks[0].nodes, nodes);
        EXPECT_EQ(manager.splitCount, c.version >= 1 ? 2 : 7);
        EXPECT_EQ(manager.worldBox.halfExtents.x, c.version >= 1 ? 40.0f : 1.0f);
        EXPECT_EQ(log.Has(u"Maps\\Test.KXV is obsolete"), c.version == 0);
    }
}

TEST_F(VisManagerTest, TheOffsetOfTwoRunsMapsAStoredIdentifierToItsEntityInThisRun)
{
    registry.nextId = 1340;
    std::vector<kxEntity*> entity;
    for (int i = 0; i < 11; ++i)
    {
        entity.push_back(Make<Occluding>());
    }
    manager.smallestOccluderId = 1250;
    KxvData file;
    file.smallestId = 1200;
    file.blocks = {{Square(1.0f), {1300}, {}}};
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(manager.blocks[0].entities, std::vector<kxMessageHandler*>{entity[10]});
    EXPECT_EQ(entity[10]->id, 1350);
}

TEST_F(VisManagerTest, FilesThatAreMissingShortOrLyingLeaveTheGridAsItWas)
{
    Occluding* kept = Make<Occluding>();
    manager.blocks.resize(1);
    manager.blocks[0].entities = {kept};
    KxvData sound;
    sound.blocks = {{Square(1.0f), {1000}, {5}}};
    const std::vector<std::uint8_t> good = EncodeKxv(sound);
    std::vector<std::uint8_t> wrongTag = good;
    wrongTag[2] = '3';
    std::vector<std::uint8_t> lyingBlocks = good;
    // The block count (after tag, version, split, box and smallest identifier) claims a million blocks.
    lyingBlocks[39] = 0x40;
    lyingBlocks[40] = 0x42;
    lyingBlocks[41] = 0x0F;
    std::vector<std::uint8_t> lyingEntities = good;
    // The first block's entity count, after its box.
    lyingEntities[43 + 24 + 3] = 0x7F;
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool logged;
    };
    const Case cases[] = {
        {"nine bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 9), false},
        {"another tag", wrongTag, false},
        {"a million blocks", lyingBlocks, true},
        {"an entity count beyond the file", lyingEntities, true},
        {"the end inside a block", std::vector<std::uint8_t>(good.begin(), good.end() - 2), true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        kxMemoryStream stream(u"Maps\\Bad.KXV", c.bytes);
        EXPECT_FALSE(manager.ReadVisibility(stream, &registry)) << c.what;
        ASSERT_EQ(manager.blocks.size(), 1u) << c.what;
        EXPECT_EQ(manager.blocks[0].entities, std::vector<kxMessageHandler*>{kept}) << c.what;
        EXPECT_EQ(log.Has(u"Maps\\Bad.KXV is not a valid visibility file"), c.logged) << c.what;
    }
}

TEST_F(VisManagerTest, WideningTakesTheNeighboursEntitiesOnceEachInNeighbourOrder)
{
    Grid(3, Square(30.0f));
    kxEntity* a = Make<Occluding>();
    kxEntity* b = Make<Occluding>();
    kxEntity* c = Make<Occluding>();
    kxEntity* far = Make<Occluding>();
    // The centre block (1, 1) is empty; (0, 0) and (2, 2) are neighbours of it, (2, 2) is not one of (0, 0).
    manager.blocks[0].entities = {a, b};
    manager.blocks[8].entities = {b, c};
    manager.blocks[2].entities = {far};
    manager.blocks[4].nodes = {9};

    kxMemoryOutputStream plain;
    manager.WriteVisibility(plain, false);
    kxMemoryOutputStream widened;
    manager.WriteVisibility(widened, true);
    EXPECT_EQ(manager.blocks[4].entities, (std::vector<kxMessageHandler*>{a, b, far, c}));

    kxVisManager reader;
    kxMemoryStream first(u"plain", plain.Bytes());
    ASSERT_TRUE(reader.ReadVisibility(first, &registry));
    EXPECT_TRUE(reader.blocks[4].entities.empty());
    EXPECT_EQ(reader.blocks[4].nodes, std::vector<std::int32_t>{9});
    kxMemoryStream second(u"widened", widened.Bytes());
    ASSERT_TRUE(reader.ReadVisibility(second, &registry));
    EXPECT_EQ(reader.blocks[4].entities, (std::vector<kxMessageHandler*>{a, b, far, c}));
    // (0, 0) reaches (1, 0), (0, 1) and (1, 1) only: the centre was empty when it was widened.
    EXPECT_EQ(reader.blocks[0].entities, (std::vector<kxMessageHandler*>{a, b}));
    EXPECT_EQ(reader.blocks[4].nodes, std::vector<std::int32_t>{9});
    EXPECT_EQ(reader.splitCount, 3);
    EXPECT_EQ(reader.worldBox.halfExtents.x, 30.0f);
}

} // namespace
