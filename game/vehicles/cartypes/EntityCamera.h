#pragma once
// The game's following camera: an engine camera that is also a scene entity. After every world step it
// asks its target (a player slot, car, character or scripted pedestrian) where it is (kxCamOrientation),
// which camera mode to use (kxCamModeOverride) and what that mode holds (kxCamMode), then sits at the
// mode's eye offset, rigidly or following smoothly, keeps out of walls and widens its view with speed.
// The game's own camera (the main view) also fits the screen and carries the sound listener.
#include <cstdint>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Camera.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxEntityCamera : public kxCamera, public kxEntity
{
    KX_DECLARE_TYPE(kxEntityCamera)
    KX_DECLARE_HANDLERS(kxEntityCamera, kxEntity, kxOn<kxUserInput, &kxEntityCamera::OnUserInput>,
                        kxOn<kxFinalUpdate, &kxEntityCamera::OnFinalUpdate>,
                        kxOn<kxContact, &kxEntityCamera::OnContact>)

public:
    // Mode overrides: 0 to 7 pick the car type's modes 1 to 8 (the driver's camera keys); these have a
    // meaning of their own.
    static constexpr std::int32_t kWatch = 9;
    static constexpr std::int32_t kOwnModeA = 10;
    static constexpr std::int32_t kOwnModeB = 11;
    static constexpr std::int32_t kScripted = 13;
    static constexpr std::int32_t kMapView = 15;
    static constexpr std::int32_t kFreeFlight = 16;
    // A wall between the look-at point and the camera holds it this far in front of the wall.
    static constexpr float kWallDistance = 5.0f;

    kxEntityCamera();

    // In free flight the camera shows its saved pose.
    void Update() override;

    // Test keys of the main camera: 45 free flight, 24 and 19 together the map view.
    void OnUserInput();
    void OnFinalUpdate(const float* dt);
    void OnContact(kxContactPayload* payload);
    // Places the camera on its target at once, without smoothing.
    void SnapToTarget();

    // The camera mode asked of the target; 0 at creation.
    std::int32_t mode = 0;
    std::int32_t targetId = 0;
    // The mode used in modes 10 and 11.
    kxCamMode camMode;
    Vec3 smoothedLookAt;
    Vec3 lastDisplacement;
    Vec3 previousPosition;
    // The pose of free flight; outside it, the camera's last pose.
    Vec3 freePosition;
    Quaternion freeRotation = IdentityQuaternion;
    // Set on the game's own camera.
    bool mainView = false;
    // The last mode's target-visible byte (always 1 in watch and free flight): 0 is a view from inside the
    // target, which then hides itself.
    std::uint8_t targetVisible = 1;
    // Looks backwards.
    std::uint8_t reverse = 0;
    // From the look-at point towards the camera, tested against the city.
    kxCollisionRay ray{1.0f};

private:
    // One placement; `smooth` false jumps straight to where the mode puts the camera.
    void Place(float dt, bool smooth);
    void Follow(const kxCamOrientationPayload& target, const kxCamMode& record, float dt, bool smooth);
    // Moves the camera in front of the nearest wall between the look-at point and itself.
    void KeepOutOfWalls(const Vec3& lookPoint);
    void FitViewport();
    void ShowFreePose();

    // Distance along the ray of the nearest wall met in KeepOutOfWalls.
    float nearestWall = 0.0f;
};
