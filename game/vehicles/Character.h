#pragma once
// The player's character on foot. This is a stand-in holding the fields the game session touches; the
// real character replaces this header and its source.
#include <string>

#include "engine/core/Entity.h"
#include "game/common/GameMessages.h"

class kxCharacter : public kxEntity
{
    KX_DECLARE_TYPE(kxCharacter)

public:
    void SetPosition(const Vec3& newPosition) { position = newPosition; }

    kxCamMode camMode;
    // Holds "1.CAM".
    std::u16string folder;
    Vec3 position;
    Vec3 storedPosition;
};
