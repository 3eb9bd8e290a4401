/*
 * Implements the air strike, mine, missile and rocket a car can carry, and the functions that
 * create weapons and hand them to cars. A creator takes a weapon from its type's free list,
 * registers it and gives it to the car; Activate with a null car sends it back to the list. Firing
 * has two halves: Fire packs the aim and the car's state into a plain record for Send, and
 * OnLaunch or OnDrop turns that record into projectiles. Send passes the record to the server's
 * clients and handles it locally as well, so host and clients launch through the same code. On a
 * network client Send does nothing, and launches come from the host's messages.
 */
#include "game/vehicles/equipment/CarWeapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/Audio.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/EffectSound.h"
#include "game/effects/projectiles/Airstrike.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/effects/projectiles/Missile.h"
#include "game/effects/projectiles/Projectile.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Driver.h"

// Message names, whose ids tell the fire messages apart. kxCarWeaponFire is the one not listed in
// AcceptsPeerMessage; the other seven are.
const kxTypeName kxCarWeaponFire("kxCarWeaponFire");
const kxTypeName kxAirStrikeFire("kxAirStrikeFire");
const kxTypeName kxFlamerFire("kxFlamerFire");
const kxTypeName kxMineFire("kxMineFire");
const kxTypeName kxMiniGunFire("kxMiniGunFire");
const kxTypeName kxMiniGunData("kxMiniGunData");
const kxTypeName kxMissileFire("kxMissileFire");
const kxTypeName kxRocketFire("kxRocketFire");

// Weapons taken off their cars wait in these lists for reuse. A weapon that is destroyed must
// leave its list first, or CreateWeapon could hand out a dangling pointer.
std::vector<kxCarAirStrike*> CarAirStrikeFreeList;
std::vector<kxCarFlamer*> CarFlamerFreeList;
std::vector<kxCarMine*> CarMineFreeList;
std::vector<kxCarMiniGun*> CarMiniGunFreeList;
std::vector<kxCarMissile*> CarMissileFreeList;
std::vector<kxCarRocket*> CarRocketFreeList;

namespace
{

// Distances for PlaySound3D. A launch is given a much longer range than the sound of a weapon
// being picked up.
constexpr float kActiveNear = 100.0f;
constexpr float kActiveFar = 250.0f;
constexpr float kLaunchNear = 500.0f;
constexpr float kLaunchFar = 2000.0f;

// A network client shows what the host fires and fires nothing of its own: the host decides.
bool NetworkClient()
{
    // In a network game the host is the one with a server node. Outside a network game this is
    // false, so a single player fires normally.
    return CarGame != nullptr && CarGame->IsNetworkGame() && CarGame->ServerNode() == nullptr;
}

// The record of a fire message from its bytes; false (logged) when it is short or holds a non-finite float.
template <typename Record>
bool ReadRecord(const kxMessageHandler& weapon, const void* payload, std::int32_t size, Record& record)
{
    // A longer payload passes, and its first sizeof(Record) bytes are used. The floats are not
    // looked at here: handlers whose records hold floats call Finite on them afterwards. Copying
    // the bytes also means the payload need not be aligned for the record.
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof(Record)))
    {
        LogWarning(gLog, "car weapon %d: a fire message of %d bytes dropped", weapon.id, size);
        return false;
    }
    std::memcpy(&record, payload, sizeof(Record));
    return true;
}

// A NaN or infinity would carry on into the projectile's position, direction or speed, so the
// handlers test this before they play a sound or launch anything.
bool Finite(const kxLaunchPayload& p)
{
    return IsFinite(p.carPosition) && IsFinite(p.carRotation) && std::isfinite(p.carSpeed) &&
           IsFinite(p.aimOrigin) && IsFinite(p.aimDirection);
}

bool Finite(const kxMineFirePayload& p)
{
    bool finite = IsFinite(p.position);
    for (const kxMineFirePayload::Mine& mine : p.mines)
    {
        // One bad value in one mine rejects the whole drop, not just that mine.
        finite = finite && IsFinite(mine.velocity) && std::isfinite(mine.lifetime);
    }
    return finite;
}

