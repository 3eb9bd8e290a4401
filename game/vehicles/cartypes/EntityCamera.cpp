/*
 * Puts a camera where its target entity says it should be. Each final update runs Place, which
 * asks the target by message for its pose, a mode override and the mode's record; Follow turns
 * these into a position and an orientation, and for a camera that is not rigid KeepOutOfWalls then
 * pulls it in front of the city. The orientation field holds the conjugate of the world rotation,
 * so Follow and watch mode conjugate before storing. previousPosition and smoothedLookAt carry the
 * smoothing from one step to the next.
 */
#include "game/vehicles/cartypes/EntityCamera.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"

namespace
{

constexpr float kFarDistance = 30000.0f;
constexpr float kRadiansPerDegree = kPi / 180.0f;
// The following camera closes this share of its gap per second, and aims this many steps ahead of the
// target's motion.
constexpr float kCatchUp = 10.0f;
constexpr float kLead = 7.0f;
constexpr int kFreeFlightKey = 45;
constexpr int kMapViewKeyA = 24;
constexpr int kMapViewKeyB = 19;

Vec3 InFrame(const Vec3& offset, const Quaternion& frame)
{
    return offset.TransformNormal(frame.ToMatrix());
}

Quaternion HalfTurn()
{
    return Quaternion::FromAxisAngle(UpAxis, kPi);
}

// The world rotation of a camera at `from` whose -z points at `to`, its up as near the world's as it gets.
Quaternion LookRotation(const Vec3& from, const Vec3& to)
{
    // The camera looks along -z, so this is its +z axis. From (0, 0, 10) towards the origin, back
    // is (0, 0, 1), right (1, 0, 0) and up (0, 1, 0): the identity rotation.
    Vec3 back = from - to;
    if (back.LengthSquared() == 0.0f)
    {
        return IdentityQuaternion;
    }
    back.Normalize();
    Vec3 right = UpAxis.Cross(back);
    // With back at unit length this is the squared sine of its angle to the vertical, so the limit
    // is met within about a millionth of a radian, where normalizing would blow up rounding
    // errors.
    if (right.LengthSquared() < 1e-12f)
    {
        // Straight up or down: any heading will do.
        right = Vec3{1.0f, 0.0f, 0.0f};
    }
    right.Normalize();
    const Vec3 up = back.Cross(right);
    Matrix4 rows = IdentityMatrix;
    const Vec3 axes[3] = {right, up, back};
    for (int i = 0; i < 3; ++i)
    {
        rows.m[i][0] = axes[i].x;
        rows.m[i][1] = axes[i].y;
        rows.m[i][2] = axes[i].z;
    }
    Quaternion rotation;
    rotation.SetFromMatrix(rows);
    return rotation;
}

} // namespace

kxEntityCamera::kxEntityCamera()
{
    SetFarDistance(kFarDistance);
    // Until it has a target the camera looks down +z from where it was made (the view turns it half round).
    orientation = HalfTurn();
    ray.owner = this;
    // Without category or collide bits the ray stays out of ordinary collision passes;
    // KeepOutOfWalls pairs it with the city by hand.
    ray.SetCategoryBits(0);
    ray.SetCollideBits(0);
}

void kxEntityCamera::FitViewport()
{
    const kxVideo* video = gEngine->video.get();
    // A zero-sized window leaves the last viewport in place.
    if (video != nullptr && video->width > 0 && video->height > 0)
    {
        SetViewport(IntRect{0, 0, video->width, video->height});
    }
}

void kxEntityCamera::ShowFreePose()
{
    SetPosition(freePosition);
    orientation = freeRotation;
}

void kxEntityCamera::Update()
{
    if (mainView)
    {
        FitViewport();
    }
    if (mode == kFreeFlight)
    {
        ShowFreePose();
    }
    // Runs last so that the base class works with the viewport and pose set above.
    kxCamera::Update();
}

void kxEntityCamera::OnUserInput()
{
    kxInputSystem* input = gEngine->input;
    if (TestMode == 0 || !mainView || input == nullptr)
    {
        return;
    }
    if (input->IsDown(kFreeFlightKey))
    {
        mode = kFreeFlight;
    }
    // Tested second, so the map view wins when all three keys are down.
    if (input->IsDown(kMapViewKeyA) && input->IsDown(kMapViewKeyB))
    {
        mode = kMapView;
    }
}

void kxEntityCamera::OnFinalUpdate(const float* dt)
{
    if (mainView)
    {
        FitViewport();
    }
    Place(*dt, true);
    if (mode == kFreeFlight)
    {
        ShowFreePose();
    }
    else if (mode != kMapView)
    {
        // Refreshed each step so that free flight starts from the last followed view; the map
        // view's pose is kept out of it.
        freePosition = Position();
        freeRotation = orientation;
    }
    if (mainView && gEngine->audio != nullptr && gEngine->audio->listener != nullptr)
    {
        // The listener hears in the view's frame, which the view turns half round.
        gEngine->audio->listener->SetPosition(Position());
        gEngine->audio->listener->SetOrientation(orientation.Multiply(HalfTurn()));
    }
}

void kxEntityCamera::SnapToTarget()
{
    Place(0.0f, false);
}

