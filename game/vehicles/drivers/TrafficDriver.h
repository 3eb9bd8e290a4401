#pragma once
// kxTrafficDriver: an ambient traffic car. It drives from node to node of the traffic graph at town speed,
// picking its way on at every node with a seed of its own (two drivers started alike drive alike), waits
// at nodes a red light blocks, reverses out when stuck and stops for a moment when bumped.
//
// Order of use: construct, put the car into the slot (`player->SetCar`), Start.
#include <cstdint>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/vehicles/drivers/Driver.h"

class kxPathGraph;
struct kxPathNode;

class kxTrafficDriver : public kxDriver
{
    KX_DECLARE_TYPE(kxTrafficDriver)
    KX_DECLARE_HANDLERS(kxTrafficDriver, kxDriver, kxOn<kxSceneAdd, &kxTrafficDriver::Ignore>,
                        kxOn<kxSceneDel, &kxTrafficDriver::OnSceneDel>, kxOn<kxRender, &kxTrafficDriver::Ignore>,
                        kxOn<kxUpdate, &kxTrafficDriver::OnUpdate>)

public:
    // Off the segment by more than this, the car first steers back onto it.
    static constexpr float kCorridor = 50.0f;
    static constexpr float kBumpWait = 0.5f;
    static constexpr float kLongestWait = 2.0f;

    // Makes the player slot and registers it under a new handle in the game's entities.
    kxTrafficDriver();
    // Takes the slot with it, leaving the car (which goes back to its spawner's pool) where it is.
    ~kxTrafficDriver() override;

    // Registers the driver (a new handle for 0) and places the slot's car on the start node, facing the
    // node it drives to and rolling forward.
    void Start(const kxPathGraph* graph, const kxPathGraph* companion, kxPathNode* start, std::int32_t startSeed,
               std::int32_t handle);
    void Step(float dt);
    // A bump: a pause (longer with every bump, up to two seconds) with the wheels turned full lock.
    void Contact() override;

    void Ignore() {}
    void OnSceneDel() { previousNode = nullptr; }
    void OnUpdate(const float* dt) { Step(*dt); }

    std::int32_t seed = 0;
    const kxPathGraph* pathGraph = nullptr;
    // Kept for whoever asks; the driving reads only the traffic graph.
    const kxPathGraph* companionGraph = nullptr;
    kxPathNode* previousNode = nullptr;
    kxPathNode* nextNode = nullptr;
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    float waitTime = 0.0f;
    Vec3 targetPoint;
    // 50 km/h.
    float speedLimit = 138.8889f;
    float throttleFactor = 1.0f;
};
