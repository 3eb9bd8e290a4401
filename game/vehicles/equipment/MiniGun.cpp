// The chain gun: it deploys out of the car, spins up while the trigger is held and fires a hundred rounds a
// second at full spin, throwing casings out of its ejection port.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/AudioChannel.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/net/NetNode.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/EffectSound.h"
#include "game/effects/marks/Shell.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/equipment/CarWeapon.h"

namespace
{

constexpr float kNear = 500.0f;
constexpr float kMiniGunFar = 2000.0f;
constexpr float kDataInterval = 0.25f;
constexpr float kCasingInterval = 0.25f;
constexpr float kBulletInterval = 0.01f;

Vec3 Jitter(float x, float y, float z, float spread)
{
    return {x + RandomFloat(-spread, spread), y + RandomFloat(-spread, spread), RandomFloat(-spread, spread) + z};
}

Vec3 Normalised(Vec3 v)
{
    v.Normalize();
    return v;
}

} // namespace

kxCarMiniGun::kxCarMiniGun() : kxCarWeapon(u"Hud_ChainGun.KXT", 1, 0)
{
    fireSound = CreateEffectChannel(u"Chain_Fire.WAV", kNear, kMiniGunFar);
    kxBullet::LoadResources();
    kxShell::LoadResources();
    model = new kxMeshInstance(u"Models\\Chaingun.KXM", u"");
    model->SetParent(GameParameters);
}

kxCarMiniGun::~kxCarMiniGun()
{
    // The gun may be parked in the free list, so it takes its own entry out; otherwise the list
    // would keep a pointer to a deleted gun.
    EraseFirstValue(CarMiniGunFreeList, this);
    ReleaseSensor();
    DestroyEffectChannel(fireSound);
    delete model;
}

void kxCarMiniGun::ReleaseSensor()
{
    // Clearing the pointer makes a second call harmless: the wind-down, Activate() and the
    // destructor may each come after the sensor has gone.
    if (sensor != nullptr)
    {
        sensor->Release();
        sensor = nullptr;
    }
}

// A null car puts the gun away: its sound and sensor stop, the owner drops it and it joins the
// free list. A real car gets a full magazine and a stowed gun with its barrels at rest.
void kxCarMiniGun::Activate(kxCar* newCar, bool sameType)
{
    firing = 0;
    if (newCar == nullptr)
    {
        if (fireSound != nullptr)
        {
            fireSound->Stop();
        }
        ReleaseSensor();
        spin = 0.0f;
        car = nullptr;
        if (owner != nullptr)
        {
            owner->Remove(this);
        }
        GiveBack(CarMiniGunFreeList, this);
        return;
    }
    car = newCar;
    rounds = kRounds;
    deploy = spin = barrelAngle = 0.0f;
    // A chain gun handed over for another keeps quiet.
    if (!sameType || creatorFlag == 0)
    {
        PlayAtCar(u"Chain_Active.WAV");
    }
    dataTimer = 0.0f;
    spreadFactor = 1.0f;
    tracer = 0.005f;
    bulletsFired = 0;
}

void kxCarMiniGun::Trigger(bool held, bool, bool)
{
    // No stop message is needed in the cases turned away here: Activate() clears firing when the
    // car goes, OnUpdate() does so for a wrecked car and Shoot() on the last round.
    if (car == nullptr || car->health == 0.0f || rounds <= 0)
    {
        return;
    }
    if (held)
    {
        Start();
    }
    else
    {
        Stop();
    }
}

// Only asks for fire; firing itself changes in OnMiniGunFire(). Until it does, each further call
// with the trigger held sends again.
void kxCarMiniGun::Start()
{
    if (firing == 0)
    {
        const std::uint8_t on = 1;
        Send(kxMiniGunFire, &on, 1);
    }
}

void kxCarMiniGun::Stop()
{
    if (firing != 0)
    {
        const std::uint8_t off = 0;
        Send(kxMiniGunFire, &off, 1);
    }
}

void kxCarMiniGun::OnWeaponFire(const std::int32_t* value)
{
    const std::uint8_t on = *value == 1 ? 1 : 0;
    Send(kxMiniGunFire, &on, 1);
}

