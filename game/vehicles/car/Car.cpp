/*
 * Builds a car from its type and carries it through placing, joining and leaving the scene,
 * drawing, and answering messages from cameras, checkpoints and mission code. The constructor
 * makes the models, geometries, body and sounds that last as long as the object; OnSceneAdd makes
 * what belongs to one stay in the scene, and OnSceneDel gives it back so that a pooled car can be
 * added again. Position, rotation and velocity are read from the rigid body, or from the last
 * placed values when there is none. The main camera's visibility test places shadow and lamp
 * halos, while OnRender poses doors and wheels before drawing.
 */
#include "game/vehicles/car/Car.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/effects/CarShadow.h"
#include "game/effects/EffectSound.h"
#include "game/effects/ViewRay.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/car/CarLight.h"
#include "game/vehicles/car/DamageObject.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/equipment/CarWeapon.h"

const kxTypeName kxGetCash("kxGetCash");
const kxTypeName kxGiveCash("kxGiveCash");
const kxTypeName kxPassengerDamage("kxPassengerDamage");

namespace
{

constexpr std::uint32_t kChassisCategory = 0x204;
constexpr std::uint32_t kChassisCollides = 7;
// Below the box's centre: a car is hard to roll over.
const Vec3 kCentreOfMass{0.0f, -10.0f, 0.0f};
// What a type without a measurable chassis gets: a small car's box.
const Vec3 kDefaultHalfExtents{8.0f, 6.0f, 20.0f};
// Added to the half diagonal of the bounding box in OnVisTest; a car farther from the camera than
// the sum counts as unseen even inside the frustum.
constexpr float kVisibleMargin = 3000.0f;
// The tag's fade in DrawNameTag reaches zero at this same distance, so changing one without the
// other makes tags pop or vanish early.
constexpr float kNameTagRange = 2000.0f;
constexpr std::int32_t kNameTagPass = 13;
constexpr float kPi32 = 3.1415927f;

// The sign of x, with 0 counted as positive.
float Side(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

// MakeModels, which sets the value to 0, and OnRender, which feeds it the boost state, both get
// the id here, so that the parameter's name stands in one place.
std::int32_t BoostFaderId(kxMeshInstance& model)
{
    return model.AddParameter(u"BoostFader", 0, false);
}

// Each car gets instances with nodes of their own, so OnRender can pose its wheels and doors
// without moving those of another car made from the same file.
std::unique_ptr<kxMeshInstance> Model(const std::u16string& file, const std::u16string& suffix)
{
    auto model = std::make_unique<kxMeshInstance>(file, suffix);
    model->SetParent(GameParameters);
    return model;
}

} // namespace


// A damage counter of 2 and 10 units of fuel give 2 * 250 + 10 * 2 = 520.
float ComputePenalty(float damageCounter, float fuelUsed)
{
    return damageCounter * 250.0f + fuelUsed * 2.0f;
}

// The skin index has to be settled before MakeModels, which uses it to index the type's skins. A
// null type is accepted: the car then has no models and a default box. A quiet car makes no sound
// channels, and the scene handlers leave them alone as well.
kxCar::kxCar(kxCarType* type, std::int32_t skin, bool quiet) : carType(type), silent(quiet ? 1 : 0)
{
    const auto skins = type != nullptr ? static_cast<std::int32_t>(type->skins.size()) : 0;
    // With three skins a request for 7 becomes 2 and one for -1 becomes 0. The inner max keeps the
    // upper bound at 0 when the type has no skins, since clamp needs its low bound not to exceed
    // its high one.
    skinIndex = std::clamp(skin, 0, std::max(skins - 1, 0));
    MakeModels();
    MakeBody();
    if (silent == 0)
    {
        MakeSounds();
    }
}

kxCar::~kxCar()
{
    // A device still registered outlives its car (the car was never taken out of the scene).
    if (special != nullptr)
    {
        special->car = nullptr;
    }
    // OnSceneDel has already zeroed this id and emptied the halo lists for a car that left the
    // scene; from here to the last halo release the work is for a car destroyed while still in it.
    if (kxMessageHandler* light = kxEntityManager::FindEntity(owner, spotLightId))
    {
        light->Delete();
    }
    ReleaseHalos(headHalos);
    ReleaseHalos(brakeHalos);
    ReleaseHalos(rearHalos);
    DestroyEffectChannel(splashSound);
    for (kxAudioChannel*& channel : sounds)
    {
        DestroyEffectChannel(channel);
    }
    for (std::vector<kxAudioChannel*>& list : crashSounds)
    {
        for (kxAudioChannel*& channel : list)
        {
            DestroyEffectChannel(channel);
        }
    }
    // The body goes first (members in reverse order): it lets go of the geometries riding on it.
}

void kxCar::MakeModels()
{
    if (carType == nullptr)
    {
        return;
    }
    const std::u16string suffix =
        carType->skins.empty() ? std::u16string() : carType->skins[static_cast<std::size_t>(skinIndex)].suffix;
    // The order of the type's files matters: ChooseModel draws the first while the car is in good
    // health and the second once it is damaged, and Place takes the car's height from the first.
    for (const std::u16string& file : carType->chassisModels)
    {
        chassisModels.push_back(Model(file, suffix));
        kxMeshInstance& model = *chassisModels.back();
        model.SetFloat(BoostFaderId(model), 0.0f);
    }
    for (const std::u16string& file : carType->lodModels)
    {
        lodModels.push_back(Model(file, suffix));
    }
    if (!carType->loosePartModel.empty())
    {
        wreckModel = Model(carType->loosePartModel, suffix);
    }
    std::vector<std::u16string> damageFiles;
    kxFileSystem::FindFiles(damageFiles, u"Models\\Damage*.KXM", true, true);
    // When the search finds nothing, one fixed name stands in, so that a car with a type ends up
    // with at least one entry in damageModels.
    if (damageFiles.empty())
    {
        damageFiles.push_back(u"Models\\Damage.KXM");
    }
    for (const std::u16string& file : damageFiles)
    {
        damageModels.push_back(Model(file, suffix));
    }
}

// The box and the four wheel spheres are made even without a physics world, because
// GetBoundingBox, OnTarget and ShadowCorners use them without a null test. The body alone may stay
// null.
void kxCar::MakeBody()
{
    Box box = carType != nullptr ? carType->chassisBox : Box{};
    const Vec3& h = box.halfExtents;
    // The negated comparisons also catch NaN, for which every comparison is false. The sum tests
    // for infinity in one go, since one infinite extent among positive ones makes it infinite.
    if (!(h.x > 0.0f && h.y > 0.0f && h.z > 0.0f) || !std::isfinite(h.x + h.y + h.z))
    {
        // An inside-out box would give a negative inertia, which the physics refuses or worse.
        LogWarning(gLog, "kxCar: %s has no usable chassis box; a default box stands in",
                   carType != nullptr ? carType->name.c_str() : u"(no type)");
        box.halfExtents = kDefaultHalfExtents;
    }
    chassis = std::make_unique<kxCollisionBox>(box.halfExtents);
    chassis->SetCategoryBits(kChassisCategory);
    chassis->SetCollideBits(kChassisCollides);
    chassis->owner = this;
    chassis->WrapInTransform();
    // The body's origin is the model's origin rather than the middle of the box, so the box rides
    // on it displaced by its own centre.
    chassis->SetOffset(box.centre);
    for (int i = 0; i < 4; ++i)
    {
        // A missing, zero or negative radius becomes 1, so that each sphere has a real size.
        const float radius = carType != nullptr && carType->wheelRadii[i] > 0.0f ? carType->wheelRadii[i] : 1.0f;
        wheels[i] = std::make_unique<kxCollisionSphere>(radius);
        kxCollisionSphere& wheel = *wheels[i];
        // With no category bit set, a wheel cannot be matched by another geometry's collide mask.
        wheel.SetCategoryBits(0);
        wheel.SetCollideBits(1);
        wheel.flags |= kxCollisionGeom::kProbe;
        wheel.owner = this;
        wheel.WrapInTransform();
        // Kept in the body's frame; ShadowCorners turns it into a world position with Transform.
        wheelCentres[i] = carType != nullptr ? carType->wheelPositions[i] : Vec3{};
        wheel.SetOffset(wheelCentres[i]);
    }
    // From here on body stays null, and the getters answer with what Place last stored.
    if (GamePhysics == nullptr)
    {
        return;
    }
    body = std::make_unique<kxRigidBody>(GamePhysics);
    body->SetCentreOfMass(kCentreOfMass);
    body->SetGeometry(chassis.get());
    chassis->SetBody(body.get());
    for (std::unique_ptr<kxCollisionSphere>& wheel : wheels)
    {
        wheel->SetBody(body.get());
    }
    const float mass = carType != nullptr ? carType->mass : 0.0f;
    // A type without a positive mass leaves the body with the mass and inertia it was created
    // with.
    if (mass > 0.0f)
    {
        body->SetMass(mass);
        // Doubling the half extents gives the full edges. The default box of 8, 6, 20 has edges
        // 16, 12, 40 with squares 256, 144, 1600, and so yields the inertia vector (1744, 7424,
        // 400).
        const Vec3 s = box.halfExtents * 2.0f;
        const float a2 = s.x * s.x;
        const float b2 = s.y * s.y;
        const float c2 = s.z * s.z;
        // A yaw term four times a solid box's: a car turns sluggishly about its vertical axis.
        body->SetInertia(Vec3{b2 + c2, 4.0f * (a2 + c2), a2 + b2});
    }
}

void kxCar::MakeSounds()
{
    if (carType == nullptr)
    {
        return;
    }
    // The order is relied on by index: OnSceneAdd starts entries 0 to 2 silently and OnSceneDel
    // stops them, while the gear sound at 3 is left out of both loops.
    static const char16_t* const kNames[4] = {u"Engine_1", u"Engine_2", u"Skid", u"Gear"};
    for (int i = 0; i < 4; ++i)
    {
        sounds[i] = CreateEffectChannel(FormatWide("Vehicles\\%s\\%s.WAV", carType->name.c_str(), kNames[i]), 100.0f,
                                  i == 3 ? 250.0f : 500.0f);
    }
    for (int d = 0; d < 6; ++d)
    {
        std::vector<std::u16string> files;
        kxFileSystem::FindFiles(files, FormatWide("Audio\\Crash%d*.WAV", d), true, true);
        for (const std::u16string& file : files)
        {
            // A file that gives no channel is skipped, so the lists hold no nulls. A list can
            // still be empty, which whoever picks a sound from it has to allow for.
            if (kxAudioChannel* channel = CreateEffectChannel(file, 100.0f, 500.0f))
            {
                crashSounds[d].push_back(channel);
            }
        }
    }
}

// ---- placing ----

void kxCar::Spawn(const Vec3& position, const Quaternion& rotation, const Vec3& velocity, std::int32_t entityId)
{
    if (GameEntities != nullptr)
    {
        // Zero lets the entity manager choose the handle; another value registers the car under
        // exactly that handle.
        if (entityId == 0)
        {
            GameEntities->Add(this);
        }
        else
        {
            GameEntities->AddWithId(this, entityId);
        }
    }
    Place(position, rotation, velocity);
    if (kxServerNode* server = CarGame != nullptr ? CarGame->ServerNode() : nullptr)
    {
        // The peers register the horn device under the host's handle, so that its messages reach it there.
        const std::int32_t device = special != nullptr ? special->id : 0;
        KX_RECORD_ID_NAME(kxCarInit);
        server->Send(id, kxCarInit.Id(), &device, static_cast<std::int32_t>(sizeof device), 0);
    }
}

// Takes the point where the underside of the car should rest, and a velocity in the car's own
// axes. The placed values are stored whether or not there is a body, since the getters fall back
// on them.
void kxCar::Place(const Vec3& newPosition, const Quaternion& newRotation, const Vec3& velocity)
{
    Vec3 position = newPosition;
    // A chassis file that held no model has an inside-out box, which would sink the car out of the world.
    if (!chassisModels.empty() && chassisModels.front()->box.halfExtents.y >= 0.0f)
    {
        const Box& box = chassisModels.front()->box;
        // Subtracts the height of the box's bottom. With a centre at 5 and a half height of 6 the
        // bottom lies at -1, so the car is raised by 1 and its lowest point meets the requested
        // height.
        position.y -= box.centre.y - box.halfExtents.y;
    }
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(newRotation);
    // Forward is negative z in the car's frame, so {0, 0, -50} means 50 straight ahead whatever
    // the rotation.
    const Vec3 worldVelocity = velocity.TransformNormal(turn);
    placedPosition = position;
    // Moves along with the car, so that a distance measured from it does not contain the jump.
    lastPosition = position;
    placedRotation = newRotation;
    placedVelocity = worldVelocity;
    if (body != nullptr)
    {
        body->SetPosition(position);
        body->SetRotation(newRotation);
        body->SetLinearVelocity(worldVelocity);
        // OnSceneDel leaves the body disabled, and a body at rest may have been put to sleep;
        // either way it has to move again from the new place.
        body->Enable();
    }
    teleportCount = 16;
}

// Does nothing for a null car or for one that no entity manager holds, so callers need not check
// first.
void kxCar::Remove(kxCar* car)
{
    if (car != nullptr && car->owner != nullptr)
    {
        car->owner->Remove(car);
    }
}

void kxCar::ResetControls()
{
    throttle = 0.0f;
    brake = 0.0f;
    steer = 0.0f;
    handbrake = 0.0f;
    handbrakeHold = 0.0f;
    // The device and the boost come with OnSceneAdd, so a car that has not joined a scene has
    // neither.
    if (special != nullptr)
    {
        special->Press(false, false);
    }
    if (boost != nullptr)
    {
        boost->SetActive(false);
    }
}

kxDriver* kxCar::GetDriver() const
{
    if (playerSlot == nullptr || playerSlot->driverId == 0)
    {
        return nullptr;
    }
    // The driver is looked up by id on each call instead of being kept as a pointer, which could
    // outlive the entity.
    kxMessageHandler* entity = kxEntityManager::FindEntity(owner, playerSlot->driverId);
    // Every driver class derives from the driver base, which is the only class that handles placing.
    return dynamic_cast<kxDriver*>(entity);
}

// The old device is detached but not deleted: that stays with the caller, and OnSceneDel keeps a
// pointer of its own for the purpose. Null just takes the present device off.
void kxCar::SetSpecial(kxCarSpecial* device)
{
    kxCarSpecial* old = special;
    if (old != nullptr)
    {
        old->Attach(nullptr, false);
    }
    special = device;
    if (device != nullptr)
    {
        // Tells the new device whether it replaces one of its own type. The old one's type is read
        // after it was detached, so detaching must not destroy it.
        device->Attach(this, old != nullptr && old->GetTypeId() == device->GetTypeId());
    }
}

void kxCar::SetWeapon(kxCarWeapon* newWeapon)
{
    kxCarWeapon* old = weapon;
    // Compared before the old weapon is deactivated, because it may go back to its pool at that
    // point.
    const bool sameType = old != nullptr && newWeapon != nullptr && old->GetTypeId() == newWeapon->GetTypeId();
    weapon = newWeapon;
    // Setting the mounted weapon again does not switch it off first; it is only activated once
    // more, with sameType true.
    if (old != nullptr && old != newWeapon)
    {
        old->Activate(nullptr, false);
    }
    if (newWeapon != nullptr)
    {
        newWeapon->Activate(this, sameType);
    }
    if (kxServerNode* server = CarGame != nullptr ? CarGame->ServerNode() : nullptr)
    {
        // The peers get the type id and the entity id of the weapon; {-1, 0} tells them that the
        // car now carries none.
        const std::int32_t message[2] = {newWeapon != nullptr ? static_cast<std::int32_t>(newWeapon->GetTypeId()) : -1,
                                         newWeapon != nullptr ? newWeapon->id : 0};
        KX_RECORD_ID_NAME(kxCarSetWeapon);
        server->Send(id, kxCarSetWeapon.Id(), message, static_cast<std::int32_t>(sizeof message), 0);
    }
}

Vec3 kxCar::GetPosition() const
{
    return body != nullptr ? body->GetPosition() : placedPosition;
}

Quaternion kxCar::GetRotation() const
{
    return body != nullptr ? body->GetRotation() : placedRotation;
}

Vec3 kxCar::GetLinearVelocity() const
{
    return body != nullptr ? body->GetLinearVelocity() : placedVelocity;
}

// The body's plain frame. The lean of the drawn car is not in it; GetTransform(true) supplies that
// one.
Matrix4 kxCar::Transform() const
{
    Matrix4 m = IdentityMatrix;
    m.SetRotationTranslation(GetRotation(), GetPosition());
    return m;
}

Vec3 kxCar::LocalToWorld(const Vec3& point) const
{
    return point.TransformCoord(Transform());
}

Box kxCar::GetBoundingBox() const
{
    return chassis->GetBoundingBox();
}

// May return null, when the type has no chassis model or the car is wrecked and has no wreck
// model, so callers must test the result.
kxMeshInstance* kxCar::ChooseModel() const
{
    // A car that has gone into the water keeps its chassis model even at zero health, instead of
    // turning into a wreck.
    if (health > 0.0f || inWater != 0)
    {
        if (chassisModels.empty())
        {
            return nullptr;
        }
        // With a maximum of 100, health of 76 still shows the first model, while exactly 75
        // already shows the second. A type with a single chassis model shows that one throughout.
        if (health > 0.75f * maxHealth || chassisModels.size() < 2)
        {
            return chassisModels[0].get();
        }
        return chassisModels[1].get();
    }
    return wreckModel.get();
}

// ---- joining and leaving the scene ----

void kxCar::OnSceneAdd()
{
    if (carType != nullptr && owner != nullptr)
    {
        const std::u16string horn = FormatWide("Vehicles\\%s\\Horn.wav", carType->name.c_str());
        kxCarSpecial* device = nullptr;
        // The type's police lights alone decide the device class; both classes are given the same
        // horn file.
        if (!carType->policeLights.empty())
        {
            device = new kxCarCop(horn);
        }
        else
        {
            device = new kxCarHorn(horn);
        }
        // Attached before it is added to the manager, so that the device already has its car when
        // it is registered.
        SetSpecial(device);
        owner->Add(device);
    }
    // Replaces the boost of an earlier stay in the scene, so nothing of its state carries over.
    boost = std::make_unique<kxCarBoost>(this);
    if (carType != nullptr)
    {
        const auto points = [](const std::vector<kxCarType::Light>& lights) {
            std::vector<Vec3> out;
            for (const kxCarType::Light& light : lights)
            {
                out.push_back(light.position);
            }
            return out;
        };
        MakeHalos(headHalos, points(carType->headLights), kxCarGame::kLightHalo);
        MakeHalos(brakeHalos, points(carType->brakeLights), kxCarGame::kBrakeHalo);
        MakeHalos(rearHalos, points(carType->rearLights), kxCarGame::kLightHalo);
    }
    if (allowSpot != 0 && owner != nullptr)
    {
        auto* light = new kxCarLight();
        light->ownerId = id;
        owner->Add(light);
        // Read after Add, once the light is registered and can be looked up by this id in
        // PlaceSpotLight and OnSceneDel.
        spotLightId = light->id;
    }
    if (GamePhysics != nullptr)
    {
        chassis->AddToSpace(GamePhysics);
        for (std::unique_ptr<kxCollisionSphere>& wheel : wheels)
        {
            wheel->AddToSpace(GamePhysics);
        }
    }
    if (body != nullptr)
    {
        body->Enable();
    }
    if (silent == 0)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (sounds[i] != nullptr)
            {
                // Volume goes to 0 before playing starts, so that joining the scene is not heard.
                sounds[i]->SetVolume(0.0f);
                sounds[i]->Play(true);
            }
        }
    }
    // A car back from its pool starts afresh: not sinking, no crash under way.
    crashCooldown = 0.0f;
    frameDamage = 0.0f;
    sparkBudget = 0;
    inWater = 0;
}