// Makes a weapon of type T under the given handle and mounts it on the car. The game's entities
// are preferred, with the car's own manager as the fallback. A null car is allowed when the game's
// entities exist: the weapon is then registered but mounted nowhere. Callers must expect null when
// there is no manager or the handle is taken.
template <class T>
kxCarWeapon* CreateWeapon(std::vector<T*>& pool, kxCar* car, std::uint8_t flag, std::int32_t id)
{
    kxEntityManager* manager = GameEntities != nullptr ? GameEntities : (car != nullptr ? car->owner : nullptr);
    if (manager == nullptr)
    {
        return nullptr;
    }
    // Registering over a live entity would orphan it; a peer's handle is checked here too.
    if (id <= 0 || manager->FindEntity(id) != nullptr)
    {
        LogWarning(gLog, "%s: handle %d is not free; no weapon made", T::StaticTypeName().name.c_str(),
                   id);
        return nullptr;
    }
    // A pooled weapon still carries the state of its last use, so the flag and the car are set
    // anew here and Activate resets the rest.
    T* weapon = TakeLastOrNew(pool);
    weapon->creatorFlag = flag;
    weapon->car = car;
    // Registering comes before SetWeapon, so the car receives a weapon that is already a live
    // entity.
    manager->AddWithId(weapon, id);
    if (car != nullptr)
    {
        car->SetWeapon(weapon);
    }
    return weapon;
}

// Calls a creator with a fresh handle from the car's own manager. Item is deduced from the
// creator's return type, which lets weapons and the rock share this function.
template <class Item>
Item* GiveItem(Item* (*create)(kxCar*, std::uint8_t, std::int32_t), kxCar* car, std::uint8_t flag)
{
    if (car == nullptr || car->owner == nullptr)
    {
        return nullptr;
    }
    return create(car, flag, car->owner->FreeId());
}

// Takes the weapon out of play and pools it. The car pointer is cleared so that a pooled weapon,
// if destroyed later, does not reach for a car that may be gone. Removal from the manager comes
// before pooling, because a weapon in the free list can be registered again under another handle.
template <class T> void ReleaseWeapon(T* weapon, std::vector<T*>& pool)
{
    weapon->car = nullptr;
    if (weapon->owner != nullptr)
    {
        weapon->owner->Remove(weapon);
    }
    GiveBack(pool, weapon);
}

} // namespace

// ---- the base ----

bool kxCarWeapon::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                     std::int32_t sender)
{
    // Every weapon's fire messages: a weapon's own table then takes only its own.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxAirStrikeFire, kxPeerFrom::Host, 4, 4},
        {&kxFlamerFire, kxPeerFrom::Host, 1, 1},
        {&kxMineFire, kxPeerFrom::Host, sizeof(kxMineFirePayload), sizeof(kxMineFirePayload)},
        {&kxMiniGunFire, kxPeerFrom::Host, 1, 1},
        {&kxMiniGunData, kxPeerFrom::Host, sizeof(kxMiniGunDataPayload), sizeof(kxMiniGunDataPayload)},
        {&kxMissileFire, kxPeerFrom::Host, sizeof(kxLaunchPayload), sizeof(kxLaunchPayload)},
        {&kxRocketFire, kxPeerFrom::Host, sizeof(kxLaunchPayload), sizeof(kxLaunchPayload)},
    };
    // Each row names the host as the sender, which matches Send: a client puts no fire message on
    // the wire.
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxCarWeapon::kxCarWeapon(const char16_t* hudIconName, std::uint8_t flag0, std::uint8_t flag1)
{
    // Without video the icon stays null, so a weapon can still be made where nothing is drawn.
    hudIcon = gVideo != nullptr ? gVideo->GetTexture(hudIconName) : nullptr;
    hudFlags[0] = flag0;
    hudFlags[1] = flag1;
}

kxCarWeapon::~kxCarWeapon()
{
    // The car may carry another weapon by now, and that one must keep its place.
    if (car != nullptr && car->weapon == this)
    {
        car->weapon = nullptr;
    }
}

// Does nothing by default. In the overrides below the second flag means pressed and the third
// released; the first is unused there.
void kxCarWeapon::Trigger(bool, bool, bool) {}

