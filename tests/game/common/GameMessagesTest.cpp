/*
 * Checks the contract between a message's sender and its answerer. The first test builds each
 * payload untouched and compares its starting values, then looks the messages up in a snapshot of
 * the id-to-name registry. The second sends an orientation query through a test entity manager to
 * an entity with one handler. The handler writes its answer into the sender's own payload, so a
 * send that reaches nobody must return 0 and leave the starting values there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/Entity.h"
#include "game/common/GameMessages.h"
#include "support/TestEntityManager.h"

namespace
{

// Compared against by value, so the checks do not depend on what Quaternion{} itself holds.
const Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// False both for an id that is absent and for one recorded under a different name. The end test
// has to come first, because it->second cannot be read at end().
bool Recorded(const kxIdNameMap& names, const kxTypeName& message)
{
    const auto it = names.find(message.Id());
    return it != names.end() && it->second == message.name;
}

TEST(GameMessages, QueryPayloadsStartAtTheirDefaultsAndRecordTheirNames)
{
    const kxOrientationPayload orientation;
    EXPECT_EQ(orientation.position, Vec3{});
    EXPECT_EQ(orientation.rotation, kIdentity);

    EXPECT_EQ(kxGetGeometryPayload{}.geometry, nullptr);
    EXPECT_EQ(kxGetCameraPayload{}.camera, nullptr);
    EXPECT_TRUE(kxGetNamePayload{}.name.empty());

    const kxGetCheckpointPayload checkpoint;
    EXPECT_EQ(checkpoint.passed, 0);
    EXPECT_EQ(checkpoint.time, 0.0f);

    // Zero health and priority are what a sender reads as "not a target".
    const kxTargetPayload target;
    EXPECT_EQ(target.geometry, nullptr);
    EXPECT_EQ(target.rotation, kIdentity);
    EXPECT_EQ(target.position, Vec3{});
    EXPECT_EQ(target.velocity, Vec3{});
    EXPECT_EQ(target.health, 0.0f);
    EXPECT_EQ(target.maxHealth, 0.0f);
    EXPECT_EQ(target.radius, 0.0f);
    EXPECT_EQ(target.priority, 0.0f);

    const kxVisTestPayload vis;
    EXPECT_EQ(vis.camera, nullptr);
    EXPECT_FALSE(vis.visible);
    EXPECT_TRUE(vis.draw);

    const kxCamOrientationPayload cam;
    EXPECT_EQ(cam.mode, 0);
    EXPECT_EQ(cam.position, Vec3{});
    EXPECT_EQ(cam.rotation, kIdentity);
    EXPECT_EQ(cam.viewRotation, kIdentity);
    EXPECT_EQ(cam.velocity, Vec3{});
    EXPECT_EQ(cam.offset, Vec3{});
    EXPECT_EQ(cam.scale, 1.0f);

    const kxCamMode mode;
    EXPECT_EQ(mode.camera, nullptr);
    EXPECT_EQ(mode.eyeOffset, Vec3{});
    EXPECT_EQ(mode.rotation, kIdentity);
    EXPECT_EQ(mode.fovLow, 75.0f);
    EXPECT_EQ(mode.fovHigh, 75.0f);
    EXPECT_EQ(mode.targetVisible, 1);
    EXPECT_EQ(mode.rigid, 0);

    // Everything but amount and type, which every sender sets, starts at zero; the extended record too.
    const kxExtDamagePayload damage;
    EXPECT_EQ(damage.source, nullptr);
    EXPECT_EQ(damage.direction, Vec3{});
    EXPECT_EQ(damage.hitGeometry, nullptr);
    EXPECT_EQ(damage.hitSide, 0);
    EXPECT_EQ(damage.forced, 0);
    EXPECT_EQ(damage.hitPosition, Vec3{});
    EXPECT_EQ(damage.hitDirection, Vec3{});
    EXPECT_EQ(damage.reserved, 0);

    const kxIdNameMap names = IdNameRegistrySnapshot();
    for (const kxTypeName* message :
         {&kxOrientation, &kxGetGeometry, &kxGetCamera, &kxGetName, &kxGetCheckpoint, &kxTargetMessage,
          &kxVisTest, &kxCamOrientation, &kxCamModeMessage, &kxDamageMessage, &kxExtDamageMessage})
    {
        EXPECT_TRUE(Recorded(names, *message)) << "no name recorded for message " << message->Id();
    }
    // The loop compares the registry only with message.name and would accept any text there. This
    // pins the literal, which lacks the "Message" ending of the variable.
    EXPECT_EQ(kxCamModeMessage.name, u"kxCamMode");
}

// Answers kxOrientation only, and remembers what reached it.
class Answerer : public kxEntity
{
    KX_DECLARE_TYPE(Answerer)
    KX_DECLARE_HANDLERS(Answerer, kxEntity, kxOn<kxOrientation, &Answerer::OnOrientation>)

public:
    // The cast holds because this handler is bound to kxOrientation alone. It changes position and
    // leaves rotation as the sender set it.
    void OnOrientation(void* payload, std::int32_t size, std::int32_t)
    {
        sizes.push_back(size);
        static_cast<kxOrientationPayload*>(payload)->position = Vec3{1.0f, 2.0f, 3.0f};
    }

    // Gains one entry per call, so its length also counts deliveries.
    std::vector<std::int32_t> sizes;
};

TEST(GameMessages, SendToEntityReachesOnlyARegisteredAnswerer)
{
    TestEntityManager manager;
    Answerer answerer;
    manager.AddWithId(&answerer, 1500);

    kxOrientationPayload payload;
    ASSERT_EQ(SendOrientation(&manager, 1500, payload, 0), 1);
    EXPECT_EQ(payload.position, (Vec3{1.0f, 2.0f, 3.0f}));
    // Three position floats and four rotation floats at 4 bytes each: 12 + 16 = 28.
    EXPECT_EQ(answerer.sizes, std::vector<std::int32_t>{28});

    // Nobody to ask: the payload keeps the defaults the sender put in and nothing is called.
    struct Case
    {
        const char* what;
        kxEntityManager* manager;
        std::int32_t id;
    };
    for (const Case& c :
         {Case{"id 0", &manager, 0}, Case{"no manager", nullptr, 1500}, Case{"unknown id", &manager, 1501}})
    {
        kxOrientationPayload unanswered;
        EXPECT_EQ(SendOrientation(c.manager, c.id, unanswered, 0), 0) << c.what;
        EXPECT_EQ(unanswered.position, Vec3{}) << c.what;
    }
    // Still the single entry from the answered send, so none of the three cases reached the
    // handler.
    EXPECT_EQ(answerer.sizes.size(), 1u);

    // A registered entity without a handler for the message answers 0 as well.
    kxTargetPayload target;
    EXPECT_EQ(SendTargetMessage(&manager, 1500, target, 0), 0);
    // answerer is declared after manager and so is destroyed first. Removing it keeps the manager
    // from holding a pointer to a dead entity.
    manager.Remove(&answerer);
}

} // namespace
