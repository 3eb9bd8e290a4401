// The create-camera node: its blend curve for the four flag pairs, a scripted flight and when its links
// fire, a newer camera node silencing the older, the channels each mode drives, and the fields of older
// data versions.
#include <gtest/gtest.h>

#include <cmath>

#include "game/mission/MissionTestSupport.h"
#include "game/mission/actions/CreateCamera.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

// Holds the game, its camera and the entity manager that the nodes act on. The probes keep writing
// to the log member, so the nodes are deleted in TearDown, while the log still exists.
class CreateCameraTest : public ::testing::Test
{
protected:
    void SetUp() override { scope.game.camera = &camera; }
    void TearDown() override { DeleteAll(manager); }
    // Makes a registered node whose end values differ from the camera's start, so that a blended
    // channel is visible. The blend times stay at the node's defaults, and the tests count on the
    // longest of them being 5 seconds.
    kxCreateCamera* Node(std::int32_t mode = kxCreateCamera::kScriptedMode)
    {
        auto* node = new kxCreateCamera();
        manager.Add(node);
        node->mode = mode;
        node->endPosition = Vec3{100.0f, 0.0f, 0.0f};
        node->endRotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 1.0f);
        node->endFov = 1.0f;
        node->startBlur = 1.0f;
        node->endBlur = 0.5f;
        node->links = {AddProbe()};
        return node;
    }
    std::int32_t AddProbe()
    {
        auto* probe = new ProbeNode(log, "fired");
        manager.Add(probe);
        return probe->id;
    }
    void Trigger(kxCreateCamera* node) { manager.HandleById(node->id, kxTriggerMessage, subject); }
    void Step(kxCreateCamera* node, float dt = 1.0f) { manager.HandleById(node->id, kxUpdate, dt); }

    MissionGameScope scope;
    kxEntityCamera camera;
    TestEntityManager manager;
    std::vector<std::string> log;
    std::int32_t subject = 0;
};

