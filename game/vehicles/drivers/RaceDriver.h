#pragma once
// kxRaceDriver: a race opponent. It plans a route over the race path graph to its nearest checkpoint,
// follows the planned nodes, uses its boost and, when stuck, reverses out, or jumps onto its route when no
// human player is near enough to see it (and no other car stands at the node it jumps to). It owns its player
// slot, made and registered by the constructor.
//
// Order of use: construct, put the car into the slot (`player->SetCar`), Init. The car tells the driver of
// its slot of every checkpoint added to it or passed (kxAddTarget, kxDelTarget); the next step replans.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/RaceRoute.h"

class kxPathGraph;
struct kxPathNode;

class kxRaceDriver : public kxDriver
{
    KX_DECLARE_TYPE(kxRaceDriver)
    KX_DECLARE_HANDLERS(kxRaceDriver, kxDriver, kxOn<kxSceneAdd, &kxRaceDriver::Ignore>,
                        kxOn<kxSceneDel, &kxRaceDriver::Ignore>, kxOn<kxRender, &kxRaceDriver::Ignore>,
                        kxOn<kxUpdate, &kxRaceDriver::OnUpdate>,
                        kxOn<kxAddTarget, &kxRaceDriver::OnAddTarget>,
                        kxOn<kxDelTarget, &kxRaceDriver::OnDelTarget>)

public:
    // Below these speeds the car counts as stuck: with a human player near, and without.
    static constexpr float kSlowWithPlayer = 10.0f;
    static constexpr float kSlowAlone = 100.0f;
    // A human player within this distance sees the car.
    static constexpr float kPlayerNear = 2000.0f;

    // Makes the player slot and registers it under a new handle in the game's entities.
    kxRaceDriver();
    // Deletes the slot when it is still registered (and with it the car the slot still holds).
    ~kxRaceDriver() override;

    // Registers the driver under the handle (a new one for 0), copies the car's checkpoints and plans the
    // route to the checkpoint most straight ahead.
    void Init(const kxPathGraph* graph, const kxPathGraph* second, std::int32_t handle);
    // Plans from the node after the current one (or, after a failed search, the node nearest the car) to
    // the node nearest the goal. An unreachable goal leaves the route empty.
    void PlanPath(const Vec3& goal);
    void Step(float dt);

    void Ignore() {}
    void OnUpdate(const float* dt);
    void OnAddTarget(const kxEntityIdPayload* payload);
    void OnDelTarget(const kxEntityIdPayload* payload);

    const kxPathGraph* pathGraph = nullptr;
    const kxPathGraph* secondGraph = nullptr;
    // Seconds spent slow; -2 after a jump, so the next one needs five seconds.
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    std::vector<std::int32_t> checkpoints;
    std::uint8_t replan = 0;
    // The driver does nothing until this has run out; the race manager zeroes it to release the racers.
    float startDelay = 0.0f;
    std::u16string name;
    Vec3 targetPoint;
    // The planned nodes, the first the one the car comes from at the start.
    std::vector<const kxPathNode*> route;
    std::int32_t routeIndex = 0;
    // 250 km/h.
    float speedLimit = 694.4444f;
    float throttleFactor = 1.0f;
    // The boost is on while this is not below 0; set to 1 whenever the car's boost is above 0.8, and by
    // the race manager when the car loses a place to a player.
    float boostTime = 0.0f;
    // The place the race manager last gave the car (0 = leading).
    std::int32_t racePosition = 0;

private:
    // The position the entity answers to kxOrientation; false when it does not answer.
    static bool Placement(std::int32_t handle, Vec3& position);
    bool PlayerNear(const Vec3& position) const;
    // Another car stands where a jump would put this one.
    bool Occupied(const Vec3& position) const;

    kxRaceRoute search;
};
