// The car's world step: the driver's inputs become forces and velocities on the body; the engine, gearbox,
// drift steering, suspension, wheels, lean, sounds, smoke, trails, halos, camera and fuel follow.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioChannel.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/effects/marks/SpeedTrail.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/DamageObject.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

constexpr float kTwoPi = 6.2831855f;
constexpr float kDroopLimit = -1.75f;
const Vec3 kCarUp{0.0f, 1.0f, 0.0f};

// The rotation rows turned about their own up axis, positive to the left (forward -z towards -x).
Matrix4 Yaw(Matrix4 m, float angle)
{
    const Vec3 x = m.Row(0);
    const Vec3 z = m.Row(2);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vec3 nx = x * c - z * s;
    const Vec3 nz = z * c + x * s;
    for (int i = 0; i < 3; ++i)
    {
        m.m[0][i] = (&nx.x)[i];
        m.m[2][i] = (&nz.x)[i];
    }
    return m;
}

Vec3 ToFrame(const Vec3& v, const Matrix4& m)
{
    return {v.Dot(m.Row(0)), v.Dot(m.Row(1)), v.Dot(m.Row(2))};
}

Vec3 FromFrame(const Vec3& v, const Matrix4& m)
{
    return m.Row(0) * v.x + m.Row(1) * v.y + m.Row(2) * v.z;
}

// A car-local displacement in the x-z plane turned by the angle, positive to the left.
Vec3 TurnFlat(const Vec3& d, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {d.x * c + d.z * s, d.y, d.z * c - d.x * s};
}

} // namespace

float kxCar::GearRatio(std::int32_t gearIndex) const
{
    if (carType == nullptr || carType->gearRatios.empty())
    {
        return 0.0f;
    }
    const auto last = static_cast<std::int32_t>(carType->gearRatios.size()) - 1;
    return carType->gearRatios[static_cast<std::size_t>(std::clamp(gearIndex + 1, 0, last))];
}

bool kxCar::IsGrounded() const
{
    if (health == 0.0f)
    {
        return false;
    }
    int touching = 0;
    for (const float t : wheelAirTime)
    {
        touching += t <= 0.15f ? 1 : 0;
    }
    return touching >= 3;
}

float kxCar::RpmForGear(std::int32_t gearIndex) const
{
    if (carType == nullptr || body == nullptr)
    {
        return 0.0f;
    }
    Matrix4 m = IdentityMatrix;
    m.SetRotation(GetRotation());
    const Matrix4 world = Transform();
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float radius = carType->wheelRadii[i];
        if (radius <= 0.0f)
        {
            continue;
        }
        const Vec3 v = ToFrame(body->GetPointVelocity(wheelCentres[i].TransformCoord(world)), m);
        sum += -v.z / radius * GearRatio(gearIndex) * carType->differentialRatio * 60.0f / kTwoPi;
    }
    float result = sum * 0.25f;
    if ((gearIndex == 1 || gearIndex == -1) && result < 1000.0f)
    {
        result = 1000.0f;
    }
    return result;
}

float kxCar::EngineTorque(float engineRpm) const
{
    if (carType == nullptr || carType->torque.empty())
    {
        return 0.0f;
    }
    const auto m = static_cast<std::int32_t>(carType->torque.size());
    const std::int32_t i = std::clamp(static_cast<std::int32_t>(engineRpm * 0.002f), 0, m - 1);
    const float f = std::clamp((engineRpm - 500.0f * static_cast<float>(i)) * 0.002f, 0.0f, 1.0f);
    const std::int32_t j = std::min(i + 1, m - 1);
    const float a = carType->torque[static_cast<std::size_t>(i)];
    const float b = carType->torque[static_cast<std::size_t>(j)];
    return carType->torqueScale * (a + f * (b - a));
}