void kxCar::OnSceneDel()
{
    if (kxMessageHandler* light = kxEntityManager::FindEntity(owner, spotLightId))
    {
        light->Delete();
    }
    spotLightId = 0;
    ReleaseHalos(headHalos);
    ReleaseHalos(brakeHalos);
    ReleaseHalos(rearHalos);
    if (GamePhysics != nullptr)
    {
        chassis->RemoveFromSpace(GamePhysics);
        for (std::unique_ptr<kxCollisionSphere>& wheel : wheels)
        {
            wheel->RemoveFromSpace(GamePhysics);
        }
    }
    if (body != nullptr)
    {
        body->Disable();
    }
    // SetSpecial clears the member, so the pointer is kept here for the deletion that follows.
    kxCarSpecial* device = special;
    SetSpecial(nullptr);
    if (device != nullptr)
    {
        device->Delete();
    }
    // The weapon goes back to its pool with the car; the peers take their copies out with the car.
    if (kxCarWeapon* mounted = weapon)
    {
        // SetWeapon is bypassed on purpose of order: the member is cleared before the weapon hears
        // of it, and no kxCarSetWeapon message goes to the peers.
        weapon = nullptr;
        mounted->Activate(nullptr, false);
    }
    // The doors' boxes leave the world with the car; the next drawing builds the records again.
    parts.clear();
    // OnRender rebuilds the parts when the model to draw differs from this one; left as it was,
    // the same model would be drawn again without parts.
    drawnChassis = nullptr;
    // The marks and trails keep fading on their own; a game reset may already have deleted them.
    for (kxSkidMarks*& mark : skidMarks)
    {
        mark = nullptr;
    }
    trails.clear();
    if (silent == 0)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (sounds[i] != nullptr)
            {
                sounds[i]->SetVolume(0.0f);
                sounds[i]->Stop();
            }
        }
    }
}

