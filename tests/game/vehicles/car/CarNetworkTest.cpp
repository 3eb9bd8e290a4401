#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../WeaponTestSupport.h"
#include "engine/runtime/MenuTestSupport.h"
#include "engine/physics/RigidBody.h"
#include "game/common/DamageScale.h"
#include "game/vehicles/car/CarBoost.h"
#include "support/LogCapture.h"

namespace
{

using CarNetworkTest = WeaponFixture;

std::vector<std::uint8_t> Bytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return {p, p + size};
}

int Send(kxCar* car, const kxTypeName& message, std::vector<std::uint8_t> bytes, std::int32_t sender = kHostSender)
{
    return car->Handle(message.Id(), bytes.data(), static_cast<std::int32_t>(bytes.size()), sender);
}

TEST_F(CarNetworkTest, InputsAreClampedTheLightsToggleAndAnUnchangedGearIsQuiet)
{
    kxCar* car = SpawnCar(coupe);
    car->lightsOn = 1;
    kxCarInputPayload input;
    input.throttle = 3.0f;
    input.brake = -1.0f;
    input.steer = -7.0f;
    input.handbrake = 0.5f;
    input.gear = 99;
    input.buttons = kxCarInputPayload::kToggleLights | kxCarInputPayload::kDirectSteering;
    Send(car, kxCarInput, Bytes(&input, sizeof input));
    EXPECT_EQ(car->throttle, 1.0f);
    EXPECT_EQ(car->brake, 0.0f);
    EXPECT_EQ(car->steer, -1.0f);
    EXPECT_EQ(car->handbrake, 0.5f);
    EXPECT_EQ(car->gear, 5) << "the type's top gear";
    EXPECT_EQ(car->lightsOn, 0);
    EXPECT_EQ(car->directSteering, 1);
    input.buttons = kxCarInputPayload::kToggleLights;
    Send(car, kxCarInput, Bytes(&input, sizeof input));
    EXPECT_EQ(car->lightsOn, 1) << "toggled twice";
    EXPECT_EQ(car->directSteering, 0);

    LogCapture log;
    for (float bad : {std::nanf(""), INFINITY})
    {
        kxCarInputPayload broken = input;
        broken.steer = bad;
        Send(car, kxCarInput, Bytes(&broken, sizeof broken));
        EXPECT_EQ(car->steer, -1.0f);
    }
    Send(car, kxCarInput, Bytes(&input, 23));
    EXPECT_EQ(log.Lines().size(), 3u);
}

// The gear sound plays on a change only; it needs a sounding car.
TEST_F(CarNetworkTest, TheGearSoundPlaysOnlyWhenTheGearChanges)
{
    kxCar* car = SpawnCar(coupe);
    // A recording channel takes the gear sound's slot.
    std::vector<std::string> calls;
    RecordingChannel gearSound(calls);
    car->sounds[3] = &gearSound;
    kxCarInputPayload input;
    for (const std::int32_t gear : {1, 1, 2, 2, -1})
    {
        input.gear = gear;
        kxSend(car, kxCarInput, input);
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "play"), 3);
    car->sounds[3] = nullptr;
}

