#pragma once
// A car's weapon: one at a time, mounted with kxCar::SetWeapon. Firing is split so that every machine of a
// network game shows the same shot: the firing side builds a fire message, the host sends it to the peers
// addressed to the weapon's handle, and then the weapon hands it to itself; the handler plays the sound and
// launches the projectile. Mission scripts fire with kxCarWeaponFire; drivers call Fire directly. Weapons
// live in per-class free lists: the creators take one (or make one), register it under the handle they are
// given and mount it; a weapon taken off its car leaves the registry and goes back to its list.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxAudioChannel;
class kxCar;
class kxCarSpecial;
class kxCollisionBox;
class kxCollisionGeom;
class kxDriver;
class kxMeshInstance;
class kxShellSensor;
class kxTexture;

// int32: 1 fires or switches on, anything else switches off.
extern const kxTypeName kxCarWeaponFire;
// The fire messages; the host sends them to the peers too.
extern const kxTypeName kxAirStrikeFire;
extern const kxTypeName kxFlamerFire;
extern const kxTypeName kxMineFire;
extern const kxTypeName kxMiniGunFire;
extern const kxTypeName kxMiniGunData;
extern const kxTypeName kxMissileFire;
extern const kxTypeName kxRocketFire;

// kxMissileFire and kxRocketFire, 60 bytes.
struct kxLaunchPayload
{
    Vec3 carPosition;
    Quaternion carRotation;
    float carSpeed = 0.0f;
    Vec3 aimOrigin;
    Vec3 aimDirection;
    std::int32_t target = 0;
};
static_assert(sizeof(kxLaunchPayload) == 60);

// kxMineFire, 60 bytes: where the three mines leave the car and how each flies.
struct kxMineFirePayload
{
    struct Mine
    {
        Vec3 velocity;
        float lifetime = 0.0f;
    };
    Vec3 position;
    Mine mines[3];
};
static_assert(sizeof(kxMineFirePayload) == 60);

// kxMiniGunData, 24 bytes: the driver's aim.
struct kxMiniGunDataPayload
{
    Vec3 aimOrigin;
    Vec3 aimDirection;
};
static_assert(sizeof(kxMiniGunDataPayload) == 24);

class kxCarWeapon : public kxEntity
{
    KX_DECLARE_TYPE(kxCarWeapon)

public:
    // A client takes the fire messages the host relays; anything else from the network is logged and dropped.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    kxCarWeapon(const char16_t* hudIconName, std::uint8_t flag0, std::uint8_t flag1);
    ~kxCarWeapon() override;

    // With a car: armed (`sameType`: the car had a weapon of this class before). Null: disarmed, out of the
    // registry and back on the class's list.
    virtual void Activate(kxCar* newCar, bool sameType) = 0;
    // A trigger held this step, pressed this step, released this step.
    virtual void Trigger(bool held, bool pressed, bool released);
    // What is left, 0 to 1.
    virtual float AmmoFraction() const = 0;

    // Not owned; null while pooled.
    kxCar* car = nullptr;
    kxTexture* hudIcon = nullptr;
    std::uint8_t hudFlags[2] = {};
    // Set by the creators; a chain gun replacing a chain gun keeps quiet when it is set.
    std::uint8_t creatorFlag = 0;
    // Single-shot weapons: 1 once fired.
    std::uint8_t used = 0;

protected:
    // The host tells the peers, reliably, then the weapon itself.
    void Send(const kxTypeName& message, const void* payload, std::int32_t size);
    // The car's driver; null without car or driver.
    kxDriver* Driver() const;
    kxCollisionGeom* Shooter() const;
    // A one-shot sound at the car: activations are heard up to 250, launches up to 2000.
    void PlayAtCar(const char16_t* sound, bool launch = false) const;
    // Removes the weapon from its registry.
    void Unregister();
    // The missile's and the rocket's fire message: the car's place and speed, the driver's aim.
    kxLaunchPayload LaunchFrom(std::int32_t target) const;
};

class kxCarAirStrike : public kxCarWeapon
{
    KX_DECLARE_TYPE(kxCarAirStrike)
    KX_DECLARE_HANDLERS(kxCarAirStrike, kxEntity, kxOn<kxCarWeaponFire, &kxCarAirStrike::OnWeaponFire>,
                        kxOn<kxAirStrikeFire, &kxCarAirStrike::OnLaunch>)

public:
    kxCarAirStrike();
    ~kxCarAirStrike() override;
    void Activate(kxCar* newCar, bool sameType) override;
    void Trigger(bool held, bool pressed, bool released) override;
    float AmmoFraction() const override { return used != 0 ? 0.0f : 1.0f; }
    // At the driver's last target, else its aim target, else the car itself.
    void Fire();
    void OnWeaponFire(const std::int32_t* value);
    void OnLaunch(void* payload, std::int32_t size, std::int32_t sender);
};