void kxEntityCamera::Place(float dt, bool smooth)
{
    // The session drives these two poses itself.
    if (mode == kFreeFlight || mode == kMapView)
    {
        targetVisible = 1;
        return;
    }
    kxCamOrientationPayload target;
    target.mode = mode;
    // Without an answer there is no pose to follow, and the camera stays as it is for this step.
    if (SendCamOrientation(GameEntities, targetId, target, 0) == 0)
    {
        return;
    }
    // The override lands in a local copy, so mode keeps its value and counts again once the target
    // stops overriding it.
    std::int32_t used = mode;
    SendToEntity(kxCamModeOverride, GameEntities, targetId, used, 0);
    if (used == kFreeFlight || used == kMapView)
    {
        targetVisible = 1;
        return;
    }
    if (used == kWatch)
    {
        targetVisible = 1;
        // Watch mode keeps the position and turns towards the target; a snap leaves the
        // orientation alone too.
        if (smooth)
        {
            orientation = LookRotation(Position(), target.position).Conjugate();
        }
        return;
    }
    kxCamMode record;
    record.camera = this;
    record.mode = used;
    SendCamMode(GameEntities, targetId, record, 0);
    if (used == kOwnModeA || used == kOwnModeB)
    {
        record = camMode;
    }
    targetVisible = record.targetVisible;
    Follow(target, record, dt, smooth);
    if (!FixedFieldOfView)
    {
        // The record holds degrees and the camera radians: 60 becomes about 1.05.
        const float wanted = record.fovLow * kRadiansPerDegree;
        SetFov(smooth ? LerpClamped(fov, wanted, kCatchUp * dt) : wanted);
    }
}

void kxEntityCamera::Follow(const kxCamOrientationPayload& target, const kxCamMode& record, float dt,
                            bool smooth)
{
    const Quaternion basis = record.rigid != 0 ? target.rotation : target.viewRotation;
    Vec3 eyeOffset = record.eyeOffset;
    Vec3 lookAtOffset = record.lookAtOffset;
    if (reverse != 0)
    {
        eyeOffset.z = -eyeOffset.z;
        lookAtOffset.z = -lookAtOffset.z;
    }
    const Vec3 eye = target.position + InFrame(eyeOffset, basis);
    if (record.rigid != 0)
    {
        SetPosition(eye);
        previousPosition = eye;
        Quaternion world = record.rotation.Multiply(basis);
        // A rigid camera takes its direction from the rotations alone, so the mirrored offset
        // would leave it facing the old way without this half turn.
        if (reverse != 0)
        {
            world = HalfTurn().Multiply(world);
        }
        orientation = world.Conjugate();
        return;
    }
    Vec3 position = eye;
    if (smooth)
    {
        smoothedLookAt = LerpVec3(smoothedLookAt, lookAtOffset, kCatchUp * dt);
        // At a dt of 0.02 the aim lies 0.14 times the velocity ahead of the eye, and the camera
        // covers 0.2 of the gap to it.
        const Vec3 desired = eye + target.velocity * (dt * kLead);
        lastDisplacement = desired - previousPosition;
        position = previousPosition + lastDisplacement * (dt * kCatchUp);
    }
    else
    {
        smoothedLookAt = lookAtOffset;
        lastDisplacement = ZeroVector;
    }
    // Stored before the wall test, so a camera pulled in by a wall goes on smoothing from its
    // unobstructed path.
    previousPosition = position;
    SetPosition(position);
    // Looking back, the look-at point already lies behind the target: the look turns the camera round.
    const Vec3 lookPoint = target.position + InFrame(smoothedLookAt, basis);
    orientation = record.rotation.Multiply(LookRotation(position, lookPoint)).Conjugate();
    KeepOutOfWalls(lookPoint);
}

void kxEntityCamera::KeepOutOfWalls(const Vec3& lookPoint)
{
    kxCollisionGeom* walls = GameWorldGeometry;
    if (walls == nullptr || GamePhysics == nullptr)
    {
        return;
    }
    const Vec3 toCamera = Position() - lookPoint;
    const float distance = toCamera.Length();
    if (!(distance > 0.0f))
    {
        return;
    }
    const Vec3 direction = toCamera * (1.0f / distance);
    ray.Set(lookPoint, direction);
    ray.SetLength(distance + kWallDistance);
    // Starts at the camera's own distance, so a result below it means a wall in between.
    // CollidePair reports its contacts to OnContact, which lowers the value before the call
    // returns.
    nearestWall = distance;
    GamePhysics->CollidePair(&ray, walls);
    if (nearestWall < distance)
    {
        // With the camera 20 away and a wall at 12 it moves to 7; with a wall at 3 it sits on the
        // look-at point, not behind it.
        SetPosition(lookPoint + direction * std::max(0.0f, nearestWall - kWallDistance));
    }
}

void kxEntityCamera::OnContact(kxContactPayload* payload)
{
    if (payload->self != &ray)
    {
        return;
    }
    // The ray only measures; it never pushes anything.
    payload->use = 0;
    // One ray can meet several surfaces in no fixed order, hence the minimum.
    nearestWall = std::min(nearestWall, payload->depth);
}
