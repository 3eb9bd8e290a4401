/*
 * Turns node references from mission data into drivers when a trigger fires. Both nodes find their
 * cars through LastNodeTarget, so a source must have made its entity before the node is triggered,
 * or there is nothing to drive. The computer path removes the old driver, sets up the car and the
 * new driver and registers that driver last; the player path hands the handles it chose to
 * MakeLocalPlayer. Both fire their own links at the end, so that nodes further on can ask for the
 * result through GetTargets.
 */
#include "game/mission/actions/CreateDriver.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"

// A node that answers 12 and then 15 yields 15, so a source that has made several entities offers
// just one of them.
std::int32_t LastNodeTarget(kxEntityManager* manager, std::int32_t node)
{
    kxTriggerTargets targets;
    if (node == 0)
    {
        return 0;
    }
    SendGetTriggerTarget(manager, node, targets);
    return targets.empty() ? 0 : targets.back();
}

void DropDriver(kxEntityManager* manager, kxCar& car)
{
    if (kxDriver* old = car.GetDriver())
    {
        old->SetCar(nullptr);
        // A driver that was never registered, or whose id now finds another entity, is not the
        // manager's to delete. The pointer comparison tells the cases apart.
        if (manager != nullptr && manager->FindEntity(old->id) == old)
        {
            manager->Delete(old);
        }
        else
        {
            delete old;
        }
    }
}

// Writes every field without a version check, in the order Load reads the newest layout. A new
// field needs the same position in both methods and a version test in Load.
void kxCreateAIDriver::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(carSources);
    writer->WriteInt32(weaponLevel);
    writer->WriteByte(spawnNearTarget);
    writer->WriteByte(spawnRockets);
    writer->WriteByte(hornOn);
    writer->WriteByte(followPath);
    writer->WriteString(firstPathNode);
    writer->WriteByte(respawnNearTarget);
    writer->WriteByte(lightsOn);
    writer->WriteByte(nonAggressive);
    writer->WriteFloat(maxVelocity);
    writer->WriteFloat(maxAcceleration);
    writer->WriteObjectList(targetSources);
    writer->WriteByte(allowWeaponControl);
    writer->WriteByte(allowBoostControl);
    writer->WriteByte(crushTraffic);
    writer->WriteString(driverModel);
    writer->WriteFloat(priority);
    kxTrigger::Save(writer);
}

// Fields newer than the data keep their current values, on a fresh node the header's defaults.
// Version 7 data, for example, holds the car list, the speed block and the two control bytes, but
// no crushTraffic, driverModel or priority.
void kxCreateAIDriver::Load(kxDumpReader* reader)
{
    const std::int32_t version = reader->version;
    if (version >= kCarListVersion)
    {
        reader->ReadObjectList(carSources);
    }
    else
    {
        std::int32_t car = 0;
        reader->ReadObject(car);
        carSources.clear();
        // A null reference must leave the list empty, because OnTrigger falls back to the subject
        // only when carSources has no entries.
        if (car != 0)
        {
            carSources.push_back(car);
        }
    }
    weaponLevel = reader->ReadInt32();
    spawnNearTarget = reader->ReadByte();
    spawnRockets = reader->ReadByte();
    hornOn = reader->ReadByte();
    followPath = reader->ReadByte();
    reader->ReadString(firstPathNode);
    if (version >= kSpeedVersion)
    {
        respawnNearTarget = reader->ReadByte();
        lightsOn = reader->ReadByte();
        nonAggressive = reader->ReadByte();
        maxVelocity = reader->ReadFloat();
        maxAcceleration = reader->ReadFloat();
    }
    reader->ReadObjectList(targetSources);
    if (version >= kControlVersion)
    {
        allowWeaponControl = reader->ReadByte();
        allowBoostControl = reader->ReadByte();
    }
    if (version >= kCrushVersion)
    {
        crushTraffic = reader->ReadByte();
    }
    if (version >= kModelVersion)
    {
        reader->ReadString(driverModel);
    }
    if (version >= kPriorityVersion)
    {
        priority = reader->ReadFloat();
    }
    kxTrigger::Load(reader);
}

void kxCreateAIDriver::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || !MayFireLinks())
    {
        return;
    }
    // The subject is read only when no sources are set. The loop runs over a copy, so it stays
    // valid even if carSources changes while other nodes are being asked.
    const std::vector<std::int32_t> sources = carSources.empty() ? std::vector<std::int32_t>{*subject} : carSources;
    for (const std::int32_t source : sources)
    {
        const std::int32_t handle = LastNodeTarget(owner, source);
        auto* car = dynamic_cast<kxCar*>(kxEntityManager::FindEntity(owner, handle));
        if (car == nullptr)
        {
            // Only a car takes a driver.
            continue;
        }
        // Permission is asked once per driver, after the car has been found. A refusal ends the
        // whole firing: cars already served keep their drivers, and the links do not fire.
        if (!kxNestedDelivery::MayCreate(*this))
        {
            return;
        }
        // The car's handle is remembered, not the driver's, so nodes that ask this one for its
        // targets receive cars.
        createdCars.push_back(handle);
        auto* driver = new kxAIDriver();
        DropDriver(owner, *car);
        DressCar(*car, priority, hornOn, lightsOn, driverModel);
        driver->SetCar(car);
        driver->pedals.speedLimit = maxVelocity;
        driver->pedals.throttleFactor = maxAcceleration;
        driver->targetSources = targetSources;
        driver->useWeapons = allowWeaponControl;
        driver->boostControl = allowBoostControl;
        driver->respawnNearTarget = respawnNearTarget;
        driver->crushTraffic = crushTraffic;
        // Registration comes after the limits, targets and switches are set, so the driver enters
        // the manager fully configured.
        driver->Register(0);
    }
    FireOwnLinks(false);
}

