#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CarTestSupport.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/render/D3D9Video.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/mesh/MeshInstance.h"
#include "platform/gfx/NullDevice.h"
#include "game/effects/CarShadow.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

using CarTest = CarFixture;

// Records the targets a car tells its driver about.
class TargetRecorder : public kxEntity
{
    KX_DECLARE_TYPE(TargetRecorder)
    KX_DECLARE_HANDLERS(TargetRecorder, kxEntity, kxOn<kxAddTarget, &TargetRecorder::OnAdd>,
                        kxOn<kxDelTarget, &TargetRecorder::OnDel>)

public:
    void OnAdd(const kxEntityIdPayload* payload) { log.push_back(payload->entityId); }
    void OnDel(const kxEntityIdPayload* payload) { log.push_back(-payload->entityId); }

    std::vector<std::int32_t> log;
};

TEST_F(CarTest, ASkinIndexIsClampedAndATypeWithoutABoxGetsAPositiveDefault)
{
    for (const auto& [asked, used] : {std::pair{-1, 0}, std::pair{1, 1}, std::pair{5, 2}})
    {
        const kxCar car(&coupe, asked, true);
        EXPECT_EQ(car.skinIndex, used) << asked;
        EXPECT_EQ(car.health, 2000.0f);
        EXPECT_EQ(car.fuel, 60.0f);
    }
    // A type without "CAR" nodes spans an inside-out box.
    coupe.chassisBox.halfExtents = Vec3{-1.0f, -1.0f, -1.0f};
    const kxCar car(&coupe, 0, true);
    const Vec3 half = car.GetChassis()->GetHalfExtents();
    EXPECT_GT(half.x, 0.0f);
    EXPECT_GT(half.y, 0.0f);
    EXPECT_GT(half.z, 0.0f);
    EXPECT_EQ(car.body->GetMass(), 1200.0f);
}

TEST_F(CarTest, TheSecondChassisIsDrawnFromThreeQuartersHealthAndTheWreckWhenDead)
{
    kxCar car(&coupe, 0, true);
    for (int i = 0; i < 2; ++i)
    {
        car.chassisModels.push_back(std::make_unique<kxMeshInstance>(u"Missing.KXM", u""));
    }
    car.wreckModel = std::make_unique<kxMeshInstance>(u"Missing.KXM", u"");
    const struct
    {
        float health;
        std::uint8_t inWater;
        kxMeshInstance* drawn;
    } cases[] = {
        {1501.0f, 0, car.chassisModels[0].get()}, {1500.0f, 0, car.chassisModels[1].get()},
        {1.0f, 0, car.chassisModels[1].get()},    {0.0f, 0, car.wreckModel.get()},
        {0.0f, 1, car.chassisModels[1].get()},
    };
    for (const auto& c : cases)
    {
        car.health = c.health;
        car.inWater = c.inWater;
        EXPECT_EQ(car.ChooseModel(), c.drawn) << c.health << " in water " << int(c.inWater);
    }
    // With one chassis the damaged car keeps it.
    car.chassisModels.pop_back();
    car.health = 1500.0f;
    EXPECT_EQ(car.ChooseModel(), car.chassisModels[0].get());
}

