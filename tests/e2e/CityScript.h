#pragma once
// A frame script for the whole-game tests of the loaded city: it waits for the test session to settle in the
// city (loaded, the start screen passed, three frames more), then runs the test's steps one frame apart,
// giving up after four minutes of game time.
#include <vector>

#include "e2e/FrameScript.h"
#include "e2e/GameTime.h"
#include "engine/core/Entity.h"
#include "engine/core/EngineMessages.h"
#include "engine/net/NetNode.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/World.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Pedestrian.h"

// Holds the world still after a fixed number of its steps, counted from the first: the city's life (objects
// settling, the traffic lights fading to their first phase, the blimp) then stands where it stands in every
// run, however long each took to come to the city.
class WorldStepLimit final : public kxEntity
{
    KX_DECLARE_TYPE(WorldStepLimit)
    KX_DECLARE_HANDLERS(WorldStepLimit, kxEntity, kxOn<kxUpdate, &WorldStepLimit::OnUpdate>)

public:
    // Two seconds of steps: every lamp fully red, the first phase not yet over.
    static constexpr int kSteps = 150;

    void OnUpdate(const float*)
    {
        if (++steps >= kSteps)
        {
            WorldStepPaused = true;
        }
    }

    int steps = 0;
};

// The tests' name for it.
using StepClock = GameTime;

// Every entity of the kind the game holds, in handle order.
template <typename Kind> std::vector<Kind*> All()
{
    std::vector<Kind*> found;
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        if (auto* each = dynamic_cast<Kind*>(entity))
        {
            found.push_back(each);
        }
    }
    return found;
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
    // Four times what the longest test of the city takes, loading included: only a script that went wrong
    // reaches it.
    static constexpr int kFrameLimit = 4 * kFramesPerMinute;

    bool timedOut = false;

protected:
    virtual void Settled(int frame) = 0;

    // The world stops after a fixed number of steps, the pedestrians keep their poses, and the script waits
    // twenty frames more: the pictures of one run then agree, and those of two runs but for the pedestrians'
    // poses.
    bool holdStill = false;
    // Clear to keep the sample script's cars in the pictures.
    bool hideCars = true;

private:
    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            timedOut = true;
            gEngine->StopRunning();
            return;
        }
        // A still world is seen the same once the visibility tests' answers, which come back a frame or more
        // late, have settled on it, with the lights they switch on and off.
        if (settled <= (holdStill ? 20 : 3))
        {
            // Counted from the first step: the start screen holds the world until it is dismissed.
            if (holdStill && !limitAdded && GameState != nullptr && GameState->IsLoaded())
            {
                GameState->entities->Add(&limit);
                limitAdded = true;
            }
            const bool ready =
                gEngine->current == GameState && GameState->IsLoaded() && StartScreenDismissed();
            if (ready && hideCars)
            {
                HideCars();
            }
            settled = ready && (!holdStill || WorldStepPaused) ? settled + 1 : 0;
            if (settled == 1 && holdStill)
            {
                SwitchCityLightsOff();
                HoldPedestriansStill();
            }
            return;
        }
        Settled(frame++);
    }

    // The street lights' and traffic lights' pools and glows are drawn in the frames in which their posts
    // are seen, and the visibility tests' late answers decide that differently from run to run.
    static void SwitchCityLightsOff()
    {
        for (kxTLGroup* group : TrafficLightGroups)
        {
            for (std::vector<kxTrafficLamp*>& phase : group->phases)
            {
                for (kxTrafficLamp* lamp : phase)
                {
                    lamp->Disable();
                }
            }
        }
        for (kxLightDecal* light : LightList)
        {
            light->Disable();
        }
    }

    // A pedestrian's animation runs on the frames' time, the world's steps stopped or not, from a start the
    // game draws at random; and how many numbers the game has drawn by then depends on the machine's pace
    // (sounds load, play and end in real time). Each keeps the pose it has.
    static void HoldPedestriansStill()
    {
        for (kxSmartPed* ped : All<kxSmartPed>())
        {
            kxSkeleton* skeleton = ped->skeleton.get();
            if (skeleton != nullptr && skeleton->GetLastAnimation() != nullptr)
            {
                skeleton->PlayAnimation(skeleton->GetLastAnimation(), skeleton->GetLastAnimationTime(), -1,
                                        0.0f, 0.0f);
            }
        }
    }

    int settled = 0;
    int frame = 0;
    WorldStepLimit limit;
    bool limitAdded = false;
};
