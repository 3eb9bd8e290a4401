#pragma once
// The base of everything that drives a car: bound to a player slot, whose car and character it controls,
// it carries the aim the car's weapons use. Every driver deletes itself when the game is reset; drivers of
// derived classes fall back to this table.
#include <cstdint>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxCar;
class kxCharacter;
class kxEntityCamera;
class kxPlayer;

// The rotation that turns a car's back (its +z) along the axis, upright; a zero axis leaves it facing -z.
Quaternion FacingAlong(Vec3 back);

class kxDriver : public kxEntity
{
    KX_DECLARE_TYPE(kxDriver)
    KX_DECLARE_HANDLERS(kxDriver, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>)

public:
    // Teleports the vehicle: the base places its player slot's car there, standing still.
    virtual void Place(const Vec3& position, const Quaternion& rotation);
    // The car's body touched another car.
    virtual void Contact() {}
    virtual void Notify() {}
    // The human driver reddens its screen by the amount.
    virtual void Flash(float) {}
    virtual void Enable() { enabled = 1; }
    virtual void Disable() { enabled = 0; }

    // Binds the driver to the slot and the camera (which then follows the slot); returns the character.
    kxCharacter* Attach(kxPlayer* slot, kxEntityCamera* view);
    // Attach without a camera.
    kxCharacter* SetPlayer(kxPlayer* slot);
    // Registers the driver (under a new handle for 0) and tells the slot and its car; returns the car.
    kxCar* Register(std::int32_t handle);
    kxCar* GetCar() const;
    kxCharacter* GetCharacter() const;
    // The slot's old car has its controls released first; null leaves the slot without a car.
    void SetCar(kxCar* car);
    void SetCharacter(kxCharacter* character);

    // Not owned; null until bound.
    kxPlayer* player = nullptr;
    kxEntityCamera* camera = nullptr;
    Vec3 aimOrigin;
    Vec3 aimDirection;
    std::int32_t aimTarget = 0;
    std::int32_t lastTarget = 0;
    // Set for drivers a person steers: only their flipped cars right themselves.
    std::uint8_t playerControlled = 0;
    std::uint8_t enabled = 1;

protected:
    // For drivers that own their slot: a new one bound to the driver and registered in the game's entities
    // under a new handle (0 without entities), and its removal, which takes the car the slot still holds.
    void MakeOwnSlot();
    void DeleteOwnSlot();

    std::int32_t slotId = 0;

private:
    // The slot's in-car flag, driver handle and car link; returns the character.
    kxCharacter* Bind(kxPlayer* slot);
};