// With both flags the curve is a half sine wave, and ramp(0.25) is about 0.146. With one flag the
// result moves between wave and straight line, weighted by the progress itself. Ease-in alone
// starts on the wave and ends on the line: 0.146 + 0.104 * 0.25 is about 0.172. Ease-out alone
// does the reverse and gives about 0.224.
TEST(BlendCurve, EasesEachEndByItsFlagAndHoldsPastTheEnd)
{
    const auto ramp = [](float x) { return (std::sin(3.1415927f * x + 4.712389f) + 1.0f) / 2.0f; };
    const struct
    {
        bool in;
        bool out;
        float at025;
    } cases[] = {
        {false, false, 0.25f},
        {true, true, ramp(0.25f)},
        {true, false, ramp(0.25f) + (0.25f - ramp(0.25f)) * 0.25f},
        {false, true, 0.25f + (ramp(0.25f) - 0.25f) * 0.25f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(BlendCurve(0.0f, c.in, c.out), 0.0f, 1e-6f);
        EXPECT_NEAR(BlendCurve(0.25f, c.in, c.out), c.at025, 1e-6f) << c.in << c.out;
        EXPECT_NEAR(BlendCurve(1.0f, c.in, c.out), 1.0f, 1e-6f);
        EXPECT_NEAR(BlendCurve(1.6f, c.in, c.out), 1.0f, 1e-6f) << "past its end a channel holds its end";
    }
}

TEST_F(CreateCameraTest, AScriptedFlightBlendsEveryChannelAndFiresTheStepAfterTheLongestBlend)
{
    kxCreateCamera* node = Node();
    // The field of view ends at step 2 and the rotation at once, while position and blur run to
    // step 5. The links must wait for the longest channel, not for the first to finish.
    node->fovTime = 2.0f;
    node->rotationTime = 0.0f;
    Trigger(node);
    EXPECT_EQ(camera.mode, kxCreateCamera::kScriptedMode);
    EXPECT_EQ(camera.Position(), (Vec3{}));
    EXPECT_EQ(scope.game.blur, 1.0f);
    EXPECT_NEAR(camera.orientation.Dot(node->endRotation), 1.0f, 1e-5f) << "a blend time of 0 is done at once";
    // Steps are one second long. After the fifth the progress is 5 / 5 = 1, which still counts as
    // running; the sixth brings 1.2 and fires the links.
    for (int step = 1; step <= 5; ++step)
    {
        Step(node);
        EXPECT_TRUE(log.empty()) << "step " << step << ": progress 1 is not past the end";
    }
    EXPECT_NEAR(camera.Position().x, 100.0f, 1e-3f);
    EXPECT_NEAR(camera.fov, 1.0f, 1e-5f) << "the finished field of view holds its end";
    EXPECT_NEAR(scope.game.blur, 0.5f, 1e-5f);
    Step(node);
    EXPECT_EQ(log.size(), 1u);
    Step(node);
    EXPECT_EQ(log.size(), 1u) << "idle after firing";
}

TEST_F(CreateCameraTest, ModesDecideTheChannelsAndANewerNodeSilencesTheOlder)
{
    kxCreateCamera* watch = Node(kxCreateCamera::kWatchMode);
    camera.orientation = IdentityQuaternion;
    Trigger(watch);
    // Half of the 5 second blend gives 50 of 100 units. The ease flags do not matter here, since
    // the curve passes through 0.5 at its middle for each flag pair.
    Step(watch, 2.5f);
    EXPECT_NEAR(camera.Position().x, 50.0f, 1e-3f);
    EXPECT_EQ(camera.orientation, IdentityQuaternion) << "in watch mode the camera turns itself";

    kxCreateCamera* chase = Node(3);
    camera.SetPosition(Vec3{7.0f, 0.0f, 0.0f});
    Trigger(chase);
    EXPECT_EQ(kxCreateCamera::Current(), chase);
    // Ten seconds would be well past the end of the blend. The older node sees that it is no
    // longer the current one, goes inactive and leaves its links alone.
    Step(watch, 10.0f);
    EXPECT_EQ(watch->active, 0);
    EXPECT_TRUE(log.empty()) << "the silenced node never fires";
    // One step of 5.5 seconds passes the end, so the single log entry is the chase node's.
    Step(chase, 5.5f);
    EXPECT_EQ(camera.Position(), (Vec3{7.0f, 0.0f, 0.0f})) << "other modes blend only view and blur";
    EXPECT_EQ(log.size(), 1u);

    camera.mode = kxCreateCamera::kDebugMode;
    Trigger(watch);
    EXPECT_EQ(camera.mode, kxCreateCamera::kDebugMode) << "the debug camera keeps its override";
}

// Version 34 has no ease-out of its own and copies the ease-in, giving 1; at 40 the position's
// ease-out is separate and stays 0. Up to 40 the blur borrows the field of view's time of 3 and
// its ease-in, and starts at 0.2 whatever the data says. At 41 the blur's own 4 and 0.7 are read,
// and its ease-in, not given, is 0.
TEST_F(CreateCameraTest, OlderFilesTakeEaseOutsAndBlurFromTheirChannels)
{
    const struct
    {
        std::int32_t version;
        std::int32_t positionEaseOut;
        float blurTime;
        float startBlur;
        std::int32_t blurEaseIn;
    } cases[] = {{34, 1, 3.0f, 0.2f, 1}, {40, 0, 3.0f, 0.2f, 1}, {41, 0, 4.0f, 0.7f, 0}};
    for (const auto& c : cases)
    {
        kxScript script;
        script.version = c.version;
        script.nodes = {ScriptNode(
            "kxCreateCamera", {},
            {{"positionEaseIn", 1}, {"fovEaseIn", 1}, {"fovTime", 3.0f}, {"blurTime", 4.0f}, {"startBlur", 0.7f}})};
        script.roots = {0};
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScript(manager, script, roots));
        const auto* node = NodeAt<kxCreateCamera>(manager, roots[0]);
        EXPECT_EQ(node->positionEaseOut, c.positionEaseOut) << c.version;
        EXPECT_EQ(node->fovEaseOut, c.version < 35 ? 1 : 0) << c.version;
        EXPECT_EQ(node->blurTime, c.blurTime) << c.version;
        EXPECT_EQ(node->startBlur, c.startBlur) << c.version;
        EXPECT_EQ(node->blurEaseIn, c.blurEaseIn) << c.version;
        // Writing uses the version 41 form whatever version was read. The sizes are compared
        // rather than the bytes, because values filled in for older data differ from those in the
        // script node.
        EXPECT_EQ(WrittenBack(manager, roots).size(), WriteScript(kxScript{41, script.nodes, {0}}).size());
        DeleteAll(manager);
    }
}

} // namespace
