#pragma once
// The base of everything that drives a car: bound to a player slot, whose car and character it controls.
// This is a stand-in with the placing the game session uses; the real driver base replaces this header
// and its source.
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxPlayer;

class kxDriver : public kxEntity
{
    KX_DECLARE_TYPE(kxDriver)
    KX_DECLARE_HANDLERS(kxDriver, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>)

public:
    // Teleports the vehicle: the base places its player slot's car there, standing still.
    virtual void Place(const Vec3& position, const Quaternion& rotation);

    // Not owned; null until bound.
    kxPlayer* player = nullptr;
};
