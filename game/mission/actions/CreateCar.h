#pragma once
// The node that puts a car into the world: each firing builds one car of its type and paint at its stored
// placement and initial speed, applies its settings (health, priority, horn, lights, driver figure, spot
// light, boost) and remembers the car's handle, which linked nodes ask for with kxGetTriggerTarget. On the
// host of a network game the node first tells every peer, through kxCreateCarMessage addressed to its own
// handle, to build the same car under the same handle. When the mission ends it deletes what it made.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

class kxCar;
class kxCarType;
class kxMeshInstance;

// What the car-making and driver nodes set on a car: its target priority, the figure at its wheel (an empty
// name keeps the car's), its horn or siren and its lights.
void DressCar(kxCar& car, float priority, std::uint8_t hornOn, std::uint8_t lightsOn,
              const std::u16string& driverModel);
// The figure at the car's wheel, under the world's parameters; an empty name keeps the car's.
void SeatDriverModel(kxCar& car, const std::u16string& driverModel);

// 8 bytes: int32 subject (not read by the receivers), int32 handle of the new car. Only the host sends it:
// it reaches a client through the client's own connection to the host, while a frame that a peer sends
// the host is refused like every peer frame to a node.
extern const kxTypeName kxCreateCarMessage;

class kxCreateCar : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateCar)
    KX_DECLARE_HANDLERS(kxCreateCar, kxTrigger, kxOn<kxTriggerPreCache, &kxCreateCar::OnPreCache>,
                        kxOn<kxTriggerDestroy, &kxCreateCar::OnDestroy>,
                        kxOn<kxTriggerMessage, &kxCreateCar::OnTrigger>,
                        kxOn<kxCreateCarMessage, &kxCreateCar::OnCreateCarMessage>,
                        kxOn<kxGetTriggerTarget, &kxCreateCar::GetTargets>,
                        kxOn<kxTriggerOrientation, &kxCreateCar::GetPlacement>,
                        kxOn<kxTriggerRender, &kxCreateCar::DrawPreview>,
                        kxOn<kxSerializeLoad, &kxCreateCar::Load>, kxOn<kxSerializeSave, &kxCreateCar::Save>)

public:
    // A client takes kxCreateCarMessage from the host; everything else goes by the node base's rule.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // The data versions that brought the later fields.
    static constexpr std::int32_t kHealthVersion = 3;
    static constexpr std::int32_t kDriverVersion = 8;
    static constexpr std::int32_t kPriorityVersion = 11;
    static constexpr std::int32_t kColourVersion = 26;
    static constexpr std::int32_t kSpotVersion = 28;
    static constexpr std::int32_t kBoostVersion = 30;

    kxCreateCar();
    ~kxCreateCar() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnPreCache();
    void OnDestroy();
    void OnTrigger(const std::int32_t* subject);
    void OnCreateCarMessage(void* payload, std::int32_t size, std::int32_t sender);
    void GetTargets(kxTriggerTargets* targets);
    void GetPlacement(kxTriggerOrientationPayload* payload);
    void DrawPreview(const kxTriggerRenderPayload* payload);

    // The velocity Spawn is handed: the stored one turned by the rotation and scaled to the car's units;
    // Spawn turns it once more.
    Vec3 SpawnVelocity() const;

    std::vector<std::int32_t> createdCars;
    // Built only to load the type's resources; never in the scene.
    kxCar* precachedCar = nullptr;
    std::u16string typeName;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    // The editor writes its speed into z.
    Vec3 velocity;
    float health = 1000.0f;
    float maxHealth = 1000.0f;
    std::uint8_t hornOn = 0;
    std::uint8_t lightsOn = 0;
    std::u16string driverModel;
    float priority = 0.5f;
    std::int32_t colour = 0;
    float boost = 1.0f;
    // Not saved.
    float fuel = 60.0f;
    std::uint8_t automaticGears = 1;
    std::uint8_t bumpFlag = 1;
    std::uint8_t allowSpot = 0;

private:
    kxCarType* FindType() const;
    void BuildCar(std::int32_t handle);
};
