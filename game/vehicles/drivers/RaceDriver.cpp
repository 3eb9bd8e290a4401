/*
 * Drives a car along a route of path nodes towards one of its checkpoints. Init picks the first
 * goal and PlanPath turns a goal into a route; adding or dropping a target only raises a flag,
 * which the next Step answers by planning again. Each Step then aims at the route, sets pedals,
 * boost and gear, frees a stuck car, and finally moves routeIndex forwards or back. The route
 * holds pointers into the graph's nodes, so the graph must outlive it and keep its nodes in place.
 */
#include "game/vehicles/drivers/RaceDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// 300 km/h: the speed the control laws read stops here.
constexpr float kSpeedCap = 427.0f;
// 30 km/h: above it the car steers by the drift block and brakes into bends.
constexpr float kRaceCornerSpeed = 83.33333f;
// The car follows the route within this distance of its segment, and nears the last node this close.
constexpr float kCorridor = 50.0f;
constexpr float kRaceStuckSeconds = 3.0f;
constexpr float kRaceReverseSeconds = 3.0f;
// The stuck clock restarts below zero after a jump, so a car that stays slow waits five seconds,
// not three, before the next one.
constexpr float kAfterJump = -2.0f;
// A jump waits while another car stands this near the node: placed into it, both would be flung apart.
constexpr float kJumpClearance = 60.0f;

float RaceClamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Clamping t keeps the point between the ends. A segment of no length would divide by zero, so it
// yields a.
Vec3 NearestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p)
{
    const Vec3 ab = b - a;
    const float len2 = ab.LengthSquared();
    const float t = len2 > 0.0f ? std::clamp((p - a).Dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
    return a + ab * t;
}

} // namespace

// The slot made here belongs to this driver and is deleted in the destructor.
kxRaceDriver::kxRaceDriver()
{
    MakeOwnSlot();
}

kxRaceDriver::~kxRaceDriver()
{
    DeleteOwnSlot();
}

// Asks the entity itself by message. On failure the caller's position is left untouched.
bool kxRaceDriver::Placement(std::int32_t handle, Vec3& position)
{
    kxOrientationPayload placement;
    placement.position = ZeroVector;
    if (SendOrientation(GameEntities, handle, placement, 0) == 0)
    {
        return false;
    }
    position = placement.position;
    return true;
}

// Walks the whole entity registry, so Step calls it only once the car has been stuck long enough.
// The driver's own car doesn't count.
bool kxRaceDriver::Occupied(const Vec3& position) const
{
    if (GameEntities == nullptr)
    {
        return false;
    }
    const kxCar* own = GetCar();
    for (const auto& [handle, entity] : GameEntities->entities)
    {
        if (entity != own && entity->GetTypeId() == kxCar::StaticTypeName().id &&
            (static_cast<const kxCar*>(entity)->GetPosition() - position).LengthSquared() <
                kJumpClearance * kJumpClearance)
        {
            return true;
        }
    }
    return false;
}

// Without a game or its list of points nobody is near, and a stuck car is then free to jump.
bool kxRaceDriver::PlayerNear(const Vec3& position) const
{
    const std::vector<kxActivityPoint>* points = CarGame != nullptr ? CarGame->ActivityPoints() : nullptr;
    if (points == nullptr)
    {
        return false;
    }
    return std::any_of(points->begin(), points->end(),
                       [&position](const kxActivityPoint& point)
                       { return (point.position - position).LengthSquared() < kPlayerNear * kPlayerNear; });
}