// The snapshot's encodings, written on the host and applied on a client.
TEST_F(CarNetworkTest, ASnapshotCarriesTheCarsStateAcross)
{
    kxCar* source = SpawnCar(coupe);
    kxCar* copy = SpawnCar(coupe, 600.0f);
    const struct
    {
        float steer;
        float rpm;
        float health;
        float fuelUsed;
        float wantSteer;
        float wantRpm;
        float wantHealth;
        float wantFuel;
    } cases[] = {
        {-1.0f, 40000.0f, 2000.0f, 0.5f, -1.0f, 40000.0f - 32768.0f, 2000.0f, 0.5f},
        {0.5f, 3000.0f, 1000.0f, 61.3f, 63.0f / 127.0f, 3000.0f, 1000.0f * (63.0f / 127.0f) * 2.0f, 61.25f},
        {0.0f, 800.0f, 0.0f, 100.0f, 0.0f, 800.0f, 0.0f, 63.75f},
    };
    for (const auto& c : cases)
    {
        source->steer = c.steer;
        source->targetRpm = c.rpm;
        source->health = c.health;
        source->fuelUsed = c.fuelUsed;
        source->throttle = 1.0f;
        source->lightsOn = 0;
        source->teleportCount = 3;
        std::uint8_t snapshot[kCarDataSize];
        source->WriteSnapshot(snapshot);
        EXPECT_EQ(source->teleportCount, 2);
        copy->health = 2000.0f;
        Send(copy, kxCarData, Bytes(snapshot, sizeof snapshot));
        EXPECT_FLOAT_EQ(copy->steer, c.wantSteer);
        EXPECT_EQ(copy->targetRpm, c.wantRpm);
        EXPECT_NEAR(copy->health, c.wantHealth, 16.0f);
        EXPECT_FLOAT_EQ(copy->fuelUsed, c.wantFuel);
        EXPECT_EQ(copy->throttle, 1.0f);
        EXPECT_EQ(copy->lightsOn, 0);
        // A teleport count jumps the copy to the source.
        EXPECT_NEAR((copy->GetPosition() - source->GetPosition()).Length(), 0.0f, 1e-3f);
    }
    EXPECT_EQ(copy->health, 0.0f) << "health byte 0 leaves the client's copy dead";
    EXPECT_EQ(copy->ChooseModel(), copy->wreckModel.get());

    // Without the teleport, the copy keeps its place and smooths towards the snapshot.
    source->teleportCount = 0;
    source->Place(source->GetPosition() + Vec3{30.0f, 0.0f, 0.0f}, IdentityQuaternion, ZeroVector);
    source->teleportCount = 0;
    std::uint8_t snapshot[kCarDataSize];
    source->WriteSnapshot(snapshot);
    const Vec3 before = copy->GetPosition();
    Send(copy, kxCarData, Bytes(snapshot, sizeof snapshot));
    EXPECT_NEAR((copy->GetPosition() - before).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR(copy->positionError.x, 30.0f, 1e-2f);

    LogCapture log;
    float* position = reinterpret_cast<float*>(snapshot);
    position[1] = std::nanf("");
    Send(copy, kxCarData, Bytes(snapshot, sizeof snapshot));
    Send(copy, kxCarData, Bytes(snapshot, 40));
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_NEAR(copy->positionError.x, 30.0f, 1e-2f);
}

// A client's copy turned 10 degrees off the host's pitch comes round to it whichever way it heads, and a
// teleporting snapshot moves the copy without the jolt of a crash.
TEST_F(CarNetworkTest, AClientCopyComesRoundToTheSnapshotAndJumpsUnhurt)
{
    game.network = true;
    kxCar* source = SpawnCar(coupe);
    kxCar* copy = SpawnCar(coupe, 600.0f);
    const float pitch = 10.0f * 3.1415927f / 180.0f;
    for (const float degrees : {0.0f, 90.0f, 180.0f})
    {
        const Quaternion heading = Quaternion::FromAxisAngle(UpAxis, degrees * 3.1415927f / 180.0f);
        const Quaternion wanted = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, pitch).Multiply(heading);
        source->body->SetRotation(wanted);
        source->body->SetPosition(copy->GetPosition());
        source->teleportCount = 0;
        copy->body->SetRotation(heading);
        std::uint8_t snapshot[kCarDataSize];
        source->WriteSnapshot(snapshot);
        Send(copy, kxCarData, Bytes(snapshot, sizeof snapshot));
        Step(copy, 2.0f);
        const float cosine = std::min(1.0f, std::fabs(copy->GetRotation().Dot(wanted)));
        EXPECT_LT(2.0f * std::acos(cosine) * 180.0f / 3.1415927f, 0.5f) << "heading " << degrees;
    }

    // The vehicle row's crash damage counts in full.
    const float vehicleScale = DamageScale[2][1];
    DamageScale[2][1] = 1.0f;
    copy->teleportCount = 0;
    source->Place(copy->GetPosition() + Vec3{400.0f, 0.0f, 0.0f}, IdentityQuaternion, ZeroVector);
    std::uint8_t snapshot[kCarDataSize];
    source->WriteSnapshot(snapshot);
    Send(copy, kxCarData, Bytes(snapshot, sizeof snapshot));
    EXPECT_NEAR((copy->GetPosition() - source->GetPosition()).Length(), 0.0f, 1e-3f);
    Step(copy, 3.0f / 75.0f);
    EXPECT_EQ(copy->health, 2000.0f) << "a jump the host ordered is no crash";
    DamageScale[2][1] = vehicleScale;
}

