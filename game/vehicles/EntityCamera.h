#pragma once
// The game's following camera and its camera-mode record. This is a stand-in that follows nothing: it
// keeps the fields the game session reads and writes, and as the main view takes its projection size from
// the video device's back buffer. The real camera replaces this header and its source.
#include <cstdint>

#include "engine/core/Entity.h"
#include "engine/maths/Camera.h"
#include "game/common/GameMessages.h"

class kxEntityCamera : public kxCamera, public kxEntity
{
    KX_DECLARE_TYPE(kxEntityCamera)

public:
    // Camera modes with a meaning of their own to the game session.
    static constexpr std::int32_t kOwnModeA = 10;
    static constexpr std::int32_t kOwnModeB = 11;
    static constexpr std::int32_t kMapView = 15;
    static constexpr std::int32_t kFreeFlight = 16;

    kxEntityCamera();
    void Update() override;

    // 0 to 16.
    std::int32_t mode = 0;
    std::int32_t targetId = 0;
    // Used in modes 10 and 11.
    kxCamMode camMode;
    Vec3 freePosition;
    Quaternion freeRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool mainView = false;
};