TEST_F(CarTest, CashListenersAndCheckpoints)
{
    kxCar* car = SpawnCar(coupe);
    // Cash is kept whole, cut towards zero; the taxi mode's message carries more than the float. A fare that
    // is no number or infinite pays nothing; a total past the int32 range stops at its ends.
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    for (const auto& [amount, cash] :
         {std::pair{std::numeric_limits<float>::quiet_NaN(), 10},
          std::pair{std::numeric_limits<float>::infinity(), 10},
          std::pair{-std::numeric_limits<float>::infinity(), 10}, std::pair{3e9f, most},
          std::pair{-3e9f, least}, std::pair{2.7f, 12}, std::pair{-2.7f, 7}})
    {
        car->cash = 10;
        const float message[2] = {amount, 99.0f};
        car->Handle(static_cast<std::int32_t>(kxGiveCash.Id()), const_cast<float*>(message), 8, 0);
        EXPECT_EQ(car->cash, cash) << amount;
        float answer = 0.0f;
        kxSend(car, kxGetCash, answer);
        EXPECT_EQ(answer, static_cast<float>(cash)) << amount;
    }
    car->Handle(static_cast<std::int32_t>(kxGiveCash.Id()), nullptr, 0, 0);
    EXPECT_EQ(car->cash, 7) << "a message without its amount changes nothing";

    kxEntityListenerPayload listener{42};
    kxSend(car, kxAddEntityListener, listener);
    kxSend(car, kxAddEntityListener, listener);
    EXPECT_EQ(car->listeners, std::vector<std::int32_t>{42});
    kxSend(car, kxDelEntityListener, listener);
    EXPECT_TRUE(car->listeners.empty());

    // The slot's driver hears of each checkpoint added and passed.
    auto* driver = new TargetRecorder();
    entities.Add(driver);
    kxPlayer slot;
    slot.driverId = driver->id;
    car->playerSlot = &slot;
    for (const std::int32_t checkpoint : {7, 8})
    {
        kxAddCheckpointPayload add;
        add.checkpointId = checkpoint;
        add.timeBonus = 10.0f;
        kxSend(car, kxAddCheckpoint, add);
    }
    kxEntityIdPayload passed{7};
    kxSend(car, kxDelCheckpoint, passed);
    EXPECT_EQ(car->checkpoints, std::vector<std::int32_t>{8});
    kxGetCheckpointPayload answer;
    kxSend(car, kxGetCheckpoint, answer);
    EXPECT_EQ(answer.passed, 1);
    EXPECT_EQ(answer.time, 20.0f);
    EXPECT_EQ(driver->log, (std::vector<std::int32_t>{7, 8, -7}));
    car->playerSlot = nullptr;
}

TEST_F(CarTest, TheCameraQueriesBlendTheFieldOfViewAndWatchADeadCar)
{
    kxCar* car = SpawnCar(coupe);
    coupe.camModes[2].speed1 = 0.0f;
    coupe.camModes[2].speed2 = 100.0f;
    coupe.camModes[2].fovLow = 60.0f;
    coupe.camModes[2].fovHigh = 90.0f;
    car->Place(car->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, -50.0f});
    kxCamMode mode;
    mode.camera = &camera;
    mode.mode = 2;
    kxSend(car, kxCamModeMessage, mode);
    EXPECT_NEAR(mode.fovLow, 75.0f, 1e-3f);
    EXPECT_EQ(mode.camera, &camera);

    const struct
    {
        float health;
        std::int32_t asked;
        std::int32_t used;
    } cases[] = {{100.0f, 5, 5}, {0.0f, 5, 9}, {0.0f, 13, 13}};
    for (const auto& c : cases)
    {
        car->health = c.health;
        std::int32_t answer = c.asked;
        kxSend(car, kxCamModeOverride, answer);
        EXPECT_EQ(answer, c.used) << c.health << " " << c.asked;
    }
}

TEST_F(CarTest, AMainCameraInsideTheCarDoesNotSeeIt)
{
    kxCar* car = SpawnCar(coupe);
    const struct
    {
        const char* what;
        std::uint8_t targetVisible;
        std::int32_t target;
        bool seen;
    } cases[] = {
        {"watching from outside", 1, 0, true},
        {"in this car", 0, car->id, false},
        {"in another car", 0, car->id + 1, true},
    };
    for (const auto& c : cases)
    {
        camera.targetVisible = c.targetVisible;
        camera.targetId = c.target;
        kxVisTestPayload payload;
        payload.camera = &camera;
        kxSend(car, kxVisTest, payload);
        EXPECT_EQ(payload.visible, c.seen) << c.what;
        EXPECT_EQ(car->visible, c.seen ? 1 : 0) << c.what;
        // Any other camera (a mirror, a light's beam) misses it too, and leaves the main view's mark alone.
        kxCamera other = camera;
        kxVisTestPayload mirror;
        mirror.camera = &other;
        car->visible = 7;
        kxSend(car, kxVisTest, mirror);
        EXPECT_EQ(mirror.visible, c.seen) << c.what;
        EXPECT_EQ(car->visible, 7) << c.what;
    }
    // Far behind the camera it is out of view.
    car->Place(Vec3{0.0f, 0.0f, -500.0f}, IdentityQuaternion, ZeroVector);
    camera.targetVisible = 1;
    kxVisTestPayload behind;
    behind.camera = &camera;
    kxSend(car, kxVisTest, behind);
    EXPECT_FALSE(behind.visible);
}

