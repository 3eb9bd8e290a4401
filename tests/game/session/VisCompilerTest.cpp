// The visibility compiler on the headless GL device, with the sample data's world effects and a unit box
// that draws depth only: a tiny city of a tall wall with a box behind it, a box in the open, a box inside
// the block, a flat piece in the block that no camera sees and path nodes at chosen distances, over two
// blocks of which only the first has ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/VisManager.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/WorldLoader.h"
#include "game/session/world/WorldObject.h"
#include "platform/core/CodePage.h"
#include "support/EngineDoubles.h"
#include "support/HiddenWindow.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/city-gen/WorldWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

// A chunk model of one box, drawn with the opaque world effect.
WorldModelData BoxModel(WorldData& world, const Vec3& half)
{
    GeometryChunkData chunk;
    chunk.elements = WorldVertexElements();
    GeometryStreamData stream;
    stream.stride = 32;
    for (int corner = 0; corner < 8; ++corner)
    {
        const float x = (corner & 1) != 0 ? half.x : -half.x;
        const float y = (corner & 2) != 0 ? half.y : -half.y;
        const float z = (corner & 4) != 0 ? half.z : -half.z;
        AppendFloats(stream.bytes, {x, y, z, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    }
    chunk.vertexCount = 8;
    chunk.streams.push_back(stream);
    // Both windings of every face: the test does not depend on which side the device culls.
    const std::int32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
    {
        chunk.indices.insert(chunk.indices.end(),
                             {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]});
    }
    WorldModelData model;
    model.box = Box{Vec3{}, half};
    model.subsets.push_back({static_cast<std::int32_t>(world.chunks.size()), 0, 0, 8, 0,
                             static_cast<std::int32_t>(chunk.indices.size())});
    world.chunks.push_back(std::move(chunk));
    return model;
}

class VisCompilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Get(), nullptr);
        hooked = window.Get();
        platform::SetClockSource(&clock);
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{hooked, false, 0, 0}; };
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_DATA_DIR)));
        gShaderFactory->folders = {u"Shaders"};
        gModelFactory->folders = {u"Models"};
        MeshData unitBox = UnitBoxMesh(u"Box.KXT");
        unitBox.materials[0].effect = u"kxOccluder.KXS";
        const std::vector<std::uint8_t> box = EncodeKxm(unitBox);
        folder.Write("Models/UnitBox.KXM", std::string(box.begin(), box.end()));
        WriteWorld();
        gEngine->input = new ScriptedInput();
        auto video = std::make_unique<D3D9Video>();
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{256, 256}, none));
        gEngine->video = std::move(video);
        VisibilityFileChecked = false;
        VisibilityFilePresent = false;
        game = std::make_unique<kxGameState>();
        game->world.fileName = u"Maps\\World.KXW";
        // A loader that never finishes fails here, not at CTest's timeout.
        for (int step = 0; step < 10000 && !game->IsLoaded(); ++step)
        {
            game->LoadStep();
        }
        ASSERT_TRUE(game->IsLoaded());
        ASSERT_NE(game->world.geometry, nullptr);
    }

    void TearDown() override
    {
        game.reset();
        gEngine->video.reset();
        delete gEngine->input;
        gEngine->input = nullptr;
        gShaderFactory->folders.clear();
        gModelFactory->folders.clear();
        kxFileSystem::RemoveAllSources();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        platform::SetClockSource(nullptr);
    }

    // Ground under x < 50 only; the grid's world box covers x from -100 to 300 and z from -400 to -200.
    void WriteWorld()
    {
        WorldData world;
        world.collisionVertices = {{-2000.0f, 0.0f, -2000.0f},
                                   {-2000.0f, 0.0f, 2000.0f},
                                   {50.0f, 0.0f, 2000.0f},
                                   {50.0f, 0.0f, -2000.0f}};
        world.collisionTriangles = {{0, 1, 2, 0}, {0, 2, 3, 0}};
        world.worldBox = Box{Vec3{100.0f, 0.0f, -300.0f}, Vec3{200.0f, 100.0f, 100.0f}};
        const Vec3 eye{0.0f, 75.0f, -300.0f};
        // Exactly 1000 and 4000 away, 2000 away in the open and 2000 away behind the wall.
        for (const float z : {-1000.0f, -4000.0f, -2000.0f, 2000.0f})
        {
            world.carGraphA.push_back(WorldCarNode{
                static_cast<std::int32_t>(world.carGraphA.size()) + 1, eye + Vec3{0.0f, 0.0f, z}, 1.0f, {}});
        }
        // 1200 away along a diagonal (the axis of one of the four cameras), 60 degrees up: outside a
        // 100-degree view, inside a wider one.
        world.carGraphA.push_back(WorldCarNode{5, eye + Vec3{424.26f, 1039.23f, -424.26f}, 1.0f, {}});
        world.carGraphB = world.carGraphA;
        world.sharedElements = WorldVertexElements();
        world.materials = {
            WorldMaterialData{u"kxWorld_Opaque.KXS", {MaterialParamData::Texture(u"Tex0", u"A.KXT")}}};
        world.models = {BoxModel(world, Vec3{2000.0f, 1000.0f, 5.0f}),
                        BoxModel(world, Vec3{10.0f, 10.0f, 10.0f}), BoxModel(world, Vec3{5.0f, 0.0f, 5.0f})};
        const auto place = [&](std::int32_t model, const Vec3& at)
        {
            WorldObjectData object;
            object.name = u"PIECE";
            object.model = model;
            object.position = at;
            world.staticObjects.push_back(object);
        };
        place(0, Vec3{0.0f, 1000.0f, -100.0f});
        place(1, Vec3{0.0f, 10.0f, 300.0f});
        place(1, Vec3{-300.0f, 10.0f, -300.0f});
        place(1, Vec3{0.0f, 10.0f, -250.0f});
        // Flat, in the block, right under the cameras where none of them looks.
        place(2, Vec3{0.0f, 1.0f, -300.0f});
        kxMemoryOutputStream out;
        ::WriteWorld(out, world);
        folder.Write("Maps/World.KXW", std::string(out.Bytes().begin(), out.Bytes().end()));
    }

    static inline SDL_Window* hooked = nullptr;
    HiddenWindow window{64, 64};
    StepClock clock;
    TempDir folder;
    std::unique_ptr<kxGameState> game;
};