std::int32_t kxCar::ChooseGear(float hysteresis) const
{
    const std::int32_t n = carType != nullptr ? carType->gearCount : 0;
    const std::int32_t current = std::clamp(gear, -1, std::max(n, 0));
    if (!IsGrounded() || n < 1)
    {
        return current;
    }
    float best = -100000.0f;
    std::int32_t result = 1;
    for (std::int32_t g = 1; g <= n; ++g)
    {
        float score = EngineTorque(RpmForGear(g)) * GearRatio(g) * carType->transmissionEfficiency *
                      carType->differentialRatio;
        if (score >= best)
        {
            if (g == current && g != n - 1)
            {
                score *= 1.0f + hysteresis;
            }
            best = score;
            result = g;
        }
    }
    return result;
}

float kxCar::SteerFactor(const Vec3& velocity) const
{
    const float s = velocity.Length();
    if (s < 30.0f)
    {
        return 1.0f;
    }
    const float t = std::clamp((s - 30.0f) * 0.0036363637f, 0.0f, 1.0f);
    return std::clamp(1.05f - 0.9f * t - 0.05f * demand, 0.1f, 1.0f);
}

float kxCar::HeadingAngle(const Vec3& fromTarget) const
{
    Matrix4 m = IdentityMatrix;
    m.SetRotation(GetRotation());
    // From the target to the car: +z (backwards in the car's frame) when the target is ahead.
    const Vec3 d = ToFrame(fromTarget, m);
    float angle = d.z > 0.0f ? std::atan(d.x / d.z) : Sign(d.x);
    if (gear == 0)
    {
        angle = 0.0f;
    }
    else if (gear < 0)
    {
        angle = -angle;
    }
    return angle;
}

float kxCar::SteerToward(const Vec3& fromTarget, bool respectBlock)
{
    const float a = HeadingAngle(fromTarget);
    const float factor = std::max(steerFactor, 0.1f);
    if (respectBlock && driftBlock > 0.0f && aiHold != 0)
    {
        steer = 0.0f;
    }
    else
    {
        steer = std::clamp(a / factor, -1.0f, 1.0f);
    }
    wheelAngle = steer * (carType != nullptr ? carType->steeringAngle : 0.0f);
    return std::fabs(a / factor) - std::fabs(steer);
}

void kxCar::PutUpright()
{
    flipTime = 0.0f;
    if (body == nullptr)
    {
        return;
    }
    Matrix4 m = IdentityMatrix;
    m.SetRotation(GetRotation());
    Vec3 x = kCarUp.Cross(m.Row(2));
    if (x.LengthSquared() < 1e-6f)
    {
        x = m.Row(0);
    }
    x.Normalize();
    const Vec3 z = x.Cross(kCarUp);
    Matrix4 upright = IdentityMatrix;
    for (int i = 0; i < 3; ++i)
    {
        upright.m[0][i] = (&x.x)[i];
        upright.m[1][i] = (&kCarUp.x)[i];
        upright.m[2][i] = (&z.x)[i];
    }
    body->SetRotationMatrix(upright);
}

Matrix4 kxCar::GetTransform(bool lean) const
{
    Matrix4 m = Transform();
    if (lean)
    {
        m.PreRotate(Vec3{1.0f, 0.0f, 0.0f}, pitchLean);
        m.PreRotate(Vec3{0.0f, 0.0f, 1.0f}, rollLean);
    }
    return m;
}

Matrix4 kxCar::WheelFrame(int wheel, const Vec3& rest, bool visual) const
{
    Matrix4 m = Matrix4::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, spinAngle[wheel], ZeroVector);
    if (wheel < 2)
    {
        m.PostRotate(kCarUp, visual ? LerpClamped(wheelAngle, wheelAngle * steerFactor, 0.5f) : wheelAngle);
    }
    m.SetTranslation(rest + Vec3{0.0f, suspension[wheel], 0.0f});
    if (visual)
    {
        // Drawn under the leaned chassis: the lean is the body's alone.
        m.PostRotate(Vec3{1.0f, 0.0f, 0.0f}, -pitchLean);
        m.PostRotate(Vec3{0.0f, 0.0f, 1.0f}, -rollLean);
    }
    return m;
}

Matrix4 kxCar::WheelTransform(int wheel, const Matrix4& parent, bool visual) const
{
    const Matrix4 m = WheelFrame(wheel, carType != nullptr ? carType->wheelPositions[wheel] : ZeroVector, visual);
    return visual ? m : m.Multiply(parent);
}