// Resets all driving state, takes its own copy of the car's checkpoints and plans towards the one
// most nearly straight ahead.
void kxRaceDriver::Init(const kxPathGraph* graph, const kxPathGraph* second, std::int32_t handle)
{
    pathGraph = graph;
    secondGraph = second;
    kxCar* car = Register(handle);
    if (player != nullptr)
    {
        player->driverId = id;
    }
    route.clear();
    routeIndex = 0;
    stuckTime = 0.0f;
    reverseTime = 0.0f;
    boostTime = 0.0f;
    // Drawn at random for each driver, so cars initialised together don't all pull away in the
    // same instant.
    startDelay = RandomFloat(0.25f, 0.5f);
    replan = 0;
    if (car == nullptr || pathGraph == nullptr)
    {
        return;
    }
    checkpoints = car->checkpoints;

    const Vec3 carPosition = car->GetPosition();
    Matrix4 frame = IdentityMatrix;
    frame.SetRotation(car->GetRotation());
    const Vec3 back = frame.Row(2);
    // Below the smallest possible dot product, -1, so even a checkpoint directly behind is
    // accepted if it is the only one.
    float best = -2.0f;
    bool found = false;
    Vec3 goal;
    for (const std::int32_t checkpoint : checkpoints)
    {
        Vec3 at;
        if (!Placement(checkpoint, at))
        {
            continue;
        }
        Vec3 toCar = carPosition - at;
        if (toCar.LengthSquared() > 0.0f)
        {
            toCar.Normalize();
        }
        // Both vectors point backwards, so straight ahead gives 1: a car at the origin facing -z
        // with a checkpoint at z = -10 has toCar and back both along +z.
        const float ahead = toCar.Dot(back);
        if (ahead > best)
        {
            best = ahead;
            goal = at;
            found = true;
        }
    }
    const std::int32_t nearest = pathGraph->FindNearestNode(carPosition, false);
    if (nearest >= 0)
    {
        // Seeds the route with one node for PlanPath to start from. If no checkpoint is found the
        // route stays this short and Step holds the brake.
        route.push_back(&pathGraph->nodes[static_cast<std::size_t>(nearest)]);
    }
    if (found)
    {
        PlanPath(goal);
    }
}

void kxRaceDriver::PlanPath(const Vec3& goal)
{
    if (pathGraph == nullptr)
    {
        route.clear();
        return;
    }
    const kxPathNode* start = nullptr;
    if (!route.empty())
    {
        // Starts from the node the car is already heading for, so a new plan doesn't turn it
        // round: at index 2 of a five-node route that is node 3. On the last node it stays there.
        const std::size_t next =
            std::min(static_cast<std::size_t>(std::max(routeIndex, 0)) + 1, route.size() - 1);
        start = route[next];
    }
    else if (kxCar* car = GetCar())
    {
        // After a failed search there is no node after the current one: the car starts afresh where it is.
        const std::int32_t nearest = pathGraph->FindNearestNode(car->GetPosition(), false);
        start = nearest >= 0 ? &pathGraph->nodes[static_cast<std::size_t>(nearest)] : nullptr;
    }
    const std::int32_t goalIndex = pathGraph->FindNearestNode(goal, false);
    const kxPathNode* goalNode =
        goalIndex >= 0 ? &pathGraph->nodes[static_cast<std::size_t>(goalIndex)] : nullptr;
    search.Plan(*pathGraph, start, goalNode, route);
    routeIndex = 0;
}

void kxRaceDriver::OnUpdate(const float* dt)
{
    if (enabled != 0)
    {
        Step(*dt);
    }
}

void kxRaceDriver::OnAddTarget(const kxEntityIdPayload* payload)
{
    // Only notes the change. Several changes before the next Step cost a single search.
    checkpoints.push_back(payload->entityId);
    replan = 1;
}

void kxRaceDriver::OnDelTarget(const kxEntityIdPayload* payload)
{
    const auto found = std::find(checkpoints.begin(), checkpoints.end(), payload->entityId);
    if (found != checkpoints.end())
    {
        checkpoints.erase(found);
    }
    // When the last checkpoint goes, Step doesn't plan: the old route is kept and the flag waits
    // until a target is added.
    replan = 1;
}