void kxCar::MakeHalos(std::vector<Halo>& halos, const std::vector<Vec3>& points, std::int32_t group)
{
    // Gives back the particles of an earlier call, so the lists can be rebuilt without losing
    // their particles.
    ReleaseHalos(halos);
    // Without a game there is no group and the halos are made without particles; UpdateHalos and
    // PlaceHalos skip those.
    kxParticleGroupImpl* particles =
        CarGame != nullptr ? CarGame->HaloGroup(static_cast<kxCarGame::Halo>(group)) : nullptr;
    for (const Vec3& point : points)
    {
        Halo halo;
        halo.position = point;
        halo.group = particles;
        if (particles != nullptr)
        {
            halo.particle = particles->Acquire(kxParticleGroup::kAlways);
            // The car sets the particle's position itself in PlaceHalos, so the particle must not
            // move on its own.
            halo.particle->flags &= static_cast<std::uint8_t>(~kxParticle::kMoves);
            // Starts fully transparent; UpdateHalos fades it in when its lamp is lit.
            halo.particle->colour.a = 0.0f;
            // UpdateHalos sizes this quad through quads.front(), which needs at least one to
            // exist.
            halo.particle->quads.emplace_back();
        }
        halos.push_back(halo);
    }
}

void kxCar::ReleaseHalos(std::vector<Halo>& halos)
{
    for (Halo& halo : halos)
    {
        if (halo.group != nullptr && halo.particle != nullptr)
        {
            halo.group->Release(halo.particle);
        }
    }
    // Emptying the list makes a second call harmless, as when the destructor follows OnSceneDel.
    halos.clear();
}

