#pragma once
// The player's character on foot. This is a stand-in holding the fields the game session touches; the
// real character replaces this header and its source.
#include <cstdint>
#include <string>

#include "engine/core/Entity.h"
#include "game/common/GameMessages.h"

class kxCharacter : public kxEntity
{
    KX_DECLARE_TYPE(kxCharacter)
    KX_DECLARE_HANDLERS(kxCharacter, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>)

public:
    void SetPosition(const Vec3& newPosition) { position = newPosition; }
    // Puts the character into the world, facing the rotation, and makes it active; the flag has no effect.
    void Place(const Vec3& newPosition, const Quaternion& newRotation, std::uint8_t flag);

    kxCamMode camMode;
    // Holds "1.CAM".
    std::u16string folder;
    Vec3 position;
    Quaternion lookRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 storedPosition;
    std::uint8_t active = 0;
};