TEST_F(CarTest, AVisibleLivingCarLaysItsShadowWhenTheMainViewAsks)
{
    // The shadow's buffers live on a video: the recording null device.
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    D3D9Video video(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(&video), kxVideoMode{16, 16}, none));
    kxCarShadow shadow;
    kxCar* car = SpawnCar(coupe);
    kxCamera other = camera;
    const struct
    {
        const char* what;
        kxCamera* asking;
        float health;
        std::uint8_t hidden;
        std::int32_t shadows;
    } cases[] = {
        {"seen by the main view", &camera, 2000.0f, 0, 1},
        {"asked by another camera", &other, 2000.0f, 0, 0},
        {"a wreck", &camera, 0.0f, 0, 0},
        {"hidden", &camera, 2000.0f, 1, 0},
    };
    for (const auto& c : cases)
    {
        float step = 0.01f;
        kxSend(&shadow, kxUpdate, step);
        car->health = c.health;
        car->hidden = c.hidden;
        kxVisTestPayload payload;
        payload.camera = c.asking;
        kxSend(car, kxVisTest, payload);
        EXPECT_EQ(shadow.quadCount, c.shadows) << c.what;
    }

    // Each wheel's corner of the chassis box (x 9, z 22), pushed out by a tenth of the smaller side, at the
    // wheel's foot (3.5 - 3.5 + 0.25) raised by 1, around the car at (0, 0, 200).
    Vec3 corners[4];
    car->ShadowCorners(corners);
    const Vec3 expected[4] = {{-9.9f, 1.25f, 200.0f - 22.9f}, {9.9f, 1.25f, 200.0f - 22.9f},
                              {-9.9f, 1.25f, 200.0f + 22.9f}, {9.9f, 1.25f, 200.0f + 22.9f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(corners[i].y - car->GetPosition().y, expected[i].y, 1e-3f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-3f) << i;
    }
    // A body leaning 0.1 about its length tilts its shadow with it: the sides part by
    // 2 sin 0.1 (9.9 - 8 cos 0.1) (the box's pushed side less the wheel's offset turned back by the lean).
    car->rollLean = 0.1f;
    car->ShadowCorners(corners);
    const float parted = 2.0f * std::sin(0.1f) * (9.9f - 8.0f * std::cos(0.1f));
    EXPECT_NEAR(std::fabs(corners[1].y - corners[0].y), parted, 1e-3f);
    EXPECT_NEAR(corners[1].y - corners[0].y, corners[3].y - corners[2].y, 1e-4f);
}

TEST_F(CarTest, TheHalosSitOnTheLampsOfTheLeaningChassis)
{
    // Halos go on an intact first chassis (here a model without a file, which leaves the car where it is put).
    coupe.chassisModels = {u"Models\\NoChassis.KXM"};
    kxCar* car = SpawnCar(coupe);
    EXPECT_EQ(car->GetPosition().y, 0.0f);
    car->pitchLean = 0.05f;
    kxVisTestPayload payload;
    payload.camera = &camera;
    kxSend(car, kxVisTest, payload);
    ASSERT_TRUE(payload.visible);
    // The chassis is drawn through the leaned frame, one unit up; its lamps are where the halos go.
    Matrix4 drawn = car->GetTransform(true);
    drawn.m[3][1] += 1.0f;
    const Vec3 lamp = coupe.headLights[0].position.TransformCoord(drawn);
    const Vec3 halo = car->headHalos[0].particle->position;
    EXPECT_NEAR(halo.y, lamp.y, 1e-3f);
    EXPECT_NEAR(halo.z, lamp.z, 1e-3f);
    EXPECT_GT(std::fabs(halo.y - (car->GetPosition().y + 8.0f)), 1.0f) << "22.5 ahead, a 0.05 lean moves it";
}

