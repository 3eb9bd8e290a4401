/*
 * Puts computer drivers into cars and steers them as taxis along a path graph. A trigger node
 * gives each car it resolves a new driver, fills in its settings and calls Start, which registers
 * the driver, picks a target and plans the first route. After that Update asks the target where to
 * go and whether it is done, replans if a flag requests it, and sets steering, throttle, brake,
 * gear and boost. Planning and driving share route and routeIndex, so PlanRoute resets the index
 * with each plan.
 */
#include "game/taxi/TaxiDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/VectorHelpers.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/core/MissionGame.h"
#include "game/taxi/TaxiMessages.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// Ten units make a metre, so a speed in km/h is divided by 3.6 and multiplied by 10: 180 km/h
// becomes 500 units per second.
constexpr float kKmhToUnits = 2.7777777f;
// The collision box: which categories it is in and collides with, and its pair-rule flags.
constexpr std::uint32_t kDriverBoxCategory = 16;
constexpr std::uint32_t kDriverBoxCollides = 512;
constexpr std::int32_t kBoxFlags = 0x22;
// The reach grows with speed so that a fast car turns toward the next leg early: at 400 units per
// second it is 0.425 * 400 + 50 = 220 units.
constexpr float kReachSlope = 0.425f;
constexpr float kReachBase = 50.0f;
constexpr float kFallBackSlope = 1.275f;
constexpr float kBrakeGain = 6.0f;
constexpr float kGearHysteresis = 0.45f;
// The velocity in the car's frame a put-back taxi sets off with: 10 m/s forward.
const Vec3 kPutBackVelocity{0.0f, 0.0f, -100.0f};

// When nothing answers, the position returned is only what the payload started with, so a caller
// that depends on it must look at `answered`.
Vec3 PositionOf(std::int32_t entity, bool& answered)
{
    kxOrientationPayload placement;
    answered = SendOrientation(GameEntities, entity, placement, 0) != 0;
    return placement.position;
}

// Callers use row 0 as the car's right-hand axis and row 2 as its backward axis, so forward is
// minus row 2.
Matrix4 RotationOf(const kxCar& car)
{
    Matrix4 frame = IdentityMatrix;
    frame.SetRotation(car.GetRotation());
    return frame;
}

Vec3 Normalized(Vec3 v)
{
    v.Normalize();
    return v;
}

} // namespace

// The order of the writes is the stored format: Load has to read the same fields in the same
// order, the base class last.
void kxCreateTaxiDriver::Save(kxDumpWriter* writer)
{
    writer->WriteByte(pursuit);
    writer->WriteByte(noPassengers);
    writer->WriteFloat(maxAcceleration);
    writer->WriteFloat(maxVelocity);
    writer->WriteFloat(aggressiveness);
    writer->WriteObjectList(carNodes);
    writer->WriteObjectList(passengerNodes);
    kxTrigger::Save(writer);
}

void kxCreateTaxiDriver::Load(kxDumpReader* reader)
{
    pursuit = reader->ReadByte();
    // Older data has no such byte. Reading one anyway would shift every field after it, so the
    // member keeps the value it had.
    if (reader->version >= kNoPassengersVersion)
    {
        noPassengers = reader->ReadByte();
    }
    maxAcceleration = reader->ReadFloat();
    maxVelocity = reader->ReadFloat();
    aggressiveness = reader->ReadFloat();
    reader->ReadObjectList(carNodes);
    reader->ReadObjectList(passengerNodes);
    kxTrigger::Load(reader);
}

void kxCreateTaxiDriver::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // Without car nodes the subject stands in as the one node to resolve.
    const std::vector<std::int32_t> nodes = carNodes.empty() ? std::vector<std::int32_t>{*subject} : carNodes;
    for (const std::int32_t node : nodes)
    {
        auto* car = dynamic_cast<kxCar*>(kxEntityManager::FindEntity(owner, LastNodeTarget(owner, node)));
        if (car == nullptr)
        {
            // No answer, or a handle that names no car: this node gives no taxi.
            continue;
        }
        auto* driver = new kxTaxiDriver();
        car->targetPriority = 1.0f;
        DropDriver(owner, *car);
        driver->SetCar(car);
        driver->pursuit = pursuit;
        driver->maxSpeed = maxVelocity * kKmhToUnits;
        driver->maxThrottle = maxAcceleration;
        driver->aggressiveness = aggressiveness;
        driver->targetNodes = passengerNodes;
        driver->acceptsPassengers = noPassengers != 0 ? 0 : 1;
        // Start comes last because it reads the car, the target nodes and the passenger setting
        // made above.
        driver->Start(&CarPathGraphA);
    }
    // The trigger is passed on even when no node gave a taxi; only a disabled node holds it back.
    ForwardTrigger(*subject, false);
}

