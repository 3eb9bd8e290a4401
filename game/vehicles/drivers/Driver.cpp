/*
 * Ties a driver to a player slot and reaches the car and character only through that slot, so a
 * change made on the slot is seen at the next GetCar or GetCharacter. Binding writes the links
 * back from slot, car and character to the driver. The slot refers to its driver by handle, which
 * registration can change, so Register writes that link again. A driver that owns its slot makes
 * it with MakeOwnSlot and gives it up with DeleteOwnSlot.
 */
#include "game/vehicles/drivers/Driver.h"

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/Player.h"

void kxDriver::Place(const Vec3& position, const Quaternion& rotation)
{
    if (kxCar* car = GetCar())
    {
        car->Place(position, rotation, ZeroVector);
    }
}

kxCharacter* kxDriver::Bind(kxPlayer* slot)
{
    // Stored before the null test, so binding null detaches the driver.
    player = slot;
    if (slot == nullptr)
    {
        return nullptr;
    }
    kxCar* car = slot->GetCar();
    slot->inCar = car != nullptr ? 1 : 0;
    slot->driverId = id;
    if (car != nullptr)
    {
        car->playerSlot = slot;
    }
    kxCharacter* character = slot->GetCharacter();
    if (character != nullptr)
    {
        character->player = slot;
    }
    return character;
}

kxCharacter* kxDriver::Attach(kxPlayer* slot, kxEntityCamera* view)
{
    kxCharacter* character = Bind(slot);
    camera = view;
    if (view != nullptr && slot != nullptr)
    {
        view->targetId = slot->id;
        // A free-flying camera keeps its mode; a camera in another mode goes back to mode 0.
        if (view->mode != kxEntityCamera::kFreeFlight)
        {
            view->mode = 0;
        }
    }
    if (character != nullptr)
    {
        character->driver = this;
        character->camera = view;
    }
    return character;
}

kxCharacter* kxDriver::SetPlayer(kxPlayer* slot)
{
    return Bind(slot);
}

Quaternion FacingAlong(Vec3 back)
{
    // A zero axis has no direction to normalize, so +z stands in for it; (0, 0, 5) becomes (0, 0,
    // 1).
    if (back.LengthSquared() > 0.0f)
    {
        back.Normalize();
    }
    else
    {
        back = Vec3{0.0f, 0.0f, 1.0f};
    }
    Matrix4 frame = IdentityMatrix;
    OrientToForwardY(back, frame);
    Quaternion rotation;
    rotation.SetFromMatrix(frame);
    return rotation;
}

kxCar* kxDriver::Register(std::int32_t handle)
{
    if (GameEntities != nullptr)
    {
        if (handle == 0)
        {
            GameEntities->Add(this);
        }
        else
        {
            GameEntities->AddWithId(this, handle);
        }
    }
    kxCar* car = GetCar();
    if (player != nullptr)
    {
        // Bind may have copied the id before the driver had this handle.
        player->driverId = id;
        if (car != nullptr)
        {
            car->playerSlot = player;
        }
    }
    return car;
}

kxCar* kxDriver::GetCar() const
{
    return player != nullptr ? player->GetCar() : nullptr;
}

kxCharacter* kxDriver::GetCharacter() const
{
    return player != nullptr ? player->GetCharacter() : nullptr;
}

void kxDriver::SetCar(kxCar* car)
{
    if (player == nullptr)
    {
        return;
    }
    if (kxCar* old = player->GetCar())
    {
        old->ResetControls();
    }
    player->SetCar(car != nullptr ? car->id : 0);
}

void kxDriver::SetCharacter(kxCharacter* character)
{
    if (player != nullptr)
    {
        player->SetCharacter(character != nullptr ? character->id : 0);
    }
}

void kxDriver::MakeOwnSlot()
{
    auto* slot = new kxPlayer();
    if (GameEntities != nullptr)
    {
        GameEntities->Add(slot);
    }
    // Read after Add, which gives the slot its handle.
    slotId = slot->id;
    SetPlayer(slot);
}

void kxDriver::DeleteOwnSlot()
{
    kxMessageHandler* slot = kxEntityManager::FindEntity(GameEntities, slotId);
    // The slot is deleted only if its handle still finds the one the driver is bound to; otherwise
    // just the pointer is dropped.
    if (slotId != 0 && slot == player && GameEntities != nullptr)
    {
        GameEntities->Delete(slot);
    }
    else if (slotId == 0)
    {
        delete player; // never registered
    }
    player = nullptr;
}
