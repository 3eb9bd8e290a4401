// The whole game in this process ("-TEST -M" in a copy of the sample game folder), driven by the sample
// script's keys: M gives the parked coupe a mine layer and drops its mines, which fan out behind it and go
// off; N calls an air strike for the driverless police car, and explosions fall around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "CityScript.h"
#include "engine/core/EntityManager.h"
#include "engine/runtime/Engine.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/session/GameState.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/equipment/CarWeapon.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace car_weapons_test
{

namespace
{

struct Seen
{
    int minesAtOnce = 0;
    bool coupeHasMines = false;
    bool policeHasStrike = false;
    int nearCoupe = 0;
    int nearPolice = 0;
};

// Counts, in every world step (a slow frame may hold several), the explosions near each car and the most
// mines at once.
class Watch final : public kxEntity
{
    KX_DECLARE_TYPE(Watch)
    KX_DECLARE_HANDLERS(Watch, kxEntity, kxOn<kxUpdate, &Watch::OnUpdate>)

public:
    explicit Watch(Seen& notes) : seen(notes) {}

    void OnUpdate()
    {
        if (coupe == nullptr || police == nullptr || owner == nullptr)
        {
            return;
        }
        int mines = 0;
        for (const auto& [id, entity] : owner->entities)
        {
            mines += dynamic_cast<kxMine*>(entity) != nullptr ? 1 : 0;
        }
        seen.minesAtOnce = std::max(seen.minesAtOnce, mines);
        for (const kxExplosion* explosion : ActiveExplosions)
        {
            if (std::find(counted.begin(), counted.end(), explosion) != counted.end())
            {
                continue;
            }
            counted.push_back(explosion);
            const Vec3 at = explosion->centre;
            if (!strikeCalled && (at - coupe->GetPosition()).Length() < 400.0f)
            {
                ++seen.nearCoupe;
            }
            else if (strikeCalled && (at - police->GetPosition()).Length() < 400.0f)
            {
                ++seen.nearPolice;
            }
        }
        // An explosion object is used again once it is done: forget those no longer active.
        std::erase_if(counted, [](const kxExplosion* e) {
            return std::find(ActiveExplosions.begin(), ActiveExplosions.end(), e) == ActiveExplosions.end();
        });
    }

    Seen& seen;
    kxCar* coupe = nullptr;
    kxCar* police = nullptr;
    bool strikeCalled = false;
    std::vector<const kxExplosion*> counted;
};

constexpr int kPressM = 5;
constexpr int kPressN = 300;
constexpr int kGiveUp = 3000;

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }
    ~Script() override
    {
        if (watch.owner != nullptr)
        {
            watch.owner->Remove(&watch);
        }
    }

private:
    void Settled(int frame) override
    {
        if (frame == 0)
        {
            FindCars();
            watch.coupe = coupe;
            watch.police = police;
            GameState->entities->Add(&watch);
        }
        if (coupe == nullptr || police == nullptr)
        {
            GameState->entities->Remove(&watch);
            gEngine->StopRunning();
            return;
        }
        if (frame == kPressM || frame == kPressN)
        {
            PushKey(frame == kPressM ? SDL_SCANCODE_M : SDL_SCANCODE_N, true);
        }
        else if (frame == kPressM + 2 || frame == kPressN + 2)
        {
            PushKey(frame == kPressM + 2 ? SDL_SCANCODE_M : SDL_SCANCODE_N, false);
        }
        seen.coupeHasMines = seen.coupeHasMines || dynamic_cast<kxCarMine*>(coupe->weapon) != nullptr;
        seen.policeHasStrike = seen.policeHasStrike || dynamic_cast<kxCarAirStrike*>(police->weapon) != nullptr;
        watch.strikeCalled = frame >= kPressN;
        if (seen.nearPolice >= 2 || frame >= kGiveUp)
        {
            GameState->entities->Remove(&watch);
            gEngine->StopRunning();
        }
    }

    void FindCars()
    {
        for (const auto& [id, entity] : GameState->entities->entities)
        {
            if (auto* car = dynamic_cast<kxCar*>(entity))
            {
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
    }

    Seen& seen;
    kxCar* coupe = nullptr;
    kxCar* police = nullptr;
    Watch watch{seen};
};

TEST(CarWeapons, MDropsTheCoupesMinesAndNCallsAnAirStrikeOnThePoliceCar)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    EXPECT_TRUE(seen.coupeHasMines);
    EXPECT_GE(seen.minesAtOnce, 3) << "three mines fan out behind the coupe";
    EXPECT_GE(seen.nearCoupe, 1) << "the mines go off";
    EXPECT_TRUE(seen.policeHasStrike);
    EXPECT_GE(seen.nearPolice, 2) << "explosions rain on the police car";
}

} // namespace

} // namespace car_weapons_test
