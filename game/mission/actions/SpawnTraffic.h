#pragma once
// The node that fills the city with traffic around the players: a fixed pool of moving cars, built at load,
// goes in and out of the scene as the players move (each car driven by a traffic driver that appears on the
// traffic graph in a ring around every player), and the parked cars at the world's "PARKED" markers appear
// when a player comes near and go when all are far. Cars are never built during play.
//
// In a network game only the host decides: it sends the peers its pool, every car it puts into the scene or
// takes out of it and every parked car it shows or hides, all addressed to this node's handle (the same on
// every machine, which loads the same script). Peers build no drivers; their cars follow the host's. The
// parked cars come from a generator of the node's own that starts at 0, so every machine builds the same.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/mission/actions/Spawner.h"

class kxCar;
class kxCarType;
struct kxPathNode;

// The host's messages to the peers, addressed to the spawner's handle.
extern const kxTypeName kxTrafficCarPool;
extern const kxTypeName kxAddCarMessage;
extern const kxTypeName kxDelCarMessage;
extern const kxTypeName kxAddParked;
extern const kxTypeName kxDelParked;

// kxTrafficCarPool: one more pool car.
struct kxTrafficCarPoolPayload
{
    std::int32_t typeId = 0;
    std::int32_t skin = 0;
};

// kxAddCarMessage: the pool car at the index enters the scene under the handle, driving forward.
struct kxAddCarPayload
{
    std::int32_t poolIndex = 0;
    std::int32_t handle = 0;
    Vec3 position;
    Quaternion rotation;
};

// kxAddParked: the parked car of the record enters the scene under the handle. kxDelParked carries the
// record index alone, kxDelCarMessage the car's handle.
struct kxAddParkedPayload
{
    std::int32_t index = 0;
    std::int32_t handle = 0;
};

class kxSpawnTraffic : public kxSpawner
{
    KX_DECLARE_TYPE(kxSpawnTraffic)
    KX_DECLARE_HANDLERS(kxSpawnTraffic, kxTrigger, kxOn<kxUpdate, &kxSpawnTraffic::OnUpdate>,
                        kxOn<kxTriggerDestroy, &kxEntity::Destroy>,
                        kxOn<kxTriggerMessage, &kxSpawnTraffic::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxSpawnTraffic::GetTargets>,
                        kxOn<kxEntityKilled, &kxSpawnTraffic::OnEntityKilled>,
                        kxOn<kxAddEntityListener, &kxSpawnTraffic::OnAddListener>,
                        kxOn<kxDelEntityListener, &kxSpawnTraffic::OnDelListener>,
                        kxOn<kxSerializeLoad, &kxSpawnTraffic::Load>,
                        kxOn<kxSerializeSave, &kxSpawnTraffic::Save>,
                        kxOn<kxCollisionCull, &kxSpawner::OnCollisionCull>,
                        kxOn<kxTrafficCarPool, &kxSpawnTraffic::OnCarPool>,
                        kxOn<kxAddCarMessage, &kxSpawnTraffic::OnAddCar>,
                        kxOn<kxDelCarMessage, &kxSpawnTraffic::OnDelCar>,
                        kxOn<kxAddParked, &kxSpawnTraffic::OnAddParked>,
                        kxOn<kxDelParked, &kxSpawnTraffic::OnDelParked>)

public:
    // A client takes the five traffic messages from the host alone; everything else goes by the node
    // base's rule.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // The radii in force, whatever the file holds.
    static constexpr float kOuterRadius = 1500.0f;
    static constexpr float kInnerRadius = 1000.0f;
    static constexpr float kKeepRadius = 2000.0f;
    // A file asking for more moving cars builds none: the pool is built in one go at load.
    static constexpr std::int32_t kMostCars = 512;
    // Cars only appear where the road is level to within this.
    static constexpr float kLevelSpot = 0.1f;

    // A car in the scene and the handle it went in under: a car the scene has since deleted (a game reset)
    // is no longer registered under it, and is forgotten without being touched.
    struct Driving
    {
        kxCar* car = nullptr;
        std::int32_t handle = 0;
    };

    struct Parked
    {
        Vec3 position;
        Quaternion rotation;
        // Null once the scene has deleted it.
        kxCar* car = nullptr;
        std::int32_t handle = 0;
        bool shown = false;
    };

    kxSpawnTraffic();
    // Deletes the pooled cars and the parked cars out of the scene; those in it are the scene's.
    ~kxSpawnTraffic() override;

    void Load(kxDumpReader* reader) override;
    void OnUpdate(const float* dt);
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);
    void OnEntityKilled(const kxEntityKilledPayload* payload);
    void OnAddListener(const kxEntityListenerPayload* payload);
    // Answers in the payload whether the listener was there.
    void OnDelListener(kxEntityListenerPayload* payload);
    void OnCarPool(const kxTrafficCarPoolPayload* payload);
    void OnAddCar(const kxAddCarPayload* payload);
    void OnDelCar(const std::int32_t* handle);
    void OnAddParked(const kxAddParkedPayload* payload);
    void OnDelParked(const std::int32_t* index);

    // One view per player (the game camera's when there is none), in the spawn ring.
    void RebuildViews();
    // One pool car onto a free, level traffic node that every view accepts; false when none was placed.
    bool SpawnOne();

    std::vector<kxCar*> idle;
    std::vector<Driving> inScene;
    std::vector<Parked> parked;
    std::vector<std::int32_t> listeners;

private:
    // Whether the car is still registered under the handle (without touching the car).
    bool Present(const kxCar* car, std::int32_t handle) const;
    // Forgets the cars the scene deleted.
    void Prune();
    kxCar* MakeCar(kxCarType* type, std::int32_t skin);
    void BuildPool();
    void BuildParked();
    void Recycle(std::size_t index);
    // Sends to every peer when this machine hosts.
    void TellPeers(const kxTypeName& message, const void* payload, std::int32_t size);
};
