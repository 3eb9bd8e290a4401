#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "engine/maths/Camera.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/session/world/DecoObject.h"
#include "game/session/world/PathGraph.h"
#include "tools/model/MeshWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

// A decoration graph of a bend: node 0 -> 1 -> 2 -> 3, and 3 leads nowhere.
class DecoObjectTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        const std::vector<std::uint8_t> box = EncodeKxm(UnitBoxMesh(u"Box.KXT"));
        folder.Write("Models/Box.KXM", std::string(box.begin(), box.end()));
        DecoPathGraph = std::make_unique<kxDecoPathGraph>();
        const Vec3 places[] = {{0.0f, 50.0f, 0.0f},
                               {0.0f, 50.0f, 1000.0f},
                               {1000.0f, 50.0f, 1000.0f},
                               {1000.0f, 50.0f, 2000.0f}};
        const float speeds[] = {10.0f, 40.0f, 20.0f, 30.0f};
        DecoPathGraph->nodes.resize(4);
        for (std::size_t i = 0; i < 4; ++i)
        {
            DecoPathGraph->nodes[i].position = places[i];
            DecoPathGraph->nodes[i].speed = speeds[i];
            if (i < 3)
            {
                DecoPathGraph->nodes[i].neighbours = {&DecoPathGraph->nodes[i + 1]};
            }
        }
    }

    void TearDown() override
    {
        // The models go before the video they were loaded on.
        for (const std::int32_t id : added)
        {
            game->entities->DeleteById(id);
        }
        WorldFixture::TearDown();
        DecoPathGraph.reset();
    }

    // Registered, so placed at its route's start.
    kxDecoObject& Add(const char16_t* model = u"Models\\Box.KXM")
    {
        auto* object = new kxDecoObject();
        object->model = std::make_unique<kxMeshInstance>(model, u"");
        object->route = {0, 1, 3};
        game->entities->Add(object);
        added.push_back(object->id);
        return *object;
    }

    std::vector<std::int32_t> added;

    static Vec3 Forward(const kxDecoObject& object) { return object.orientation.ToMatrix().Row(2); }
    static kxDecoPathNode* Node(int i) { return &DecoPathGraph->nodes[static_cast<std::size_t>(i)]; }
};

TEST_F(DecoObjectTest, ANewObjectStandsAtItsStartFacingItsFirstTargetAndSpeedsUpTowardsItsSpeed)
{
    const struct
    {
        float dt;
        float speed;
    } cases[] = {{0.1f, 0.25f * 40.0f}, {0.4f, 40.0f}, {1.0f, 40.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dt);
        kxDecoObject& object = Add();
        EXPECT_EQ(object.position, Node(0)->position);
        EXPECT_EQ(object.target, Node(1));
        EXPECT_EQ(object.speed, 0.0f);
        EXPECT_NEAR(Forward(object).z, 1.0f, 1e-5f);
        float dt = c.dt;
        kxSend(&object, kxUpdate, dt);
        EXPECT_EQ(object.position, Node(0)->position) << "at rest it does not move";
        EXPECT_NEAR(object.speed, c.speed, 1e-4f);
        kxSend(&object, kxUpdate, dt);
        EXPECT_NEAR(object.position.z, c.speed * dt, 1e-3f) << "then along its forward axis";
    }
}

TEST_F(DecoObjectTest, ItTurnsTowardsItsTargetByTheStepTimeAndSnapsAtOneSecond)
{
    const struct
    {
        float dt;
        // Between its forward axis and the target's direction.
        float degrees;
    } cases[] = {{0.5f, 45.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dt);
        kxDecoObject& object = Add();
        // Facing +x, a quarter turn away from its target along +z.
        object.orientation = Quaternion::FromAxisAngle(UpAxis, 0.5f * kPi);
        ASSERT_NEAR(Forward(object).x, 1.0f, 1e-5f);
        float dt = c.dt;
        kxSend(&object, kxUpdate, dt);
        EXPECT_NEAR(std::acos(std::min(1.0f, Forward(object).z)) * 180.0f / kPi, c.degrees, 0.05f);
    }
}

// The arrival test holds a squared distance against twice the speed and the model's squared half size: an
// empty model (half extents of -1e8) arrives at once, every update, until a node leads nowhere.
TEST_F(DecoObjectTest, AnEmptyModelReachesItsTargetInEveryUpdateAndADeadEndSendsItBackToItsStart)
{
    kxDecoObject& object = Add(u"Models\\None.KXM");
    ASSERT_TRUE(object.model->nodes.empty());
    float dt = 0.1f;
    const kxDecoPathNode* targets[] = {Node(2), Node(3), Node(1)};
    for (const kxDecoPathNode* target : targets)
    {
        kxSend(&object, kxUpdate, dt);
        EXPECT_EQ(object.target, target);
    }
    // Node 3 led nowhere: back at the start, heading for the second route entry, and the speed eased from
    // rest towards that node's.
    EXPECT_EQ(object.position, Node(0)->position);
    EXPECT_NEAR(object.speed, 0.25f * 40.0f, 1e-4f);

    // A small model arrives once its squared distance is below twice its speed.
    kxDecoObject& boxed = Add();
    boxed.speed = 50.0f;
    boxed.position = Node(1)->position - Vec3{0.0f, 0.0f, 15.0f};
    kxSend(&boxed, kxUpdate, dt);
    EXPECT_EQ(boxed.target, Node(1)) << "10 units short: 100 is not below 100";
    kxSend(&boxed, kxUpdate, dt);
    EXPECT_EQ(boxed.target, Node(2)) << "5.25 units short at 47.5 a second";
}

TEST_F(DecoObjectTest, ItCanBeSeenUpToAQuarterOfTheCamerasFarDistance)
{
    kxDecoObject& object = Add();
    kxCamera camera;
    camera.SetFov(90.0f);
    camera.SetViewport(IntRect{0, 0, 800, 600});
    camera.SetFarDistance(4000.0f);
    camera.Update();
    // Straight ahead of the eye, whichever way along z the camera's conventions make that.
    const Vec3 ahead{0.0f, 0.0f, camera.frustum.planes[kxFrustum::kNear].normal.z > 0.0f ? 1.0f : -1.0f};
    const struct
    {
        float distance;
        bool visible;
    } cases[] = {{500.0f, true}, {1000.0f, true}, {1000.5f, false}, {-500.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        object.position = ahead * c.distance;
        kxVisTestPayload test;
        test.camera = &camera;
        kxSend(&object, kxVisTest, test);
        EXPECT_EQ(test.visible, c.visible);
        EXPECT_TRUE(test.draw) << "drawn through kxRender";
    }
}

} // namespace
