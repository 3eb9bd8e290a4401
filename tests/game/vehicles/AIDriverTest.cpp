/*
 * Drives kxAIDriver and its pursuit pedals by hand and reads the result off the car: which target
 * is chosen, how throttle, brake and gear are set, and when a weapon fires. Targets are fake
 * entities answering a query message, or real cars given a priority. The fixtures give the driver
 * a car, register it and fill its list of target ids; a test then calls ChooseTarget directly, or
 * Step for the whole path from choosing to pedals and weapon. One global, the city mesh, is shared
 * with the view test and has to be cleared again there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "car/CarTestSupport.h"
#include "WeaponTestSupport.h"
#include "engine/physics/CollisionGeom.h"
#include "game/effects/ViewRay.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/Pursuit.h"
#include "game/vehicles/equipment/CarWeapon.h"

namespace
{

// Answers the target query from its fields.
class FakeTarget : public kxEntity
{
    KX_DECLARE_TYPE(FakeTarget)
    KX_DECLARE_HANDLERS(FakeTarget, kxEntity, kxOn<kxTargetMessage, &FakeTarget::OnTarget>)

public:
    FakeTarget(Vec3 position, float priority, float maxHealth = 100.0f)
        : position(position), priority(priority), maxHealth(maxHealth)
    {
    }
    // Health is reported equal to maxHealth, so a target made with maxHealth 0 is one that has no
    // health left.
    void OnTarget(kxTargetPayload* payload)
    {
        payload->geometry = geometry;
        payload->position = position;
        payload->priority = priority;
        payload->maxHealth = maxHealth;
        payload->health = maxHealth;
    }

    Vec3 position;
    float priority;
    float maxHealth;
    // Seen only along a clear view ray when set.
    kxCollisionGeom* geometry = nullptr;
};

class AIDriverTest : public CarFixture
{
protected:
    // The base set-up runs first because SpawnCar and the coupe come from the car fixture.
    void SetUp() override
    {
        CarFixture::SetUp();
        driver = new kxAIDriver();
        car = SpawnCar(coupe);
        driver->player->SetCar(car->id);
        driver->Register(0);
    }

    // Adds a fake target to the scene and to the driver's sources. The driver knows targets by id,
    // so the id is read only after Add; tests look the target up again by the returned id.
    std::int32_t AddTarget(Vec3 position, float priority, float maxHealth = 100.0f)
    {
        auto* target = new FakeTarget(position, priority, maxHealth);
        entities.Add(target);
        driver->targetSources.push_back(target->id);
        return target->id;
    }

    kxAIDriver* driver = nullptr;
    kxCar* car = nullptr;
};

// From the car at z = 200 the targets are 4800, 100, 50 and 10 away. The farthest wins at first by
// its 0.9 against 0.5, and the one 10 away is passed over for its priority of 0.
TEST_F(AIDriverTest, PriorityBeatsDistanceAndEqualsGoToTheNearer)
{
    const std::int32_t far = AddTarget(Vec3{0.0f, 0.0f, 5000.0f}, 0.9f);
    AddTarget(Vec3{0.0f, 0.0f, 300.0f}, 0.5f);
    const std::int32_t near = AddTarget(Vec3{0.0f, 0.0f, 250.0f}, 0.5f);
    AddTarget(Vec3{0.0f, 0.0f, 210.0f}, 0.0f); // priority 0 is never chosen
    const Vec3 from = car->GetPosition();
    EXPECT_EQ(driver->ChooseTarget(from), far);
    // Now three targets share priority 0.5 and only distance separates them. The winner at 50 was
    // added after the one at 100, so the order of adding cannot explain the choice.
    static_cast<FakeTarget*>(entities.FindEntity(far))->priority = 0.5f;
    EXPECT_EQ(driver->ChooseTarget(from), near);
}

TEST_F(AIDriverTest, AWallHidesTheNearerTarget)
{
    // The car stands at z = 200; one target 100 ahead of it (-z), the other 400 behind it.
    kxViewRay ray;
    // The boxes are what the view ray has to reach. They stand at the positions their targets
    // report, since ray and distance would otherwise speak of different places.
    kxCollisionBox nearBody{Vec3{5.0f, 5.0f, 5.0f}};
    kxCollisionBox farBody{Vec3{5.0f, 5.0f, 5.0f}};
    // Equal priorities leave the choice to distance: 100 beats 400 while both are seen, so only
    // the wall can turn the answer to the farther one.
    const std::int32_t near = AddTarget(Vec3{0.0f, 20.0f, 100.0f}, 0.5f);
    const std::int32_t far = AddTarget(Vec3{0.0f, 20.0f, 600.0f}, 0.5f);
    nearBody.SetPosition(Vec3{0.0f, 20.0f, 100.0f});
    farBody.SetPosition(Vec3{0.0f, 20.0f, 600.0f});
    static_cast<FakeTarget*>(entities.FindEntity(near))->geometry = &nearBody;
    static_cast<FakeTarget*>(entities.FindEntity(far))->geometry = &farBody;
    for (const bool wall : {false, true})
    {
        SCOPED_TRACE(wall ? "a wall between the car and the nearer target" : "a clear view");
        // The city's mesh: a wall across the street at z = 150 when asked, else a square far below.
        kxTriMeshGeom city;
        // The wall spans x and y from -100 to 100, which covers the line at height 20 from z = 200
        // to the target at z = 100. The far target lies on the other side of the car and stays in
        // view.
        const float z = wall ? 150.0f : 0.0f;
        const float y = wall ? 0.0f : -5000.0f;
        for (const float a : {-100.0f, 100.0f})
        {
            for (const float b : {-100.0f, 100.0f})
            {
                city.Vertices().push_back(Vec3{a, y + b, z});
            }
        }
        // The corners were pushed as (-,-), (-,+), (+,-), (+,+) in x and y, so these two triangles
        // share the diagonal 1-2, wind the same way and close the square.
        city.Triangles().push_back({0, 1, 2, 0});
        city.Triangles().push_back({1, 3, 2, 0});
        ASSERT_TRUE(city.Build());
        GameWorldGeometry = &city;
        EXPECT_EQ(driver->ChooseTarget(car->GetPosition()), wall ? far : near);
        // The mesh is local to this pass of the loop, so the global pointer is cleared before the
        // mesh is destroyed.
        GameWorldGeometry = nullptr;
    }
}

TEST_F(AIDriverTest, StopsShortOfATargetWithoutHealth)
{
    // The target is 100 straight ahead with the highest priority used here; its health of 0 is
    // what makes the driver brake instead of closing in.
    AddTarget(car->GetPosition() + Vec3{0.0f, 0.0f, -100.0f}, 1.0f, 0.0f);
    driver->Step(0.02f);
    EXPECT_FLOAT_EQ(car->throttle, 0.0f);
    EXPECT_FLOAT_EQ(car->brake, 1.0f);
}

// Works the pedals without a driver or scene. Drive takes the car, its speed, the turn asked for
// and the seconds passed, and writes throttle, brake and gear into the car.
TEST(PursuitPedalsTest, LimitStuckAndReverse)
{
    kxCarType type;
    type.gearCount = 4;
    kxCar car(&type, 0, true);
    kxPursuitPedals pedals;
    pedals.speedLimit = 100.0f;
    pedals.throttleFactor = 0.8f;

    // Above the limit no throttle; a turn well past full lock brakes.
    pedals.Drive(car, 150.0f, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(car.throttle, 0.0f);
    EXPECT_FLOAT_EQ(car.brake, 1.0f);
    // Fast below the limit: eased off by the overshoot.
    pedals.Drive(car, 50.0f, 0.1f, 0.1f);
    // The eased throttle of 0.4 is still scaled by throttleFactor: 0.4 x 0.8 = 0.32.
    EXPECT_FLOAT_EQ(car.throttle, 0.4f * 0.8f);
    EXPECT_FLOAT_EQ(car.brake, 0.0f);

    // Standing still for over three seconds starts three seconds of reversing.
    for (int i = 0; i < 31; ++i)
    {
        // 31 calls of 0.1 s make 3.1 s, clearly past the three seconds; 30 would end right at the
        // limit, where float rounding decides.
        pedals.Drive(car, 0.0f, 0.0f, 0.1f);
    }
    // The full 3 s are still left here: starting the timer takes nothing off it, and the next call
    // is the first seen to reverse.
    EXPECT_FLOAT_EQ(pedals.reverseTime, 3.0f);
    pedals.Drive(car, 0.0f, 0.0f, 0.1f);
    EXPECT_EQ(car.gear, -1);
    EXPECT_FLOAT_EQ(car.throttle, 0.8f);
    EXPECT_FLOAT_EQ(car.brake, 0.0f);
    // With the 0.1 s already reversed this makes 3.05 s and uses up the timer; the call after it
    // is the one that must pick a forward gear.
    pedals.Drive(car, 0.0f, 0.0f, 2.95f);
    pedals.Drive(car, 0.0f, 0.0f, 0.1f);
    EXPECT_NE(car.gear, -1) << "the reversing is over";
    EXPECT_LE(pedals.reverseTime, 0.0f) << "a car still stuck drives forward again before it backs out anew";
}

class AIDriverWeaponTest : public WeaponFixture
{
protected:
    // A computer driver with weapons in a coupe at z 1000, hunting a police car at the distance.
    kxAIDriver* Hunter(kxCar*& shooter, kxCar*& target, float targetAt)
    {
        // The shooter faces -z from z = 1000, so a target at 600 is 400 ahead and one at 1400 is
        // 400 behind. The target needs a priority above 0 to be chosen at all.
        auto* driver = new kxAIDriver();
        shooter = SpawnCar(coupe, 1000.0f);
        target = SpawnCar(police, targetAt);
        target->targetPriority = 1.0f;
        driver->player->SetCar(shooter->id);
        driver->targetSources = {target->id};
        driver->useWeapons = 1;
        driver->Register(0);
        return driver;
    }
};

TEST_F(AIDriverWeaponTest, EachWeaponFiresOnlyWhereItHits)
{
    using Give = kxCarWeapon* (*)(kxCar*, std::uint8_t);
    // A step of 0.02 takes the cooldown from 0 to -0.02 unless a shot sets it to 5 or 10. The
    // chain gun also ends at -0.02, though it does fire at a target ahead: it is switched by its
    // firing flag and sets no cooldown.
    const struct
    {
        const char* what;
        Give give;
        bool targetAhead;
        float speed;
        float cooldown; // after one step; below 0: nothing fired
    } cases[] = {
        {"rocket ahead at speed", GiveCarRocket, true, 150.0f, 5.0f},
        {"rocket too slow", GiveCarRocket, true, 50.0f, -0.02f},
        {"missile ahead at speed", GiveCarMissile, true, 150.0f, 10.0f},
        {"missile behind", GiveCarMissile, false, 150.0f, -0.02f},
        {"air strike anywhere", GiveCarAirStrike, false, 0.0f, 10.0f},
        {"mine behind at speed", GiveCarMine, false, 150.0f, 5.0f},
        {"mine ahead", GiveCarMine, true, 150.0f, -0.02f},
        {"chain gun ahead", GiveCarMiniGun, true, 0.0f, -0.02f},
        {"flamer", GiveCarFlamer, true, 150.0f, -0.02f},
    };
    kxViewRay ray;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxCar* shooter = nullptr;
        kxCar* target = nullptr;
        kxAIDriver* driver = Hunter(shooter, target, c.targetAhead ? 600.0f : 1400.0f);
        // The car's forward is -z: the first target stands ahead of it.
        shooter->Place(shooter->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, -c.speed});
        c.give(shooter, 1);
        driver->Step(0.02f);
        // The target is aimed at in every row, also where the weapon holds its fire: choosing does
        // not depend on the weapon being able to hit.
        EXPECT_EQ(driver->aimTarget, target->id);
        EXPECT_FLOAT_EQ(driver->weaponCooldown, c.cooldown);
        if (auto* gun = dynamic_cast<kxCarMiniGun*>(shooter->weapon))
        {
            EXPECT_FLOAT_EQ(gun->spreadFactor, 4.0f);
            EXPECT_FLOAT_EQ(gun->tracer, 0.15f);
        }
        entities.Delete(driver);
        entities.Delete(target);
    }
}

// A rocket wants the target straighter ahead than a missile and farther than 150; mines dropped behind
// live as long as the target takes to reach them, 1 to 10 s; a running chain gun stops once the target is
// gone.
TEST_F(AIDriverWeaponTest, RocketsWantAStraightLineMinesWaitForTheTargetAndTheGunStopsWithoutOne)
{
    using Give = kxCarWeapon* (*)(kxCar*, std::uint8_t);
    // The cosine is that of the angle between the shooter's forward and the line to the target: 1
    // is dead ahead, -1 straight behind. A mineLife of 0 means no mine may be found.
    const struct
    {
        const char* what;
        Give give;
        float cosine;
        float distance;
        float targetSpeed;
        float cooldown;
        float mineLife;
    } cases[] = {
        {"rocket at 0.75", GiveCarRocket, 0.75f, 400.0f, 0.0f, -0.02f, 0.0f},
        {"rocket at 0.85", GiveCarRocket, 0.85f, 400.0f, 0.0f, 5.0f, 0.0f},
        {"rocket too near", GiveCarRocket, 1.0f, 140.0f, 0.0f, -0.02f, 0.0f},
        {"missile at 0.75", GiveCarMissile, 0.75f, 400.0f, 0.0f, 10.0f, 0.0f},
        {"mine, 4 s away", GiveCarMine, -1.0f, 400.0f, 100.0f, 5.0f, 4.0f},
        {"mine, a slow target", GiveCarMine, -1.0f, 400.0f, 20.0f, 5.0f, 10.0f},
        {"mine, a fast target", GiveCarMine, -1.0f, 400.0f, 1000.0f, 5.0f, 1.0f},
        {"mine, too near", GiveCarMine, -1.0f, 40.0f, 100.0f, -0.02f, 0.0f},
    };
    kxViewRay ray;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxCar* shooter = nullptr;
        kxCar* target = nullptr;
        kxAIDriver* driver = Hunter(shooter, target, 3000.0f);
        // Forward is -z.
        const float sine = std::sqrt(1.0f - c.cosine * c.cosine);
        // For cosine 0.75 the sine is about 0.661, so at distance 400 the target stands about 265
        // to the side and 300 ahead.
        const Vec3 at = shooter->GetPosition() + Vec3{sine, 0.0f, -c.cosine} * c.distance;
        // The target drives along -z, toward a shooter it stands behind. The mine's life is
        // distance over the target's own speed, without the shooter's 150: 400 / 100 = 4 s, 400 /
        // 20 = 20 cut to 10, 400 / 1000 = 0.4 raised to 1.
        target->Place(at, IdentityQuaternion, Vec3{0.0f, 0.0f, -c.targetSpeed});
        shooter->Place(shooter->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, -150.0f});
        c.give(shooter, 1);
        driver->Step(0.02f);
        EXPECT_FLOAT_EQ(driver->weaponCooldown, c.cooldown);
        // Stays 0 when the scene holds no mine, which is what the rows without one expect.
        float life = 0.0f;
        for (const auto& entry : entities.entities)
        {
            if (const auto* mine = dynamic_cast<const kxMine*>(entry.second))
            {
                life = mine->lifetime;
            }
        }
        EXPECT_NEAR(life, c.mineLife, 1e-4f);
        std::uint8_t end = 0;
        // Clears the row's shots from the scene. A mine left from the fast-target row would
        // otherwise give its life of 1 s to the last row, which expects none.
        entities.Broadcast(kxGameReset, end);
        entities.FlushDeletes();
    }

    kxCar* shooter = nullptr;
    kxCar* target = nullptr;
    kxAIDriver* driver = Hunter(shooter, target, 600.0f);
    auto* gun = static_cast<kxCarMiniGun*>(GiveCarMiniGun(shooter, 1));
    driver->Step(0.02f);
    EXPECT_EQ(gun->firing, 1);
    // The id stays in targetSources after the car is gone, so the driver has to cope with a source
    // that no longer finds an entity.
    entities.Delete(target);
    driver->Step(0.02f);
    EXPECT_EQ(driver->aimTarget, 0);
    EXPECT_EQ(gun->firing, 0);
}

} // namespace
