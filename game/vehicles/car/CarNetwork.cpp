// How a car's controls, weapon, horn device and state travel between the machines of a network game. The
// host simulates every car and sends each peer but the driver's own a snapshot every 0.05 s; clients move
// their copies towards it. Everything read from a frame is checked first: its size, every float finite,
// the controls within their ranges, handles free before anything is registered under them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/physics/RigidBody.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/equipment/CarWeapon.h"

const kxTypeName kxCarInit("kxCarInit");
const kxTypeName kxCarInput("kxCarInput");
const kxTypeName kxCarData("kxCarData");
const kxTypeName kxCarSetWeapon("kxCarSetWeapon");

namespace
{

constexpr float kSnapshotInterval = 0.05f;
// Fuel used travels in quarter units: up to 63.75, past a full tank of 60.
constexpr float kFuelUnits = 4.0f;

// The snapshot's data bytes; the last two are padding.
constexpr std::int32_t kCarDataBytes = 66;

template <typename T> void Put(std::uint8_t* out, std::size_t at, const T& value)
{
    std::memcpy(out + at, &value, sizeof value);
}

template <typename T> T Get(const std::uint8_t* in, std::size_t at)
{
    T value;
    std::memcpy(&value, in + at, sizeof value);
    return value;
}

// A value from 0 to `scale` as its whole part, clamped into the byte.
std::uint8_t Byte(float value, float scale)
{
    return static_cast<std::uint8_t>(std::clamp(value * scale, 0.0f, 255.0f));
}

bool ShortFrame(const kxCar& car, const char* what, std::int32_t size, std::int32_t expected)
{
    if (size >= expected)
    {
        return false;
    }
    LogWarning(gLog, "kxCar %d: %hs of %d bytes dropped", car.id, what, size);
    return true;
}

} // namespace

bool kxCar::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                               std::int32_t sender)
{
    // A peer steers the car its own player drives, and nothing else.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxCarInit, kxPeerFrom::Host, 4, 4},
        {&kxCarInput, kxPeerFrom::Host, sizeof(kxCarInputPayload), sizeof(kxCarInputPayload)},
        {&kxCarInput, kxPeerFrom::Owner, sizeof(kxCarInputPayload), sizeof(kxCarInputPayload)},
        {&kxCarData, kxPeerFrom::Host, kCarDataSize, kCarDataSize},
        {&kxCarSetWeapon, kxPeerFrom::Host, 8, 8},
        {&kxMPActionMessage, kxPeerFrom::Host, sizeof(kxMPActionPayload), sizeof(kxMPActionPayload)},
    };
    const auto* car = dynamic_cast<const kxCar*>(receiver);
    return AdmitsPeerMessage(kDeclared, messageId, size, sender, car != nullptr ? car->ownerPeer : 0);
}

void kxCar::OnCarInit(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || ShortFrame(*this, "a horn-device handle", size, 4))
    {
        return;
    }
    const std::int32_t handle = Get<std::int32_t>(static_cast<const std::uint8_t*>(payload), 0);
    if (special == nullptr || owner == nullptr || special->owner != owner || special->id == handle)
    {
        return;
    }
    if (handle <= 0 || owner->FindEntity(handle) != nullptr)
    {
        LogWarning(gLog, "kxCar %d: horn-device handle %d is not free; the device keeps %d", id, handle, special->id);
        return;
    }
    owner->Remove(special);
    owner->AddWithId(special, handle);
}

void kxCar::OnCarInput(void* payload, std::int32_t size, std::int32_t)
{
    kxCarInputPayload input;
    if (payload == nullptr || ShortFrame(*this, "an input", size, static_cast<std::int32_t>(sizeof input)))
    {
        return;
    }
    std::memcpy(&input, payload, sizeof input);
    if (!std::isfinite(input.throttle) || !std::isfinite(input.brake) || !std::isfinite(input.steer) ||
        !std::isfinite(input.handbrake))
    {
        LogWarning(gLog, "kxCar %d: an input with a non-finite value dropped", id);
        return;
    }
    if (inputEnabled == 0)
    {
        return;
    }
    throttle = std::clamp(input.throttle, 0.0f, 1.0f);
    brake = std::clamp(input.brake, 0.0f, 1.0f);
    steer = std::clamp(input.steer, -1.0f, 1.0f);
    handbrake = std::clamp(input.handbrake, 0.0f, 1.0f);
    const std::int32_t topGear = carType != nullptr ? std::max(carType->gearCount, 0) : 0;
    const std::int32_t newGear = std::clamp(input.gear, -1, topGear);
    if (newGear != gear)
    {
        gear = newGear;
        if (sounds[3] != nullptr)
        {
            sounds[3]->Stop();
            sounds[3]->Play(false);
        }
    }
    if (boost != nullptr)
    {
        boost->SetActive((input.buttons & kxCarInputPayload::kBoost) != 0);
    }
    if (special != nullptr)
    {
        special->Press((input.buttons & kxCarInputPayload::kSpecial1) != 0,
                       (input.buttons & kxCarInputPayload::kSpecial2) != 0);
    }
    if ((input.buttons & kxCarInputPayload::kToggleLights) != 0)
    {
        lightsOn = lightsOn != 0 ? 0 : 1;
    }
    directSteering = (input.buttons & kxCarInputPayload::kDirectSteering) != 0 ? 1 : 0;
}

