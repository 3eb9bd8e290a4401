/*
 * Runs street traffic and parked cars around the players, with the host deciding and clients
 * repeating its decisions from messages. Load builds a pool of cars and a list of parking places.
 * Once triggered, the host's updates recycle distant cars, add at most one driving car, and show
 * or hide parked ones. Messages name a pooled car by its index, so idle must hold the same cars in
 * the same order on both sides; each append and erase on the host has its twin in a handler.
 * Stored car pointers may be stale, so Prune runs before they are followed.
 */
#include "game/mission/actions/SpawnTraffic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/TrafficDriver.h"
#include "platform/core/Rand.h"

const kxTypeName kxTrafficCarPool("kxTrafficCarPool");
const kxTypeName kxAddCarMessage("kxAddCarMessage");
const kxTypeName kxDelCarMessage("kxDelCarMessage");
const kxTypeName kxAddParked("kxAddParked");
const kxTypeName kxDelParked("kxDelParked");

static_assert(sizeof(kxTrafficCarPoolPayload) == 8);
// The payloads are sent as raw bytes, so their sizes are part of the protocol. These 36 bytes are
// two int32, three floats of position and four of rotation.
static_assert(sizeof(kxAddCarPayload) == 36);
static_assert(sizeof(kxAddParkedPayload) == 8);

namespace
{

constexpr std::uint32_t kTrafficClearanceCollides = 0x10200;
constexpr float kTrafficClearanceScale = 1.5f;
// Forward is a car's -z.
const Vec3 kDrivingOff{0.0f, 0.0f, -50.0f};
// The squared distance assumed when there is no view at all. As long as the keep radius is below
// 100000, it hides shown parked cars and lets none appear.
constexpr float kNoView = 1e10f;

// A pick weighted by the multiplier each type has in the list, as if every type stood in it that often:
// the index of rand() (or the given draw) modulo the total. Null when no type has a weight.
template <typename Weight>
kxCarType* PickWeighted(std::uint32_t draw, Weight weight)
{
    // Negative weights count as 0, and 64 bits keep the sum from overflowing. With weights 2, 0
    // and 3 the total is 5; a draw of 7 becomes 2, passes the first type, becomes 0, skips the
    // weightless second and takes the third.
    std::uint64_t total = 0;
    for (const auto& type : CarTypes)
    {
        total += static_cast<std::uint64_t>(std::max(weight(*type), 0));
    }
    if (total == 0)
    {
        return nullptr;
    }
    std::uint64_t at = draw % total;
    for (const auto& type : CarTypes)
    {
        const auto w = static_cast<std::uint64_t>(std::max(weight(*type), 0));
        if (at < w)
        {
            return type.get();
        }
        at -= w;
    }
    return nullptr;
}

std::int32_t Moving(const kxCarType& type)
{
    return type.trafficMultiplier;
}

std::int32_t Standing(const kxCarType& type)
{
    return type.parkedMultiplier;
}

std::int32_t SkinCount(const kxCarType& type)
{
    // At least 1, because callers use it as a divisor; a type without skins then gets skin 0.
    return std::max(static_cast<std::int32_t>(type.skins.size()), 1);
}

// Out of the scene; its old handle goes with it, so that no list names what may come to be registered
// under it.
void TakeOut(kxCar* car)
{
    kxCar::Remove(car);
    car->id = 0;
}

// The parked cars' generator: every machine walks it from 0 and so builds the same cars.
std::uint32_t Advance(std::uint32_t& state)
{
    // Unsigned arithmetic wraps at 32 bits in the same way on each machine, which the shared
    // sequence depends on. From 0 the first state is 1013904223.
    state = state * 1664525u + 1013904223u;
    const auto value = static_cast<std::int32_t>(state);
    // Returns the size of the state read as a signed number, so 0xFFFFFFFE gives 2. The state
    // itself keeps its full value for the next step.
    return value < 0 ? 0u - state : state;
}

} // namespace