// ---- queries ----

void kxCar::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = GetPosition();
    payload->rotation = GetRotation();
}

void kxCar::OnGetGeometry(kxGetGeometryPayload* payload)
{
    payload->geometry = chassis.get();
}

void kxCar::OnTarget(kxTargetPayload* payload)
{
    payload->geometry = chassis.get();
    payload->position = GetPosition();
    payload->rotation = GetRotation();
    payload->velocity = GetLinearVelocity();
    payload->health = health;
    payload->maxHealth = maxHealth;
    // Half the diagonal of the box: half extents of 8, 6, 20 give the root of 500, about 22.4.
    payload->radius = chassis->GetHalfExtents().Length();
    payload->priority = targetPriority;
}

// Lights face the camera: head lights shine forwards, brake and rear lights backwards, and grow with
// distance so that they stay visible far away.
void kxCar::UpdateHalos(float dt)
{
    kxEntityCamera* camera = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    if (camera == nullptr)
    {
        return;
    }
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(GetRotation());
    const Vec3 forward = Vec3{0.0f, 0.0f, -1.0f}.TransformNormal(turn);
    // The view matrix's third column is where the camera looks.
    const Vec3 viewDirection{camera->view.m[0][2], camera->view.m[1][2], camera->view.m[2][2]};
    const float c = viewDirection.Dot(forward);
    // Works on the squared distance: up to about 387 units the factor stays at 1.5, from about 775
    // it stays at 6, and it rises in between.
    const float distance = std::clamp((camera->Position() - GetPosition()).LengthSquared() * 0.00001f, 1.5f, 6.0f);
    // Eases towards a value between 0.75 and 1, so brake lamps lit merely because the lights are
    // on are three quarters of full size and swell when the brake is pressed hard.
    brakeGlow = LerpClamped(brakeGlow, std::clamp(brake, 0.75f, 1.0f), 2.0f * dt);
    const auto drive = [&](std::vector<Halo>& halos, float facing, bool lit, float scale) {
        const float size = distance * std::sqrt(facing) * scale;
        for (Halo& halo : halos)
        {
            if (halo.particle == nullptr)
            {
                continue;
            }
            float& alpha = halo.particle->colour.a;
            // A lamp takes a tenth of a second to light up fully and a fifth to go dark. The fade
            // runs whichever way the lamp faces; the facing changes only the size.
            alpha = std::clamp(alpha + (lit ? 10.0f * dt : -5.0f * dt), 0.0f, 1.0f);
            kxParticleQuad& quad = halo.particle->quads.front();
            // The corner lies half a width back, which keeps the quad centred on the lamp at
            // whatever size it has.
            quad.x = -5.0f * size;
            quad.y = -5.0f * size;
            quad.width = 10.0f * size;
            quad.height = 10.0f * size;
            quad.uRight = 1.0f;
            quad.vBottom = 1.0f;
            halo.particle->UpdateRadius();
        }
    };
    // c is 1 when the camera looks the way the car points and -1 when it meets the car head-on.
    // Head-on, a head lamp gets 0.67 and the rear ones 0; from the side c is 0 and the halos
    // shrink to nothing. A lamp starts to show about 71 degrees off its axis.
    drive(headHalos, std::max(0.0f, -c - 0.33f), lightsOn != 0, 1.0f);
    drive(brakeHalos, std::max(0.0f, c - 0.33f), lightsOn != 0 || brake > 0.1f, brakeGlow);
    drive(rearHalos, std::max(0.0f, c - 0.33f), gear < 0, 1.0f);
}

