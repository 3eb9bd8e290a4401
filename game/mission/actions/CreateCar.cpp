/*
 * Creates a configured car when triggered and keeps its handle for later. The triggered node picks
 * a handle, sends it to the peers if there is a server node, and calls BuildCar; a node that
 * receives the message calls BuildCar with the same handle, so both sides know the car by one
 * number. GetTargets and OnDestroy work from the handles that BuildCar stored in createdCars. The
 * precached car is held apart from these, and the editor preview draws from its own mesh cache
 * without making a car.
 */
#include "game/mission/actions/CreateCar.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/cartypes/CarType.h"

const kxTypeName kxCreateCarMessage("kxCreateCarMessage");

namespace
{

// The scale from the editor's speed to the car's units, against the car's forward axis (-z).
constexpr float kSpeedScale = -0.36f;

// One cached mesh; type index and skin index together are the key by which DrawPreview finds it.
struct PreviewEntry
{
    std::int32_t typeIndex = 0;
    std::int32_t skinIndex = 0;
    std::unique_ptr<kxMeshInstance> mesh;
};

// The editor's preview meshes, shared by every create-car node for the whole run. Never destroyed: at exit
// their shaders have gone with the video device.
std::vector<PreviewEntry>& PreviewMeshes = *new std::vector<PreviewEntry>();

} // namespace

bool kxCreateCar::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                     std::int32_t sender)
{
    // The 8 bytes are the two 32-bit values that OnTrigger sends, subject and handle; a change to
    // that payload must be matched here and in OnCreateCarMessage. Messages not declared here are
    // left to the base to judge.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxCreateCarMessage, kxPeerFrom::Host, 8, 8},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

kxCreateCar::kxCreateCar() = default;

// Frees a precached car that OnDestroy has not dealt with; OnDestroy sets the pointer to null, so
// the car is not deleted twice.
kxCreateCar::~kxCreateCar()
{
    delete precachedCar;
}

// Returns null when the name gives no index within CarTypes. The pointer is borrowed: the list
// keeps the type.
kxCarType* kxCreateCar::FindType() const
{
    const std::int32_t index = FindCarType(typeName, true);
    if (index < 0 || index >= static_cast<std::int32_t>(CarTypes.size()))
    {
        return nullptr;
    }
    return CarTypes[static_cast<std::size_t>(index)].get();
}

// Turns the velocity from the node's own axes into the world's, then scales it. Without rotation,
// (0, 0, 100) becomes (0, 0, -36).
Vec3 kxCreateCar::SpawnVelocity() const
{
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(rotation);
    return velocity.TransformNormal(turn) * kSpeedScale;
}

// An empty name leaves the car's driver model as it is.
void SeatDriverModel(kxCar& car, const std::u16string& driverModel)
{
    if (!driverModel.empty())
    {
        car.driverModel = std::make_unique<kxMeshInstance>(driverModel, u"");
        car.driverModel->SetParent(GameParameters);
    }
}

void DressCar(kxCar& car, float priority, std::uint8_t hornOn, std::uint8_t lightsOn,
              const std::u16string& driverModel)
{
    car.targetPriority = priority;
    SeatDriverModel(car, driverModel);
    if (car.special != nullptr)
    {
        if (hornOn != 0)
        {
            car.special->SwitchOn();
        }
        else
        {
            car.special->SwitchOff();
        }
    }
    car.lightsOn = lightsOn;
}

// Serves both the local trigger and the peer message; the caller chooses the handle, which must be
// free. On failure it returns without adding to createdCars, and OnTrigger relies on that to tell
// whether a car was made.
void kxCreateCar::BuildCar(std::int32_t handle)
{
    // Without a game there is nowhere to put a car.
    if (GameEntities == nullptr)
    {
        return;
    }
    kxCarType* type = FindType();
    if (type == nullptr)
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxCreateCar: node %d finds no car type", id);
        return;
    }
    auto* car = new kxCar(type, colour);
    car->plainContacts = 0;
    car->allowSpot = allowSpot;
    car->Spawn(position, rotation, SpawnVelocity(), handle);
    car->health = health;
    car->maxHealth = maxHealth;
    DressCar(*car, priority, hornOn, lightsOn, driverModel);
    car->automaticGears = automaticGears;
    car->bumpFlag = bumpFlag;
    if (car->boost != nullptr)
    {
        car->boost->amount = boost;
    }
    createdCars.push_back(car->id);
}

