// The flame thrower: while on, its flames grow to full strength and burn fuel; at full strength a box per
// flame thrower of the car type harms whatever it touches, without pushing it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/AudioChannel.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/EffectSound.h"
#include "game/effects/projectiles/Projectile.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/equipment/CarWeapon.h"

namespace
{

// Shared by every flamer; loaded by the first.
kxMeshInstance* FireBladeModel = nullptr;

constexpr std::int32_t kBoxFlags = kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
constexpr std::uint32_t kBoxCategory = 32;
constexpr std::uint32_t kBoxCollides = 0x11201;
constexpr float kFlameDamage = 10.0f;
constexpr int kSegments = 10;

// A flame thrower left of the centre line draws and harms mirrored.
Matrix4 Mirror(const Vec3& point)
{
    Matrix4 m = IdentityMatrix;
    // Only x is flipped, and only for a strictly negative x: a thrower at -0.6 gets a scale of -1
    // in x, while one at 0 or 0.6 keeps the identity.
    if (point.x < 0.0f)
    {
        m.m[0][0] = -1.0f;
    }
    return m;
}

} // namespace

kxCarFlamer::kxCarFlamer() : kxCarWeapon(u"Hud_Flamer.KXT", 0, 0)
{
    loopSound = CreateEffectChannel(u"FlamerFire.WAV", 500.0f, 2000.0f);
    // The model is shared, so the destructor leaves it alone and frees only this flamer's own
    // boxes and sound.
    LoadSharedModel(FireBladeModel, u"Models\\FireBlade.KXM", GameParameters);
}

kxCarFlamer::~kxCarFlamer()
{
    // A flamer may be deleted while it waits in the free list; its entry must go, or a creator
    // could take a dangling pointer.
    EraseFirstValue(CarFlamerFreeList, this);
    DeleteBoxes();
    DestroyEffectChannel(loopSound);
}

void kxCarFlamer::Activate(kxCar* newCar, bool)
{
    // Reset on mounting and on dismounting alike, so a flamer from the free list never starts out
    // lit.
    firing = 0;
    strength = 0.0f;
    if (newCar == nullptr)
    {
        if (loopSound != nullptr)
        {
            loopSound->Stop();
        }
        car = nullptr;
        // It leaves the registry before it goes back to the list, so a waiting flamer no longer
        // holds its old handle.
        if (owner != nullptr)
        {
            owner->Remove(this);
        }
        GiveBack(CarFlamerFreeList, this);
        return;
    }
    car = newCar;
    fuel = kFuel;
    PlayAtCar(u"Flamer_Active.WAV");
    phases.clear();
    if (car->carType != nullptr)
    {
        // One random phase per thrower, in the car type's order, because OnRender pairs them by
        // index. It keeps several flames from animating in step.
        for (std::size_t i = 0; i < car->carType->flameThrowers.size(); ++i)
        {
            phases.push_back(RandomFloat(0.0f, 1.0f));
        }
    }
}

void kxCarFlamer::Trigger(bool, bool pressed, bool released)
{
    // Only the edges matter, so a held trigger sends no stream of messages. If both edges come in
    // one step, the press wins.
    if (pressed)
    {
        SwitchOn();
    }
    else if (released)
    {
        SwitchOff();
    }
}

void kxCarFlamer::SwitchOn()
{
    if (fuel > 0.0f)
    {
        // Nothing changes here: the flame state is set in OnFlamerFire, when the message comes
        // back to this weapon.
        const std::uint8_t on = 1;
        Send(kxFlamerFire, &on, 1);
    }
}

void kxCarFlamer::SwitchOff()
{
    // An empty tank needs no message, since OnUpdate has already put the flames out.
    if (fuel > 0.0f)
    {
        const std::uint8_t off = 0;
        Send(kxFlamerFire, &off, 1);
    }
}

void kxCarFlamer::OnWeaponFire(const std::int32_t* value)
{
    if (*value == 1)
    {
        SwitchOn();
    }
    else
    {
        SwitchOff();
    }
}

void kxCarFlamer::OnFlamerFire(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || size < 1)
    {
        LogWarning(gLog, "kxCarFlamer %d: a fire message of %d bytes dropped", id, size);
        return;
    }
    // Any nonzero byte counts as on and is stored as 1.
    firing = *static_cast<const std::uint8_t*>(payload) != 0 ? 1 : 0;
    if (loopSound != nullptr)
    {
        if (firing != 0)
        {
            loopSound->Play(true);
        }
        else
        {
            loopSound->Stop();
        }
    }
}

void kxCarFlamer::OnSceneAdd()
{
    // Old boxes go first, so a repeated add leaves no duplicates. The new ones follow the order of
    // the throwers, which OnUpdate relies on.
    DeleteBoxes();
    if (car == nullptr || car->carType == nullptr)
    {
        return;
    }
    const Vec3 halfExtents = FireBladeModel != nullptr ? FireBladeModel->box.halfExtents : Vec3{2.0f, 2.0f, 10.0f};
    for (std::size_t i = 0; i < car->carType->flameThrowers.size(); ++i)
    {
        auto* box = new kxCollisionBox(halfExtents);
        box->flags |= kBoxFlags;
        box->SetCategoryBits(kBoxCategory);
        box->SetCollideBits(kBoxCollides);
        box->owner = this;
        // A new box has no place yet; OnUpdate positions it before enabling it.
        box->Disable();
        if (GamePhysics != nullptr)
        {
            box->AddToSpace(GamePhysics);
        }
        boxes.push_back(box);
    }
}