bool kxCar::SeenFromInside() const
{
    const kxEntityCamera* main = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    // A main camera that shows its target is outside the car, so only one that hides its target
    // can count as inside.
    if (main == nullptr || main->targetVisible != 0)
    {
        return false;
    }
    // The camera may follow the car itself or the player who sits in it, so both ids are compared.
    return main->targetId == id || (playerSlot != nullptr && main->targetId == playerSlot->id);
}

// Each camera gets its answer in the payload, but only the main camera changes the visible member
// and sets off the shadow and the halos. Otherwise a mirror or a light's camera would add them
// again.
void kxCar::OnVisTest(kxVisTestPayload* payload)
{
    const kxEntityCamera* main = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    const bool mainView = main != nullptr && payload->camera == main;
    payload->visible = false;
    if (hidden != 0)
    {
        if (mainView)
        {
            visible = 0;
        }
        return;
    }
    // With the player's view inside it, no camera shows the car: not in the mirrors, not in a light's beam.
    if (SeenFromInside())
    {
        if (mainView)
        {
            visible = 0;
        }
        return;
    }
    bool seen = false;
    if (payload->camera != nullptr)
    {
        const Box box = GetBoundingBox();
        const float reach = box.halfExtents.Length() + kVisibleMargin;
        seen = (box.centre - payload->camera->Position()).LengthSquared() <= reach * reach &&
               payload->camera->frustum.IntersectsBox(box);
    }
    payload->visible = seen;
    if (!mainView)
    {
        return;
    }
    visible = seen ? 1 : 0;
    // A car without health casts no shadow here and shows no lamps, even while it sinks and still
    // has its chassis model.
    if (!seen || health <= 0.0f)
    {
        return;
    }
    AddShadow();
    // Once the damaged chassis or the wreck is drawn, the halos are no longer placed.
    if (!chassisModels.empty() && ChooseModel() == chassisModels[0].get())
    {
        // Where the drawn chassis puts its lamps.
        Matrix4 raised = GetTransform(true);
        raised.m[3][1] += 1.0f;
        PlaceHalos(raised);
    }
}