void kxCar::WriteSnapshot(std::uint8_t (&out)[kCarDataSize])
{
    std::memset(out, 0, sizeof out);
    const Vec3 position = GetPosition();
    const Quaternion rotation = GetRotation();
    const Vec3 velocity = GetLinearVelocity();
    const Vec3 spin = body != nullptr ? body->GetAngularVelocity() : ZeroVector;
    Put(out, 0, position);
    Put(out, 12, rotation);
    Put(out, 28, velocity);
    Put(out, 40, spin);
    out[52] = Byte(throttle, 255.0f);
    out[53] = Byte(brake, 255.0f);
    out[54] = Byte(handbrake, 255.0f);
    Put(out, 55, static_cast<std::int8_t>(std::clamp(steer, -1.0f, 1.0f) * 127.0f));
    Put(out, 56, static_cast<std::int8_t>(std::clamp(gear, -128, 127)));
    // The whole rpm modulo 32768; the top bit carries direct steering.
    const auto rpmBits = static_cast<std::uint16_t>(static_cast<std::int64_t>(std::max(targetRpm, 0.0f)) & 0x7FFF);
    Put(out, 58, static_cast<std::uint16_t>(rpmBits | (directSteering != 0 ? 0x8000 : 0)));
    const float healthShare = maxHealth > 0.0f ? health / maxHealth : 0.0f;
    out[60] = static_cast<std::uint8_t>((Byte(healthShare, 127.0f) & 0x7F) | (lightsOn != 0 ? 0x80 : 0));
    const std::uint8_t boostAmount = boost != nullptr ? std::min<std::uint8_t>(Byte(boost->amount, 127.0f), 127) : 0;
    out[61] = static_cast<std::uint8_t>(boostAmount * 2 + (boost != nullptr && boost->active != 0 ? 1 : 0));
    out[62] = Byte(damageCounter, 255.0f);
    out[63] = Byte(fuelUsed, kFuelUnits);
    out[64] = static_cast<std::uint8_t>(teleportCount & 0x7F);
    out[65] = inWater != 0 ? 1 : 0;
    if (teleportCount > 0)
    {
        --teleportCount;
    }
}

void kxCar::SendSnapshot()
{
    kxServerNode* server = CarGame != nullptr ? CarGame->ServerNode() : nullptr;
    if (server == nullptr)
    {
        return;
    }
    std::uint8_t snapshot[kCarDataSize];
    WriteSnapshot(snapshot);
    KX_RECORD_ID_NAME(kxCarData);
    if (ownerPeer == 0 || server->connection == nullptr)
    {
        server->SendUnreliable(id, kxCarData.Id(), snapshot, kCarDataSize, 0);
        return;
    }
    // The driver's own machine simulates its car itself.
    for (const std::unique_ptr<kxNetPeer>& peer : server->connection->Peers())
    {
        if (peer->active && !peer->removed && peer->peerId != ownerPeer)
        {
            server->SendUnreliable(id, kxCarData.Id(), snapshot, kCarDataSize, peer->peerId);
        }
    }
}

