// The sample coupe, loaded from the car writer's folder, driven by a test driver over a flat ground under the
// world's gravity: it settles on its wheels, climbs the gears at full throttle, turns when steered, leaves
// skid marks and smoke in a handbrake slide, and dies into an explosion and a wreck.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "car/CarTestSupport.h"
#include "cartypes/CarFolder.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "game/common/DamageScale.h"
#include "game/effects/marks/SkidMarks.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "support/TestDriver.h"
#include "tools/cartype/SampleCars.h"

namespace
{

constexpr float kStep = 1.0f / 75.0f;

class DrivingTest : public CarFolder
{
protected:
    void SetUp() override
    {
        CarFolder::SetUp();
        ASSERT_TRUE(WriteSampleCar(Root(), SampleCarTypes().front()));
        ASSERT_TRUE(coupe.Load(u"Coupe.KXC", false));
        GameEntities = &entities;
        GamePhysics = &physics;
        CarGame = &game;
        physics.CreateQuadTree(Vec3{}, Vec3{5000.0f, 500.0f, 5000.0f}, 4);
        physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
        ground.SetCategoryBits(1);
        ground.AddToSpace(&physics);
        physics.ApplyPending();
        smoke = new SmokeMaker(u"Smoke.KXT");
        entities.Add(smoke);
        for (auto& row : DamageScale)
        {
            for (float& scale : row)
            {
                scale = 1.0f;
            }
        }
        car = new kxCar(&coupe, 0, true);
        car->Spawn(Vec3{0.0f, 5.0f, 0.0f}, IdentityQuaternion, ZeroVector, 0);
        auto* slot = new kxPlayer();
        entities.Add(slot);
        slot->SetCar(car->id);
        driver = new TestDriver();
        driver->SetPlayer(slot);
        driver->Register(0);
        Run(1.0f);
    }

    void TearDown() override
    {
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        ground.RemoveFromSpace(&physics);
        CarGame = nullptr;
        GamePhysics = nullptr;
        GameEntities = nullptr;
        // Skin textures go back to the video before it goes.
        coupe.skins.clear();
        CarFolder::TearDown();
    }

    // World steps: the physics, then every entity's step.
    void Run(float seconds)
    {
        float dt = kStep;
        for (float t = 0.0f; t < seconds - 0.001f; t += dt)
        {
            physics.Collide();
            physics.Step(dt);
            entities.Broadcast(kxUpdate, dt);
            entities.FlushDeletes();
        }
    }

    // The car's heading about the up axis, positive to the left.
    float Heading() const
    {
        Matrix4 m = IdentityMatrix;
        m.SetRotation(car->GetRotation());
        const Vec3 forward = m.Row(2) * -1.0f;
        return std::atan2(-forward.x, -forward.z);
    }

    template <class T> int Count()
    {
        int count = 0;
        for (const auto& [id, entity] : entities.entities)
        {
            count += entity->GetTypeId() == T::StaticTypeName().id ? 1 : 0;
        }
        return count;
    }

    TestEntityManager entities;
    kxPhysicsWorld physics;
    FakeCarGame game;
    kxCollisionPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
    kxCarType coupe;
    SmokeMaker* smoke = nullptr;
    kxCar* car = nullptr;
    TestDriver* driver = nullptr;
};

TEST_F(DrivingTest, FullThrottleClimbsTheGearsAndSteeringTurnsTheCar)
{
    EXPECT_TRUE(car->IsGrounded()) << "settled on its wheels";
    EXPECT_NEAR(car->GetPosition().y, 0.0f, 6.0f);
    driver->throttle = 1.0f;
    Run(3.0f);
    EXPECT_GE(car->gear, 2);
    EXPECT_LT(car->GetPosition().z, -100.0f) << "forward is -z";
    EXPECT_GT(car->GetLinearVelocity().Length(), 100.0f);
    EXPECT_NEAR(car->GetPosition().x, 0.0f, 20.0f);
    EXPECT_LT(car->fuel, 60.0f);

    // Steering right turns the heading to the right.
    const float before = Heading();
    driver->throttle = 0.5f;
    driver->steer = -1.0f;
    Run(1.0f);
    EXPECT_LT(Heading() - before, -0.3f);
    EXPECT_TRUE(car->IsGrounded());
}

TEST_F(DrivingTest, AHandbrakeSlideLeavesSkidMarksAndSmokeAndDamageLeavesAWreck)
{
    driver->throttle = 1.0f;
    Run(2.5f);
    car->visible = 1;
    driver->throttle = 0.0f;
    driver->handbrake = 1.0f;
    driver->steer = 1.0f;
    Run(0.5f);
    EXPECT_GT(Count<kxSkidMarks>(), 0);
    EXPECT_GT(smoke->active.size(), 0u);

    const std::size_t explosions = ActiveExplosions.size();
    kxDamagePayload hit;
    hit.amount = 5000.0f;
    hit.type = kxDamagePayload::kBullet;
    hit.forced = 1;
    kxSend(car, kxDamageMessage, hit);
    EXPECT_EQ(car->health, 0.0f);
    EXPECT_EQ(ActiveExplosions.size(), explosions + 1);
    EXPECT_EQ(car->ChooseModel(), car->wreckModel.get());
    ASSERT_NE(car->wreckModel, nullptr);
    // The wreck stays in the world and no longer drives.
    driver->throttle = 1.0f;
    Run(1.0f);
    EXPECT_LT(car->GetLinearVelocity().Length(), 50.0f);
}

// Each sample car, from rest at full throttle on the flat with the player's gearbox: every gear comes in
// turn, and the car settles at the speed where top gear reaches the end of its torque table.
TEST_F(DrivingTest, EverySampleCarClimbsEveryGearToTheTopSpeedOfItsGearing)
{
    entities.Delete(car);
    driver->hysteresis = kxHumanDriver::kGearHysteresis;
    driver->throttle = 1.0f;
    for (const SampleCarType& sample : SampleCarTypes())
    {
        SCOPED_TRACE(std::string(sample.name.begin(), sample.name.end()));
        ASSERT_TRUE(WriteSampleCar(Root(), sample));
        kxCarType type;
        ASSERT_TRUE(type.Load(sample.name + u".KXC", false));
        auto* tested = new kxCar(&type, 0, true);
        tested->Spawn(Vec3{0.0f, 5.0f, 0.0f}, IdentityQuaternion, ZeroVector, 0);
        driver->SetCar(tested);
        std::vector<std::int32_t> gears;
        float top = 0.0f;
        for (int second = 0; second < 60; ++second)
        {
            for (int step = 0; step < 75; ++step)
            {
                Run(kStep);
                if (gears.empty() || gears.back() != tested->gear)
                {
                    gears.push_back(tested->gear);
                }
            }
            top = tested->GetLinearVelocity().Length() * 0.36f;
        }
        std::vector<std::int32_t> everyGear(static_cast<std::size_t>(type.gearCount));
        std::iota(everyGear.begin(), everyGear.end(), 1);
        EXPECT_EQ(gears, everyGear) << "one gear after the other, none skipped or taken twice";
        const float gearing = GearingTopSpeed(SampleCarSettings(sample), kSampleWheelRadius);
        EXPECT_EQ(type.topSpeed, gearing) << "the type states the speed its gearing gives";
        EXPECT_LT(top, gearing);
        EXPECT_GT(top, gearing * 0.97f);
        entities.Delete(tested);
        entities.FlushDeletes();
        type.skins.clear();
    }
}

} // namespace
