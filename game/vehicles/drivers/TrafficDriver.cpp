/*
 * Drives a car along a path graph one segment at a time, from previousNode to nextNode. Start
 * picks the first segment and places the car on it. Step then aims at a point on the segment,
 * works the pedals and takes the next segment once the car is near enough. Contact adds to a wait
 * that Step counts down before it drives again. Without a car or either node, Step does nothing.
 */
#include "game/vehicles/drivers/TrafficDriver.h"

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Pursuit.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// Forward is a car's -z: it starts rolling ahead at this speed.
const Vec3 kStartVelocity{0.0f, 0.0f, -50.0f};
// Arrival comes earlier the faster the car goes.
constexpr float kArrivalLead = 0.85f;

} // namespace

kxTrafficDriver::kxTrafficDriver()
{
    MakeOwnSlot();
}

kxTrafficDriver::~kxTrafficDriver()
{
    kxPlayer* slot = player;
    if (slot == nullptr)
    {
        return;
    }
    // The car outlives its driver: unbind it so the slot does not take it along.
    if (kxCar* car = slot->GetCar())
    {
        car->ResetControls();
        // The car may have been bound to another slot since; that link must stay.
        if (car->playerSlot == slot)
        {
            car->playerSlot = nullptr;
        }
    }
    slot->SetCar(0);
    slot->driverId = 0;
    DeleteOwnSlot();
}

void kxTrafficDriver::Start(const kxPathGraph* graph, const kxPathGraph* companion, kxPathNode* start,
                            std::int32_t startSeed, std::int32_t handle)
{
    pathGraph = graph;
    companionGraph = companion;
    kxCar* car = Register(handle);
    seed = startSeed;
    previousNode = start;
    // The seed has to be set before this line, since the first pick already uses it.
    nextNode = start != nullptr ? start->PickNextNode(seed, nullptr, true) : nullptr;
    stuckTime = 0.0f;
    reverseTime = 0.0f;
    waitTime = 0.0f;
    if (car == nullptr || previousNode == nullptr || nextNode == nullptr)
    {
        return;
    }
    car->Place(previousNode->position, FacingAlong(previousNode->position - nextNode->position), kStartVelocity);
}

void kxTrafficDriver::Contact()
{
    // Bumps in quick succession add up: 0.5, 1.0, 1.5, then 2.0 at most.
    waitTime = std::min(waitTime + kBumpWait, kLongestWait);
    kxCar* car = GetCar();
    if (car == nullptr)
    {
        return;
    }
    car->steer = car->steer > 0.0f ? 1.0f : -1.0f;
    car->wheelAngle = (car->carType != nullptr ? car->carType->steeringAngle : 0.0f) * car->steer;
}

void kxTrafficDriver::Step(float dt)
{
    kxCar* car = GetCar();
    if (car == nullptr || previousNode == nullptr || nextNode == nullptr)
    {
        return;
    }
    if (waitTime > 0.0f)
    {
        waitTime -= dt;
        car->ResetControls();
        return;
    }
    const Vec3 position = car->GetPosition();
    const float speed = car->GetLinearVelocity().Length();
    const Vec3 start = previousNode->position;
    const Vec3 along = nextNode->position - start;
    float t = 0.0f;
    // Within 50 of the segment the car aims straight at nextNode; further off it aims at the point
    // start + along * t.
    targetPoint = DistanceToSegmentSquared(start, along, position, t) > kCorridor * kCorridor ? start + along * t
                                                                                              : nextNode->position;
    Vec3 fromTarget = position - targetPoint;
    if (fromTarget.LengthSquared() > 0.0f)
    {
        fromTarget.Normalize();
    }
    const float overshoot = car->SteerToward(fromTarget, false);
    // The pedals work on copies of the two timers, so both are written back after Drive.
    kxPursuitPedals pedals{speedLimit, throttleFactor, stuckTime, reverseTime};
    pedals.Drive(*car, speed, overshoot, dt);
    stuckTime = pedals.stuckTime;
    reverseTime = pedals.reverseTime;

    // The reach grows with speed: 50 at rest, about 168 at the default limit of 138.9 (138.9 *
    // 0.85 + 50).
    const float reach = speed * kArrivalLead + kCorridor;
    if ((position - nextNode->position).LengthSquared() < reach * reach)
    {
        if (kxPathNode* onward = nextNode->PickNextNode(seed, nextNode, false))
        {
            previousNode = nextNode;
            nextNode = onward;
        }
        else
        {
            // Blocked (or no way on): wait here until the node lets the car through.
            car->throttle = 0.0f;
            car->brake = 1.0f;
            // Waiting at a node is not being stuck, so the timers restart and the car does not
            // reverse away.
            stuckTime = 0.0f;
            reverseTime = 0.0f;
        }
    }
}