void kxCar::OnCarData(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || ShortFrame(*this, "a snapshot", size, kCarDataBytes))
    {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(payload);
    const auto position = Get<Vec3>(in, 0);
    auto rotation = Get<Quaternion>(in, 12);
    const auto velocity = Get<Vec3>(in, 28);
    const auto spin = Get<Vec3>(in, 40);
    if (!IsFinite(position) || !IsFinite(rotation) || !IsFinite(velocity) || !IsFinite(spin))
    {
        LogWarning(gLog, "kxCar %d: a snapshot with a non-finite value dropped", id);
        return;
    }
    const float length = std::sqrt(rotation.Dot(rotation));
    if (!(length > 1e-6f) || !std::isfinite(length))
    {
        LogWarning(gLog, "kxCar %d: a snapshot without a rotation dropped", id);
        return;
    }
    rotation = Quaternion{rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length};

    if ((in[64] & 0x7F) != 0)
    {
        positionError = ZeroVector;
        rotationError = IdentityQuaternion;
        placedPosition = position;
        placedRotation = rotation;
        // The host's jump is no crash: the next step measures from here and skips the jolt while it lasts.
        lastPosition = position;
        teleportCount = static_cast<std::uint8_t>(in[64] & 0x7F);
        if (body != nullptr)
        {
            body->SetPosition(position);
            body->SetRotation(rotation);
        }
    }
    else
    {
        positionError = position - GetPosition();
        const Quaternion current = GetRotation();
        // The up axes' vertical components: a car turned over in between jumps instead of rolling back.
        const float receivedUp = RotateVector(rotation, UpAxis).y;
        const float currentUp = RotateVector(current, UpAxis).y;
        if ((receivedUp >= 0.0f) == (currentUp >= 0.0f))
        {
            // The error is taken on the side the smoothing applies it (orientation then error), so that it
            // closes whichever way the car heads.
            rotationError = current.Conjugate().Multiply(rotation);
        }
        else
        {
            rotationError = IdentityQuaternion;
            placedRotation = rotation;
            if (body != nullptr)
            {
                body->SetRotation(rotation);
            }
        }
    }
    placedVelocity = velocity;
    if (body != nullptr)
    {
        body->SetLinearVelocity(velocity);
        body->SetAngularVelocity(spin);
    }
    const bool ownCar = CarGame != nullptr && CarGame->LocalPlayerCar() == id && id != 0;
    if (!ownCar)
    {
        throttle = static_cast<float>(in[52]) / 255.0f;
        brake = static_cast<float>(in[53]) / 255.0f;
        handbrake = static_cast<float>(in[54]) / 255.0f;
        steer = std::max(static_cast<float>(Get<std::int8_t>(in, 55)) / 127.0f, -1.0f);
        const std::int32_t topGear = carType != nullptr ? std::max(carType->gearCount, 0) : 0;
        gear = std::clamp(static_cast<std::int32_t>(Get<std::int8_t>(in, 56)), -1, topGear);
    }
    const auto rpmWord = Get<std::uint16_t>(in, 58);
    targetRpm = static_cast<float>(rpmWord & 0x7FFF);
    directSteering = (rpmWord & 0x8000) != 0 ? 1 : 0;
    health = static_cast<float>(in[60] & 0x7F) / 127.0f * maxHealth;
    if (!ownCar)
    {
        lightsOn = (in[60] & 0x80) != 0 ? 1 : 0;
    }
    if (boost != nullptr)
    {
        boost->amount = static_cast<float>(in[61] >> 1) / 127.0f;
        if (!ownCar)
        {
            boost->SetActive((in[61] & 1) != 0);
        }
    }
    damageCounter = static_cast<float>(in[62]) / 255.0f;
    fuelUsed = static_cast<float>(in[63]) / kFuelUnits;
    inWater = in[65] != 0 ? 1 : 0;
}

void kxCar::OnSetWeapon(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || ShortFrame(*this, "a weapon change", size, 8))
    {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(payload);
    const auto typeId = Get<std::int32_t>(in, 0);
    const auto handle = Get<std::int32_t>(in, 4);
    if (typeId == -1)
    {
        SetWeapon(nullptr);
        return;
    }
    kxCarWeaponCreator create = FindCarWeaponCreator(static_cast<std::uint32_t>(typeId));
    if (create == nullptr)
    {
        LogMessage(gLog, "kxCar %d: weapon type %d is unknown; the weapon stays", id, typeId);
        return;
    }
    // The creator refuses a handle that is taken.
    create(this, 0, handle);
}

void kxCar::OnMPAction(void* payload, std::int32_t size, std::int32_t)
{
    kxMPActionPayload action;
    if (payload == nullptr || ShortFrame(*this, "a match action", size, static_cast<std::int32_t>(sizeof action)))
    {
        return;
    }
    std::memcpy(&action, payload, sizeof action);
    // Wrapping, as the score of a long match may; never undefined.
    const auto cashBits = static_cast<std::uint32_t>(cash);
    const auto amountBits = static_cast<std::uint32_t>(action.amount);
    switch (action.action)
    {
    case 0:
        cash = static_cast<std::int32_t>(cashBits + amountBits);
        break;
    case 1:
        cash = static_cast<std::int32_t>(cashBits - amountBits);
        break;
    case 4:
    {
        kxGetNamePayload name;
        if (kxMessageHandler* entity = kxEntityManager::FindEntity(owner, action.entityId))
        {
            kxSend(entity, kxGetName, name);
        }
        break;
    }
    default:
        break;
    }
}

void kxCar::UpdateNetwork(float dt)
{
    if (CarGame == nullptr || !CarGame->IsNetworkGame())
    {
        return;
    }
    if (CarGame->ServerNode() != nullptr)
    {
        snapshotTimer -= dt;
        if (snapshotTimer < 0.0f)
        {
            SendSnapshot();
            snapshotTimer = kSnapshotInterval;
        }
        return;
    }
    if (body == nullptr)
    {
        return;
    }
    const Vec3 step = LerpVec3(ZeroVector, positionError, dt);
    positionError -= step;
    body->SetPosition(body->GetPosition() + step);
    const Quaternion part = QuaternionSlerp(IdentityQuaternion, rotationError, std::min(4.0f * dt, 1.0f));
    rotationError = rotationError.Multiply(part.Conjugate());
    body->SetRotation(body->GetRotation().Multiply(part));
}