TEST_F(CarTest, JoiningTheSceneMakesTheHornDeviceBoostAndHalosAndLeavingGivesThemBack)
{
    kxCar* coupeCar = SpawnCar(coupe);
    kxCar* copCar = SpawnCar(police, 300.0f);
    EXPECT_EQ(coupeCar->special->GetTypeId(), kxCarHorn::StaticTypeName().id);
    EXPECT_EQ(copCar->special->GetTypeId(), kxCarCop::StaticTypeName().id);
    EXPECT_EQ(coupeCar->special->owner, &entities);
    ASSERT_NE(coupeCar->boost, nullptr);
    EXPECT_EQ(coupeCar->headHalos.size(), 2u);
    EXPECT_EQ(game.halos[kxCarGame::kLightHalo]->active.size(), 4u);
    EXPECT_EQ(game.halos[kxCarGame::kBrakeHalo]->active.size(), 2u);
    EXPECT_EQ(game.halos[kxCarGame::kCopRedHalo]->active.size(), 1u);
    EXPECT_EQ(game.halos[kxCarGame::kCopBlueHalo]->active.size(), 1u);

    const std::int32_t deviceId = coupeCar->special->id;
    kxCar::Remove(coupeCar);
    entities.FlushDeletes();
    EXPECT_EQ(entities.FindEntity(deviceId), nullptr);
    EXPECT_EQ(coupeCar->special, nullptr);
    EXPECT_EQ(game.halos[kxCarGame::kLightHalo]->active.size(), 2u);

    // Back in the scene (a pool's car), a car that sank and crashed starts afresh.
    coupeCar->inWater = 1;
    coupeCar->frameDamage = 50.0f;
    coupeCar->crashCooldown = 0.05f;
    coupeCar->sparkBudget = 8;
    coupeCar->Spawn(Vec3{0.0f, 0.0f, 600.0f}, IdentityQuaternion, ZeroVector, 0);
    EXPECT_EQ(coupeCar->inWater, 0);
    EXPECT_EQ(coupeCar->frameDamage, 0.0f);
    EXPECT_EQ(coupeCar->crashCooldown, 0.0f);
    EXPECT_EQ(coupeCar->sparkBudget, 0);
}

TEST_F(CarTest, PlacingPutsTheLowestPointOnThePositionAndTurnsTheVelocity)
{
    kxCar car(&coupe, 0, true);
    car.chassisModels.push_back(std::make_unique<kxMeshInstance>(u"Missing.KXM", u""));
    car.chassisModels[0]->box = Box{Vec3{0.0f, 6.0f, 0.0f}, Vec3{9.0f, 8.0f, 22.0f}};
    const Quaternion quarter = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi / 2.0f);
    car.Place(Vec3{5.0f, 10.0f, 5.0f}, quarter, Vec3{0.0f, 0.0f, -10.0f});
    EXPECT_EQ(car.GetPosition(), (Vec3{5.0f, 12.0f, 5.0f}));
    // Forward in the car's frame is forward in its turned body.
    const Vec3 velocity = car.GetLinearVelocity();
    const Vec3 forward = car.LocalToWorld(Vec3{0.0f, 0.0f, -10.0f}) - car.GetPosition();
    EXPECT_NEAR(velocity.x, forward.x, 1e-3f);
    EXPECT_NEAR(velocity.z, forward.z, 1e-3f);
    EXPECT_NEAR(std::fabs(velocity.x), 10.0f, 1e-3f);
    EXPECT_EQ(car.teleportCount, 16);
    EXPECT_TRUE(car.body->IsEnabled());
}

TEST_F(CarTest, HaloFacingTheCameraGrowAndAllLitOnesBrighten)
{
    // The car faces the camera (its forward -z, the camera looking along +z): head lights show, the brake
    // light on its back does not.
    kxCar* car = SpawnCar(coupe);
    float step = 0.05f;
    for (int i = 0; i < 3; ++i)
    {
        kxSend(car, kxUpdate, step);
    }
    const kxParticle& head = *car->headHalos[0].particle;
    const kxParticle& brake = *car->brakeHalos[0].particle;
    EXPECT_EQ(head.colour.a, 1.0f);
    EXPECT_EQ(brake.colour.a, 1.0f) << "brake lights burn with the lights on";
    EXPECT_GT(head.quads[0].width, 10.0f);
    EXPECT_EQ(brake.quads[0].width, 0.0f);
    car->lightsOn = 0;
    kxSend(car, kxUpdate, step);
    EXPECT_NEAR(head.colour.a, 0.75f, 1e-5f);
}

TEST(CarPenalty, IsTheRepairAndFuelBillWithoutAClamp)
{
    EXPECT_EQ(ComputePenalty(0.5f, 10.0f), 145.0f);
    EXPECT_EQ(ComputePenalty(2.0f, 0.0f), 500.0f);
}

} // namespace