// The one way out for every shot fired in this code. A client stops at once, without even local
// handling, so it cannot launch something the host did not decide. A host sends to its clients and
// then handles the message itself; without a server the local handling is all that happens.
void kxCarWeapon::Send(const kxTypeName& message, const void* payload, std::int32_t size)
{
    if (NetworkClient())
    {
        return;
    }
    if (kxServerNode* server = CarGame != nullptr ? CarGame->ServerNode() : nullptr)
    {
        RecordIdName(message.Id(), message.name);
        server->Send(id, message.Id(), payload, size, 0);
    }
    // The cast fits the handler's signature. The launch handlers copy the record out and leave the
    // caller's data unchanged.
    Handle(message.Id(), const_cast<void*>(payload), size, 0);
}

kxDriver* kxCarWeapon::Driver() const
{
    return car != nullptr ? car->GetDriver() : nullptr;
}

// The chassis stands for the shooter in the projectile calls below. It is null without a car, so
// the launch handlers test the car first.
kxCollisionGeom* kxCarWeapon::Shooter() const
{
    return car != nullptr ? car->GetChassis() : nullptr;
}

void kxCarWeapon::PlayAtCar(const char16_t* sound, bool launch) const
{
    if (car != nullptr && gEngine != nullptr && gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound3D(sound, car->GetPosition(), launch ? kLaunchNear : kActiveNear,
                                    launch ? kLaunchFar : kActiveFar, WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
}

// Records the car's pose, speed and aim at the moment of firing. The car must not be null: the
// missile tests it directly, and the rocket tests its driver, which cannot exist without a car.
// Without a driver the aim and the target keep the record's initial values. A downward aim is
// flattened, so a y of -0.5 becomes -0.01 while x and z stay as they are.
kxLaunchPayload kxCarWeapon::LaunchFrom(std::int32_t target) const
{
    kxLaunchPayload launch;
    launch.carPosition = car->GetPosition();
    launch.carRotation = car->GetRotation();
    launch.carSpeed = car->GetLinearVelocity().Length();
    if (const kxDriver* driver = Driver())
    {
        launch.aimOrigin = driver->aimOrigin;
        launch.aimDirection = driver->aimDirection;
        // Not into the ground.
        launch.aimDirection.y = std::max(launch.aimDirection.y, -0.01f);
        launch.target = target;
    }
    return launch;
}

// ---- air strike ----

kxCarAirStrike::kxCarAirStrike() : kxCarWeapon(u"Hud_Airstrike.KXT", 1, 1)
{
}

kxCarAirStrike::~kxCarAirStrike()
{
    EraseFirstValue(CarAirStrikeFreeList, this);
}

void kxCarAirStrike::Activate(kxCar* newCar, bool)
{
    // A null car means the weapon is being taken away. It is back in the pool after this call, so
    // nothing more may be set on it.
    if (newCar == nullptr)
    {
        ReleaseWeapon(this, CarAirStrikeFreeList);
        return;
    }
    car = newCar;
    used = 0;
    PlayAtCar(u"Airstrike_Active.WAV");
}

void kxCarAirStrike::Trigger(bool, bool pressed, bool)
{
    // Fires on the press alone; holding the trigger does not repeat.
    if (pressed)
    {
        Fire();
    }
}

void kxCarAirStrike::Fire()
{
    if (car == nullptr)
    {
        return;
    }
    // The car's own handle is the last resort. With lastTarget 0 and aimTarget 17 the strike goes
    // to 17; with both 0, or without a driver, it goes to the car itself.
    std::int32_t target = car->id;
    if (const kxDriver* driver = Driver())
    {
        target = driver->lastTarget != 0 ? driver->lastTarget : driver->aimTarget != 0 ? driver->aimTarget : car->id;
    }
    Send(kxAirStrikeFire, &target, sizeof target);
    // Set here as well as in OnLaunch, because on a network client Send returns before OnLaunch
    // can run.
    used = 1;
}

// Fires without a trigger press, but for the value 1 alone; other values are ignored.
void kxCarAirStrike::OnWeaponFire(const std::int32_t* value)
{
    if (*value == 1)
    {
        Fire();
    }
}

void kxCarAirStrike::OnLaunch(void* payload, std::int32_t size, std::int32_t)
{
    // The whole record is this one handle, so there are no floats to test.
    std::int32_t target = 0;
    if (!ReadRecord(*this, payload, size, target) || car == nullptr)
    {
        return;
    }
    PlayAtCar(u"Airstrike_Start.WAV", true);
    used = 1;
    kxAirstrike::Launch(Shooter(), target);
}

// ---- mine ----

kxCarMine::kxCarMine() : kxCarWeapon(u"Hud_Mine.KXT", 0, 0)
{
    kxMine::LoadResources();
}

kxCarMine::~kxCarMine()
{
    EraseFirstValue(CarMineFreeList, this);
}

void kxCarMine::Activate(kxCar* newCar, bool)
{
    // Cleared before the null test, so a launcher goes back to the pool disarmed as well.
    armed = 0;
    if (newCar == nullptr)
    {
        ReleaseWeapon(this, CarMineFreeList);
        return;
    }
    car = newCar;
    drops = kDrops;
    hold = 0.0f;
    PlayAtCar(u"Mine_Active.WAV");
}

void kxCarMine::Trigger(bool, bool pressed, bool released)
{
    if (drops <= 0)
    {
        return;
    }
    // Pressing arms the launcher and releasing drops the mines. A release without an earlier
    // press, such as when the weapon arrives with the trigger already down, does nothing.
    if (pressed)
    {
        armed = 1;
        hold = 0.0f;
    }
    else if (released && armed != 0)
    {
        // The hold becomes the mines' lifetime, give or take a quarter and never under 1. A hold
        // of 3 gives 2.75 to 3.25; a hold of 0.4 is first raised to 1 and so gives 1 to 1.25.
        hold = std::max(hold, 1.0f);
        Fire(std::max(hold + RandomFloat(-0.25f, 0.25f), 1.0f));
    }
}

void kxCarMine::Fire(float lifetime)
{
    // Tested again although Trigger looks at the drops, because OnWeaponFire comes here directly.
    if (car == nullptr || drops <= 0 || car->carType == nullptr)
    {
        return;
    }
    const Quaternion rotation = car->GetRotation();
    kxMineFirePayload drop;
    drop.position = RotateVector(rotation, car->carType->mineDropPoint) + car->GetPosition();
    for (int i = 0; i < 3; ++i)
    {
        // The car's +z points backwards: left, centre and right behind it.
        Vec3 direction{static_cast<float>(i - 1) + RandomFloat(-0.25f, 0.25f), 0.0f, 1.0f};
        direction.Normalize();
        // The push is 150 across the ground, with a small random hop upwards. Before the random
        // spread, the outer mines get about 106 sideways and 106 backwards, and the middle one 150
        // straight back. The car's own velocity is added next, so the mines leave relative to the
        // moving car.
        const Vec3 local{150.0f * direction.x, RandomFloat(26.0f, 50.0f), 150.0f * direction.z};
        drop.mines[i].velocity = RotateVector(rotation, local) + car->GetLinearVelocity();
        drop.mines[i].lifetime = lifetime;
    }
    Send(kxMineFire, &drop, sizeof drop);
    // The count and the arming belong to the side that fires; OnDrop leaves both alone.
    --drops;
    armed = 0;
}

void kxCarMine::OnWeaponFire(const std::int32_t* value)
{
    if (*value == 1)
    {
        // Uses the shortest lifetime Trigger can give, as there was no hold to measure.
        Fire(1.0f);
    }
}

void kxCarMine::OnDrop(void* payload, std::int32_t size, std::int32_t)
{
    kxMineFirePayload drop;
    if (!ReadRecord(*this, payload, size, drop) || car == nullptr)
    {
        return;
    }
    if (!Finite(drop))
    {
        LogWarning(gLog, "kxCarMine %d: a drop with a non-finite value dropped", id);
        return;
    }
    PlayAtCar(u"MineFire.WAV");
    // The random spread was drawn in Fire and travels in the record, so host and clients drop the
    // mines with the same velocities. Drawing it here would make them differ.
    for (const kxMineFirePayload::Mine& mine : drop.mines)
    {
        kxMine::Drop(Shooter(), drop.position, mine.velocity, mine.lifetime, 0);
    }
}

// ---- missile ----

kxCarMissile::kxCarMissile() : kxCarWeapon(u"Hud_Missile.KXT", 1, 1)
{
    kxMissile::LoadResources();
}

kxCarMissile::~kxCarMissile()
{
    EraseFirstValue(CarMissileFreeList, this);
}

void kxCarMissile::Activate(kxCar* newCar, bool)
{
    if (newCar == nullptr)
    {
        ReleaseWeapon(this, CarMissileFreeList);
        return;
    }
    car = newCar;
    // A pooled missile comes back with this still set from its last launch, which would keep it
    // from being drawn.
    used = 0;
    PlayAtCar(u"Missile_Active.WAV");
}

void kxCarMissile::Trigger(bool, bool pressed, bool)
{
    if (pressed)
    {
        Fire();
    }
}

void kxCarMissile::Fire()
{
    if (car == nullptr)
    {
        return;
    }
    // Zero is a valid result and means no target: OnLaunch then fires along the driver's aim
    // instead of at an entity.
    std::int32_t target = 0;
    if (const kxDriver* driver = Driver())
    {
        target = driver->lastTarget != 0 ? driver->lastTarget : driver->aimTarget;
    }
    const kxLaunchPayload launch = LaunchFrom(target);
    // Unlike the air strike, the missile leaves the used flag to OnLaunch. On a client it
    // therefore stays visible on the car until the host's launch arrives.
    Send(kxMissileFire, &launch, sizeof launch);
}

void kxCarMissile::OnUpdate(const float*)
{
    // The missile leaves a destroyed car once.
    if (car != nullptr && car->health == 0.0f && used == 0)
    {
        // Send leads to OnLaunch, which sets the used flag and so keeps the next update from
        // firing again.
        Fire();
    }
}

void kxCarMissile::OnRender(const kxRenderPayload* payload)
{
    // The mounted missile is drawn while it is unused and its car can be seen, and in those passes
    // the model takes part in.
    if (car == nullptr || car->visible == 0 || car->hidden != 0 || used != 0 || MissileModel == nullptr ||
        car->carType == nullptr || (MissileModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    // The car type gives the mounting point and direction in the car's own space, so both are
    // brought into the world with the car's present pose.
    const Quaternion rotation = car->GetRotation();
    const Matrix4 world = ForwardPlacement(RotateVector(rotation, car->carType->missileDirection),
                                           car->LocalToWorld(car->carType->missilePoint));
    // The model is shared, so the fader is set before drawing rather than trusted to be as the
    // last user left it.
    MissileModel->SetFloat(MissileModel->AddParameter(u"AlphaFader", 0, false), 0.0f);
    MissileModel->Render(world, payload->passIndex, payload->styleKey);
}

void kxCarMissile::OnWeaponFire(const std::int32_t* value)
{
    if (*value == 1)
    {
        Fire();
    }
}

void kxCarMissile::OnLaunch(void* payload, std::int32_t size, std::int32_t)
{
    kxLaunchPayload launch;
    if (!ReadRecord(*this, payload, size, launch) || car == nullptr || car->carType == nullptr)
    {
        return;
    }
    if (!Finite(launch))
    {
        LogWarning(gLog, "kxCarMissile %d: a launch with a non-finite value dropped", id);
        return;
    }
    PlayAtCar(u"Missile_Start.WAV", true);
    // The pose comes from the record, not from the car as it stands here. A client's copy of the
    // car may be elsewhere when the message arrives, and the launch should start from the host's
    // position.
    const Vec3 position = RotateVector(launch.carRotation, car->carType->missilePoint) + launch.carPosition;
    const Vec3 direction = RotateVector(launch.carRotation, car->carType->missileDirection);
    // A target handle selects the call that takes an entity; zero selects the one that takes the
    // driver's aim origin and direction.
    if (launch.target != 0)
    {
        kxMissile::FireAt(Shooter(), position, direction, launch.carSpeed, launch.target);
    }
    else
    {
        kxMissile::Fire(Shooter(), launch.aimOrigin, launch.aimDirection, position, direction, launch.carSpeed);
    }
    used = 1;
}

// ---- rocket ----

kxCarRocket::kxCarRocket() : kxCarWeapon(u"Hud_Rocket.KXT", 1, 0)
{
    kxRocket::LoadResources();
}

kxCarRocket::~kxCarRocket()
{
    EraseFirstValue(CarRocketFreeList, this);
}

void kxCarRocket::Activate(kxCar* newCar, bool)
{
    if (newCar == nullptr)
    {
        ReleaseWeapon(this, CarRocketFreeList);
        return;
    }
    car = newCar;
    // Rebuilt each time, since a pooled weapon may go to a car of another type with other
    // launchers. New pods start loaded.
    pods.clear();
    if (car->carType != nullptr)
    {
        for (const kxCarType::Launcher& launcher : car->carType->rocketLaunchers)
        {
            pods.push_back(Pod{launcher.point, launcher.direction, 0.0f});
        }
    }
    // Two rockets for each pod: four launchers give eight. A car without a type or launchers gets
    // none, and the trigger then does nothing.
    rockets = 2 * static_cast<std::int32_t>(pods.size());
    nextPod = 0;
    PlayAtCar(u"Rocket_Active.WAV");
}

void kxCarRocket::Trigger(bool, bool pressed, bool)
{
    if (pressed && rockets > 0)
    {
        Fire();
    }
}

float kxCarRocket::AmmoFraction() const
{
    // With two pods and three rockets left this is 3 / 4 = 0.75. The empty case avoids dividing by
    // zero.
    return pods.empty() ? 0.0f : static_cast<float>(rockets) / (2.0f * static_cast<float>(pods.size()));
}

void kxCarRocket::Fire()
{
    // A car without a driver fires no rocket, not even the last one of a destroyed car. A driver
    // also proves there is a car, which LaunchFrom needs.
    const kxDriver* driver = Driver();
    if (driver == nullptr)
    {
        return;
    }
    const kxLaunchPayload launch = LaunchFrom(driver->aimTarget);
    Send(kxRocketFire, &launch, sizeof launch);
}

void kxCarRocket::OnUpdate(const float* dt)
{
    for (Pod& pod : pods)
    {
        // Stopping at exactly zero matters: drawing and launching both compare the reload with
        // 0.0f to see whether a pod is loaded.
        pod.reload = std::max(pod.reload - *dt, 0.0f);
    }
    // A destroyed car fires one last rocket and empties.
    if (car != nullptr && car->health == 0.0f && rockets > 0)
    {
        // The order counts. OnLaunch refuses to launch at zero rockets, so the rest are thrown
        // away after the shot, whether or not the pod was ready for it.
        Fire();
        rockets = 0;
    }
}

void kxCarRocket::OnRender(const kxRenderPayload* payload)
{
    if (car == nullptr || car->visible == 0 || car->hidden != 0 || rockets <= 0 || RocketModel == nullptr ||
        (RocketModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    RocketModel->SetFloat(RocketModel->AddParameter(u"AlphaFader", 0, false), 0.0f);
    const Quaternion rotation = car->GetRotation();
    // Draws one rocket in each loaded pod, up to the number left. With four loaded pods and three
    // rockets, the last pod stays empty; a reloading pod is skipped and does not count.
    std::int32_t shown = 0;
    for (const Pod& pod : pods)
    {
        if (shown >= rockets)
        {
            break;
        }
        if (pod.reload == 0.0f)
        {
            const Matrix4 world = ForwardPlacement(RotateVector(rotation, pod.direction), car->LocalToWorld(pod.point));
            RocketModel->Render(world, payload->passIndex, payload->styleKey);
            ++shown;
        }
    }
}

void kxCarRocket::OnWeaponFire(const std::int32_t* value)
{
    if (*value == 1)
    {
        Fire();
    }
}

void kxCarRocket::OnLaunch(void* payload, std::int32_t size, std::int32_t)
{
    kxLaunchPayload launch;
    // An empty launcher launches nothing: the count would go below zero and the pods have nothing to hold.
    if (!ReadRecord(*this, payload, size, launch) || car == nullptr || pods.empty() || rockets <= 0)
    {
        return;
    }
    if (!Finite(launch))
    {
        LogWarning(gLog, "kxCarRocket %d: a launch with a non-finite value dropped", id);
        return;
    }
    // The pods take turns: with four pods, a nextPod of 5 picks pod 1.
    Pod& pod = pods[static_cast<std::size_t>(nextPod) % pods.size()];
    // A pod that is still reloading refuses the shot before anything changes, so no rocket is
    // spent and the next attempt tries the same pod.
    if (pod.reload != 0.0f)
    {
        return;
    }
    const Vec3 position = RotateVector(launch.carRotation, pod.point) + launch.carPosition;
    const Vec3 direction = RotateVector(launch.carRotation, pod.direction);
    PlayAtCar(u"Rocket_Start.WAV", true);
    if (launch.target != 0)
    {
        kxRocket::FireAt(Shooter(), position, direction, launch.carSpeed, launch.target);
    }
    else
    {
        kxRocket::Fire(Shooter(), launch.aimOrigin, launch.aimDirection, position, direction, launch.carSpeed);
    }
    // Reload, turn and count change here rather than in Fire, so a client that receives the launch
    // keeps the same ammunition state as the host.
    pod.reload = 1.0f;
    ++nextPod;
    --rockets;
}

// ---- creators ----

kxCarWeapon* CreateCarAirStrike(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    // The Create functions take the handle from the caller, who may have received it from a peer.
    // The Give functions further down draw a free one instead.
    return CreateWeapon(CarAirStrikeFreeList, car, flag, id);
}

kxCarWeapon* CreateCarFlamer(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    return CreateWeapon(CarFlamerFreeList, car, flag, id);
}

kxCarWeapon* CreateCarMine(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    return CreateWeapon(CarMineFreeList, car, flag, id);
}

kxCarWeapon* CreateCarMiniGun(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    return CreateWeapon(CarMiniGunFreeList, car, flag, id);
}

kxCarWeapon* CreateCarMissile(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    return CreateWeapon(CarMissileFreeList, car, flag, id);
}

kxCarWeapon* CreateCarRocket(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    return CreateWeapon(CarRocketFreeList, car, flag, id);
}

// Follows the same steps as CreateWeapon, but the car and its manager are required and there is no
// fallback to the game's entities. The rock goes into the car's special place, so it does not
// replace the weapon.
kxCarSpecial* CreateCarRock(kxCar* car, std::uint8_t flag, std::int32_t id)
{
    if (car == nullptr || car->owner == nullptr)
    {
        return nullptr;
    }
    if (id <= 0 || car->owner->FindEntity(id) != nullptr)
    {
        LogWarning(gLog, "kxCarRock: handle %d is not free; no rock made", id);
        return nullptr;
    }
    kxCarRock* rock = TakeLastOrNew(CarRockFreeList);
    rock->creatorFlag = flag;
    car->owner->AddWithId(rock, id);
    car->SetSpecial(rock);
    return rock;
}

kxCarWeapon* GiveCarAirStrike(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarAirStrike, car, flag);
}

kxCarWeapon* GiveCarFlamer(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarFlamer, car, flag);
}

kxCarWeapon* GiveCarMine(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarMine, car, flag);
}

kxCarWeapon* GiveCarMiniGun(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarMiniGun, car, flag);
}

kxCarWeapon* GiveCarMissile(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarMissile, car, flag);
}

kxCarWeapon* GiveCarRocket(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarRocket, car, flag);
}

kxCarSpecial* GiveCarRock(kxCar* car, std::uint8_t flag)
{
    return GiveItem(&CreateCarRock, car, flag);
}

// Finds the creator for a weapon's type id, or null for an id it does not know, which the caller
// must test for. The rock is not in the table because its creator returns a kxCarSpecial, which
// does not fit this function type.
kxCarWeaponCreator FindCarWeaponCreator(std::uint32_t typeId)
{
    const struct
    {
        std::uint32_t typeId;
        kxCarWeaponCreator create;
    } creators[] = {
        {kxCarFlamer::StaticTypeName().id, &CreateCarFlamer},     {kxCarMine::StaticTypeName().id, &CreateCarMine},
        {kxCarMiniGun::StaticTypeName().id, &CreateCarMiniGun},   {kxCarMissile::StaticTypeName().id, &CreateCarMissile},
        {kxCarRocket::StaticTypeName().id, &CreateCarRocket},     {kxCarAirStrike::StaticTypeName().id, &CreateCarAirStrike},
    };
    for (const auto& row : creators)
    {
        if (row.typeId == typeId)
        {
            return row.create;
        }
    }
    return nullptr;
}
