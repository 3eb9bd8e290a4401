#pragma once
// The computer taxis. kxCreateTaxiDriver turns existing cars into taxis: triggered, it gives each car its
// car nodes name (or its subject names) a new kxTaxiDriver, replacing the car's old driver. The driver picks
// the passenger most nearly ahead of its car among those not yet over (a node lists every passenger it ever
// made), plans a route to it over car graph A, drives there, waits
// braked beside it while it gets in, drives to the destination the passenger reports and stops for good once
// the passenger is finished. When the local player has the passenger, the taxi pursues the player's car or
// stops for good, as its node says. A stuck taxi backs off, or is put back onto its route when no human
// player is near enough to see it. Taxis that take passengers join the game's player list (not as humans),
// which is where waiting passengers look for cars.
//
// kxCreateTaxiDriver is stored after its class as: pursuit, no passengers (read from data version 40 on),
// maximum acceleration, maximum velocity (km/h), aggressiveness, the car nodes, the passenger nodes, then
// the node base.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"
#include "game/taxi/TaxiRoute.h"
#include "game/vehicles/drivers/Driver.h"

class kxCollisionBox;
class kxPathGraph;
class kxTexture;
struct kxPathNode;

class kxCreateTaxiDriver : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateTaxiDriver)
    KX_DECLARE_HANDLERS(kxCreateTaxiDriver, kxTrigger, kxOn<kxTriggerMessage, &kxCreateTaxiDriver::OnTrigger>,
                        kxOn<kxSerializeSave, &kxCreateTaxiDriver::Save>,
                        kxOn<kxSerializeLoad, &kxCreateTaxiDriver::Load>)

public:
    // The first data version whose files hold the no-passengers flag.
    static constexpr std::int32_t kNoPassengersVersion = 40;

    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::vector<std::int32_t> carNodes;
    std::vector<std::int32_t> passengerNodes;
    std::uint8_t pursuit = 1;
    std::uint8_t noPassengers = 0;
    float maxAcceleration = 1.0f;
    // km/h.
    float maxVelocity = 500.0f;
    // Handed to the drivers, which do not read it.
    float aggressiveness = 1.0f;
};

class kxTaxiDriver : public kxDriver
{
    KX_DECLARE_TYPE(kxTaxiDriver)
    KX_DECLARE_HANDLERS(kxTaxiDriver, kxDriver, kxOn<kxSceneAdd, &kxTaxiDriver::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxTaxiDriver::OnSceneDel>, kxOn<kxUpdate, &kxTaxiDriver::OnUpdate>,
                        kxOn<kxRender, &kxTaxiDriver::OnRender>, kxOn<kxDelTarget, &kxTaxiDriver::OnDelTarget>,
                        kxOn<kxAddTarget, &kxTaxiDriver::OnAddTarget>, kxOn<kxContact, &kxTaxiDriver::OnContact>)

public:
    // Speeds in units per second, distances in units, squared where they are compared squared.
    static constexpr float kSpeedCap = 1601.25f;
    static constexpr float kFastSpeed = 166.66666f;
    static constexpr float kApproachSpeed = 83.33333f;
    static constexpr float kNearSquared = 90000.0f;
    static constexpr float kWaitSquared = 10000.0f;
    static constexpr float kAimMovedSquared = 2500.0f;
    static constexpr float kCorridorSquared = 6400.0f;
    // The taxi pulls up this far along its car's right-hand axis from a passenger or destination.
    static constexpr float kBeside = 30.0f;
    static constexpr float kLastNodeSquared = 2500.0f;
    static constexpr float kHumanNearSquared = 4000000.0f;
    static constexpr float kStuckWithHuman = 10.0f;
    static constexpr float kStuckAlone = 100.0f;
    static constexpr float kStuckSeconds = 3.0f;
    static constexpr float kReverseSeconds = 1.5f;
    static constexpr float kAfterPutBack = -2.0f;
    static constexpr std::int32_t kMarkerPass = 30;

    // Makes its player slot (registered under a new handle), its collision box and its marker picture.
    kxTaxiDriver();
    // Deletes the slot when it is still registered (and with it the car the slot still holds).
    ~kxTaxiDriver() override;

    // Registers the driver, chooses its target, seeds and plans the route and, when the taxi takes
    // passengers, puts its car into the game's player list.
    void Start(const kxPathGraph* graph);
    // Plans the route from the car to the graph node nearest the aim point.
    void PlanRoute(const Vec3& aimPoint);
    // The search from the graph node nearest the car; true when a route was found.
    bool SearchRoute(std::span<const Vec3> goals);
    void Update(float dt);

    void OnSceneAdd();
    void OnSceneDel();
    void OnUpdate(const float* dt) { Update(*dt); }
    void OnRender(const kxRenderPayload* payload);
    void OnDelTarget(const kxEntityIdPayload* payload);
    void OnAddTarget(const kxEntityIdPayload* payload);
    void OnContact(kxContactPayload* payload);

    std::unique_ptr<kxCollisionBox> collisionBox;
    kxTexture* marker = nullptr;
    const kxPathGraph* pathGraph = nullptr;
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    std::uint8_t replanOnMove = 0;
    std::uint8_t replanWhenStuck = 0;
    std::int32_t target = 0;
    Vec3 lastAimPoint;
    std::vector<std::int32_t> targetNodes;
    float startDelay = 0.0f;
    Vec3 steeringPoint;
    // The route's nodes, the one the taxi comes from at `routeIndex`.
    std::vector<const kxPathNode*> route;
    std::int32_t routeIndex = 0;
    std::uint8_t pursuit = 0;
    std::uint8_t acceptsPassengers = 0;
    // 250 km/h.
    float maxSpeed = 694.4444f;
    float maxThrottle = 1.0f;
    float aggressiveness = 0.0f;
    // The boost stays on while this is 0 or more.
    float boostTime = 0.0f;
    kxTaxiRouteSearch search;

private:
    // What a target says of itself: where the taxi should go, whether the local player carries it and
    // whether it is finished. A target that answers neither the passenger's question nor where it stands
    // counts as finished.
    void AskTarget(std::int32_t entity, std::int32_t carId, Vec3& position, std::uint8_t& carriedByLocalPlayer,
                   std::uint8_t& finished) const;
    // The first human player's record within 200 m of the point.
    bool HumanNear(const Vec3& position) const;
};
