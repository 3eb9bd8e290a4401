// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder, with the boss
// mission loaded as "LOADSCRIPT Boss" loads it: the chopper comes for the coupe and fires within ten seconds
// of the game's time, a forced hit downs it and its death is logged once; a fuel pickup the coupe takes stays
// away for twenty seconds.
#include <gtest/gtest.h>

#include "CityScript.h"
#include "game/common/GameMessages.h"
#include "game/effects/projectiles/Missile.h"
#include "game/session/ScriptGame.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/Bonus.h"
#include "game/vehicles/bosses/ChopperBoss.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace boss_script_test
{

namespace
{

struct Seen
{
    bool chopper = false;
    float firedAt = -1.0f;
    bool downed = false;
    int deathLines = 0;
    // Game seconds after the touch at which the pickup was first seen again; -1 while it stayed away.
    float fuelBackAfter = -1.0f;
    bool fuelHiddenAtOnce = false;
};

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
    void Heard(const std::u16string& text) override
    {
        const std::u16string line = u"chopper " + ToU16(std::to_string(firstChopper)) + u" is down";
        seen.deathLines += text.find(line) != std::u16string::npos ? 1 : 0;
    }

    void Settled(int frame) override
    {
        if (frame == 0)
        {
            auto* session = dynamic_cast<kxScriptGame*>(GameState->gameMode);
            if (session == nullptr)
            {
                gEngine->StopRunning();
                return;
            }
            session->LoadScript(u"Scripts\\Boss.kxScript");
            session->Start();
            GameState->entities->Add(&clock);
            return;
        }
        kxChopperBoss* chopper = First<kxChopperBoss>();
        kxCar* car = First<kxCar>();
        if (chopper == nullptr || car == nullptr)
        {
            if (frame > 100)
            {
                gEngine->StopRunning();
            }
            return;
        }
        seen.chopper = true;
        // On a slow machine a frame holds many steps, and a whole salvo may leave before the chopper is downed:
        // its blasts can throw the coupe off the street, and the mission starts again, showing its pickups. The
        // pickup is then taken anew, and the new chopper downed before it fires.
        if (carId != 0 && car->id != carId)
        {
            fuel = nullptr;
            if (seen.firedAt >= 0.0f)
            {
                Down(chopper);
            }
        }
        carId = car->id;
        if (firstChopper == 0)
        {
            firstChopper = chopper->id;
        }
        // The game's time: the chopper's own stops once it is downed, and the pickup's twenty seconds run on.
        const float now = clock.seconds;
        if (fuel == nullptr)
        {
            fuel = First<kxFuelBonus>();
            if (fuel == nullptr)
            {
                gEngine->StopRunning();
                return;
            }
            kxCollisionPayload touch{&fuel->sphere, car->GetChassis(), 1};
            kxSend(fuel, kxCollision, touch);
            touchedAt = now;
            lastTimer = fuel->respawnTimer;
            seen.fuelHiddenAtOnce = Hidden();
        }
        else if (fuel->respawnTimer < lastTimer)
        {
            // Taken again (the coupe, pushed by a blast, may roll onto it): counted from then.
            touchedAt = now - (fuel->respawnTimer - kxBonus::kRearm);
        }
        else if (seen.fuelBackAfter < 0.0f && !Hidden())
        {
            seen.fuelBackAfter = now - touchedAt;
        }
        lastTimer = fuel->respawnTimer;
        if (seen.firedAt < 0.0f && First<kxRocket>() != nullptr && First<kxRocket>()->id != 0)
        {
            seen.firedAt = now;
            Down(chopper);
            seen.downed = chopper->state == kxChopperBoss::kDestroyed;
        }
        if (now > 12.0f && seen.firedAt < 0.0f)
        {
            gEngine->StopRunning();
        }
        if (seen.fuelBackAfter >= 0.0f || now - touchedAt > 25.0f)
        {
            gEngine->StopRunning();
        }
    }

    // Twice: the second blow must find it down already.
    static void Down(kxChopperBoss* chopper)
    {
        kxDamagePayload blow;
        blow.type = kxDamagePayload::kInstantKill;
        blow.amount = 1e9f;
        blow.forced = 1;
        kxSend(chopper, kxDamageMessage, blow);
        kxSend(chopper, kxDamageMessage, blow);
    }

    static std::u16string ToU16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    bool Hidden() const
    {
        const auto* object = dynamic_cast<kxDynamicObject*>(fuel->worldObject);
        return object != nullptr && object->hidden;
    }

    Seen& seen;
    StepClock clock;
    kxFuelBonus* fuel = nullptr;
    std::int32_t carId = 0;
    std::int32_t firstChopper = 0;
    float touchedAt = 0.0f;
    float lastTimer = 0.0f;
};

TEST(BossScript, TheChopperFiresIsDownedOnceAndATakenPickupStaysAwayTwentySeconds)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    ASSERT_TRUE(seen.chopper);
    EXPECT_GT(seen.firedAt, 3.5f);
    EXPECT_LT(seen.firedAt, 10.0f);
    EXPECT_TRUE(seen.downed);
    EXPECT_EQ(seen.deathLines, 1);
    EXPECT_TRUE(seen.fuelHiddenAtOnce);
    EXPECT_GE(seen.fuelBackAfter, 19.9f);
    EXPECT_LT(seen.fuelBackAfter, 21.0f);
}

} // namespace

} // namespace boss_script_test
