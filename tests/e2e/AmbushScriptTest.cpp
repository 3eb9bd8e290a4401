// The whole game in this process, started as "-TEST" in a copy of the sample game folder with the ambush as
// the test session: the coupe, set down in the yard, rouses the armed men and their fire wears its health
// down; the hurt node then kills the three guards, and the killed event over them fires once and shows its
// message. Every file the yard's people need is in the sample folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "CityScript.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/EntityActions.h"
#include "game/session/Game.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/ScriptPed.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace ambush_script_test
{

namespace
{

// Counts the firings of the node whose links it joins.
class FiringCounter final : public kxTrigger
{
    KX_DECLARE_TYPE(FiringCounter)
    KX_DECLARE_HANDLERS(FiringCounter, kxTrigger, kxOn<kxTriggerMessage, &FiringCounter::OnTrigger>)

public:
    void OnTrigger() { ++count; }
    int count = 0;
};

struct Seen
{
    float startHealth = 0.0f;
    float healthBeforeCull = 0.0f;
    int armedMen = 0;
    int shooting = 0;
    int guardsAlive = -1;
    int firings = -1;
    bool message = false;
};

class Script final : public CityScript
{
    Seen& seen;
    kxCar* car = nullptr;
    kxHurtEntity* cull = nullptr;
    FiringCounter* counter = nullptr;
    bool culled = false;
    int cullFrame = 0;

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
        if (frame < 1)
        {
            for (kxCreateCar* node : All<kxCreateCar>())
            {
                if (node->typeName == u"Coupe" && !node->createdCars.empty())
                {
                    car = dynamic_cast<kxCar*>(GameState->entities->FindEntity(node->createdCars.front()));
                }
            }
            // The guards' watch, not the one over the player's car.
            std::vector<kxEntityKilledEvent*> events = All<kxEntityKilledEvent>();
            std::erase_if(events, [](const kxEntityKilledEvent* event) { return event->fireMode != 1; });
            const std::vector<kxHurtEntity*> hurts = All<kxHurtEntity>();
            if (car == nullptr || events.size() != 1 || hurts.size() != 1)
            {
                gEngine->StopRunning();
                return;
            }
            // The game's registry owns it from here.
            counter = new FiringCounter();
            GameState->entities->Add(counter);
            events[0]->links.push_back(counter->id);
            cull = hurts[0];
            seen.armedMen = static_cast<int>(All<kxScriptPed>().size());
            seen.startHealth = car->health;
            // Into the yard, facing the men.
            car->Place(Vec3{0.0f, -25.0f, 560.0f}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f}, Vec3{});
            return;
        }
        for (kxScriptPed* ped : All<kxScriptPed>())
        {
            seen.shooting = std::max(seen.shooting, ped->firing != 0 ? 1 : 0);
        }
        if (!culled && (car->health < seen.startHealth - 1.0f || frame > 2000))
        {
            seen.healthBeforeCull = car->health;
            std::int32_t subject = 0;
            kxSend(cull, kxTriggerMessage, subject);
            culled = true;
            cullFrame = frame;
            return;
        }
        if (culled && frame > cullFrame + 10)
        {
            seen.guardsAlive = 0;
            for (kxScriptPed* ped : All<kxScriptPed>())
            {
                seen.guardsAlive += ped->type->name == u"TERRORIST2" && ped->health > 0.0f ? 1 : 0;
            }
            seen.firings = counter->count;
            if (const auto* game = dynamic_cast<kxGame*>(GameState->gameMode))
            {
                seen.message = std::any_of(game->messages.begin(), game->messages.end(), [](const kxGameMessage& m) {
                    return m.text == u"The guards are down.";
                });
            }
            gEngine->StopRunning();
        }
    }
};

TEST(AmbushScript, TheYardFiresOnTheCoupeAndTheGuardsDeathIsToldOnce)
{
    GameFolder game("Ambush");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    EXPECT_EQ(seen.armedMen, 7);
    EXPECT_EQ(seen.shooting, 1);
    EXPECT_LT(seen.healthBeforeCull, seen.startHealth) << "the yard's fire hurts the coupe";
    EXPECT_EQ(seen.guardsAlive, 0);
    EXPECT_EQ(seen.firings, 1);
    EXPECT_TRUE(seen.message);
    // The game's own log names no file the run asked for and did not find (the armed men's muzzle flash
    // among them).
    std::ifstream log("Console.RTF");
    ASSERT_TRUE(log.is_open());
    for (std::string line; std::getline(log, line);)
    {
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
    }
}

} // namespace

} // namespace ambush_script_test