void kxCar::PlaceSpotLight()
{
    auto* light = dynamic_cast<kxCarLight*>(kxEntityManager::FindEntity(owner, spotLightId));
    if (light == nullptr)
    {
        return;
    }
    Vec3 mean;
    if (carType != nullptr && !carType->headLights.empty())
    {
        for (const kxCarType::Light& head : carType->headLights)
        {
            mean += head.position;
        }
        mean *= 1.0f / static_cast<float>(carType->headLights.size());
    }
    // The light sits at the mean side and height of the head lamps but at the middle of the car's
    // length. Lamps at (-6, 4, -20) and (6, 4, -20) put it at (0, 4, 0) in the car's frame.
    light->position = Vec3{mean.x, mean.y, 0.0f}.TransformCoord(Transform());
    light->rotation = GetRotation();
    light->coneAngle = kxCarLight::kCone;
    // Goes dark as soon as the first chassis model is no longer the one drawn, as the halos do.
    light->on = lightsOn != 0 && !chassisModels.empty() && ChooseModel() == chassisModels[0].get() ? 1 : 0;
}

void kxCar::AddShadow()
{
    if (kxCarShadow::current == nullptr || carType == nullptr)
    {
        return;
    }
    Vec3 corners[4];
    ShadowCorners(corners);
    kxCarShadow::current->AddShadow(corners[0], corners[1], corners[2], corners[3]);
}

void kxCar::ShadowCorners(Vec3 corners[4]) const
{
    // Worked in the drawn body's frame, lean included, so that the shadow tilts with the body.
    const Matrix4 body = Transform();
    const Matrix4 transform = GetTransform(true);
    const Matrix4 toLocal = transform.InverseRigid();
    const Box box = carType != nullptr ? carType->chassisBox : Box{};
    for (int i = 0; i < 4; ++i)
    {
        // The wheel's lowest point less a little, moved to the box's corner.
        const Vec3 foot = wheelCentres[i].TransformCoord(body) - Vec3{0.0f, wheels[i]->GetRadius() - 0.25f, 0.0f};
        // The wheel follows the plain body frame, but its foot is expressed in the leaning one.
        // Only the height and the signs of x and z survive from it; the box gives the rest.
        Vec3 local = foot.TransformCoord(toLocal);
        const float sx = Side(local.x);
        const float sz = Side(local.z);
        local.x = box.centre.x + sx * box.halfExtents.x;
        local.z = box.centre.z + sz * box.halfExtents.z;
        // Widens the shadow by a tenth of the smaller distance, equally on both axes. A centred
        // box with half extents of 8 and 20 is pushed by 0.8, to corners at 8.8 and 20.8.
        const float push = 0.1f * std::min(std::fabs(local.x), std::fabs(local.z));
        local.x += sx * push;
        local.z += sz * push;
        Vec3 point = local.TransformCoord(transform);
        // A wheel that has been off the ground for a moment says nothing about where the ground
        // is, so its corner is looked for straight below, up to 1000 units down.
        if (wheelAirTime[i] > 0.05f && kxViewRay::current != nullptr)
        {
            kxViewRay::current->Set(point, Vec3{0.0f, -1.0f, 0.0f});
            kxViewRay::current->Cast(1000.0f, point);
        }
        // The drawn body is raised by the same unit in OnRender.
        point.y += 1.0f;
        corners[i] = point;
    }
}

void kxCar::PlaceHalos(const Matrix4& transform)
{
    for (std::vector<Halo>* halos : {&headHalos, &brakeHalos, &rearHalos})
    {
        for (Halo& halo : *halos)
        {
            if (halo.particle == nullptr)
            {
                continue;
            }
            halo.particle->position = halo.position.TransformCoord(transform);
            // Set afresh on each call, and the call comes from the main camera's visibility test,
            // so a car that fails the test leaves its lamps unflagged.
            halo.particle->flags |= kxParticle::kDrawn | kxParticle::kDrawOnce;
        }
    }
}

// Runs once for each model and must come before OnRender first poses the nodes: the positions
// stored here are the rest positions, which posing overwrites in the nodes themselves.
void kxCar::ClassifyNodes(kxMeshInstance& model)
{
    for (const NodeClasses& seen : nodeKinds)
    {
        if (seen.model == &model)
        {
            return;
        }
    }
    NodeClasses classes;
    classes.model = &model;
    for (const std::unique_ptr<kxMeshNode>& node : model.nodes)
    {
        // Upper case makes the match independent of how the model file spells its node names.
        const std::u16string name = ToUpperCopy(node->name);
        std::int32_t kind = kPlainNode;
        std::int32_t wheel = -1;
        for (int w = 1; w <= 4; ++w)
        {
            // Nodes are numbered from 1 and wheels from 0, so WHEEL_3 belongs to wheel 2.
            if (name == FormatWide("WHEEL_%d", w))
            {
                kind = kWheelNode;
                wheel = w - 1;
            }
        }
        if (kind == kPlainNode)
        {
            // Has to be tested before the shorter DAMAGE_ prefix, which would match these nodes
            // too and make them panels.
            if (StartsWith(name, u"DAMAGE_DOOR"))
            {
                kind = kDamageDoor;
            }
            else if (StartsWith(name, u"DAMAGE_"))
            {
                kind = kDamagePanel;
            }
            else if (StartsWith(name, u"DOOR"))
            {
                kind = kPassengerDoor;
            }
        }
        classes.kinds.push_back(kind);
        classes.wheel.push_back(wheel);
        classes.rest.push_back(node->position);
    }
    nodeKinds.push_back(std::move(classes));
}