void kxRaceDriver::Step(float dt)
{
    kxCar* car = GetCar();
    if (car == nullptr)
    {
        return;
    }
    const Vec3 position = car->GetPosition();
    if (replan != 0 && !checkpoints.empty())
    {
        // Squared distance, so checkpoints beyond 100000 units are ignored. Unlike Init, the
        // nearest one wins whatever its direction.
        float best = 1e10f;
        Vec3 goal;
        bool found = false;
        for (const std::int32_t checkpoint : checkpoints)
        {
            Vec3 at;
            if (Placement(checkpoint, at) && (at - position).LengthSquared() < best)
            {
                best = (at - position).LengthSquared();
                goal = at;
                found = true;
            }
        }
        if (found)
        {
            PlanPath(goal);
        }
        replan = 0;
    }
    // Placed after planning, so a route can be renewed while the car still waits to start.
    if (startDelay > 0.0f)
    {
        startDelay -= dt;
        return;
    }
    // Adding 1 to the index, not taking 1 from the size, keeps an empty route from wrapping the
    // unsigned value.
    if (routeIndex < 0 || static_cast<std::size_t>(routeIndex) + 1 >= route.size())
    {
        car->brake = 1.0f;
        return;
    }
    const float speed = std::min(car->GetLinearVelocity().Length(), kSpeedCap);
    const kxPathNode* from = route[static_cast<std::size_t>(routeIndex)];
    const kxPathNode* to = route[static_cast<std::size_t>(routeIndex) + 1];
    const Vec3 onSegment = NearestOnSegment(from->position, to->position, position);
    // Outside the corridor the car first heads back to the closest point of the segment; inside
    // it, straight for the next node.
    targetPoint = (position - onSegment).LengthSquared() > kCorridor * kCorridor ? onSegment : to->position;

    Vec3 fromTarget = position - targetPoint;
    if (fromTarget.LengthSquared() > 0.0f)
    {
        fromTarget.Normalize();
    }
    const float overshoot = car->SteerToward(fromTarget, speed > kRaceCornerSpeed);

    boostTime -= dt;
    kxCarBoost* boost = car->boost.get();
    if (boost != nullptr && boost->amount > 0.8f)
    {
        // Held at a full second while the amount is above 0.8, then it runs out, so boosting goes
        // on for about a second after the amount falls to that mark.
        boostTime = 1.0f;
    }

    if (reverseTime <= 0.0f)
    {
        if (speed < speedLimit)
        {
            if (speed > kRaceCornerSpeed)
            {
                // Throttle fades out before the brake comes in: an overshoot of 0.1 gives throttle
                // 0.4 and no brake, 0.25 gives no throttle and brake 0.5, before throttleFactor.
                car->throttle = RaceClamp01(1.0f - 6.0f * overshoot) * throttleFactor;
                car->brake = RaceClamp01(6.0f * overshoot - 1.0f);
            }
            else
            {
                car->throttle = throttleFactor;
                car->brake = 0.0f;
            }
            if (boost != nullptr)
            {
                boost->SetActive(boostTime >= 0.0f);
            }
            const bool playerNear = PlayerNear(position);
            // The speed that counts as stuck depends on whether a player is near, and so does the
            // remedy: backing out with one near, a jump to the next node otherwise.
            if (speed < (playerNear ? kSlowWithPlayer : kSlowAlone))
            {
                stuckTime += dt;
                if (stuckTime > kRaceStuckSeconds)
                {
                    if (!playerNear && Occupied(to->position))
                    {
                        // Jumps as soon as the node is clear.
                    }
                    else if (!playerNear)
                    {
                        // The car's forward is its -z: its third axis points back along the route.
                        Vec3 back = from->position - to->position;
                        // Flattened so that the car is set down level on a sloping stretch.
                        back.y = 0.0f;
                        car->Place(to->position, FacingAlong(back), Vec3{0.0f, 0.0f, -100.0f});
                        stuckTime = kAfterJump;
                    }
                    else
                    {
                        reverseTime = kRaceReverseSeconds;
                        stuckTime = 0.0f;
                    }
                }
            }
            else
            {
                stuckTime = 0.0f;
            }
        }
        else
        {
            car->throttle = 0.0f;
            car->brake = RaceClamp01(6.0f * overshoot - 1.0f);
            if (boost != nullptr)
            {
                boost->SetActive(false);
            }
        }
        car->gear = car->ChooseGear(0.45f);
    }
    else
    {
        // Backs out at the usual throttle until reverseTime is used up; the steering set above
        // still applies.
        car->throttle = throttleFactor;
        car->brake = 0.0f;
        car->gear = -1;
        if (boost != nullptr)
        {
            boost->SetActive(false);
        }
        reverseTime -= dt;
    }

    // Read again because the car may just have jumped.
    const Vec3 now = car->GetPosition();
    const bool last = static_cast<std::size_t>(routeIndex) + 2 == route.size();
    const float d2 = (now - to->position).LengthSquared();
    // Faster cars switch to the next node earlier: at speed 100 the reach is 135. The final node
    // has to be approached to within kCorridor itself.
    const float reach = speed * 0.85f + kCorridor;
    if (last ? d2 < kCorridor * kCorridor : d2 < reach * reach)
    {
        ++routeIndex;
    }
    else if (routeIndex > 0)
    {
        const kxPathNode* before = route[static_cast<std::size_t>(routeIndex) - 1];
        // Falls back a node when the car is nearer to the one before the current segment than to
        // its target, less an allowance that grows with speed. At speed 20 the allowance is 51, so
        // 300 from the target and 200 from the earlier node steps back, as 249 exceeds 200.
        if (std::sqrt(d2) - speed * 2.5500002f > (now - before->position).Length())
        {
            --routeIndex;
        }
    }
}