void kxCreateCar::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || owner == nullptr || !kxNestedDelivery::MayCreate(*this))
    {
        return;
    }
    // Chosen before the car is built, because the same number has to go into the message to the
    // peers.
    const std::int32_t handle = owner->FreeId();
    if (kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr)
    {
        // The peers hear of the car before it exists here: its own first messages must find it there.
        const std::int32_t message[2] = {*subject, handle};
        KX_RECORD_ID_NAME(kxCreateCarMessage);
        server->Send(id, kxCreateCarMessage.Id(), message, static_cast<std::int32_t>(sizeof message), 0);
    }
    // A longer list is the sign of success. Without this check a failed build would leave back()
    // naming an earlier car, which would then be refuelled, or would read from an empty list.
    const std::size_t before = createdCars.size();
    BuildCar(handle);
    if (createdCars.size() > before)
    {
        if (auto* car = dynamic_cast<kxCar*>(owner->FindEntity(createdCars.back())))
        {
            car->fuel = fuel;
        }
    }
    // The links fire even if no car could be built. A node that builds its car from the peer
    // message does not fire them.
    FireOwnLinks(false);
}

void kxCreateCar::OnCreateCarMessage(void* payload, std::int32_t size, std::int32_t)
{
    std::int32_t message[2] = {};
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof message))
    {
        LogWarning(gLog, "kxCreateCar: node %d: a create-car message of %d bytes dropped", id, size);
        return;
    }
    // Copied out because a raw payload pointer promises no alignment for 32-bit values.
    std::memcpy(message, payload, sizeof message);
    const std::int32_t handle = message[1];
    // A handle in use (or none) would register a second entity under it, or take the node's own place.
    if (owner == nullptr || handle <= 0 || owner->FindEntity(handle) != nullptr)
    {
        LogWarning(gLog, "kxCreateCar: node %d: car handle %d is taken; the message is dropped", id, handle);
        return;
    }
    BuildCar(handle);
}

void kxCreateCar::OnPreCache()
{
    // At most one car is held ready, and none once the node has created a car.
    if (!createdCars.empty() || precachedCar != nullptr)
    {
        return;
    }
    if (kxCarType* type = FindType())
    {
        // This car is constructed but not spawned, and it is not entered in createdCars, so
        // GetTargets does not report it.
        precachedCar = new kxCar(type, colour);
    }
}

void kxCreateCar::OnDestroy()
{
    for (const std::int32_t handle : createdCars)
    {
        // The list holds handles, not pointers, so a car that has gone in the meantime is simply
        // not found and is skipped.
        kxMessageHandler* entity = handle != 0 ? kxEntityManager::FindEntity(owner, handle) : nullptr;
        auto* car = dynamic_cast<kxCar*>(entity);
        if (car == nullptr)
        {
            continue;
        }
        // One of the two gets the Delete call: the driver if the car has one, otherwise the car
        // itself.
        if (kxDriver* driver = car->GetDriver())
        {
            driver->Delete();
        }
        else
        {
            car->Delete();
        }
    }
    createdCars.clear();
    if (precachedCar != nullptr)
    {
        precachedCar->Delete();
        precachedCar = nullptr;
    }
    // Comes last, when the node has already let go of its cars.
    Destroy(nullptr);
}

void kxCreateCar::GetTargets(kxTriggerTargets* targets)
{
    AnswerCreated(owner, createdCars, *targets);
}