bool kxCar::Skidding(float handbrakeValue, float steerAngle) const
{
    const float speed = GetLinearVelocity().Length();
    return (1.0f - steerFactor) * std::fabs(steerAngle) > 0.25f || speed * brake > 100.0f ||
           speed * handbrakeValue > 100.0f || std::fabs(driftAngle) * throttle > 0.5f ||
           std::fabs(targetRpm - rpm) > 1000.0f;
}

void kxCar::OnUpdate(const float* step)
{
    const float dt = *step;
    handbrakeHold = handbrake > 0.5f ? handbrakeHold + dt : 0.0f;
    const float handbrakeNow = EffectiveHandbrake();
    if (body != nullptr &&
        (throttle != 0.0f || steer != 0.0f || handbrakeNow != 0.0f || (boost != nullptr && boost->active)))
    {
        body->Enable();
    }
    deadTime = health == 0.0f || fuel <= 0.0f ? deadTime + dt : 0.0f;
    doorCycle = std::min(1.0f, doorCycle + dt / std::max(doorCycleTime, 1e-6f));
    // On the host of a network game the snapshots count the teleport down, so that the peers see it.
    if (teleportCount > 0 && (CarGame == nullptr || CarGame->ServerNode() == nullptr))
    {
        --teleportCount;
    }
    const bool awake = body != nullptr && body->IsEnabled();
    if (inWater != 0)
    {
        waterTime += dt;
        if (waterTime > 0.5f)
        {
            chassis->SetCategoryBits(0);
            chassis->SetCollideBits(0);
        }
    }
    else
    {
        waterTime = 0.0f;
        chassis->SetCategoryBits(0x204);
        chassis->SetCollideBits(awake ? 7 : 4);
    }
    Matrix4 rotation = IdentityMatrix;
    rotation.SetRotation(GetRotation());
    const Matrix4 heading = Yaw(rotation, -driftAngle);
    Vec3 v = ToFrame(GetLinearVelocity(), heading);
    const bool grounded = IsGrounded();
    const bool touching = grounded || chassisContactTime <= 0.05f;
    if (awake && carType != nullptr)
    {
        Simulate(dt, handbrakeNow, grounded, v, heading);
        UpdateWheels(dt, grounded);
        UpdateTrails(v.Length());
        for (float& t : wheelAirTime)
        {
            t += dt;
        }
        chassisContactTime += dt;
        crashCooldown -= dt;
        driftBlock -= dt;
        PlayCrash();
        const float k = (GetLinearVelocity().Length() * 0.36f - 30.0f) * 0.014285714f;
        sparkBudget = k <= 0.0f ? 0 : static_cast<std::int32_t>(std::min(k, 1.0f) * 16.0f + 4.0f);
        Smoke(dt, Skidding(handbrakeNow, steer * carType->steeringAngle) && visible != 0);
        jolt = LerpVec3(jolt, ZeroVector, 5.0f * dt);
    }

    // A jump of more than 30 in one step (a crash through something) hurts.
    const Vec3 position = GetPosition();
    const float moved = (position - lastPosition).Length();
    if (moved > 30.0f && teleportCount == 0 && body != nullptr)
    {
        kxDamagePayload hit;
        hit.source = this;
        hit.direction = (lastPosition - position) * (1.0f / moved);
        hit.amount = 500.0f * std::clamp((moved - 30.0f) * 0.00125f, 0.0f, 1.0f);
        hit.type = kxDamagePayload::kExplosion;
        lastPosition = position;
        OnDamage(&hit);
    }
    lastPosition = position;

    kxEntityCamera* camera = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    const float speed = GetLinearVelocity().Length();
    if (camera != nullptr && (camera->targetId == id || (playerSlot != nullptr && camera->targetId == playerSlot->id)))
    {
        if (camera->mode <= 9)
        {
            const float kmh = speed * 0.36f * 0.004f;
            const float target = 0.6981318f + 1.0471976f * std::clamp(kmh * kmh, 0.0f, 1.0f);
            camera->SetFov(camera->fov + (target - camera->fov) * std::clamp(2.0f * dt, 0.0f, 1.0f));
        }
        else
        {
            camera->SetFov(1.3089969f);
        }
    }
    UpdateHalos(dt);
    if (!checkpoints.empty())
    {
        const kxDriver* driver = GetDriver();
        if (driver != nullptr && driver->enabled != 0)
        {
            checkpointTime -= dt;
        }
    }
    topSpeed = std::max(topSpeed, v.Length());
    smoothedVelocity = LerpVec3(smoothedVelocity, v, v.Length() <= smoothedVelocity.Length() ? 2.0f * dt : 0.25f * dt);
    if (boost != nullptr)
    {
        boost->Update(dt);
    }
    const float upY = rotation.Row(1).y;
    flipTime = upY < 0.1f && touching ? flipTime + (speed < 100.0f ? 4.0f * dt : dt) : 0.0f;
    if (flipTime > 5.0f && health > 0.0f)
    {
        const kxDriver* driver = GetDriver();
        if (driver != nullptr && driver->playerControlled != 0)
        {
            PutUpright();
        }
    }
    UpdateSounds(dt, handbrakeNow, grounded);
    PlaceParts();
    PlaceSpotLight();
    if (std::vector<kxActivityPoint>* points = CarGame != nullptr ? CarGame->ActivityPoints() : nullptr)
    {
        for (kxActivityPoint& point : *points)
        {
            if (point.handle == id && id != 0)
            {
                point.position = position;
                point.rotation = GetRotation();
            }
        }
    }
    const float burn = speed * dt * 0.001f * (1.0f + std::clamp(speed * 0.0018f, 0.0f, 1.0f)) *
                       (boost != nullptr && boost->active ? 2.0f : 1.0f) /
                       (carType != nullptr && carType->fuelDivisor > 0.0f ? carType->fuelDivisor : 1.0f);
    fuelUsed += burn;
    fuel = std::max(0.0f, fuel - std::min(burn, 1.0f));
    if (awake)
    {
        UpdateNetwork(dt);
    }
}

