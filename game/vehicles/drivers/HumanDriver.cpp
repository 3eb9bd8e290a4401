/*
 * Turns the bound controls into one fresh car input record per user-input message and keeps the
 * player's feedback effects and HUD values moving. Pedals settles throttle, brake and gear,
 * OnUserInput adds steering and buttons, and SendInput drops a record equal to the last one sent.
 * OnUpdate runs the clocks the other paths read: the flash, the spring timer that lets
 * UpdateSpring run, and the sliding panel. A dead vehicle takes a separate path that holds the car
 * on its brake or stills the character, and drawing is handed to DrawDriverHud in a single pass.
 */
#include "game/vehicles/drivers/HumanDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/GameMessages.h"
#include "game/effects/projectiles/Missile.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/DriverHud.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// Serves both as the count of direct camera keys, F1 to F8, and as the modulus when the
// next-camera action steps through the modes.
constexpr std::size_t kCameraKeys = 8;
// In radians, as is the camera's fov. It is a ceiling applied with min, so a view that is already
// wider drops to it at once.
constexpr float kWidestView = 40.0f * kPi / 180.0f;
// Radians per second: widening from 20 to 40 degrees (0.35 radians) takes under a tenth of a
// second.
constexpr float kViewWidening = 4.0f;
// Rolling backwards faster than this, the accelerator brakes; below this forward speed the brake reverses.
constexpr float kRollSpeed = 5.0f;
// Stick travel up to this counts as centred. UpdateSpring multiplies the rest by 4, so the
// response is full from 0.3 on.
constexpr float kStickDeadZone = 0.05f;
constexpr float kMinSpringGain = 0.1f;
// One 150th: the spring's gain has blended fully to its driving value at 150 units of speed, which
// is 54 km/h by the factor below.
constexpr float kSpringSpeedScale = 0.006666667f;
constexpr float kHumanKmhPerUnit = 0.36f;
// Seconds of world time between two trace lines of the player's car.
constexpr float kTracePeriod = 0.1f;

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// The clamp on t keeps the result between a and b, which OnUpdate relies on when a long step would
// carry the panel past its target.
float LerpFloat(float a, float b, float t)
{
    return a + (b - a) * Clamp01(t);
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and so would differing padding if a
// field added to the payload brought some in.
bool SameRecord(const kxCarInputPayload& a, const kxCarInputPayload& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The selected controller entry: its device (0 the keyboard, d + 1 controller d), its option byte (bit 0
// direct steering) and its force-feedback strength; the keyboard's, without rumble, while none is selected.
const kxControllerEntry& Controller()
{
    // Static because the function hands out a reference to it.
    static const kxControllerEntry keyboard{-1, {}, 0, 0.0f, 0, 0};
    const kxControllerEntry* entry = GameConfig.SelectedController();
    return entry != nullptr ? *entry : keyboard;
}

// Settings number controllers from 1 and the input system from 0, hence the minus one. The device
// is read at the moment of loading, and the caller owns the effect; without an input system the
// result is null, so every use checks for it.
std::unique_ptr<kxForceEffect> LoadEffect(kxInputSystem* input, const char16_t* path)
{
    if (input == nullptr)
    {
        return nullptr;
    }
    return std::unique_ptr<kxForceEffect>(input->LoadForceFeedback(Controller().device - 1, path));
}

} // namespace

// Needs gEngine to exist, since the video device is looked up through it even when an input system
// is passed in.
kxHumanDriver::kxHumanDriver(kxInputSystem* inputSystem)
    : input(inputSystem != nullptr ? inputSystem : gEngine->input), seeker(std::make_unique<kxTargetSeeker>())
{
    playerControlled = 1;
    // The remembered record starts out with direct steering set, so a first record equal to it
    // counts as already sent.
    lastInput.buttons = kxCarInputPayload::kDirectSteering;
    spring = LoadEffect(input, u"Misc\\SteerSpring.FFE");
    boostRumble = LoadEffect(input, u"Misc\\Boost.FFE");
    // The order fixes what each index of collisionEffects means: left, right, front, back by file
    // name.
    const char16_t* collisions[] = {u"Misc\\CollisionL.FFE", u"Misc\\CollisionR.FFE", u"Misc\\CollisionF.FFE",
                                    u"Misc\\CollisionB.FFE"};
    for (std::size_t i = 0; i < collisionEffects.size(); ++i)
    {
        collisionEffects[i] = LoadEffect(input, collisions[i]);
    }
    if (spring != nullptr)
    {
        // Gain goes to zero before the start, so the wheel feels no force until UpdateSpring works
        // out a real one.
        spring->SetGain(0.0f, false);
        spring->Start();
    }
    // Without a video device the textures and the arrow stay null.
    if (kxVideo* video = gEngine->video.get())
    {
        hud.main = video->GetTexture(u"HUD_main.KXT");
        hud.needle = video->GetTexture(u"HUD_tachoarrow.KXT");
        hud.health = video->GetTexture(u"HUD_damage.KXT");
        hud.nitro = video->GetTexture(u"Nitro.KXT");
        hud.objectiveMiddle = video->GetTexture(u"HUD_objective2.KXT");
        hud.objectiveTop = video->GetTexture(u"HUD_objective1.KXT");
        hud.objectiveBottom = video->GetTexture(u"HUD_objective3.KXT");
        arrow = std::make_unique<kxMeshInstance>(u"Models\\Arrow.KXM", u"");
        arrow->SetParent(GameWorldParameters);
        arrowColourId = arrow->AddParameter(u"ArrowColor", 0, false);
    }
}

void kxHumanDriver::OnRender(const kxRenderPayload* payload)
{
    if (payload != nullptr && payload->passIndex == kHudPass && gEngine->overlay != nullptr)
    {
        DrawDriverHud(*this, *gEngine->overlay, payload->styleKey);
    }
}

kxHumanDriver::~kxHumanDriver() = default;

void kxHumanDriver::Place(const Vec3& position, const Quaternion& rotation)
{
    kxDriver::Place(position, rotation);
    kxCharacter* character = player != nullptr ? player->GetCharacter() : nullptr;
    if (character == nullptr)
    {
        return;
    }
    // Only a participant who was on foot has a character to put away. Health is refilled below in
    // either case.
    if (player->inCar == 0)
    {
        character->Deactivate();
    }
    player->inCar = 1;
    character->health = character->maxHealth;
}

// Hits add up but saturate at 1. OnUpdate takes one off per second, so a full flash is gone after
// a second however many hits fed it.
void kxHumanDriver::Flash(float amount)
{
    flash = std::min(flash + amount, 1.0f);
}

// Adds both bindings and clamps: 0.6 on one and 0.7 on the other give 1, so using two devices at
// once can't exceed full travel.
float kxHumanDriver::Value(Action action) const
{
    const kxKeyBinding& binding = KeyBindings[action].value;
    return Clamp01(GetControlValue(input, binding.primaryCode) + GetControlValue(input, binding.secondaryCode));
}

bool kxHumanDriver::Held(Action action) const
{
    const kxKeyBinding& binding = KeyBindings[action].value;
    return IsControlActive(input, binding.primaryCode) || IsControlActive(input, binding.secondaryCode);
}

// For actions that must happen once per press, such as a gear change; Held would repeat them on
// each frame the key stays down.
bool kxHumanDriver::Pressed(Action action) const
{
    const kxKeyBinding& binding = KeyBindings[action].value;
    return WasControlPressed(input, binding.primaryCode) || WasControlPressed(input, binding.secondaryCode);
}

// Sends on change only. A button bit set for a single frame therefore causes two sends, one with
// the bit and one when it clears.
void kxHumanDriver::SendInput(kxCar& car, const kxCarInputPayload& record, bool toHost)
{
    if (SameRecord(record, lastInput))
    {
        return;
    }
    lastInput = record;
    // Local delivery works on a copy, so the host is sent the record exactly as it was built.
    kxCarInputPayload copy = record;
    kxSend(&car, kxCarInput, copy);
    if (toHost && CarGame != nullptr)
    {
        CarGame->SendToHost(car.id, static_cast<std::int32_t>(kxCarInput.Id()), &record,
                            static_cast<std::int32_t>(sizeof record));
    }
}

// Sets the spring's centre from the stick and the car's sideways jolt, and its stiffness from
// jolt, throttle and speed. OnUserInput calls it once springTimer has run below zero.
void kxHumanDriver::UpdateSpring(kxCar& car)
{
    const std::int32_t device = Controller().device;
    // Device 0 is the keyboard: it has no axes, so x stays 0 and only the jolt can shift the
    // spring.
    const float x = input != nullptr && device > 0 ? input->GetJoystickAxes(device - 1).x : 0.0f;
    // A stick at 0.2 gives (0.2 - 0.05) * 4 = 0.6; inside the dead zone the difference is negative
    // and clamps to 0. The sign is put back separately.
    const float magnitude = Clamp01((std::fabs(x) - kStickDeadZone) * 4.0f);
    const float sign = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
    const float j = car.jolt.x;
    const float offset = (sign * magnitude + j) * Controller().setting;
    float gain = std::max(std::fabs(j), kMinSpringGain);
    if (car.IsGrounded())
    {
        // On the ground the gain moves towards 0.5 to 1, depending on throttle, as speed rises.
        // With no jolt, no throttle and a speed of 75, it is halfway from 0.1 to 0.5, so 0.3. In
        // the air only the jolt or the minimum counts.
        gain = LerpFloat(gain, LerpFloat(0.5f, 1.0f, car.throttle), car.GetLinearVelocity().Length() * kSpringSpeedScale);
    }
    if (spring != nullptr)
    {
        spring->SetStrength(offset, true);
        spring->SetGain(gain, true);
    }
    // Rearmed even when no spring was loaded, so the work above is still done only about ten times
    // a second.
    springTimer = kSpringPeriod;
}

// Fills in throttle, brake and gear. With manual gears the pedals map straight across; with
// automatic gears each pedal may drive or brake, depending on which way the car rolls.
void kxHumanDriver::Pedals(kxCar& car, kxCarInputPayload& record) const
{
    if (car.automaticGears == 0)
    {
        record.throttle = Value(kAccelerate);
        record.brake = Value(kBrake);
        record.gear = car.gear;
        // While the driver is disabled the gear can't be changed, though the manual pedals above
        // are still read.
        if (enabled != 0)
        {
            record.gear += Pressed(kGearUp) ? 1 : 0;
            record.gear -= Pressed(kGearDown) ? 1 : 0;
            // The range runs from -1, reverse, to the type's gear count. A car without a type has
            // top 0 and can't leave reverse and neutral.
            const std::int32_t top = car.carType != nullptr ? std::max(car.carType->gearCount, 0) : 0;
            record.gear = std::clamp(record.gear, -1, top);
        }
        return;
    }
    if (enabled == 0)
    {
        // An automatic car then keeps the record's default pedals and gear.
        return;
    }
    Matrix4 frame = IdentityMatrix;
    frame.SetRotation(car.GetRotation());
    // The car faces its local -z and row 2 is its +z axis, so the sign is flipped to make driving
    // forwards positive.
    const float forwardSpeed = -car.GetLinearVelocity().Dot(frame.Row(2));
    const float accelerate = Value(kAccelerate);
    const float brake = Value(kBrake);
    record.gear = car.gear;
    if (Held(kAccelerate))
    {
        if (car.IsGrounded())
        {
            // Rolling backwards at 10, the accelerator brakes first; only when the car is slower
            // than kRollSpeed does it select a forward gear.
            if (forwardSpeed <= -kRollSpeed)
            {
                record.brake = accelerate;
            }
            else if (brake < accelerate)
            {
                record.gear = car.ChooseGear(kxHumanDriver::kGearHysteresis);
                record.throttle = accelerate;
            }
            else
            {
                record.brake = accelerate;
            }
        }
        else if (record.gear == -1)
        {
            // Off the ground the rolling direction isn't consulted: the current gear decides, and
            // in reverse the accelerator brakes.
            record.brake = accelerate;
        }
        else
        {
            record.gear = car.ChooseGear(kxHumanDriver::kGearHysteresis);
            record.throttle = accelerate;
        }
    }
    // Comes after the accelerator and may overwrite its gear and throttle. Standing still with
    // only the brake held gives gear -1 and full throttle. At speed 50 with accelerator 1 and
    // brake 0.4, both pedals stay in the record.
    if (Held(kBrake))
    {
        if (forwardSpeed < kRollSpeed && accelerate < brake)
        {
            record.gear = -1;
            record.throttle = brake;
        }
        else
        {
            record.gear = car.ChooseGear(kxHumanDriver::kGearHysteresis);
            record.brake = brake;
        }
    }
}

void kxHumanDriver::OnUserInput(const float* stepLength)
{
    const float frameTime = stepLength != nullptr ? *stepLength : 0.0f;
    // IsVehicleDead reports a missing vehicle as alive, so its existence has to be settled before
    // that question is asked.
    if (player == nullptr || (player->GetCar() == nullptr && player->GetCharacter() == nullptr) ||
        player->GetVehicle() == nullptr)
    {
        return;
    }
    kxCar* car = player->GetCar();
    // A dead vehicle gets neutral controls on every call and the rest of the input is skipped,
    // including camera keys, respawn and the HUD toggle.
    if (player->IsVehicleDead())
    {
        if (car != nullptr)
        {
            kxCarInputPayload stop;
            stop.brake = 1.0f;
            stop.buttons = kxCarInputPayload::kDirectSteering;
            // Delivered to the local car only; the host isn't sent this record.
            SendInput(*car, stop, false);
        }
        if (kxCharacter* character = player->GetCharacter())
        {
            character->SetMoveInput(0.0f, 0.0f, 0.0f, 0);
            character->turnControl = 0.0f;
            character->pitchControl = 0.0f;
            character->aiming = 0;
            if (camera != nullptr)
            {
                camera->fov = std::min(camera->fov + kViewWidening * frameTime, kWidestView);
            }
        }
        return;
    }
    if (player->inCar != 0 && car != nullptr)
    {
        if (camera != nullptr && input != nullptr)
        {
            // Relies on F1 to F8 having consecutive codes. With several held, the highest wins
            // because the loop runs on.
            for (std::size_t n = 0; n < kCameraKeys; ++n)
            {
                if (input->IsDown(kxKey::F1 + static_cast<int>(n)))
                {
                    camera->mode = static_cast<std::int32_t>(n);
                }
            }
        }
        if (camera != nullptr && Pressed(kNextCamera))
        {
            camera->mode = (camera->mode + 1) % static_cast<std::int32_t>(kCameraKeys);
        }
        // Strictly below zero: the timer starts at 0, so the first spring update waits until
        // OnUpdate has counted some time off.
        if (springTimer < 0.0f)
        {
            UpdateSpring(*car);
        }

        // Built anew each time, so a control that was released falls back to its default without
        // being cleared by hand.
        kxCarInputPayload record;
        record.buttons = (Controller().option & kDirectSteeringOption) != 0
                             ? kxCarInputPayload::kDirectSteering
                             : 0u;
        Pedals(*car, record);
        // The car turns to its right (as the player sees it from behind) for positive values: the right
        // action adds, the left one takes away.
        record.steer = Value(kSteerRight) - Value(kSteerLeft);
        record.handbrake = Value(kHandbrake);
        // One action feeds two bits: kSpecial1 lasts as long as the key is down, kSpecial2 marks
        // only the press.
        record.buttons |= Held(kSpecial) ? kxCarInputPayload::kSpecial1 : 0u;
        record.buttons |= Pressed(kSpecial) ? kxCarInputPayload::kSpecial2 : 0u;
        record.buttons |= enabled != 0 && Held(kBoost) ? kxCarInputPayload::kBoost : 0u;
        record.buttons |= Pressed(kLights) ? kxCarInputPayload::kToggleLights : 0u;

        if (boostRumble != nullptr)
        {
            // Follows the car's boost state rather than the button, so the rumble ends when the
            // boost does, even with the key still held.
            if (car->boost != nullptr && car->boost->active != 0)
            {
                boostRumble->SetGain(Controller().setting, true);
                boostRumble->Start();
            }
            else
            {
                boostRumble->Stop();
            }
        }

        // Must come after all fields are set, since SendInput compares and remembers the whole
        // record.
        SendInput(*car, record, true);
        if (camera != nullptr)
        {
            camera->reverse = Held(kLookBack) ? 1 : 0;
        }
        // In world units the limit is about 13.9, as 5 / 0.36.
        if (Pressed(kRespawn) && car->GetLinearVelocity().Length() * kHumanKmhPerUnit < kRespawnKmh &&
            CarGame != nullptr)
        {
            CarGame->Respawn(player);
        }
        const bool networkGame = CarGame != nullptr && CarGame->IsNetworkGame();
        // Needs a passenger on board, and is not available in a network game.
        if (!networkGame && Pressed(kKick) && car->passengerId != 0)
        {
            std::uint8_t kick = 0;
            SendKickMessage(GameEntities, car->passengerId, kick, 0);
        }
    }
    // Outside the in-car branch, so it also works on foot.
    if (input != nullptr && input->WasPressed(kxKey::ScrollLock) && CarGame != nullptr)
    {
        CarGame->ToggleHud();
    }
}

void kxHumanDriver::OnUpdate(const float* dt)
{
    const float step = dt != nullptr ? *dt : 0.0f;
    flash = std::max(flash - step, 0.0f);
    springTimer -= step;
    std::u16string objective;
    const float target = CarGame != nullptr && CarGame->FirstObjective(objective) ? 0.0f : kPanelHidden;
    // Covers a share of the remaining way, so the panel slows as it arrives: at a step of 0.1 it
    // moves 30 percent, from -200 to -140. Steps longer than a third of a second land on the
    // target.
    panelY = LerpFloat(panelY, target, 3.0f * step);
    TraceCar(step);
}

void kxHumanDriver::TraceCar(float step)
{
    // Runs on while there is no car, so the first line appears on the first update after the
    // player gets into one.
    traceTimer -= step;
    const kxCar* car = player != nullptr && player->inCar != 0 ? player->GetCar() : nullptr;
    if (traceTimer > 0.0f || car == nullptr)
    {
        return;
    }
    // Set afresh instead of adding the period, so a long step yields one line and no burst to
    // catch up.
    traceTimer = kTracePeriod;
    const Vec3 position = car->GetPosition();
    Matrix4 frame = IdentityMatrix;
    frame.SetRotation(car->GetRotation());
    // The car faces along its local -z: the heading is 0 along the world's +z and 90 degrees along +x.
    const Vec3 forward = frame.Row(2) * -1.0f;
    const float heading = std::atan2(forward.x, forward.z) * 180.0f / kPi;
    LogTrace(gLog, "kxHumanDriver: car at %.0f %.0f %.0f heading %.0f speed %.0f gear %d", position.x, position.y,
             position.z, heading, car->GetLinearVelocity().Length() * kHumanKmhPerUnit, car->gear);
}