kxTaxiDriver::kxTaxiDriver()
{
    collisionBox = std::make_unique<kxCollisionBox>(Vec3{1.0f, 1.0f, 1.0f});
    collisionBox->SetCategoryBits(kDriverBoxCategory);
    collisionBox->SetCollideBits(kDriverBoxCollides);
    collisionBox->flags |= kBoxFlags;
    collisionBox->owner = this;
    collisionBox->Disable();
    MakeOwnSlot();
    if (gEngine != nullptr && gEngine->video != nullptr)
    {
        marker = gEngine->video->GetTexture(u"Taxi.KXT");
    }
}

// The driver owns the marker texture and deletes it here; the collision box goes with its
// unique_ptr.
kxTaxiDriver::~kxTaxiDriver()
{
    delete marker;
    DeleteOwnSlot();
}

void kxTaxiDriver::OnSceneAdd()
{
    if (GamePhysics != nullptr)
    {
        collisionBox->AddToSpace(GamePhysics);
    }
}

void kxTaxiDriver::OnSceneDel()
{
    if (GamePhysics != nullptr)
    {
        collisionBox->RemoveFromSpace(GamePhysics);
    }
}

void kxTaxiDriver::OnAddTarget(const kxEntityIdPayload* payload)
{
    targetNodes.push_back(payload->entityId);
    // This asks for a new route to the present target. The target itself is not chosen again.
    replanOnMove = 1;
}

void kxTaxiDriver::OnDelTarget(const kxEntityIdPayload* payload)
{
    EraseFirstValue(targetNodes, payload->entityId);
    replanOnMove = 1;
}

void kxTaxiDriver::OnContact(kxContactPayload* payload)
{
    // The box never takes part in the physics; contacts steer nothing.
    payload->use = 0;
}

void kxTaxiDriver::Start(const kxPathGraph* graph)
{
    pathGraph = graph;
    kxCar* car = Register(0);
    if (car == nullptr)
    {
        return;
    }
    const Vec3 carPosition = car->GetPosition();
    const Vec3 back = RotationOf(*car).Row(2);
    // Lower than any dot product of two unit vectors, so the first unfinished candidate is taken
    // even if it lies straight behind, at -1.
    float best = -2.0f;
    target = 0;
    for (const std::int32_t node : targetNodes)
    {
        kxTriggerTargets answer;
        SendGetTriggerTarget(owner, node, answer);
        for (const std::int32_t candidate : answer)
        {
            // A fare that is over (it says so, or is gone) is no target: sent after it the driver would stop
            // for good while the node's waiting fare goes unraced.
            Vec3 unused;
            std::uint8_t carried = 0;
            std::uint8_t finished = 0;
            AskTarget(candidate, car->id, unused, carried, finished);
            if (finished != 0)
            {
                continue;
            }
            bool answered = false;
            // The vector runs from the candidate to the car and is compared with the backward
            // axis: straight ahead gives 1, abreast 0, behind -1.
            const float ahead = Normalized(carPosition - PositionOf(candidate, answered)).Dot(back);
            if (ahead > best)
            {
                best = ahead;
                target = candidate;
            }
        }
    }

    route.clear();
    const std::int32_t nearest = pathGraph != nullptr ? pathGraph->FindNearestNode(carPosition, false) : -1;
    if (nearest >= 0)
    {
        route.push_back(&pathGraph->nodes[static_cast<std::size_t>(nearest)]);
    }
    routeIndex = 0;
    stuckTime = 0.0f;
    reverseTime = 0.0f;
    boostTime = 0.0f;
    // The random wait lets taxis started by one trigger set off at different moments.
    startDelay = RandomFloat(0.25f, 0.5f);
    bool answered = false;
    PlanRoute(PositionOf(target, answered));
    replanOnMove = 0;
    replanWhenStuck = 0;

    std::vector<kxActivityPoint>* players = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    if (acceptsPassengers != 0 && players != nullptr &&
        std::none_of(players->begin(), players->end(),
                     [car](const kxActivityPoint& point) { return point.handle == car->id; }))
    {
        // A car that takes a new taxi driver keeps its one record.
        kxActivityPoint point;
        point.handle = car->id;
        players->push_back(point);
    }
}

// An empty route is a valid outcome: Update then steers straight at the aim point. The index
// returns to 0 either way, as it would otherwise refer to the previous route.
void kxTaxiDriver::PlanRoute(const Vec3& aimPoint)
{
    const std::int32_t goal = pathGraph != nullptr ? pathGraph->FindNearestNode(aimPoint, false) : -1;
    bool found = false;
    if (goal >= 0)
    {
        const Vec3 goals[] = {pathGraph->nodes[static_cast<std::size_t>(goal)].position};
        found = SearchRoute(goals);
    }
    routeIndex = 0;
    if (!found)
    {
        route.clear();
    }
}