bool kxSpawnTraffic::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                        std::int32_t sender)
{
    // The two 4-byte messages carry a bare int32: a car handle for kxDelCarMessage, an index into
    // the parked list for kxDelParked.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxTrafficCarPool, kxPeerFrom::Host, sizeof(kxTrafficCarPoolPayload), sizeof(kxTrafficCarPoolPayload)},
        {&kxAddCarMessage, kxPeerFrom::Host, sizeof(kxAddCarPayload), sizeof(kxAddCarPayload)},
        {&kxDelCarMessage, kxPeerFrom::Host, 4, 4},
        {&kxAddParked, kxPeerFrom::Host, sizeof(kxAddParkedPayload), sizeof(kxAddParkedPayload)},
        {&kxDelParked, kxPeerFrom::Host, 4, 4},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

kxSpawnTraffic::kxSpawnTraffic()
    : kxSpawner(kOuterRadius, kInnerRadius, kKeepRadius, kTrafficClearanceCollides)
{
}

kxSpawnTraffic::~kxSpawnTraffic()
{
    for (kxCar* car : idle)
    {
        delete car;
    }
    // A shown parked car is in the scene and is left to it, as are the driving cars. A record
    // whose car was lost holds null, which delete accepts.
    for (const Parked& record : parked)
    {
        if (!record.shown)
        {
            delete record.car;
        }
    }
}

void kxSpawnTraffic::Load(kxDumpReader* reader)
{
    kxSpawner::Load(reader);
    // The radii in force are the node's own, whatever the file holds.
    outerRadius = kOuterRadius;
    innerRadius = kInnerRadius;
    keepRadius = kKeepRadius;
    if (reader->Failed())
    {
        return;
    }
    BuildPool();
    // The parked cars use their own number sequence, so the draws made for the pool do not change
    // them.
    BuildParked();
}

kxCar* kxSpawnTraffic::MakeCar(kxCarType* type, std::int32_t skin)
{
    auto* car = new kxCar(type, skin);
    kxEntityListenerPayload listener{id};
    // The node listens to each car it makes, so that OnEntityKilled can pass a car's death on to
    // the node's own listeners.
    kxSend(car, kxAddEntityListener, listener);
    return car;
}

void kxSpawnTraffic::BuildPool()
{
    if (!MayFireLinks())
    {
        // A client's pool comes from the host, car by car.
        return;
    }
    if (count > kMostCars)
    {
        // Kept as the file has it (and saved back so); no pool, so nothing ever spawns.
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxSpawnTraffic: node %d: %d cars refused (at most %d)", id, count, kMostCars);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i)
    {
        kxCarType* type = PickWeighted(static_cast<std::uint32_t>(platform::Rand()), Moving);
        // No type has a traffic weight, and further draws would not change that, so the pool stays
        // empty.
        if (type == nullptr)
        {
            return;
        }
        const std::int32_t skin = platform::Rand() % SkinCount(*type);
        idle.push_back(MakeCar(type, skin));
        const kxTrafficCarPoolPayload message{type->id, skin};
        // Sent car by car in the order of the pool, because a peer appends what it receives and
        // later finds cars by that index.
        TellPeers(kxTrafficCarPool, &message, sizeof message);
    }
}

void kxSpawnTraffic::BuildParked()
{
    // The draw of 0 only tests whether some type has a parking weight. It also guarantees that the
    // picks in the loop below are not null, so they are used unchecked.
    if (MissionGame == nullptr || PickWeighted(0, Standing) == nullptr)
    {
        return;
    }
    std::uint32_t state = 0;
    std::int32_t start = 0;
    Vec3 position;
    Vec3 direction;
    for (;;)
    {
        const std::int32_t next = MissionGame->FindMissionHelper(u"PARKED", start, position, direction);
        // Each search continues from the last number found. An answer that is not higher ends the
        // loop, which therefore cannot go round for ever.
        if (next < 0 || next <= start)
        {
            return;
        }
        start = next;
        // Each place takes two steps of the sequence, type first and skin second. Swapping or
        // skipping one would give this machine different cars from the others.
        kxCarType* type = PickWeighted(Advance(state), Standing);
        const auto skin = static_cast<std::int32_t>(Advance(state) % static_cast<std::uint32_t>(SkinCount(*type)));
        kxCar* car = MakeCar(type, skin);
        car->parked = 1;
        car->lightsOn = 0;
        // The position in this list is how messages name the place, so records are not erased; a
        // lost car only empties its record.
        parked.push_back(Parked{position, FacingAlong(direction), car, false});
    }
}

void kxSpawnTraffic::TellPeers(const kxTypeName& message, const void* payload, std::int32_t size)
{
    kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr;
    // Without a server node there is nobody to tell, so callers need not check for a network game
    // themselves.
    if (server == nullptr)
    {
        return;
    }
    KX_RECORD_ID_NAME(message);
    server->Send(id, static_cast<std::int32_t>(message.Id()), payload, size, 0);
}

void kxSpawnTraffic::OnTrigger(const std::int32_t* /*subject*/)
{
    if (!MayFireLinks())
    {
        // A client follows the host's messages and never decides itself.
        return;
    }
    // A client returns above, so its trigger does not switch on the updates that decide about
    // cars.
    active = 1;
    if (fillAtStart != 0)
    {
        RebuildViews();
        // Counts attempts, not successes: a blocked spot costs one round, and the updates make up
        // the difference.
        for (std::int32_t i = 0; i < count && !idle.empty(); ++i)
        {
            SpawnOne();
        }
    }
    FireOwnLinks(false);
}

bool kxSpawnTraffic::Present(const kxCar* car, std::int32_t handle) const
{
    // The pointer is compared but not followed, so the test works even for a car that has been
    // deleted. A handle that now names another entity does not match either.
    return car != nullptr && kxEntityManager::FindEntity(owner, handle) == car;
}

void kxSpawnTraffic::Prune()
{
    // A car that left the scene by other means is forgotten, not returned to the pool. If one of
    // ten is lost this way, nine remain to circulate.
    std::erase_if(inScene, [&](const Driving& entry) { return !Present(entry.car, entry.handle); });
    for (Parked& record : parked)
    {
        if (record.shown && !Present(record.car, record.handle))
        {
            // A null car leaves the place empty from then on: both the update and OnAddParked pass
            // over it.
            record.car = nullptr;
            record.shown = false;
        }
    }
}

void kxSpawnTraffic::GetTargets(kxTriggerTargets* targets)
{
    Prune();
    for (const Driving& entry : inScene)
    {
        targets->push_back(entry.handle);
    }
    for (const kxCar* car : idle)
    {
        // Cars taken out of the scene have a handle of 0, so the list can contain zeros.
        targets->push_back(car->id);
    }
}

void kxSpawnTraffic::OnEntityKilled(const kxEntityKilledPayload* payload)
{
    for (const std::int32_t listener : listeners)
    {
        if (kxMessageHandler* entity = kxEntityManager::FindEntity(owner, listener))
        {
            // A copy for each listener, so that one handler's changes do not reach the next.
            kxEntityKilledPayload copy = *payload;
            kxSend(entity, kxEntityKilled, copy);
        }
    }
}

void kxSpawnTraffic::OnAddListener(const kxEntityListenerPayload* payload)
{
    // A second registration is ignored; otherwise that listener would hear of each death twice.
    if (std::find(listeners.begin(), listeners.end(), payload->listenerId) == listeners.end())
    {
        listeners.push_back(payload->listenerId);
    }
}

void kxSpawnTraffic::OnDelListener(kxEntityListenerPayload* payload)
{
    const auto at = std::find(listeners.begin(), listeners.end(), payload->listenerId);
    // The sender reads here whether it was registered. The answer is worked out before the erase,
    // which makes the iterator invalid.
    payload->removed = at != listeners.end() ? 1 : 0;
    if (at != listeners.end())
    {
        listeners.erase(at);
    }
}

void kxSpawnTraffic::RebuildViews()
{
    views.clear();
    SpawnView view;
    view.maxDistanceSquared = outerRadius * outerRadius;
    view.minDistanceSquared = innerRadius * innerRadius;
    std::vector<kxActivityPoint>* players = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    // On the host this covers the surroundings of all listed players. The camera's position is
    // used only when there are none.
    if (players != nullptr && !players->empty())
    {
        for (const kxActivityPoint& player : *players)
        {
            view.viewPoint = player.position;
            views.push_back(view);
        }
        return;
    }
    if (kxEntityCamera* camera = MissionGame != nullptr ? MissionGame->Camera() : nullptr)
    {
        view.viewPoint = camera->Position();
        views.push_back(view);
    }
}

bool kxSpawnTraffic::SpawnOne()
{
    kxPathNode* node = PickTrafficNodeForViews != nullptr ? PickTrafficNodeForViews(views) : nullptr;
    if (node == nullptr || idle.empty() || owner == nullptr)
    {
        return false;
    }
    const std::size_t pick = static_cast<std::size_t>(platform::Rand()) % idle.size();
    kxCar* car = idle[pick];
    for (const kxPathNode* neighbour : node->neighbours)
    {
        // A spot is refused when the road to a neighbouring node rises or falls by more than this
        // limit.
        if (std::fabs(neighbour->position.y - node->position.y) > kLevelSpot)
        {
            return false;
        }
    }
    // A car without a type counts as size 1, which asks for 1.5 units of clear space.
    const float size = car->carType != nullptr ? car->carType->chassisBox.halfExtents.Length() : 1.0f;
    if (!Clear(node->position, kTrafficClearanceScale * size))
    {
        return false;
    }
    // Pool cars are reused and may come back damaged, so each one starts again at full health.
    car->health = car->maxHealth;
    // The car has to be added before its id is read below, since a recycled car still carries 0.
    owner->Add(car);
    const std::int32_t seed = platform::Rand();
    auto* driver = new kxTrafficDriver();
    driver->SetCar(car);
    driver->Start(&CarPathGraphA, &CarPathGraphB, node, seed, 0);
    inScene.push_back(Driving{car, car->id});
    // Erased by shifting, not by swapping with the last: the peers do the same with the index sent
    // below, and both pools keep their order.
    idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(pick));
    // The peers place the car as this machine did: at the node, as the driver turned it.
    const kxAddCarPayload message{static_cast<std::int32_t>(pick), car->id, node->position, car->GetRotation()};
    TellPeers(kxAddCarMessage, &message, sizeof message);
    return true;
}

void kxSpawnTraffic::Recycle(std::size_t index)
{
    kxCar* car = inScene[index].car;
    // Copied and sent before TakeOut sets the car's own id to 0. The car is followed straight
    // away, so the list must have been pruned first.
    const std::int32_t handle = inScene[index].handle;
    TellPeers(kxDelCarMessage, &handle, sizeof handle);
    if (kxDriver* driver = car->GetDriver())
    {
        // The car goes back to the pool unbound; the driver takes its own slot with it.
        car->ResetControls();
        car->playerSlot = nullptr;
        driver->Delete();
    }
    TakeOut(car);
    // Appended at the end, as OnDelCar does on the peers, so that later pool indices still agree.
    idle.push_back(car);
    inScene.erase(inScene.begin() + static_cast<std::ptrdiff_t>(index));
}

void kxSpawnTraffic::OnUpdate(const float* /*dt*/)
{
    if (active == 0)
    {
        return;
    }
    Prune();
    RebuildViews();
    const float keepSquared = keepRadius * keepRadius;
    for (std::size_t i = 0; i < inScene.size();)
    {
        const kxCar* car = inScene[i].car;
        const Vec3 position = car->GetPosition();
        // With no views nothing is kept, and all driving cars go back to the pool.
        const bool kept = std::any_of(views.begin(), views.end(), [&](const SpawnView& view) {
            return (view.frustumTest && view.frustum.IntersectsBox(car->GetBoundingBox())) ||
                   (position - view.viewPoint).LengthSquared() < keepSquared;
        });
        if (kept)
        {
            ++i;
        }
        else
        {
            // Recycle erases this entry and the next one moves into its slot, so the index stays.
            Recycle(i);
        }
    }
    if (static_cast<std::int32_t>(inScene.size()) < count)
    {
        SpawnOne();
    }
    const float appearSquared = innerRadius * innerRadius;
    for (std::size_t j = 0; j < parked.size(); ++j)
    {
        float nearest = kNoView;
        for (const SpawnView& view : views)
        {
            nearest = std::min(nearest, (parked[j].position - view.viewPoint).LengthSquared());
        }
        const auto index = static_cast<std::int32_t>(j);
        // A parked car appears inside the inner radius and goes once it is past the keep radius.
        // In between it stays as it is, so a player driving along one of the borders does not make
        // it flicker.
        if (parked[j].car != nullptr && !parked[j].shown && nearest < appearSquared && owner != nullptr)
        {
            const kxAddParkedPayload message{index, owner->FreeId()};
            TellPeers(kxAddParked, &message, sizeof message);
            // The host runs the same handler as the peers, with the same handle, so both sides
            // show the car in one way.
            OnAddParked(&message);
        }
        else if (parked[j].shown && nearest > keepSquared)
        {
            TellPeers(kxDelParked, &index, sizeof index);
            OnDelParked(&index);
        }
    }
}

void kxSpawnTraffic::OnCarPool(const kxTrafficCarPoolPayload* payload)
{
    // Cars already driving count as well, so the limit covers the whole pool and not just its idle
    // part.
    if (static_cast<std::int32_t>(idle.size() + inScene.size()) >= std::min(count, kMostCars))
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxSpawnTraffic: node %d: the pool is full (%d cars); a further pool car refused", id,
                   count);
        return;
    }
    // The type travels as an id and is looked up in this machine's own list, so the two lists need
    // not be in the same order.
    const std::int32_t index = FindCarTypeByHash(payload->typeId, true);
    if (index < 0 || index >= static_cast<std::int32_t>(CarTypes.size()))
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxSpawnTraffic: node %d: no car type for a pool car", id);
        return;
    }
    idle.push_back(MakeCar(CarTypes[static_cast<std::size_t>(index)].get(), payload->skin));
}