void kxCreateAIDriver::GetTargets(kxTriggerTargets* targets)
{
    AnswerCreated(owner, createdCars, *targets);
}

void kxCreateAIDriver::OnCollisionCull(kxCollisionCullPayload* payload)
{
    payload->collide = 0;
}

void kxCreateHumanDriver::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(sources);
    kxTrigger::Save(writer);
}

void kxCreateHumanDriver::Load(kxDumpReader* reader)
{
    // The old formats append to the list, so loading into a used node would otherwise keep its
    // earlier entries.
    sources.clear();
    if (reader->version >= kListVersion)
    {
        reader->ReadObjectList(sources);
    }
    else
    {
        // An entry of 0 needs no filtering here: LastNodeTarget answers 0 for it without asking a
        // node.
        std::int32_t first = 0;
        sources.push_back(reader->ReadObject(first));
        if (reader->version != 1)
        {
            std::int32_t second = 0;
            sources.push_back(reader->ReadObject(second));
        }
    }
    kxTrigger::Load(reader);
}

void kxCreateHumanDriver::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    std::int32_t car = 0;
    std::int32_t character = 0;
    const auto kindOf = [this](std::int32_t handle) { return kxEntityManager::FindEntity(owner, handle); };
    // Entities are sorted by type, not by list position, and the last of each type wins: sources
    // leading to car 12, character 20 and car 15 give car 15 and character 20.
    for (const std::int32_t source : sources)
    {
        const std::int32_t handle = LastNodeTarget(owner, source);
        kxMessageHandler* entity = kindOf(handle);
        if (dynamic_cast<kxCharacter*>(entity) != nullptr)
        {
            character = handle;
        }
        else if (dynamic_cast<kxCar*>(entity) != nullptr)
        {
            car = handle;
        }
    }
    // The subject fills only a place that is still empty. With a car already found, a subject that
    // names another car is ignored.
    if (car == 0 || character == 0)
    {
        const std::int32_t handle = LastNodeTarget(owner, *subject);
        kxMessageHandler* entity = kindOf(handle);
        if (character == 0 && dynamic_cast<kxCharacter*>(entity) != nullptr)
        {
            character = handle;
        }
        else if (car == 0 && dynamic_cast<kxCar*>(entity) != nullptr)
        {
            car = handle;
            DropDriver(owner, *static_cast<kxCar*>(entity));
        }
    }
    // A player slot and its driver.
    if ((car != 0 || character != 0) && owner != nullptr && kxNestedDelivery::MayCreate(*this, 2))
    {
        // Permission for both objects is asked in one call, so a refusal cannot leave a slot
        // without its driver. The driver's handle is kept for OnReset.
        driverHandle = MakeLocalPlayer(*owner, car, character, true)->id;
    }
    FireOwnLinks(false);
}

// The order matters: the slot holds its car and character before the driver attaches to it, and
// the camera snaps only after that. Without a MissionGame the slot and driver are still built, but
// with a null camera, no local player entry and no tracking.
kxHumanDriver* MakeLocalPlayer(kxEntityManager& owner, std::int32_t car, std::int32_t character, bool tracked)
{
    auto* slot = new kxPlayer();
    owner.Add(slot);
    slot->SetCar(car);
    slot->SetCharacter(character);
    kxEntityCamera* camera = MissionGame != nullptr ? MissionGame->Camera() : nullptr;
    auto* driver = new kxHumanDriver();
    owner.Add(driver);
    driver->Attach(slot, camera);
    if (MissionGame != nullptr)
    {
        MissionGame->SetLocalPlayer(slot);
    }
    if (camera != nullptr)
    {
        camera->SnapToTarget();
    }
    std::vector<kxActivityPoint>* points = MissionGame != nullptr ? MissionGame->ActivityPoints() : nullptr;
    if (tracked && points != nullptr)
    {
        kxActivityPoint point;
        point.handle = car;
        point.active = 1;
        points->push_back(point);
    }
    return driver;
}

void kxCreateHumanDriver::OnReset()
{
    // Looking the driver up by handle and type makes a reset do nothing when no driver was made or
    // it has already gone. The player slot is left alone here.
    auto* driver = dynamic_cast<kxHumanDriver*>(kxEntityManager::FindEntity(owner, driverHandle));
    if (driver == nullptr)
    {
        return;
    }
    driver->SetCar(nullptr);
    driver->SetCharacter(nullptr);
    owner->Delete(driver);
}

void kxCreateHumanDriver::GetTargets(kxTriggerTargets* targets)
{
    // Answers with the slot that is the local player at this moment, whichever call made it.
    // Without one, the list is left as it came.
    if (kxPlayer* slot = MissionGame != nullptr ? MissionGame->LocalPlayer() : nullptr)
    {
        targets->push_back(slot->id);
    }
}