void kxCarFlamer::OnSceneDel()
{
    DeleteBoxes();
}

void kxCarFlamer::DeleteBoxes()
{
    for (kxCollisionBox* box : boxes)
    {
        // The box must be out of the physics space before it is freed.
        LeaveSpace(*box);
        delete box;
    }
    boxes.clear();
}

void kxCarFlamer::OnUpdate(const float* step)
{
    const float dt = *step;
    // Fuel burns a unit a second while the flames are on; an empty tank puts them out.
    if (firing != 0)
    {
        fuel = std::max(fuel - dt, 0.0f);
        // The clamp makes the exact comparison valid. A full tank gives 15 seconds of flame in
        // all, however many bursts it is split into.
        if (fuel == 0.0f)
        {
            firing = 0;
            if (loopSound != nullptr)
            {
                loopSound->Stop();
            }
        }
    }
    // With steps of 0.05 s the strength climbs 0.2, 0.4, 0.6, 0.8, 1. It passes kHarmful after
    // about 0.225 s, and from full strength the boxes stay harmful for about 0.025 s after
    // switching off.
    strength = std::clamp(strength + (firing != 0 ? kRise : -kRise) * dt, 0.0f, 1.0f);
    if (car != nullptr && loopSound != nullptr)
    {
        loopSound->SetPosition(car->GetPosition());
    }
    const bool harmful = car != nullptr && car->carType != nullptr && strength > kHarmful;
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        kxCollisionBox* box = boxes[i];
        // The order matters: harmful being true guarantees that car and carType are not null for
        // the second test.
        if (!harmful || i >= car->carType->flameThrowers.size())
        {
            box->Disable();
            continue;
        }
        const Vec3 point = car->carType->flameThrowers[i].point;
        Vec3 centre = FireBladeModel != nullptr ? FireBladeModel->box.centre : ZeroVector;
        if (point.x < 0.0f)
        {
            // A box is symmetrical, so mirroring its centre is enough: a centre x of 0.2 lands at
            // 0.8 for a thrower at 0.6 and at -0.8 for one at -0.6.
            centre.x = -centre.x;
        }
        box->SetPosition(car->LocalToWorld(centre + point));
        box->SetRotation(car->GetRotation());
        box->Enable();
    }
}

void kxCarFlamer::OnRender(const kxRenderPayload* payload)
{
    if (strength == 0.0f || car == nullptr || car->carType == nullptr || FireBladeModel == nullptr ||
        (FireBladeModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    kxMeshInstance& model = *FireBladeModel;
    const std::int32_t fader = model.AddParameter(u"AlphaFader", 0, false);
    const std::int32_t timer = model.AddParameter(u"FlameTimer", 0, false);
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(car->GetRotation());
    const Vec3 back = Vec3{0.0f, 0.0f, 1.0f}.TransformNormal(turn);
    const std::vector<kxCarType::Launcher>& throwers = car->carType->flameThrowers;
    for (std::size_t i = 0; i < throwers.size(); ++i)
    {
        // The fade restarts for each thrower. At full strength the first segments get roots of
        // 0.055 and 0.03025, about 0.23 and 0.17.
        float a = strength * 0.1f;
        const float phase = i < phases.size() ? phases[i] : 0.0f;
        for (int j = 0; j < kSegments; ++j)
        {
            Matrix4 world = Mirror(throwers[i].point);
            Vec3 at = car->LocalToWorld(throwers[i].point) + back * (0.5f * static_cast<float>(j));
            // Mirror, then turn with the car, then place.
            world = world.Multiply(turn);
            world.m[3][0] = at.x;
            world.m[3][1] = at.y;
            world.m[3][2] = at.z;
            a *= 0.55f;
            model.SetFloat(fader, std::sqrt(a));
            // The segment at the nozzle stays at time 0; the others are offset by their index, so
            // segment 3 with phase 0.4 gets 3.4.
            model.SetFloat(timer, j == 0 ? 0.0f : static_cast<float>(j) + phase);
            model.Render(world, payload->passIndex, payload->styleKey);
        }
    }
}

void kxCarFlamer::OnCollisionCull(kxCollisionCullPayload* payload)
{
    // The boxes sit right at the car, which would otherwise burn itself.
    if (car != nullptr && payload->other != nullptr && payload->other->GetOwner() == car)
    {
        payload->collide = 0;
    }
}

void kxCarFlamer::OnContact(kxContactPayload* payload)
{
    // Cleared before the early return, so that things without an owner are not pushed either.
    payload->use = 0;
    kxMessageHandler* victim = payload->otherOwner;
    if (victim == nullptr || car == nullptr)
    {
        return;
    }
    kxExtDamagePayload hit;
    hit.source = car;
    // The amount is per contact and not scaled by the time step.
    hit.amount = kFlameDamage;
    hit.type = kxDamagePayload::kFire;
    hit.hitGeometry = payload->other;
    hit.hitPosition = payload->position;
    hit.hitDirection = payload->normal;
    // The plain message goes out only if the extended one returns 0, so a victim that answered the
    // first is not hit twice.
    if (kxSend(victim, kxExtDamageMessage, hit) == 0)
    {
        kxDamagePayload& plain = hit;
        kxSend(victim, kxDamageMessage, plain);
    }
}