class kxCarFlamer : public kxCarWeapon
{
    KX_DECLARE_TYPE(kxCarFlamer)
    KX_DECLARE_HANDLERS(kxCarFlamer, kxEntity, kxOn<kxSceneAdd, &kxCarFlamer::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxCarFlamer::OnSceneDel>,
                        kxOn<kxCarWeaponFire, &kxCarFlamer::OnWeaponFire>,
                        kxOn<kxFlamerFire, &kxCarFlamer::OnFlamerFire>, kxOn<kxUpdate, &kxCarFlamer::OnUpdate>,
                        kxOn<kxRender, &kxCarFlamer::OnRender>,
                        kxOn<kxCollisionCull, &kxCarFlamer::OnCollisionCull>,
                        kxOn<kxContact, &kxCarFlamer::OnContact>)

public:
    static constexpr float kFuel = 15.0f;
    // The flame reaches full strength in a quarter of a second and dies down as fast.
    static constexpr float kRise = 4.0f;
    // Full strength harms what it touches.
    static constexpr float kHarmful = 0.9f;

    kxCarFlamer();
    ~kxCarFlamer() override;
    void Activate(kxCar* newCar, bool sameType) override;
    void Trigger(bool held, bool pressed, bool released) override;
    float AmmoFraction() const override { return fuel / kFuel; }
    void SwitchOn();
    void SwitchOff();
    void OnSceneAdd();
    void OnSceneDel();
    void OnWeaponFire(const std::int32_t* value);
    void OnFlamerFire(void* payload, std::int32_t size, std::int32_t sender);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);

    float fuel = kFuel;
    std::uint8_t firing = 0;
    float strength = 0.0f;
    std::vector<float> phases;
    std::vector<kxCollisionBox*> boxes;

private:
    void DeleteBoxes();

    kxAudioChannel* loopSound = nullptr;
};

class kxCarMine : public kxCarWeapon
{
    KX_DECLARE_TYPE(kxCarMine)
    KX_DECLARE_HANDLERS(kxCarMine, kxEntity, kxOn<kxCarWeaponFire, &kxCarMine::OnWeaponFire>,
                        kxOn<kxMineFire, &kxCarMine::OnDrop>)

public:
    static constexpr std::int32_t kDrops = 9;

    kxCarMine();
    ~kxCarMine() override;
    void Activate(kxCar* newCar, bool sameType) override;
    void Trigger(bool held, bool pressed, bool released) override;
    float AmmoFraction() const override { return static_cast<float>(drops) / kDrops; }
    // Three mines fanning out behind the car, left, centre and right.
    void Fire(float lifetime);
    void OnWeaponFire(const std::int32_t* value);
    void OnDrop(void* payload, std::int32_t size, std::int32_t sender);

    std::int32_t drops = kDrops;
    std::uint8_t armed = 0;
    // How long the trigger has been held; the mines live at least that long.
    float hold = 0.0f;
};

class kxCarMiniGun : public kxCarWeapon
{
    KX_DECLARE_TYPE(kxCarMiniGun)
    KX_DECLARE_HANDLERS(kxCarMiniGun, kxEntity, kxOn<kxUpdate, &kxCarMiniGun::OnUpdate>,
                        kxOn<kxRender, &kxCarMiniGun::OnRender>,
                        kxOn<kxCarWeaponFire, &kxCarMiniGun::OnWeaponFire>,
                        kxOn<kxMiniGunFire, &kxCarMiniGun::OnMiniGunFire>,
                        kxOn<kxMiniGunData, &kxCarMiniGun::OnMiniGunData>)

public:
    static constexpr std::int32_t kRounds = 1000;
    // Spin above which the barrels fire.
    static constexpr float kFiringSpin = 0.125f;

    kxCarMiniGun();
    ~kxCarMiniGun() override;
    void Activate(kxCar* newCar, bool sameType) override;
    void Trigger(bool held, bool pressed, bool released) override;
    float AmmoFraction() const override { return static_cast<float>(rounds) * 0.001f; }
    void Start();
    void Stop();
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    void OnWeaponFire(const std::int32_t* value);
    void OnMiniGunFire(void* payload, std::int32_t size, std::int32_t sender);
    void OnMiniGunData(void* payload, std::int32_t size, std::int32_t sender);

