#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "support/EngineDoubles.h"
#include "support/TestEntityManager.h"

namespace
{

// A target that answers the camera's three questions with what the test sets, or not at all.
class Target : public kxEntity
{
    KX_DECLARE_TYPE(Target)
    KX_DECLARE_HANDLERS(Target, kxEntity, kxOn<kxCamOrientation, &Target::OnOrientation>,
                        kxOn<kxCamModeOverride, &Target::OnOverride>, kxOn<kxCamModeMessage, &Target::OnMode>)

public:
    void OnOrientation(kxCamOrientationPayload* payload) const
    {
        payload->position = position;
        payload->rotation = rotation;
        payload->viewRotation = viewRotation;
        payload->velocity = velocity;
    }
    void OnOverride(std::int32_t* mode) const
    {
        if (overrideTo >= 0)
        {
            *mode = overrideTo;
        }
    }
    void OnMode(kxCamMode* payload) const { *payload = record; }

    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    Quaternion viewRotation = IdentityQuaternion;
    Vec3 velocity;
    std::int32_t overrideTo = -1;
    kxCamMode record;
};

constexpr float kCameraStep = 0.02f;
constexpr float kCameraTolerance = 1e-3f;
const float kQuarterTurn = kPi * 0.5f;

void ExpectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kCameraTolerance);
    EXPECT_NEAR(actual.y, expected.y, kCameraTolerance);
    EXPECT_NEAR(actual.z, expected.z, kCameraTolerance);
}

// Where the camera's own axis points in the world (its -z is where it looks).
Vec3 Axis(const kxEntityCamera& camera, const Vec3& local)
{
    return local.TransformNormal(camera.orientation.Conjugate().ToMatrix());
}

Vec3 Normalized(Vec3 v)
{
    return v.Normalize();
}

class EntityCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        entities.AddWithId(&target, 1200);
        GameEntities = &entities;
        camera.targetId = 1200;
        // The target stands at (100, 0, 50), turned a quarter about y: its back (+z) points along world +x.
        target.position = {100.0f, 0.0f, 50.0f};
        target.rotation = Quaternion::FromAxisAngle(UpAxis, kQuarterTurn);
        target.viewRotation = target.rotation;
        target.record.fovLow = 60.0f;
    }

    void TearDown() override
    {
        entities.Remove(&target);
        GameEntities = nullptr;
        GamePhysics = nullptr;
        GameWorldGeometry = nullptr;
        FixedFieldOfView = false;
        TestMode = 0;
        gEngine->input = nullptr;
    }

    void Step()
    {
        const float dt = kCameraStep;
        camera.OnFinalUpdate(&dt);
    }

    TestEntityManager entities;
    Target target;
    kxEntityCamera camera;
};

TEST_F(EntityCameraTest, ARigidCameraSitsAtTheEyeAndTurnsWithTheBody)
{
    target.record.rigid = 1;
    target.record.targetVisible = 0;
    target.record.eyeOffset = {2.0f, 10.0f, -5.0f};
    // The body is used even when the view turns otherwise.
    target.viewRotation = IdentityQuaternion;
    struct Case
    {
        bool reverse;
        Vec3 eye;
        Vec3 looks;
    };
    // The quarter turn takes the target's x to world -z and its z to world +x. Looking back the eye's z
    // offset flips and the camera turns half round.
    for (const Case& c : {Case{false, {95.0f, 10.0f, 48.0f}, {-1.0f, 0.0f, 0.0f}},
                          Case{true, {105.0f, 10.0f, 48.0f}, {1.0f, 0.0f, 0.0f}}})
    {
        SCOPED_TRACE(c.reverse);
        camera.reverse = c.reverse ? 1 : 0;
        Step();
        ExpectNear(camera.Position(), c.eye);
        ExpectNear(Axis(camera, {0.0f, 0.0f, -1.0f}), c.looks);
        ExpectNear(Axis(camera, {0.0f, 1.0f, 0.0f}), UpAxis);
        EXPECT_EQ(camera.targetVisible, 0);
    }
}

TEST_F(EntityCameraTest, AFollowingCameraClosesOnTheEyeAheadOfTheMotionAndLooksAtTheLookAtPoint)
{
    target.record.eyeOffset = {0.0f, 20.0f, 50.0f};
    target.record.lookAtOffset = {0.0f, 5.0f, -30.0f};
    camera.SnapToTarget();
    // Snapped: at the eye, looking at the look-at point (the target's -z, world -x, 30 along).
    const Vec3 lookPoint{70.0f, 5.0f, 50.0f};
    ExpectNear(camera.Position(), Vec3{150.0f, 20.0f, 50.0f});
    ExpectNear(Axis(camera, {0.0f, 0.0f, -1.0f}), Normalized(lookPoint - Vec3{150.0f, 20.0f, 50.0f}));
    EXPECT_NEAR(camera.fov, 60.0f * kPi / 180.0f, 1e-5f);
    // The engine's view puts the look-at point in the middle of the picture, the target below it.
    camera.SetViewport(IntRect{0, 0, 100, 100});
    camera.Update();
    const Vec2 middle = camera.ProjectToScreen(lookPoint);
    EXPECT_NEAR(middle.x, 50.0f, 0.01f);
    EXPECT_NEAR(middle.y, 50.0f, 0.01f);
    EXPECT_GT(camera.ProjectToScreen(target.position).y, 50.0f);

    // One step later the eye is 14 units further along the motion (velocity x dt x 7) and the camera
    // closes a fifth (10 dt) of the way there; the view widens a fifth of the way to the mode's.
    target.velocity = {-100.0f, 0.0f, 0.0f};
    target.record.fovLow = 90.0f;
    Step();
    const Vec3 position{150.0f - 14.0f * 0.2f, 20.0f, 50.0f};
    ExpectNear(camera.Position(), position);
    ExpectNear(camera.lastDisplacement, Vec3{-14.0f, 0.0f, 0.0f});
    ExpectNear(Axis(camera, {0.0f, 0.0f, -1.0f}), Normalized(lookPoint - position));
    EXPECT_NEAR(Axis(camera, {1.0f, 0.0f, 0.0f}).y, 0.0f, kCameraTolerance);
    EXPECT_NEAR(camera.fov, 66.0f * kPi / 180.0f, 1e-5f);

    // With the view fixed by the game the field of view stays.
    FixedFieldOfView = true;
    target.record.fovLow = 30.0f;
    const float fov = camera.fov;
    Step();
    EXPECT_EQ(camera.fov, fov);
}

