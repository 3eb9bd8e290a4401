/*
 * Checks the loaded city's geometry entity: the kill plane under the world, the debug drawing of
 * its collision mesh, the small fires that hits on it start, and the decals it queues; the debug
 * drawing of the car graphs is tested alongside. Each test starts with the small world loaded and
 * a camera looking straight down from height 300. Debug lines are counted by swapping the engine's
 * video for a counting one while something is drawn.
 */
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "engine/maths/Camera.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/D3D9Video.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/Fire.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/WorldGeometry.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/gfx/NullDevice.h"

#include "support/LogCapture.h"
#include <utility>

namespace
{

class Victim : public kxEntity
{
    KX_DECLARE_TYPE(Victim)
    KX_DECLARE_HANDLERS(Victim, kxEntity, kxOn<kxDamageMessage, &Victim::OnDamage>)

public:
    void OnDamage(const kxDamagePayload* damage) { amounts.push_back(damage->amount); }
    std::vector<float> amounts;
};

struct LineCounts
{
    std::size_t white = 0;
    std::size_t red = 0;
};

// Counts the debug lines drawn instead of drawing them.
class LineCounter final : public D3D9Video
{
public:
    LineCounter() : D3D9Video(gfx::CreateNullSystem()) {}
    void DrawLine(const Vec3&, const Vec3&, const Colour& colour) override
    {
        counts.white += colour.r == 1.0f && colour.g == 1.0f && colour.b == 1.0f ? 1 : 0;
        counts.red += colour.r == 1.0f && colour.g == 0.0f && colour.b == 0.0f ? 1 : 0;
    }
    LineCounts counts;
};

class WorldGeometryTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // ShowCollision is a global that the console command flips, so it is cleared here and
        // again in TearDown to keep one test from affecting the next.
        ShowCollision = false;
        Load(SmallWorld());
        geometry = game->world.geometry;
        ASSERT_NE(geometry, nullptr);
        camera = new kxEntityCamera();
        game->camera = camera;
        game->entities->Add(camera);
        // Above the ground, looking down at it.
        camera->SetPosition(Vec3{0.0f, 300.0f, 0.0f});
        camera->orientation = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, 0.5f * kPi);
        camera->SetViewport(IntRect{0, 0, 800, 600});
        camera->Update();
    }

    void TearDown() override
    {
        ShowCollision = false;
        WorldFixture::TearDown();
    }

    // The lines the drawing draws, counted.
    template <class Draw> LineCounts Counted(Draw draw)
    {
        auto counter = std::make_unique<LineCounter>();
        LineCounter* lines = counter.get();
        std::unique_ptr<kxVideo> video = std::exchange(gEngine->video, std::move(counter));
        draw();
        // The engine owns the counter by now and lines only borrows it, so the counts are copied
        // out before the old video is put back, which destroys the counter.
        const LineCounts counts = lines->counts;
        gEngine->video = std::move(video);
        return counts;
    }

    // White lines drawn for the layer.
    std::size_t Lines(std::int32_t layer)
    {
        return Counted(
                   [&]
                   {
                       kxRenderPayload payload;
                       payload.camera = camera;
                       payload.passIndex = layer;
                       payload.passMask = 1 << layer;
                       kxSend(geometry, kxRender, payload);
                   })
            .white;
    }

    std::size_t Fires() const { return Entities<kxFire>().size(); }

    kxWorldGeometry* geometry = nullptr;
    kxEntityCamera* camera = nullptr;
};

TEST_F(WorldGeometryTest, WhateverReachesTheKillPlaneIsDamagedAtEveryPass)
{
    Victim victim;
    kxRigidBody body(&game->world.physics);
    kxCollisionSphere sphere(5.0f);
    sphere.owner = &victim;
    sphere.SetCategoryBits(4);
    sphere.SetCollideBits(16);
    body.SetGeometry(&sphere);
    body.SetPosition(Vec3{0.0f, -200.0f, 0.0f});
    body.Enable();
    sphere.AddToSpace(&game->world.physics);
    game->world.physics.Collide();
    EXPECT_TRUE(victim.amounts.empty()) << "above the plane";
    body.SetPosition(Vec3{0.0f, -422.0f, 0.0f});
    // The sphere of radius 5 now spans -427 to -417 and touches the plane. Two passes give two
    // entries, as nothing remembers that the victim was already hit.
    game->world.physics.Collide();
    game->world.physics.Collide();
    EXPECT_EQ(victim.amounts, (std::vector<float>{5000000.0f, 5000000.0f}));
    // Locals are destroyed in reverse order, the sphere before the body, so the links are undone
    // first; otherwise the body would still point at a dead sphere.
    sphere.RemoveFromSpace(&game->world.physics);
    body.SetGeometry(nullptr);
}