    std::int32_t rounds = kRounds;
    float deploy = 0.0f;
    float spin = 0.0f;
    float barrelAngle = 0.0f;
    std::uint8_t firing = 0;
    float bulletTime = 0.0f;
    float casingTime = 0.0f;
    std::uint8_t flash = 0;
    float flashTimer = 0.0f;
    float dataTimer = 0.0f;
    float spreadFactor = 1.0f;
    float tracer = 0.005f;
    kxMiniGunDataPayload aim;
    // Bullets fired since activation.
    std::int32_t bulletsFired = 0;

private:
    void Shoot(const Vec3& muzzle, const Matrix4& turn);
    void ReleaseSensor();

    kxAudioChannel* fireSound = nullptr;
    kxShellSensor* sensor = nullptr;
    kxMeshInstance* model = nullptr;
};

class kxCarMissile : public kxCarWeapon
{
    KX_DECLARE_TYPE(kxCarMissile)
    KX_DECLARE_HANDLERS(kxCarMissile, kxEntity, kxOn<kxUpdate, &kxCarMissile::OnUpdate>,
                        kxOn<kxRender, &kxCarMissile::OnRender>,
                        kxOn<kxCarWeaponFire, &kxCarMissile::OnWeaponFire>,
                        kxOn<kxMissileFire, &kxCarMissile::OnLaunch>)

public:
    kxCarMissile();
    ~kxCarMissile() override;
    void Activate(kxCar* newCar, bool sameType) override;
    void Trigger(bool held, bool pressed, bool released) override;
    float AmmoFraction() const override { return used != 0 ? 0.0f : 1.0f; }
    void Fire();
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    void OnWeaponFire(const std::int32_t* value);
    void OnLaunch(void* payload, std::int32_t size, std::int32_t sender);
};

class kxCarRocket : public kxCarWeapon
{
    KX_DECLARE_TYPE(kxCarRocket)
    KX_DECLARE_HANDLERS(kxCarRocket, kxEntity, kxOn<kxUpdate, &kxCarRocket::OnUpdate>,
                        kxOn<kxRender, &kxCarRocket::OnRender>,
                        kxOn<kxCarWeaponFire, &kxCarRocket::OnWeaponFire>,
                        kxOn<kxRocketFire, &kxCarRocket::OnLaunch>)

public:
    struct Pod
    {
        Vec3 point;
        Vec3 direction;
        // Seconds until the pod may launch again.
        float reload = 0.0f;
    };

    kxCarRocket();
    ~kxCarRocket() override;
    void Activate(kxCar* newCar, bool sameType) override;
    void Trigger(bool held, bool pressed, bool released) override;
    float AmmoFraction() const override;
    void Fire();
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    void OnWeaponFire(const std::int32_t* value);
    void OnLaunch(void* payload, std::int32_t size, std::int32_t sender);

    std::int32_t rockets = 0;
    std::vector<Pod> pods;
    std::int32_t nextPod = 0;
};

// The item creators: each takes its class's last released item or makes one, stores the flag, registers it
// under the handle (which must be free) and mounts it on the car when one is given. Null when the handle is
// taken or there is nowhere to register.
kxCarWeapon* CreateCarAirStrike(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarFlamer(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarMine(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarMiniGun(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarMissile(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarRocket(kxCar* car, std::uint8_t flag, std::int32_t id);
// The rock is registered beside its car and mounted as its special item; a car is required.
kxCarSpecial* CreateCarRock(kxCar* car, std::uint8_t flag, std::int32_t id);

// The same under a new handle of the car's registry.
kxCarWeapon* GiveCarAirStrike(kxCar* car, std::uint8_t flag);
kxCarWeapon* GiveCarFlamer(kxCar* car, std::uint8_t flag);
kxCarWeapon* GiveCarMine(kxCar* car, std::uint8_t flag);
kxCarWeapon* GiveCarMiniGun(kxCar* car, std::uint8_t flag);
kxCarWeapon* GiveCarMissile(kxCar* car, std::uint8_t flag);
kxCarWeapon* GiveCarRocket(kxCar* car, std::uint8_t flag);
kxCarSpecial* GiveCarRock(kxCar* car, std::uint8_t flag);

// The creator for a weapon class's type identifier; null for an identifier of no weapon class.
using kxCarWeaponCreator = kxCarWeapon* (*)(kxCar*, std::uint8_t, std::int32_t);
kxCarWeaponCreator FindCarWeaponCreator(std::uint32_t typeId);

// The free lists, global for the program's run.
extern std::vector<kxCarAirStrike*> CarAirStrikeFreeList;
extern std::vector<kxCarFlamer*> CarFlamerFreeList;
extern std::vector<kxCarMine*> CarMineFreeList;
extern std::vector<kxCarMiniGun*> CarMiniGunFreeList;
extern std::vector<kxCarMissile*> CarMissileFreeList;
extern std::vector<kxCarRocket*> CarRocketFreeList;