void kxCarMiniGun::OnMiniGunFire(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || size < 1)
    {
        LogWarning(gLog, "kxCarMiniGun %d: a fire message of %d bytes dropped", id, size);
        return;
    }
    const std::uint8_t value = *static_cast<const std::uint8_t*>(payload);
    if (value == 0)
    {
        firing = 0;
    }
    else if (value == 1 && firing == 0)
    {
        PlayAtCar(u"Chain_Start.WAV", true);
        firing = 1;
    }
}

void kxCarMiniGun::OnMiniGunData(void* payload, std::int32_t size, std::int32_t)
{
    kxMiniGunDataPayload data;
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof data))
    {
        LogWarning(gLog, "kxCarMiniGun %d: aim data of %d bytes dropped", id, size);
        return;
    }
    std::memcpy(&data, payload, sizeof data);
    // A NaN or infinity would carry on into the origin and direction of the bullets. Dropping the
    // message keeps the last good aim.
    if (!IsFinite(data.aimOrigin) || !IsFinite(data.aimDirection))
    {
        LogWarning(gLog, "kxCarMiniGun %d: aim data with a non-finite value dropped", id);
        return;
    }
    aim = data;
}

void kxCarMiniGun::OnUpdate(const float* step)
{
    if (car == nullptr || car->carType == nullptr)
    {
        return;
    }
    const float dt = *step;
    deploy = std::min(deploy + dt, 1.0f);
    if (car->health == 0.0f)
    {
        firing = 0;
    }
    const float old = spin;
    // Spin climbs by dt, so full spin takes one second from rest. Released, it loses a share of
    // what is left, 8% in a step of 0.02 s, so it drops fast at first and then trails off.
    spin = firing != 0 ? spin + dt : LerpClamped(spin, 0.0f, 4.0f * dt);
    spin = std::clamp(spin, 0.0f, 1.0f);
    dataTimer -= dt;

    const Quaternion rotation = car->GetRotation();
    // The muzzle is taken from the fully deployed position, whatever deploy has reached.
    const Vec3 muzzle = RotateVector(rotation, car->carType->chainGunEnd) + car->GetPosition();
    const Vec3 forward = RotateVector(rotation, Vec3{0.0f, 0.0f, -1.0f});
    if (spin != 0.0f)
    {
        kxMiniGunDataPayload data;
        const kxDriver* driver = Driver();
        if (driver != nullptr && driver->aimDirection.Length() > 1e-6f)
        {
            data.aimOrigin = driver->aimOrigin;
            data.aimDirection = driver->aimDirection;
        }
        else
        {
            // Nobody aims: the gun shoots where the car points.
            data.aimOrigin = muzzle;
            data.aimDirection = forward;
        }
        // dataTimer runs down while the barrels rest too, so after a pause the first turning step
        // sends at once; from then on it is one message per kDataInterval.
        if (kxServerNode* server = CarGame != nullptr ? CarGame->ServerNode() : nullptr; server && dataTimer < 0.0f)
        {
            RecordIdName(kxMiniGunData.Id(), kxMiniGunData.name);
            server->Send(id, kxMiniGunData.Id(), &data, sizeof data, 0);
            dataTimer = kDataInterval;
        }
        // The gun gets its aim on each step with spin, not just every kDataInterval, and gets it
        // before Shoot() below reads aim.
        kxSend(this, kxMiniGunData, data);
    }

    // Comparing spin before and after the step makes each crossing of the threshold act once. A
    // spin of exactly kFiringSpin counts as not firing in both tests.
    if (old <= kFiringSpin && spin > kFiringSpin)
    {
        if (fireSound != nullptr)
        {
            fireSound->Play(true);
        }
        // Time left over from an earlier burst would upset the start of this one. From zero, the
        // first round already goes in this same step.
        bulletTime = casingTime = 0.0f;
    }
    else if (old > kFiringSpin && spin <= kFiringSpin)
    {
        if (fireSound != nullptr)
        {
            fireSound->Stop();
        }
        PlayAtCar(u"Chain_End.WAV", true);
        ReleaseSensor();
    }

    if (spin > kFiringSpin)
    {
        // Both timers run on time scaled by spin, so the gun fires more slowly below full spin: at
        // half spin a round takes 0.02 s. The ratio holds at any spin: 0.25 / 0.01 = 25 rounds to
        // a sensor.
        bulletTime += spin * dt;
        casingTime += spin * dt;
        Matrix4 turn = IdentityMatrix;
        turn.SetRotation(rotation);
        Shoot(muzzle, turn);
        flashTimer -= dt;
        if (flashTimer <= 0.0f)
        {
            flash = flash != 0 ? 0 : 1;
            flashTimer = RandomFloat(0.025f, 0.075f);
        }
    }
    // At full spin this is 25 turns a second: a step of 0.01 s adds a quarter turn. fmod keeps the
    // angle within one turn, so it doesn't lose precision as it grows.
    barrelAngle = std::fmod(barrelAngle + 2.0f * kPi * dt * spin * 25.0f, 2.0f * kPi);
    if (fireSound != nullptr)
    {
        fireSound->SetPosition(car->GetPosition());
        fireSound->SetVelocity(car->GetLinearVelocity());
    }
}