void kxCar::Simulate(float dt, float handbrakeNow, bool grounded, Vec3& v, const Matrix4& heading)
{
    const kxCarType& type = *carType;
    body->SetMass(type.mass);
    if (grounded)
    {
        const float g = LerpClamped(v.x, 0.0f, 10.0f * dt);
        v.x = LerpClamped(g, v.x - 10.0f * dt * std::clamp(v.x, -25.0f, 25.0f), handbrakeNow);
    }
    const Vec3 a = (prevLocalVelocity - v) * (1.0f / dt);
    pitchLean = LerpClamped(pitchLean, std::clamp(a.z * 0.00025f, -0.05f, 0.025f), 10.0f * dt);
    prevLocalVelocity = v;
    const bool boosting = boost != nullptr && boost->active;
    if (boosting && gear >= 0)
    {
        throttle = 1.0f;
    }

    // Steering with drift.
    const float x = steer * type.steeringAngle;
    steerFactor = SteerFactor(v);
    demand = LerpClamped(demand, throttle - brake, 3.0f * dt);
    if (directSteering != 0)
    {
        wheelAngle = x;
    }
    else
    {
        wheelAngle = LerpClamped(wheelAngle, x, std::fabs(x) <= std::fabs(wheelAngle) ? 15.0f * dt : 5.0f * dt);
    }
    const float startDrift = driftAngle;
    if (grounded && type.steeringAngle > 0.0f)
    {
        float k = std::pow(LerpClamped(0.0f, 1.0f, std::fabs(wheelAngle) / type.steeringAngle), 12.0f);
        if (steerFactor > 0.5f)
        {
            k = LerpClamped(0.0f, k, handbrakeNow);
        }
        const float j = LerpClamped(k, 0.0f, 2.0f * driftBlock);
        const float target =
            std::clamp(2.0f * driftAngle, -type.steeringAngle, type.steeringAngle) * handbrakeNow + j * wheelAngle;
        if (std::fabs(driftAngle) > std::fabs(target) && Sign(driftAngle) == Sign(target))
        {
            driftAngle = LerpClamped(driftAngle, target, LerpClamped(1.0f, 0.1f, handbrakeNow) * 10.0f * dt);
        }
        else
        {
            driftAngle = LerpClamped(driftAngle, target, 5.0f * dt);
        }
    }
    rollLean = LerpClamped(rollLean, std::pow(1.0f - steerFactor, 0.4f) * x * 0.1f, 2.0f * dt);

    // The car turns like a bicycle: the front axle rolls along the wheels, the back one straight on.
    Matrix4 frame = heading;
    Vec3 position = body->GetPosition();
    if (grounded)
    {
        const Vec3 d = v * dt;
        const Vec3 front = type.firstAxle + TurnFlat(d, steerFactor * wheelAngle);
        const Vec3 back = type.secondAxle + d;
        const Vec3 axis = front - back;
        const Vec3 was = type.firstAxle - type.secondAxle;
        const float turn = std::atan2(-axis.x, -axis.z) - std::atan2(-was.x, -was.z);
        if (std::isfinite(turn) && (axis.x != 0.0f || axis.z != 0.0f))
        {
            // Turning about the back axle keeps it where it rolled to.
            const Vec3 pivot = FromFrame(type.secondAxle, heading);
            frame = Yaw(heading, turn);
            position += pivot - FromFrame(type.secondAxle, frame);
        }
    }

    // Engine.
    const auto samples = static_cast<float>(type.torque.size());
    if (grounded && gear != 0)
    {
        targetRpm = RpmForGear(gear);
        rpm = LerpClamped(rpm, targetRpm, 3.0f * dt);
    }
    else
    {
        const float r = gear != 0 ? LerpClamped(-1.0f, 1.0f, throttle) : LerpClamped(-2.0f, 3.0f, throttle);
        targetRpm = std::clamp(rpm + r * 2000.0f * dt, 1000.0f, std::max(samples * 500.0f, 1000.0f));
        rpm = targetRpm;
    }

    // Brakes: a force when rolling, a direct stop at walking pace.
    Vec3 force;
    if (grounded)
    {
        const float b = targetRpm < 0.0f ? 1.0f : brake;
        const float total = std::min(1.0f, b + 0.125f * (1.0f - throttle) + 0.5f * (1.0f - steerFactor) * std::fabs(x) +
                                               0.125f * handbrakeNow);
        if (std::fabs(v.z) > 10.0f)
        {
            force.z += Sign(v.z) * type.brakePower * total * -200000.0f;
        }
        else
        {
            v.z = LerpClamped(v.z, 0.0f, total);
        }
    }
    const float roll = grounded ? -v.z * type.rollFriction : 0.0f;
    const Vec3 drag = v * (-type.aeroFriction * v.Length());
    force += Vec3{drag.x, drag.y, drag.z + roll};
    // Brakes and resistance hold along the car's own axes, whichever way it slides.
    body->AddRelForce(force);
    Vec3 w = body->GetAngularVelocity();
    w -= w * (type.rotationalFriction * dt);
    w = Vec3{std::clamp(w.x, -8.0f, 8.0f), std::clamp(w.y, -8.0f, 8.0f), std::clamp(w.z, -8.0f, 8.0f)};

    if (grounded && fuel > 0.0f && throttle != 0.0f)
    {
        float pedal = throttle;
        if (passengerId != 0)
        {
            pedal *= CarGame != nullptr && CarGame->IsNetworkGame() ? 0.6f : 0.8f;
        }
        const float torque = EngineTorque(targetRpm);
        const float boostFactor = boosting ? boost->power : 1.0f;
        for (int i = 0; i < 4; ++i)
        {
            if (type.wheelRadii[i] <= 0.0f)
            {
                continue;
            }
            const float drive = GearRatio(gear) * type.transmissionEfficiency * type.differentialRatio * torque * pedal *
                                boostFactor / type.wheelRadii[i] * 35.0f;
            body->AddForce(frame.Row(2) * -drive);
        }
    }

    body->SetLinearVelocity(FromFrame(v, frame));
    body->SetAngularVelocity(w);
    Matrix4 turned = Yaw(frame, startDrift);
    turned.m[3][0] = position.x;
    turned.m[3][1] = position.y;
    turned.m[3][2] = position.z;
    body->SetRotationMatrix(turned);
    body->SetPosition(position);
    for (float& offset : suspension)
    {
        offset = std::max(offset - 5.0f * dt, kDroopLimit);
    }
    for (const std::unique_ptr<DamageObject>& part : parts)
    {
        part->Swing(a, dt);
    }
}