void kxSpawnTraffic::OnAddCar(const kxAddCarPayload* payload)
{
    // Index and handle are both checked before anything is changed, so a refused message leaves
    // the pool as it was.
    if (payload->poolIndex < 0 || payload->poolIndex >= static_cast<std::int32_t>(idle.size()))
    {
        LogWarning(gLog, "kxSpawnTraffic: node %d: pool index %d out of range (%d idle); the car is refused", id,
                   payload->poolIndex, static_cast<int>(idle.size()));
        return;
    }
    if (owner == nullptr || payload->handle <= 0 || owner->FindEntity(payload->handle) != nullptr)
    {
        LogWarning(gLog, "kxSpawnTraffic: node %d: car handle %d is taken; the car is refused", id, payload->handle);
        return;
    }
    const auto pick = static_cast<std::ptrdiff_t>(payload->poolIndex);
    kxCar* car = idle[static_cast<std::size_t>(pick)];
    car->health = car->maxHealth;
    // The car is placed under the host's handle, and no driver is made for it here.
    car->Spawn(payload->position, payload->rotation, kDrivingOff, payload->handle);
    inScene.push_back(Driving{car, payload->handle});
    // The same index that the host erased; removing a different one would make later messages pick
    // the wrong cars.
    idle.erase(idle.begin() + pick);
}