TEST_F(EntityCameraTest, LookingBackTheFollowingCameraSitsInFrontAndFacesTheTarget)
{
    target.record.eyeOffset = {0.0f, 20.0f, 50.0f};
    target.record.lookAtOffset = {0.0f, 5.0f, -30.0f};
    camera.reverse = 1;
    camera.SnapToTarget();
    // Both offsets' z flip: the eye is 50 ahead (world -x), the look-at point 30 behind.
    const Vec3 eye{50.0f, 20.0f, 50.0f};
    ExpectNear(camera.Position(), eye);
    ExpectNear(Axis(camera, {0.0f, 0.0f, -1.0f}), Normalized(Vec3{130.0f, 5.0f, 50.0f} - eye));
}

TEST_F(EntityCameraTest, WatchingTheCameraStaysAndTurnsToTheTarget)
{
    target.overrideTo = kxEntityCamera::kWatch;
    target.record.rigid = 1;
    camera.SetPosition(Vec3{100.0f, 30.0f, 90.0f});
    camera.targetVisible = 0;
    Step();
    ExpectNear(camera.Position(), Vec3{100.0f, 30.0f, 90.0f});
    ExpectNear(Axis(camera, {0.0f, 0.0f, -1.0f}), Normalized(Vec3{0.0f, -30.0f, -40.0f}));
    EXPECT_EQ(camera.targetVisible, 1);
}

TEST_F(EntityCameraTest, AWallBetweenTheLookAtPointAndTheCameraHoldsItFiveUnitsBeforeTheWall)
{
    kxPhysicsWorld physics;
    // A wall across the line from the look-at point (70, 5, 50) to the eye (150, 20, 50), its near face at
    // x = 129.
    kxCollisionBox wall(Vec3{1.0f, 100.0f, 100.0f});
    wall.SetPosition(Vec3{130.0f, 0.0f, 50.0f});
    GamePhysics = &physics;
    GameWorldGeometry = &wall;
    target.record.eyeOffset = {0.0f, 20.0f, 50.0f};
    target.record.lookAtOffset = {0.0f, 5.0f, -30.0f};
    camera.SnapToTarget();
    const Vec3 lookPoint{70.0f, 5.0f, 50.0f};
    const Vec3 direction = Normalized(Vec3{80.0f, 15.0f, 0.0f});
    const float toWall = (129.0f - lookPoint.x) / direction.x;
    ExpectNear(camera.Position(), lookPoint + direction * (toWall - kxEntityCamera::kWallDistance));

    // A wall beyond the camera changes nothing.
    wall.SetPosition(Vec3{153.0f, 0.0f, 50.0f});
    camera.SnapToTarget();
    ExpectNear(camera.Position(), Vec3{150.0f, 20.0f, 50.0f});
}

TEST_F(EntityCameraTest, ATargetThatStopsAnsweringFreezesTheCamera)
{
    target.record.eyeOffset = {0.0f, 20.0f, 50.0f};
    Step();
    Step();
    const Vec3 position = camera.Position();
    const Quaternion orientation = camera.orientation;
    // The target leaves the scene: nobody answers under its identifier any more.
    entities.Remove(&target);
    for (int i = 0; i < 3; ++i)
    {
        Step();
    }
    entities.AddWithId(&target, 1200);
    EXPECT_EQ(camera.Position(), position);
    EXPECT_EQ(camera.orientation, orientation);
}

TEST_F(EntityCameraTest, InFreeFlightTheCameraShowsItsSavedPose)
{
    target.record.eyeOffset = {0.0f, 20.0f, 50.0f};
    camera.SnapToTarget();
    Step();
    // Outside free flight the saved pose follows the camera, so free flight starts where it was.
    EXPECT_EQ(camera.freePosition, camera.Position());
    camera.mode = kxEntityCamera::kFreeFlight;
    camera.freePosition = {1.0f, 2.0f, 3.0f};
    Step();
    EXPECT_EQ(camera.Position(), (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(camera.targetVisible, 1);
}

TEST_F(EntityCameraTest, TheTestKeysSwitchOnlyTheMainCameraOfATestRun)
{
    ScriptedInput input;
    gEngine->input = &input;
    struct Case
    {
        std::uint8_t testMode;
        bool main;
        std::set<int> held;
        std::int32_t mode;
    };
    const Case cases[] = {
        {1, true, {45}, kxEntityCamera::kFreeFlight},
        {1, true, {24, 19}, kxEntityCamera::kMapView},
        {1, true, {24}, 3},
        {1, false, {45}, 3},
        {0, true, {45}, 3},
    };
    for (const Case& c : cases)
    {
        TestMode = c.testMode;
        camera.mainView = c.main;
        camera.mode = 3;
        input.held = c.held;
        camera.OnUserInput();
        EXPECT_EQ(camera.mode, c.mode) << static_cast<int>(c.testMode) << c.main << c.held.size();
    }
}

} // namespace