void kxCar::PlaceParts()
{
    if (drawnChassis == nullptr || parts.empty())
    {
        return;
    }
    // The chassis is drawn 1 above its body; the door boxes and the parts that come off start where the
    // parts were drawn, not 1 below them.
    Matrix4 raised = GetTransform(true);
    raised.m[3][1] += 1.0f;
    const Quaternion carRotation = GetRotation();
    for (const std::unique_ptr<DamageObject>& part : parts)
    {
        const auto n = static_cast<std::size_t>(part->node);
        if (n < drawnChassis->nodes.size())
        {
            part->Follow(*drawnChassis->nodes[n], raised, carRotation);
        }
    }
}

void kxCar::UpdateWheels(float dt, bool grounded)
{
    const kxCarType& type = *carType;
    const Matrix4 world = Transform();
    const bool boosting = boost != nullptr && boost->active;
    for (int i = 0; i < 4; ++i)
    {
        wheelCentres[i] = type.wheelPositions[i] + Vec3{0.0f, suspension[i], 0.0f};
        const Vec3 centre = wheelCentres[i].TransformCoord(world);
        const float radius = type.wheelRadii[i];
        if (radius > 0.0f)
        {
            if (grounded)
            {
                Matrix4 m = IdentityMatrix;
                m.SetRotation(GetRotation());
                if (i < 2)
                {
                    m = Yaw(m, wheelAngle);
                }
                const float moved = ToFrame(centre - lastWheelCentre[i], m).z / dt;
                spinSpeed[i] = moved / radius;
                spinAngle[i] -= spinSpeed[i] * dt;
            }
            else
            {
                const float target = GearRatio(gear) / radius * type.transmissionEfficiency * type.differentialRatio *
                                     throttle * (boosting ? boost->power : 1.0f) * EngineTorque(targetRpm);
                spinSpeed[i] += (target - spinSpeed[i]) * std::clamp(dt / 3.0f, 0.0f, 1.0f);
                spinAngle[i] -= spinSpeed[i] * dt / 30.0f;
            }
        }
        lastWheelCentre[i] = centre;
        wheels[i]->SetOffset(wheelCentres[i]);
    }
}