bool kxTaxiDriver::SearchRoute(std::span<const Vec3> goals)
{
    const kxCar* car = GetCar();
    if (car == nullptr || pathGraph == nullptr)
    {
        route.clear();
        return false;
    }
    return search.Search(*pathGraph, pathGraph->FindNearestNode(car->GetPosition(), false), goals, route);
}

void kxTaxiDriver::AskTarget(std::int32_t entity, std::int32_t carId, Vec3& position,
                             std::uint8_t& carriedByLocalPlayer, std::uint8_t& finished) const
{
    kxPassengerAIDataPayload data;
    data.carId = carId;
    if (SendToEntity(kxPassengerAIData, GameEntities, entity, data, 0) != 0)
    {
        position = data.target;
        carriedByLocalPlayer = data.carriedByLocalPlayer;
        finished = data.finished;
        return;
    }
    // An entity that does not answer as a passenger is treated as something to chase: carried is 1
    // and its own position is the aim, so Update follows it only when pursuit is set.
    bool answered = false;
    position = PositionOf(entity, answered);
    carriedByLocalPlayer = 1;
    finished = answered ? 0 : 1;
}

// The radius is compared squared, 2000 * 2000, which saves a root per record. A missing game or
// player list counts as nobody near.
bool kxTaxiDriver::HumanNear(const Vec3& position) const
{
    const std::vector<kxActivityPoint>* players = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    return players != nullptr &&
           std::any_of(players->begin(), players->end(), [&position](const kxActivityPoint& point) {
               return point.active != 0 && (point.position - position).LengthSquared() < kHumanNearSquared;
           });
}

