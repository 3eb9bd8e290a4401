// The whole game in this process ("-TEST -M" in a copy of the sample game folder): the police car of the
// sample script fires one of each projectile at the parked coupe. The coupe is never hit by its own shots, the
// hits explode on it, its health falls until it is a wreck, and after a game reset nothing of them is
// registered and every pool is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "CityScript.h"
#include "engine/core/EntityManager.h"
#include "engine/runtime/Engine.h"
#include "game/effects/projectiles/Airstrike.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/effects/projectiles/Missile.h"
#include "game/session/GameState.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarHorn.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace projectiles_test
{

namespace
{

struct Seen
{
    std::size_t cars = 0;
    float healthBefore = 0.0f;
    float healthAfter = 0.0f;
    // Explosions that followed the coupe.
    int onTarget = 0;
    std::size_t registeredAfterReset = 0;
    std::size_t pooled = 0;
};

constexpr int kFire = 10;
constexpr int kReset = kFire + 150;

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    void Settled(int frame) override
    {
        if (frame == kFire)
        {
            Fire();
        }
        else if (frame > kFire && frame < kReset)
        {
            for (const kxExplosion* explosion : ActiveExplosions)
            {
                if (coupe != nullptr && explosion->targetId == coupe->id &&
                    std::find(counted.begin(), counted.end(), explosion) == counted.end())
                {
                    counted.push_back(explosion);
                    ++seen.onTarget;
                }
            }
        }
        else if (frame == kReset)
        {
            seen.healthAfter = coupe->health;
            std::uint8_t end = 0;
            GameState->entities->Broadcast(kxGameReset, end);
            for (const auto& [id, entity] : GameState->entities->entities)
            {
                seen.registeredAfterReset += dynamic_cast<kxBullet*>(entity) != nullptr ||
                                             dynamic_cast<kxBodyProjectile*>(entity) != nullptr ||
                                             dynamic_cast<kxHomingProjectile*>(entity) != nullptr ||
                                             dynamic_cast<kxAirstrike*>(entity) != nullptr;
            }
            seen.pooled = BulletFreeList.size() + GrenadeFreeList.size() + MineFreeList.size() +
                          MissileFreeList.size() + RocketFreeList.size() + AirstrikeFreeList.size();
            gEngine->StopRunning();
        }
    }

    void Fire()
    {
        kxCar* police = nullptr;
        for (const auto& [id, entity] : GameState->entities->entities)
        {
            if (auto* car = dynamic_cast<kxCar*>(entity))
            {
                ++seen.cars;
                // The parked coupe is the first one made; the script's third car rolls down the street.
                if (dynamic_cast<kxCarCop*>(car->special) != nullptr)
                {
                    police = car;
                }
                else if (coupe == nullptr)
                {
                    coupe = car;
                }
            }
        }
        if (coupe == nullptr || police == nullptr)
        {
            return;
        }
        seen.healthBefore = coupe->health;
        kxCollisionGeom* shooter = police->GetChassis();
        const Vec3 at = coupe->GetPosition();
        const Vec3 from = police->GetPosition() + Vec3{0.0f, 20.0f, 0.0f};
        Vec3 toward = at - from;
        toward.Normalize();
        kxBullet::LoadResources();
        for (int i = 0; i < 5; ++i)
        {
            kxBullet::FireSimple(shooter, from, toward, true, 10.0f);
        }
        kxGrenade::Throw(shooter, at + Vec3{0.0f, 40.0f, 0.0f}, Vec3{0.0f, -50.0f, 0.0f}, 3.0f, 0);
        kxMine::Drop(shooter, at + Vec3{0.0f, 5.0f, 0.0f}, Vec3{}, 3.0f, 0);
        kxMissile::FireAt(shooter, from, toward, 500.0f, coupe->id);
        kxRocket::FireAt(shooter, from, toward, 500.0f, coupe->id);
        kxAirstrike::Launch(shooter, coupe->id);
    }

    Seen& seen;
    kxCar* coupe = nullptr;
    std::vector<const kxExplosion*> counted;
};

TEST(Projectiles, APoliceCarFiresEveryKindAtTheParkedCoupeAndAResetEmptiesTheSkies)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    ASSERT_EQ(seen.cars, 3u);
    EXPECT_GE(seen.onTarget, 2) << "the missile and the rocket at least explode on the coupe";
    EXPECT_EQ(seen.registeredAfterReset, 0u);
    EXPECT_GE(seen.pooled, 10u) << "five bullets, a grenade, a mine, a missile, a rocket, an air strike";
    EXPECT_LT(seen.healthAfter, seen.healthBefore);
    EXPECT_LE(seen.healthAfter, 0.0f) << "the coupe is a wreck";
}

} // namespace

} // namespace projectiles_test