void kxCar::UpdateTrails(float speed)
{
    if (speed > 400.0f)
    {
        const float t = std::max(std::clamp((speed - 400.0f) * 0.01f, 0.0f, 1.0f), 0.25f);
        const Matrix4 leaned = GetTransform(true);
        trails.resize(carType->trailPoints.size(), nullptr);
        for (std::size_t i = 0; i < trails.size(); ++i)
        {
            if (trails[i] == nullptr)
            {
                trails[i] = kxSpeedTrail::Create();
            }
            if (trails[i] != nullptr)
            {
                trails[i]->AddRing(carType->trailPoints[i].TransformCoord(leaned), leaned.Row(2), 2.0f, t);
            }
        }
        return;
    }
    for (kxSpeedTrail* trail : trails)
    {
        if (trail != nullptr)
        {
            trail->Break();
            trail->Release();
        }
    }
    trails.clear();
}

void kxCar::PlayCrash()
{
    if (crashCooldown > 0.0f || frameDamage == 0.0f)
    {
        return;
    }
    const float d = frameDamage;
    const float m = maxHealth;
    frameDamage = 0.0f;
    if (d <= 0.0025f * m)
    {
        return;
    }
    const int level = d > 0.1f * m ? 5 : d > 0.05f * m ? 4 : d > 0.015f * m ? 3 : d > 0.01f * m ? 2 : d > 0.005f * m ? 1 : 0;
    lastCrashLevel = level;
    std::vector<kxAudioChannel*>& list = crashSounds[level];
    if (list.empty())
    {
        return;
    }
    kxAudioChannel* sound = list[static_cast<std::size_t>(std::rand()) % list.size()];
    sound->SetPosition(GetPosition());
    sound->Play(false);
}

