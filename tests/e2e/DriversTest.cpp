// The whole game in this process on the sample chase: with the Up key held the player's coupe drives off, then
// waits; the computer drivers hunt it and one of them fires at it within a minute of game time, and the HUD shows
// over the picture (switching it off changes the panel's corner and the mini-map's).
#include <gtest/gtest.h>

#include <algorithm>

#include "CityScript.h"
#include "FrameShot.h"
#include "engine/core/EntityManager.h"
#include "game/session/Game.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/equipment/CarWeapon.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace drivers_test
{

namespace
{

struct Seen
{
    bool humanCar = false;
    int aiDrivers = 0;
    float moved = 0.0f;
    float firedAt = -1.0f;
    int hudPixels = 0;
    int mapPixels = 0;
    std::uint32_t mapDot = 0;
};

constexpr float kGiveUp = 60.0f;
constexpr float kDriveOff = 30.0f;
// The mini-map's centre: its 160 by 160 window fills the screen's bottom-right corner.
constexpr Vec2 kMapCentre{720.0f, 520.0f};

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes) { hideCars = false; }

private:
    void Settled(int frame) override
    {
        if (frame == 0)
        {
            GameState->entities->Add(&clock);
            for (const auto& [id, entity] : GameState->entities->entities)
            {
                if (auto* human = dynamic_cast<kxHumanDriver*>(entity); human != nullptr && human->GetCar() != nullptr)
                {
                    coupeId = human->GetCar()->id;
                    start = human->GetCar()->GetPosition();
                    seen.humanCar = true;
                }
                seen.aiDrivers += dynamic_cast<kxAIDriver*>(entity) != nullptr ? 1 : 0;
            }
            PushKey(SDL_SCANCODE_UP, true);
            upHeld = true;
            return;
        }
        // A restarted mission shows its start screen again, and holds the world until it is passed.
        if (!StartScreenDismissed())
        {
            return;
        }
        // Looked up each frame: the hunters may wreck the coupe, and a lost car (driven into the canal, say)
        // restarts the mission with a new coupe and new hunters, which the test then follows.
        const auto found = GameState->entities->entities.find(coupeId);
        kxCar* coupe = found != GameState->entities->entities.end() ? dynamic_cast<kxCar*>(found->second) : nullptr;
        if (coupe == nullptr)
        {
            coupe = HumanCar();
            if (coupe == nullptr)
            {
                if (clock.seconds > kGiveUp)
                {
                    PushKey(SDL_SCANCODE_UP, false);
                    GameState->entities->Remove(&clock);
                    gEngine->StopRunning();
                }
                return;
            }
            coupeId = coupe->id;
            start = coupe->GetPosition();
        }
        ++played;
        if (played == 60)
        {
            // The HUD on and off, a frame apart.
            withHud = TakeFrameShot();
            seen.mapDot = withHud.pixels[static_cast<std::size_t>(kMapCentre.y) * FrameShot::kWidth +
                                         static_cast<std::size_t>(kMapCentre.x)];
            GameState->gameMode->hudSwitch = false;
        }
        else if (played == 61)
        {
            const FrameShot without = TakeFrameShot();
            seen.hudPixels = without.Changed(withHud, Vec2{94.0f, 470.0f}, 40, 30);
            // Inside the map's round window: the picture of the streets.
            seen.mapPixels = without.Changed(withHud, kMapCentre, 40, 30);
            GameState->gameMode->hudSwitch = true;
        }
        seen.moved = std::max(seen.moved, (coupe->GetPosition() - start).Length());
        // Driven off, the coupe waits: held on, Up takes it out of the hunters' reach and into the canal.
        if (upHeld && seen.moved > kDriveOff)
        {
            PushKey(SDL_SCANCODE_UP, false);
            upHeld = false;
        }
        for (const auto& [id, entity] : GameState->entities->entities)
        {
            auto* ai = dynamic_cast<kxAIDriver*>(entity);
            kxCar* car = ai != nullptr ? ai->GetCar() : nullptr;
            if (car == nullptr || car->weapon == nullptr || ai->aimTarget != coupe->id)
            {
                continue;
            }
            // A missile fired sets the cooldown; the chain gun spins up and fires while it is started.
            auto* gun = dynamic_cast<kxCarMiniGun*>(car->weapon);
            if (ai->weaponCooldown > 0.0f || (gun != nullptr && (gun->firing != 0 || gun->bulletsFired > 0)))
            {
                seen.firedAt = clock.seconds;
            }
        }
        if ((seen.firedAt >= 0.0f && played > 61) || clock.seconds > kGiveUp)
        {
            PushKey(SDL_SCANCODE_UP, false);
            GameState->entities->Remove(&clock);
            gEngine->StopRunning();
        }
    }

    static kxCar* HumanCar()
    {
        for (const auto& [id, entity] : GameState->entities->entities)
        {
            if (auto* human = dynamic_cast<kxHumanDriver*>(entity); human != nullptr && human->GetCar() != nullptr)
            {
                return human->GetCar();
            }
        }
        return nullptr;
    }

    Seen& seen;
    StepClock clock;
    // Frames of play, the start screens not counted.
    int played = 0;
    bool upHeld = false;
    std::int32_t coupeId = 0;
    Vec3 start;
    FrameShot withHud;
};

TEST(Drivers, ThePlayerDrivesOffAndTheHuntersFireAtTheCoupe)
{
    GameFolder game("Chase");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    ASSERT_TRUE(seen.humanCar) << "the coupe has a human driver";
    EXPECT_EQ(seen.aiDrivers, 2);
    EXPECT_GT(seen.moved, kDriveOff) << "Up drives the coupe";
    EXPECT_GE(seen.firedAt, 0.0f) << "a hunter fires within a minute";
    EXPECT_GT(seen.hudPixels, 20) << "the HUD's readouts show";
    EXPECT_GT(seen.mapPixels, 2000) << "the mini-map shows";
    // The player's amber dot: red high, blue low (pixels are 0xAARRGGBB).
    EXPECT_GT((seen.mapDot >> 16) & 255u, 200u);
    EXPECT_LT(seen.mapDot & 255u, 80u);
}

} // namespace

} // namespace drivers_test