void kxCreateCar::GetPlacement(kxTriggerOrientationPayload* payload)
{
    payload->position = position;
    payload->rotation = rotation;
}

void kxCreateCar::DrawPreview(const kxTriggerRenderPayload* payload)
{
    kxCarType* type = FindType();
    if (type == nullptr || type->chassisModels.empty())
    {
        return;
    }
    // The position in CarTypes identifies the type in the cache. The type came from that same list
    // through FindType, so the search finds it.
    const auto typeIndex = static_cast<std::int32_t>(
        std::find_if(CarTypes.begin(), CarTypes.end(), [type](const auto& t) { return t.get() == type; }) -
        CarTypes.begin());
    const auto skins = static_cast<std::int32_t>(type->skins.size());
    // Brings the colour into the range of skins: with 3 skins, 7 becomes 2 and -1 becomes 0. A
    // type without skins gives 0, and the mesh is then made with an empty suffix.
    const std::int32_t skin = colour < 0 ? 0 : std::min(colour, std::max(skins - 1, 0));
    auto found = std::find_if(PreviewMeshes.begin(), PreviewMeshes.end(), [&](const PreviewEntry& entry) {
        return entry.typeIndex == typeIndex && entry.skinIndex == skin;
    });
    // The mesh is made the first time a type and skin are drawn; later draws, from other nodes
    // too, reuse it and differ only in the world matrix passed along.
    if (found == PreviewMeshes.end())
    {
        PreviewEntry entry{typeIndex, skin, nullptr};
        entry.mesh = std::make_unique<kxMeshInstance>(
            type->chassisModels.front(), skins > 0 ? type->skins[static_cast<std::size_t>(skin)].suffix : u"");
        entry.mesh->SetParent(GameParameters);
        PreviewMeshes.push_back(std::move(entry));
        // Adding an entry can move the vector's storage and invalidate the old iterator, so it is
        // taken anew.
        found = PreviewMeshes.end() - 1;
    }
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(rotation, position);
    type->DrawModel(world, payload->layer, found->mesh.get());
}

void kxCreateCar::Save(kxDumpWriter* writer)
{
    writer->WriteString(typeName);
    // Load reads the first ten of these values for any version but the two health values only from
    // kHealthVersion on, so health must stay at the end of this list.
    for (const float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w,
                              velocity.x, velocity.y, velocity.z, health, maxHealth})
    {
        writer->WriteFloat(value);
    }
    writer->WriteByte(hornOn);
    writer->WriteByte(lightsOn);
    writer->WriteString(driverModel);
    writer->WriteFloat(priority);
    writer->WriteInt32(colour);
    writer->WriteByte(allowSpot);
    writer->WriteFloat(boost);
    kxTrigger::Save(writer);
}

void kxCreateCar::Load(kxDumpReader* reader)
{
    const std::int32_t version = reader->version;
    reader->ReadString(typeName);
    for (float* value : {&position.x, &position.y, &position.z, &rotation.x, &rotation.y, &rotation.z,
                         &rotation.w, &velocity.x, &velocity.y, &velocity.z})
    {
        *value = reader->ReadFloat();
    }
    // The data is read strictly in sequence, so these checks must keep the order in which Save
    // writes. A field that the data's version lacks is not read, and the member keeps the value it
    // had.
    if (version >= kHealthVersion)
    {
        health = reader->ReadFloat();
        maxHealth = reader->ReadFloat();
        hornOn = reader->ReadByte();
        lightsOn = reader->ReadByte();
    }
    if (version >= kDriverVersion)
    {
        reader->ReadString(driverModel);
    }
    if (version >= kPriorityVersion)
    {
        priority = reader->ReadFloat();
    }
    if (version >= kColourVersion)
    {
        colour = reader->ReadInt32();
    }
    if (version >= kSpotVersion)
    {
        allowSpot = reader->ReadByte();
    }
    if (version >= kBoostVersion)
    {
        boost = reader->ReadFloat();
    }
    kxTrigger::Load(reader);
}