TEST_F(WorldGeometryTest, ShowCollisionDrawsTheMeshInLayer16Only)
{
    EXPECT_EQ(Lines(16), 0u) << "off";
    LogCapture log;
    ASSERT_TRUE(game->ExecuteCommand(u"SHOWCOLLISION", u""));
    EXPECT_TRUE(ShowCollision);
    // Two triangles of three edges each; the diagonal they share is drawn twice.
    EXPECT_EQ(Lines(16), 6u) << "both triangles' edges";
    EXPECT_EQ(Lines(15), 0u);
    // A camera high up looking away sees no triangle.
    camera->SetPosition(Vec3{0.0f, 5000.0f, 0.0f});
    camera->orientation = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, -0.5f * kPi);
    camera->Update();
    EXPECT_EQ(Lines(16), 0u);
    game->ExecuteCommand(u"SHOWCOLLISION", u"");
    EXPECT_FALSE(ShowCollision);
    std::size_t counts = 0;
    for (const std::u16string& line : log.Lines())
    {
        counts += line == u"VertexCount = 4" || line == u"TriangleCount = 2" ? 1 : 0;
    }
    // The command runs twice, on and off, and logs both counts each time: 2 x 2 = 4.
    EXPECT_EQ(counts, 4u);
}

TEST_F(WorldGeometryTest, ShowNodesDrawsCarGraphBRedAndAWhite)
{
    // Graph A: two linked nodes; graph B: one lone node.
    CarPathGraphA.nodes.resize(2);
    // The link points into the vector, so the resize must come first; a later one could move the
    // nodes and leave the pointer dangling.
    CarPathGraphA.nodes[0].neighbours = {&CarPathGraphA.nodes[1]};
    CarPathGraphB.nodes.resize(1);
    EXPECT_EQ(Counted([&] { game->world.DrawPathGraphs(); }).white, 0u);
    game->world.showNodes = true;
    const LineCounts drawn = Counted([&] { game->world.DrawPathGraphs(); });
    EXPECT_EQ(drawn.white, 3u) << "two stalks and a link";
    EXPECT_EQ(drawn.red, 1u) << "one stalk";
}

TEST_F(WorldGeometryTest, OnlyNearbyHitsOfTheFirstDamageTypeStartSmallFires)
{
    const auto hit = [&](std::int32_t type, const Vec3& where)
    {
        kxExtDamagePayload damage;
        damage.type = type;
        damage.hitPosition = where;
        damage.hitDirection = Vec3{0.0f, 1.0f, 0.0f};
        kxSend(geometry, kxExtDamageMessage, damage);
    };
    // Neither a nearby hit of type 1 nor a hit of type 0 at z 5000 may start a fire, however often
    // it comes.
    for (int i = 0; i < 400; ++i)
    {
        hit(1, Vec3{});
        hit(0, Vec3{0.0f, 0.0f, 5000.0f});
    }
    EXPECT_EQ(Fires(), 0u);
    for (int i = 0; i < 400; ++i)
    {
        hit(0, Vec3{});
    }
    const std::vector<kxFire*> fires = Entities<kxFire>();
    // One hit in 32 on average.
    EXPECT_GT(fires.size(), 2u);
    // 400 hits at one in 32 give about 12.5 fires; the wide bounds leave room for chance.
    EXPECT_LT(fires.size(), 40u);
    EXPECT_EQ(fires[0]->position, (Vec3{0.0f, 15.0f, 0.0f}));
    EXPECT_EQ(fires[0]->timeLeft, 3.0f);
}

TEST_F(WorldGeometryTest, DecalsOnTheCityAreQueuedInViewAndForgottenOnceOverwritten)
{
    kxDecalType type;
    // The counter is read before the allocation because its value then is the number the new decal
    // gets. The geometry keeps such numbers, not pointers.
    const std::int32_t inView = DecalCounter;
    AllocDecal(&type)->corners[0] = Vec3{10.0f, 0.0f, 10.0f};
    const std::int32_t behind = DecalCounter;
    // At y 1000 this corner is above a camera that stands at 300 and looks down.
    AllocDecal(&type)->corners[0] = Vec3{0.0f, 1000.0f, 0.0f};
    geometry->decals = {inView, behind};
    geometry->PreRender(camera);
    ASSERT_EQ(type.queued.size(), 1u) << "only the decal in view";
    const auto queued = static_cast<std::size_t>(type.queued[0]);
    EXPECT_EQ(DecalFrameQueue()[queued]->corners[0], (Vec3{10.0f, 0.0f, 10.0f}));
    EXPECT_EQ(geometry->decals.size(), 2u);

    game->ClearDecals();
    // After the clearing the kept numbers no longer stand for live decals, and PreRender drops
    // them even without a camera.
    geometry->PreRender(nullptr);
    EXPECT_TRUE(geometry->decals.empty());
}

} // namespace
