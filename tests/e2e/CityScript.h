#pragma once
// A frame script for the whole-game tests of the loaded city: it waits for the test session to settle in the
// city (loaded, the start screen passed, three frames more), then runs the test's steps one frame apart,
// giving up after four minutes.
#include <chrono>
#include <vector>

#include "e2e/FrameScript.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/World.h"
#include "game/vehicles/Car.h"

// Every traffic light's lamps fully on or off: they start half lit and fade within the first second of steps,
// and stay so until the first phase ends.
inline bool TrafficLightsSteady()
{
    for (const kxTLGroup* group : TrafficLightGroups)
    {
        for (const std::vector<kxTrafficLamp*>& phase : group->phases)
        {
            for (const kxTrafficLamp* lamp : phase)
            {
                for (const float glow : lamp->glow)
                {
                    if (glow != 0.0f && glow != 1.0f)
                    {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// The sample script's cars stand in the start view, their lights shining; the city's own pictures are
// taken without them.
inline void HideCars()
{
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        if (auto* car = dynamic_cast<kxCar*>(entity))
        {
            car->hidden = 1;
        }
    }
}

class CityScript : public FrameScript
{
public:
    bool timedOut = false;

protected:
    virtual void Settled(int frame) = 0;

    // Once the traffic lights have settled the world steps no more: the city's life (traffic lights, the
    // blimp) holds still, so that pictures of two runs agree.
    bool holdStill = false;
    // Clear to keep the sample script's cars in the pictures.
    bool hideCars = true;

private:
    void Step() override
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (settled <= 3)
        {
            const bool ready =
                gEngine->current == GameState && GameState->IsLoaded() && StartScreenDismissed();
            if (ready && holdStill && TrafficLightsSteady())
            {
                WorldStepPaused = true;
            }
            if (ready && hideCars)
            {
                HideCars();
            }
            settled = ready && (!holdStill || WorldStepPaused) ? settled + 1 : 0;
            return;
        }
        Settled(frame++);
    }

    // The loading screen fades in for a while on a fast machine; a slow one may take much longer.
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int settled = 0;
    int frame = 0;
};