void kxCar::Smoke(float dt, bool smoking)
{
    if (!smoking)
    {
        smokeTimer = 0.0f;
        return;
    }
    smokeTimer += dt;
    SmokeMaker* maker = SmokeMaker::current;
    const Matrix4 world = Transform();
    while (smokeTimer >= 0.0f)
    {
        for (int i = 0; i < 4 && maker != nullptr; ++i)
        {
            if (wheelAirTime[i] > 0.05f)
            {
                continue;
            }
            auto* puff = static_cast<kxSmokeParticle*>(maker->Acquire(kxParticleGroup::kAlways));
            if (puff == nullptr)
            {
                continue;
            }
            puff->position = wheelCentres[i].TransformCoord(world) +
                             Vec3{RandomFloat(-0.5f, 0.5f), RandomFloat(0.0f, 1.0f), RandomFloat(-0.5f, 0.5f)};
            puff->velocity = Vec3{RandomFloat(-12.5f, 12.5f), 25.0f * RandomFloat(0.0f, 1.0f), RandomFloat(-12.5f, 12.5f)};
            puff->blend = kxParticle::kModulate;
            puff->colour.a = 1.0f;
            puff->growth = 1.0f;
            puff->SetQuadSize(7.0f);
        }
        smokeTimer -= 0.025f;
    }
}

void kxCar::UpdateSounds(float dt, float handbrakeNow, bool grounded)
{
    if (silent != 0 || carType == nullptr)
    {
        return;
    }
    const kxCarType& type = *carType;
    const Vec3 position = GetPosition();
    for (kxAudioChannel* sound : sounds)
    {
        if (sound != nullptr)
        {
            sound->SetPosition(position);
        }
    }
    kxAudioChannel* engine1 = sounds[0];
    kxAudioChannel* engine2 = sounds[1];
    kxAudioChannel* skid = sounds[2];
    if (health <= 0.0f)
    {
        for (kxAudioChannel* sound : {engine1, engine2, skid})
        {
            if (sound != nullptr)
            {
                sound->SetVolume(0.0f);
            }
        }
        return;
    }
    const float span = type.accel2MaxRpm - type.accel2MinRpm;
    const float t = span != 0.0f ? std::clamp((rpm - type.accel2MinRpm) / span, 0.0f, 1.0f) : 0.0f;
    const float u = type.accel2MinVolume + (type.accel2MaxVolume - type.accel2MinVolume) * t;
    const float rate = std::clamp(2.0f * dt, 0.0f, 1.0f);
    hearMin += (10.0f + 90.0f * throttle - hearMin) * rate;
    hearMax += (250.0f + 250.0f * throttle - hearMax) * rate;
    if (engine1 != nullptr)
    {
        engine1->SetPitch(type.accel1PitchRpm != 0.0f ? rpm / type.accel1PitchRpm + 1.0f : 1.0f);
        engine1->SetVolume(1.0f - u);
        engine1->SetDistances(std::round(hearMin), std::round(hearMax));
    }
    if (engine2 != nullptr)
    {
        engine2->SetPitch(type.accel2PitchRpm != 0.0f ? rpm / type.accel2PitchRpm + 1.0f : 1.0f);
        engine2->SetVolume(u);
        engine2->SetDistances(std::round(hearMin), std::round(hearMax));
    }
    const bool spinning = std::fabs(targetRpm - rpm) > 1000.0f;
    const float target = grounded && Skidding(handbrakeNow, wheelAngle) ? 1.0f : 0.0f;
    skidVolume = spinning ? target : skidVolume + (target - skidVolume) * std::clamp(5.0f * dt, 0.0f, 1.0f);
    if (skid != nullptr)
    {
        skid->SetVolume(skidVolume);
    }
}