// Each part is tied to a node of one model by index, so the list has to be rebuilt when another
// model is drawn. ClassifyNodes must have seen the model first; otherwise no parts are made.
void kxCar::MakeParts(kxMeshInstance& model)
{
    parts.clear();
    for (const NodeClasses& seen : nodeKinds)
    {
        if (seen.model != &model)
        {
            continue;
        }
        for (std::size_t n = 0; n < seen.kinds.size() && n < model.nodes.size(); ++n)
        {
            if (seen.kinds[n] == kDamageDoor || seen.kinds[n] == kDamagePanel)
            {
                parts.push_back(std::make_unique<DamageObject>(this, static_cast<std::int32_t>(n), *model.nodes[n],
                                                               seen.kinds[n] == kDamageDoor));
            }
        }
    }
}

void kxCar::OnRender(const kxRenderPayload* payload)
{
    kxMeshInstance* model = ChooseModel();
    // Comes before the pass mask is tested, so the tag does not depend on the model having
    // something to draw in this pass.
    if (payload->passIndex == kNameTagPass)
    {
        DrawNameTag(*payload);
    }
    if (model == nullptr || (model->UpdatePassMask(payload->styleKey) & payload->passMask) == 0)
    {
        return;
    }
    model->SetFloat(BoostFaderId(*model), boost != nullptr ? boost->engaged : 0.0f);
    ClassifyNodes(*model);
    if (drawnChassis != model)
    {
        MakeParts(*model);
    }
    drawnChassis = model;
    // Passenger doors swing open and shut once while the door cycle runs from 0 to 1; wheels roll, steer
    // and ride on their suspension, against the body's lean.
    for (const NodeClasses& seen : nodeKinds)
    {
        if (seen.model != model)
        {
            continue;
        }
        // This is half the door's angle, as a quaternion needs it. At a cycle of 0.5 it is -0.5,
        // which turns the door by -1 radian, about 57 degrees; at 0 and 1 the door is shut.
        const float h = -0.5f * std::sin(kPi32 * doorCycle);
        for (std::size_t n = 0; n < seen.kinds.size() && n < model->nodes.size(); ++n)
        {
            kxMeshNode& node = *model->nodes[n];
            if (seen.kinds[n] == kPassengerDoor)
            {
                node.rotation = Quaternion{0.0f, std::sin(h), 0.0f, std::cos(h)};
            }
            else if (seen.kinds[n] == kWheelNode)
            {
                // Worked from the stored rest position rather than the node's present one, so that
                // suspension travel does not add up from one drawing to the next.
                const Matrix4 wheel = WheelFrame(seen.wheel[n], seen.rest[n], true);
                node.rotation.SetFromMatrix(wheel);
                node.position = wheel.Row(3);
            }
        }
    }
    if (gVideo != nullptr && payload->camera != nullptr)
    {
        gVideo->camera = payload->camera;
        gVideo->objectBounds = GetBoundingBox();
    }
    Matrix4 raised = GetTransform(true);
    raised.m[3][1] += 1.0f;
    model->Render(raised, payload->passIndex, payload->styleKey);
    if (driverModel != nullptr && carType != nullptr)
    {
        // The driver takes over the car's rotation and lift; only the translation is replaced by
        // the seat's place in the world.
        Matrix4 seat = raised;
        const Vec3 at = carType->driverSeat.TransformCoord(raised);
        seat.m[3][0] = at.x;
        seat.m[3][1] = at.y;
        seat.m[3][2] = at.z;
        driverModel->Render(seat, payload->passIndex, payload->styleKey);
    }
}

void kxCar::DrawNameTag(const kxRenderPayload& payload)
{
    // Tags appear in network games only, and not over the local player's own car.
    if (CarGame == nullptr || !CarGame->IsNetworkGame() || CarGame->LocalPlayerCar() == id ||
        payload.camera == nullptr || racerName.empty() || gEngine == nullptr || gEngine->overlay == nullptr)
    {
        return;
    }
    kxFont* font = CarGame->NameTagFont();
    const float distance = (GetPosition() - payload.camera->Position()).Length();
    if (font == nullptr || distance >= kNameTagRange)
    {
        return;
    }
    const Vec2 screen = payload.camera->ProjectToScreen(GetPosition());
    // Solid up to 1500 units, half transparent at 1750 and gone at 2000.
    const float alpha = LerpClamped(1.0f, 0.0f, (distance - 1500.0f) * 0.002f);
    const Vec2 at{screen.x - font->MeasureString(racerName) * 0.5f, screen.y - 50.0f + font->GetHeight()};
    gEngine->overlay->DrawString(racerName, font, at, Colour{1.0f, 1.0f, 1.0f, alpha}, nullptr, false);
}