// Who may send a car what: a client hears the host, the host hears a peer's controls for that peer's car.
TEST_F(CarNetworkTest, TheHostTakesOnlyThePeersOwnCarsControls)
{
    kxCar* car = SpawnCar(coupe);
    car->ownerPeer = 7;
    kxCarInputPayload input;
    input.throttle = 1.0f;
    const std::int32_t weapon[2] = {-1, 0};
    const kxMPActionPayload action{0, 10, 0};
    const struct
    {
        const char* what;
        const kxTypeName* message;
        std::vector<std::uint8_t> bytes;
        std::int32_t sender;
        int handled;
    } cases[] = {
        {"the owner's input", &kxCarInput, Bytes(&input, sizeof input), 7, 1},
        {"another peer's input", &kxCarInput, Bytes(&input, sizeof input), 8, 0},
        {"a peer's weapon change", &kxCarSetWeapon, Bytes(weapon, sizeof weapon), 7, 0},
        {"a peer's score", &kxMPActionMessage, Bytes(&action, sizeof action), 7, 0},
        {"the host's score", &kxMPActionMessage, Bytes(&action, sizeof action), kHostSender, 1},
        {"a peer's damage", &kxDamageMessage, Bytes(&action, sizeof action), 7, 0},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Send(car, *c.message, c.bytes, c.sender), c.handled) << c.what;
        EXPECT_EQ(log.Lines().size(), c.handled != 0 ? 0u : 1u) << c.what;
    }
    EXPECT_EQ(car->throttle, 1.0f);
}

TEST_F(CarNetworkTest, WeaponChangesAndScoresFollowTheHost)
{
    kxCar* car = SpawnCar(coupe);
    const std::int32_t free = entities.NewId();
    const struct
    {
        std::int32_t type;
        std::int32_t handle;
        const char* weapon;
    } changes[] = {
        {static_cast<std::int32_t>(kxCarMine::StaticTypeName().id), free, "kxCarMine"},
        {12345, free + 1, "kxCarMine"},
        {static_cast<std::int32_t>(kxCarRocket::StaticTypeName().id), car->id, "kxCarMine"},
        {static_cast<std::int32_t>(kxCarRocket::StaticTypeName().id), free + 2, "kxCarRocket"},
        {-1, 0, ""},
    };
    for (const auto& c : changes)
    {
        LogCapture log;
        const std::int32_t message[2] = {c.type, c.handle};
        Send(car, kxCarSetWeapon, Bytes(message, sizeof message));
        std::u16string name;
        if (car->weapon != nullptr)
        {
            car->weapon->GetTypeName(name);
        }
        EXPECT_EQ(std::string(name.begin(), name.end()), c.weapon) << c.type;
    }

    car->cash = 20;
    const kxMPActionPayload take{1, 50, 0};
    Send(car, kxMPActionMessage, Bytes(&take, sizeof take));
    EXPECT_EQ(car->cash, -30);
    const kxMPActionPayload add{0, 5, 0};
    Send(car, kxMPActionMessage, Bytes(&add, sizeof add));
    EXPECT_EQ(car->cash, -25);
}

// On the host a weapon change and the horn device's handle go to the player; snapshots skip the driver's
// own machine.
TEST_F(CarNetworkTest, TheHostTellsThePlayersAndSparesTheDriversOwnMachineItsSnapshots)
{
    Host();
    kxCar* car = SpawnCar(coupe);
    std::vector<LoopbackHost::Frame> frames = host.TakeQueued();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].messageId, kxCarInit.Id());
    std::int32_t device = 0;
    std::memcpy(&device, frames[0].payload.data(), 4);
    EXPECT_EQ(device, car->special->id);

    kxCarWeapon* weapon = GiveCarMissile(car, 1);
    frames = host.TakeQueued();
    ASSERT_EQ(frames.size(), 1u);
    std::int32_t message[2] = {};
    std::memcpy(message, frames[0].payload.data(), 8);
    EXPECT_EQ(frames[0].target, car->id);
    EXPECT_EQ(message[0], static_cast<std::int32_t>(kxCarMissile::StaticTypeName().id));
    EXPECT_EQ(message[1], weapon->id);

    Step(car, 0.5f);
    frames = host.TakeQueued();
    int snapshots = 0;
    for (const LoopbackHost::Frame& frame : frames)
    {
        snapshots += frame.messageId == kxCarData.Id() && !frame.reliable && frame.payload.size() == 68 ? 1 : 0;
    }
    EXPECT_GE(snapshots, 9);
    EXPECT_LE(snapshots, 11);
    car->ownerPeer = host.PeerId();
    Step(car, 0.5f);
    EXPECT_TRUE(host.TakeQueued().empty());
}

} // namespace