TEST_F(VisCompilerTest, QueriesListWhatTheCamerasSeeAndABlockOverNothingStaysEmpty)
{
    kxVisManager& manager = *game->world.visManager;
    ASSERT_EQ(manager.occluders.size(), 5u);
    const std::vector<kxMessageHandler*> objects = manager.occluders;
    const std::int32_t split = VisSplitCount;
    const float offset = VisOffsetScale;
    VisSplitCount = 1;
    // All four cameras stand at the block's centre (0, 75, -300).
    VisOffsetScale = 0.0f;
    LogCapture log;
    manager.Compile();
    VisSplitCount = split;
    VisOffsetScale = offset;

    ASSERT_EQ(manager.blocks.size(), 2u);
    std::vector<kxMessageHandler*> listed = manager.blocks[0].entities;
    std::sort(listed.begin(), listed.end());
    std::vector<kxMessageHandler*> expected = {objects[0], objects[2], objects[3], objects[4]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected)
        << "the wall, the box in the open, the box and the flat piece in the block; not the box behind";
    // Node 2 once per view that saw it; the nodes exactly 1000 and 4000 away were never asked, and node 4,
    // high above a camera's axis, lies outside the cameras' 100-degree views.
    const std::vector<std::int32_t>& nodes = manager.blocks[0].nodes;
    EXPECT_FALSE(nodes.empty());
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), 4), 0);
    EXPECT_TRUE(std::all_of(nodes.begin(), nodes.end(), [](std::int32_t n) { return n == 2; }));
    EXPECT_TRUE(manager.blocks[1].entities.empty());
    EXPECT_TRUE(manager.blocks[1].nodes.empty());
    EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), u"Ignoring block"), 1);
    EXPECT_TRUE(log.Has(u"Occlusion completed after"));
    EXPECT_FALSE(log.Has(u"Occlusion test missed!!"));
    EXPECT_EQ(gEngine->video->GetRenderTarget(), nullptr);
    // The occlusion draws used their style by key: the city still draws in its own, layer 0 alone (the
    // occlusion style has layers 0 and 1).
    EXPECT_EQ(game->world.worldRender->MaterialShader(0)->GetPassMask(0), 1);

    // The field of view is a setting in degrees: 150 takes node 4 in.
    const float fov = VisCompileFov;
    VisSplitCount = 1;
    VisOffsetScale = 0.0f;
    VisCompileFov = 150.0f;
    manager.Compile();
    VisSplitCount = split;
    VisOffsetScale = offset;
    VisCompileFov = fov;
    EXPECT_GT(std::count(manager.blocks[0].nodes.begin(), manager.blocks[0].nodes.end(), 4), 0);
}

} // namespace