// Gives the camera a view frame that follows the direction of travel more than the car's nose. The
// world velocity stored first is replaced at the end by the smoothed one, expressed in that view
// frame.
void kxCar::OnCamOrientation(kxCamOrientationPayload* payload)
{
    const Vec3 velocity = GetLinearVelocity();
    payload->position = GetPosition();
    payload->rotation = GetRotation();
    payload->velocity = velocity;
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(payload->rotation);
    const Matrix4 inverse = turn.InverseRigid();
    // Forward is negative z, so driving ahead is negated and reversing is not. In both cases the
    // result points along positive z, and the view keeps looking over the nose.
    Vec3 d = velocity.TransformNormal(inverse) * (gear < 0 ? 1.0f : -1.0f);
    // Below a speed of about 141 the direction of travel is too unsteady to follow, and the car's
    // own axis is used. This also keeps a zero vector away from Normalize.
    if (d.LengthSquared() < 20000.0f)
    {
        d = Vec3{0.0f, 0.0f, 1.0f};
    }
    d.Normalize();
    d = d.TransformNormal(turn);
    // Pulls the direction a quarter of the way towards the car's own z axis, so that a sideways
    // slide does not swing the view fully round.
    Vec3 f = LerpVec3(d, turn.Row(2), 0.25f);
    f.Normalize();
    Vec3 up = turn.Row(1);
    // Keeps the camera upright when the car lies on its roof.
    up.y = std::fabs(up.y);
    Matrix4 view = IdentityMatrix;
    OrientToForward(f, up, view);
    payload->viewRotation.SetFromMatrix(view);
    payload->velocity = smoothedVelocity.TransformNormal(view.InverseRigid());
}

// Acts only once the car has no health left. A scripted camera keeps its mode; others are switched
// to watching.
void kxCar::OnCamModeOverride(std::int32_t* mode)
{
    if (health > 0.0f)
    {
        return;
    }
    if (*mode != kxEntityCamera::kScripted)
    {
        *mode = kxEntityCamera::kWatch;
    }
    kxEntityCamera* camera = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    if (inWater != 0 && camera != nullptr)
    {
        // Raises the eye offset to at least 100 for a car in the water and leaves a larger one as
        // it is.
        camera->camMode.eyeOffset.z = std::max(camera->camMode.eyeOffset.z, 100.0f);
    }
}

void kxCar::OnCamMode(kxCamMode* payload)
{
    if (carType == nullptr || payload->mode < 0 || payload->mode >= 8)
    {
        return;
    }
    // The assignment below overwrites the whole payload, the asking camera included, so that is
    // saved here and put back.
    kxCamera* asking = payload->camera;
    *payload = carType->camModes[payload->mode];
    payload->camera = asking;
    // Equal speeds mean a fixed field of view, and the test also keeps the division from being by
    // zero. With 60 to 80 over speeds 100 to 300, a speed of 200 gives 70; beyond either end the
    // value stops there.
    if (payload->speed1 != payload->speed2)
    {
        const float speed = GetLinearVelocity().Length();
        payload->fovLow =
            LerpClamped(payload->fovLow, payload->fovHigh, (speed - payload->speed1) / (payload->speed2 - payload->speed1));
    }
}

// ---- listeners, checkpoints and cash ----

void kxCar::OnAddListener(const kxEntityListenerPayload* payload)
{
    // An id is entered once however often it is added, so a single OnDelListener takes it out.
    if (std::find(listeners.begin(), listeners.end(), payload->listenerId) == listeners.end())
    {
        listeners.push_back(payload->listenerId);
    }
}

void kxCar::OnDelListener(const kxEntityListenerPayload* payload)
{
    const auto found = std::find(listeners.begin(), listeners.end(), payload->listenerId);
    if (found != listeners.end())
    {
        listeners.erase(found);
    }
}

void kxCar::TellDriver(const kxTypeName& message, std::int32_t checkpointId)
{
    // A car without a player slot or outside a scene sends nothing; its own checkpoint list has
    // been changed by then all the same.
    if (playerSlot == nullptr || owner == nullptr)
    {
        return;
    }
    kxEntityIdPayload target;
    target.entityId = checkpointId;
    SendToEntity(message, owner, playerSlot->driverId, target, 0);
}

void kxCar::OnAddCheckpoint(const kxAddCheckpointPayload* payload)
{
    // Time bonuses add up over the checkpoints and are not taken back when one is deleted.
    checkpointTime += payload->timeBonus;
    checkpoints.push_back(payload->checkpointId);
    KX_RECORD_ID_NAME(kxAddTarget);
    TellDriver(kxAddTarget, payload->checkpointId);
}

void kxCar::OnDelCheckpoint(const kxEntityIdPayload* payload)
{
    // Counts each such message, whether or not the id is still in the list.
    ++checkpointsPassed;
    const auto found = std::find(checkpoints.begin(), checkpoints.end(), payload->entityId);
    if (found != checkpoints.end())
    {
        checkpoints.erase(found);
    }
    KX_RECORD_ID_NAME(kxDelTarget);
    TellDriver(kxDelTarget, payload->entityId);
}

void kxCar::OnGetCheckpoint(kxGetCheckpointPayload* payload)
{
    payload->passed = checkpointsPassed;
    payload->time = checkpointTime;
}

void kxCar::OnGetCash(float* answer)
{
    *answer = static_cast<float>(cash);
}

// The amount arrives as raw bytes holding one float. A negative amount takes cash away, and a
// payload that is missing or too short changes nothing.
void kxCar::OnGiveCash(void* payload, std::int32_t size, std::int32_t)
{
    float amount = 0.0f;
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof amount))
    {
        return;
    }
    // Copied rather than read through a cast pointer, since an untyped payload need not be aligned
    // for a float.
    std::memcpy(&amount, payload, sizeof amount);
    // Fares come from mission files: an amount that is no number or infinite pays nothing, and a total past
    // the int32 range stops at its ends.
    if (!std::isfinite(amount))
    {
        return;
    }
    // Fractions are cut off towards zero: 100 plus 49.9 makes 149. Double holds both ends of the
    // int32 range exactly, whereas float would round the upper one past the range and the cast
    // back would overflow.
    const double total = std::trunc(static_cast<double>(static_cast<float>(cash) + amount));
    cash = static_cast<std::int32_t>(
        std::clamp(total, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}