void kxCarMiniGun::Shoot(const Vec3& muzzle, const Matrix4& turn)
{
    // The sensor comes before the rounds because the shells below are handed it. casingTime starts
    // a burst at zero, so the first firing step already makes one; each new sensor replaces the
    // last.
    while (casingTime >= 0.0f)
    {
        ReleaseSensor();
        const Vec3 eject = Jitter(0.5f, 1.0f, 0.0f, 0.125f).TransformNormal(turn);
        sensor = kxShellSensor::Spawn(muzzle, eject * 100.0f);
        casingTime -= kCasingInterval;
    }
    const Vec3 forward = Vec3{0.0f, 0.0f, -1.0f}.TransformNormal(turn);
    // Fires as many rounds as the step has time for. With bulletTime at 0.025 three go, at 0.025,
    // 0.015 and 0.005, and the -0.005 left over delays the next one.
    while (bulletTime >= 0.0f && rounds > 0)
    {
        // The vertical spread is a third of the horizontal. One offset serves both bullet and
        // tracer, so the two stray alike.
        const Vec3 spread = Vec3{RandomFloat(-0.025f, 0.025f), RandomFloat(-0.008333334f, 0.008333334f),
                                 RandomFloat(-0.025f, 0.025f)} *
                            spreadFactor;
        // Bullets fly along the aim; the tracer leaves the muzzle along the barrels.
        const Vec3 direction = Normalised(aim.aimDirection + spread);
        const Vec3 trail = Normalised(forward + spread);
        kxBullet::Fire(Shooter(), aim.aimOrigin, direction, muzzle, trail, tracer != 0.0f, 1.0f);
        const Vec3 velocity = Jitter(0.5f, 1.0f, 0.0f, 0.25f).TransformNormal(turn) * 100.0f;
        const Vec3 tumble{RandomFloat(-10.0f, 10.0f), RandomFloat(-10.0f, 10.0f), RandomFloat(-10.0f, 10.0f)};
        kxShell::Spawn(muzzle, IdentityQuaternion, velocity, tumble, sensor);
        bulletTime -= kBulletInterval;
        ++bulletsFired;
        // The last round stops the burst: the barrels spin down.
        if (--rounds == 0)
        {
            firing = 0;
        }
    }
}

void kxCarMiniGun::OnRender(const kxRenderPayload* payload)
{
    if (car == nullptr || car->carType == nullptr || car->visible == 0 || car->hidden != 0 || model == nullptr ||
        (model->passMask & payload->passMask) == 0)
    {
        return;
    }
    const kxCarType& type = *car->carType;
    const Vec3 local = LerpVec3(type.chainGunStart, type.chainGunEnd, deploy);
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(car->GetRotation(), car->LocalToWorld(local));
    for (const std::unique_ptr<kxMeshNode>& node : model->nodes)
    {
        if (node->name == u"vulcan_rotate")
        {
            node->rotation = Quaternion::FromAxisAngle(ZAxis, barrelAngle);
        }
        else if (node->name == u"vulcan_flame")
        {
            // A new random roll on each draw keeps the flame from looking like a fixed picture.
            node->rotation = Quaternion::FromAxisAngle(ZAxis, RandomFloat(0.0f, 2.0f * kPi));
        }
    }
    model->SetFloat(model->AddParameter(u"AlphaFader", 0, false), spin > kFiringSpin && flash != 0 ? 1.0f : 0.0f);
    model->Render(world, payload->passIndex, payload->styleKey);
}
