#pragma once
// kxHumanDriver: the local player. Once per frame it reads the bound actions of the control settings into
// a car input record and sends it to the car when any of its words changed (from a network client also
// to the host, which owns the car's simulation); it switches the camera, asks for a respawn, throws a
// taxi passenger out, and plays the steering spring and the boost rumble on the player's controller.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/input/ForceEffect.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/drivers/Driver.h"

class kxInputSystem;
class kxMeshInstance;
class kxTargetSeeker;
class kxTexture;

class kxHumanDriver : public kxDriver
{
    KX_DECLARE_TYPE(kxHumanDriver)
    KX_DECLARE_HANDLERS(kxHumanDriver, kxDriver, kxOn<kxSceneAdd, &kxHumanDriver::Ignore>,
                        kxOn<kxSceneDel, &kxHumanDriver::Ignore>,
                        kxOn<kxUserInput, &kxHumanDriver::OnUserInput>,
                        kxOn<kxUpdate, &kxHumanDriver::OnUpdate>, kxOn<kxRender, &kxHumanDriver::OnRender>)

public:
    // How much the automatic gearbox favours the gear it is in.
    static constexpr float kGearHysteresis = 0.45f;

    // The actions of the control settings, by index.
    enum Action : std::size_t
    {
        kAccelerate = 0,
        kBrake = 1,
        kSteerLeft = 2,
        kSteerRight = 3,
        kHandbrake = 4,
        kBoost = 5,
        kGearUp = 6,
        kGearDown = 7,
        kSpecial = 8,
        kLights = 9,
        kNextCamera = 10,
        kLookBack = 11,
        kRespawn = 12,
        kKick = 13,
    };
    static constexpr float kSpringPeriod = 0.1f;
    // Below this speed (km/h) the car may be put back on the road.
    static constexpr float kRespawnKmh = 5.0f;
    static constexpr float kPanelHidden = -200.0f;
    // The HUD is drawn in this render pass.
    static constexpr std::int32_t kHudPass = 29;

    // The HUD's textures, null for those missing; the video device keeps them.
    struct HudTextures
    {
        kxTexture* main = nullptr;
        kxTexture* needle = nullptr;
        kxTexture* health = nullptr;
        kxTexture* nitro = nullptr;
        kxTexture* objectiveMiddle = nullptr;
        kxTexture* objectiveTop = nullptr;
        kxTexture* objectiveBottom = nullptr;
    };

    // Loads the force-feedback effects for the controller of the control settings from `input` (the
    // engine's when null); the spring starts at gain 0.
    explicit kxHumanDriver(kxInputSystem* input = nullptr);
    ~kxHumanDriver() override;

    void Place(const Vec3& position, const Quaternion& rotation) override;
    void Flash(float amount) override;

    void Ignore() {}
    // `stepLength` is the last world step's length, the frame's time for the camera's widening.
    void OnUserInput(const float* stepLength);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    kxInputSystem* input = nullptr;
    HudTextures hud;
    // The objective arrow, drawn in the HUD's own view; null without a screen. Its effect reads the colour
    // from "ArrowColor".
    std::unique_ptr<kxMeshInstance> arrow;
    std::int32_t arrowColourId = -1;
    Colour arrowColour;
    float panelX = 106.0f;
    float panelY = kPanelHidden;
    std::vector<std::u16string> objectiveLines;
    kxCarInputPayload lastInput;
    float flash = 0.0f;
    std::unique_ptr<kxForceEffect> spring;
    std::unique_ptr<kxForceEffect> boostRumble;
    std::array<std::unique_ptr<kxForceEffect>, 4> collisionEffects;
    float springTimer = 0.0f;
    std::unique_ptr<kxTargetSeeker> seeker;
    // World time until the next trace line of the player's car.
    float traceTimer = 0.0f;

private:
    // At the log's trace level, ten times a second: where the player's car is, where it faces, how fast it
    // goes and in which gear.
    void TraceCar(float step);
    float Value(Action action) const;
    bool Held(Action action) const;
    bool Pressed(Action action) const;
    void SendInput(kxCar& car, const kxCarInputPayload& record, bool toHost);
    void UpdateSpring(kxCar& car);
    void Pedals(kxCar& car, kxCarInputPayload& record) const;
};