void kxSpawnTraffic::OnDelCar(const std::int32_t* handle)
{
    // Drops cars that have already left the scene, so that the entry found below has a car that
    // can be followed. An unknown handle is ignored.
    Prune();
    const auto at =
        std::find_if(inScene.begin(), inScene.end(), [&](const Driving& entry) { return entry.handle == *handle; });
    if (at == inScene.end())
    {
        return;
    }
    TakeOut(at->car);
    // The entry is read for the last time here, as the erase below makes the iterator invalid.
    idle.push_back(at->car);
    inScene.erase(at);
}

void kxSpawnTraffic::OnAddParked(const kxAddParkedPayload* payload)
{
    if (payload->index < 0 || payload->index >= static_cast<std::int32_t>(parked.size()))
    {
        LogWarning(gLog, "kxSpawnTraffic: node %d: parked index %d out of range (%d places); refused", id,
                   payload->index, static_cast<int>(parked.size()));
        return;
    }
    Prune();
    Parked& record = parked[static_cast<std::size_t>(payload->index)];
    // Tested after Prune, which may just have emptied the record. A repeated message for a car
    // already shown does nothing.
    if (record.shown || record.car == nullptr)
    {
        return;
    }
    if (owner == nullptr || payload->handle <= 0 || owner->FindEntity(payload->handle) != nullptr)
    {
        LogWarning(gLog, "kxSpawnTraffic: node %d: parked car handle %d is taken; refused", id, payload->handle);
        return;
    }
    // A parked car starts with a zero vector where a driving one gets kDrivingOff.
    record.car->Spawn(record.position, record.rotation, Vec3{}, payload->handle);
    record.handle = payload->handle;
    record.shown = true;
}

void kxSpawnTraffic::OnDelParked(const std::int32_t* index)
{
    if (*index < 0 || *index >= static_cast<std::int32_t>(parked.size()))
    {
        LogWarning(gLog, "kxSpawnTraffic: node %d: parked index %d out of range (%d places); refused", id, *index,
                   static_cast<int>(parked.size()));
        return;
    }
    Prune();
    Parked& record = parked[static_cast<std::size_t>(*index)];
    // Prune has cleared this flag if the car is gone, so TakeOut meets a car that is really there.
    // The record keeps the car, ready to be shown again under a new handle.
    if (record.shown)
    {
        TakeOut(record.car);
        record.shown = false;
    }
}