void kxTaxiDriver::Update(float dt)
{
    kxCar* car = GetCar();
    if (enabled == 0 || car == nullptr || car->health == 0.0f)
    {
        return;
    }
    Vec3 targetPosition;
    std::uint8_t carried = 0;
    std::uint8_t finished = 0;
    AskTarget(target, car->id, targetPosition, carried, finished);
    const Matrix4 frame = RotationOf(*car);
    const Vec3 aim = carried == 0 ? targetPosition + frame.Row(0) * kBeside : targetPosition;
    if ((carried != 0 && pursuit == 0) || finished != 0)
    {
        car->brake = 1.0f;
        Disable();
        return;
    }
    // Served before the start delay is looked at, so a change of targets gets its new route even
    // while the taxi still waits to set off.
    if (replanOnMove != 0 || replanWhenStuck != 0)
    {
        PlanRoute(aim);
        replanOnMove = 0;
        replanWhenStuck = 0;
    }
    if (startDelay > 0.0f)
    {
        startDelay -= dt;
        return;
    }

    const Vec3 position = car->GetPosition();
    // Only the speed used for decisions is capped. The cap bounds the node reach further down at
    // 0.425 * 1601.25 + 50, about 731 units.
    const float speed = std::min(car->GetLinearVelocity().Length(), kSpeedCap);
    float limit = maxSpeed;
    const float toAim = (position - aim).LengthSquared();
    const bool near = toAim < kNearSquared;
    const bool approaching = near && carried == 0;
    if (approaching)
    {
        limit = kApproachSpeed;
        // Returning inside 100 units also skips the stuck timer, so a taxi waiting for its
        // passenger is neither reversed nor put back.
        if (toAim < kWaitSquared)
        {
            // The throttle goes too: held under the brake it would creep the car into its fare.
            car->brake = 1.0f;
            car->throttle = 0.0f;
            return;
        }
    }
    // The comparison is with the aim at the last request, not the last update, so slow drift adds
    // up until it passes 50 units. The route follows at the next Update.
    if ((lastAimPoint - aim).LengthSquared() > kAimMovedSquared)
    {
        lastAimPoint = aim;
        replanOnMove = 1;
    }

    const auto count = static_cast<std::int32_t>(route.size());
    // An empty route lands here too: with a count of 0 the test reads 0 >= -1.
    if (routeIndex >= count - 1 || near)
    {
        steeringPoint = aim;
    }
    else
    {
        const Vec3 from = route[static_cast<std::size_t>(routeIndex)]->position;
        const Vec3 to = route[static_cast<std::size_t>(routeIndex) + 1]->position;
        float t = 0.0f;
        const Vec3 along = to - from;
        // More than 80 units off the leg, the car heads for the nearest point on it; inside that
        // corridor it makes for the leg's end. The call fills t before the branch uses it.
        steeringPoint = DistanceToSegmentSquared(from, along, position, t) > kCorridorSquared ? from + along * t : to;
    }
    const float e = car->SteerToward(Normalized(position - steeringPoint), speed > kFastSpeed);

    boostTime -= dt;
    kxCarBoost* boost = car->boost.get();
    // Above 0.95 a new span is drawn at each pass, so the countdown takes effect only once the
    // amount has dropped to 0.95 or less.
    if (boost != nullptr && boost->amount > 0.95f)
    {
        boostTime = RandomFloat(0.5f, 2.0f);
    }
    const auto setBoost = [boost](bool on) {
        if (boost != nullptr)
        {
            boost->SetActive(on);
        }
    };

    if (reverseTime > 0.0f)
    {
        car->throttle = maxThrottle;
        car->brake = 0.0f;
        car->gear = -1;
        setBoost(false);
        reverseTime -= dt;
    }
    else if (speed >= limit)
    {
        // Over the limit the car coasts; the brake comes in only when the steering error passes
        // 1/6.
        car->throttle = 0.0f;
        car->brake = Clamp(kBrakeGain * e - 1.0f, 0.0f, 1.0f);
        setBoost(false);
        car->gear = car->ChooseGear(kGearHysteresis);
    }
    else
    {
        // A slow car keeps full throttle however far it has to turn, except on the approach, where
        // the error cuts it.
        if (speed > kFastSpeed || approaching)
        {
            car->throttle = Clamp(1.0f - kBrakeGain * e, 0.0f, 1.0f) * maxThrottle;
            car->brake = Clamp(kBrakeGain * e - 1.0f, 0.0f, 1.0f);
        }
        else
        {
            car->throttle = maxThrottle;
            car->brake = 0.0f;
        }
        setBoost(boostTime >= 0.0f);
        const bool humanNear = HumanNear(position);
        // With a human near, only a crawl below 10 units per second counts as stuck; alone,
        // anything below 100 does. One faster update in this branch sets the timer back to 0.
        if (speed < (humanNear ? kStuckWithHuman : kStuckAlone))
        {
            stuckTime += dt;
            if (stuckTime > kStuckSeconds)
            {
                replanWhenStuck = 1;
                if (humanNear)
                {
                    reverseTime = kReverseSeconds;
                    stuckTime = 0.0f;
                }
                else
                {
                    // Without a route to stand on the taxi stays where it is and tries again later.
                    if (routeIndex + 2 <= count)
                    {
                        const Vec3 from = route[static_cast<std::size_t>(routeIndex)]->position;
                        const Vec3 to = route[static_cast<std::size_t>(routeIndex) + 1]->position;
                        car->Place(to, FacingAlong(from - to), kPutBackVelocity);
                    }
                    // Starting from -2, the timer needs more than five seconds of slow driving,
                    // not three, before the next put-back.
                    stuckTime = kAfterPutBack;
                }
            }
        }
        else
        {
            stuckTime = 0.0f;
        }
        car->gear = car->ChooseGear(kGearHysteresis);
    }

    if (routeIndex + 1 < count)
    {
        // Where the car is now: a put-back has just moved it onto the next node.
        const Vec3 now = car->GetPosition();
        const Vec3 next = route[static_cast<std::size_t>(routeIndex) + 1]->position;
        const float d2 = (now - next).LengthSquared();
        const bool last = routeIndex + 2 == count;
        const float reach = kReachSlope * speed + kReachBase;
        // The final node must be within 50 units whatever the speed, since there is no further leg
        // to turn into early.
        if (last ? d2 < kLastNodeSquared : d2 < reach * reach)
        {
            ++routeIndex;
        }
        else if (routeIndex > 0 &&
                 std::sqrt(d2) - kFallBackSlope * speed >
                     (now - route[static_cast<std::size_t>(routeIndex) - 1]->position).Length())
        {
            --routeIndex;
        }
    }
}

void kxTaxiDriver::OnRender(const kxRenderPayload* payload)
{
    const kxCar* car = GetCar();
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    // Only a free taxi is marked: the mark disappears while a passenger is aboard, at zero health
    // and once the driver is disabled.
    if (payload->passIndex != kMarkerPass || enabled == 0 || car == nullptr || car->passengerId != 0 ||
        car->health == 0.0f || marker == nullptr || overlay == nullptr || MissionGame == nullptr)
    {
        return;
    }
    // Drawn through the mini-map's own effect, so that a mark at the radar's rim shows only inside the disc.
    kxShader* effect = MissionGame->MiniMapShader();
    overlay->SetVirtualResolution(800, 600);
    overlay->DrawImageAnchored(marker, marker->GetFullRect(), kAnchorCentre, MissionGame->WorldToRadar(car->GetPosition()),
                               kAnchorTopLeft, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                               effect != nullptr ? effect : kxSpriteRenderer::AlphaShader());
    overlay->ResetVirtualResolution();
}
