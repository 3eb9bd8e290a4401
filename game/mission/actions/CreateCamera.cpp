/*
 * Runs a scripted shot on the game's camera. A trigger makes the node current, restarts its clock,
 * sets the camera's mode and target and applies the first values at once through OnUpdate. Later
 * updates advance the clock and set the channels from their progress, shaped by BlendCurve, until
 * the channels that count have run out and the links fire. CurrentCameraNode is shared by all
 * nodes of this type, which is how a newer trigger silences an older shot.
 */
#include "game/mission/actions/CreateCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

// The node triggered last; cleared when it goes.
kxCreateCamera* CurrentCameraNode = nullptr;

kxEntityCamera* GameCamera()
{
    return MissionGame != nullptr ? MissionGame->Camera() : nullptr;
}

// How far a blend of `time` seconds is after `elapsed`; a blend of no time is past its end at once.
float Progress(float elapsed, float time)
{
    return time > 0.0f ? elapsed / time : 2.0f;
}

// Half a cosine wave from 0 to 1, flat at both ends: 0 gives 0, 0.25 gives about 0.146, 0.5 gives
// 0.5 and 1 gives 1.
float EaseRamp(float x)
{
    return (std::sin(3.1415927f * x + 4.712389f) + 1.0f) / 2.0f;
}

void DrawAxes(kxVideo& video, const Vec3& at, const Quaternion& rotation)
{
    const Matrix4 axes = rotation.ToMatrix();
    const Colour colours[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
    for (int row = 0; row < 3; ++row)
    {
        const Vec3 axis{axes.m[row][0], axes.m[row][1], axes.m[row][2]};
        video.DrawLine(at, at.Add(axis.Scale(10.0f)), colours[row]);
    }
}

} // namespace

float BlendCurve(float x, bool easeIn, bool easeOut)
{
    // Past its end a channel holds its end value: the ramp is evaluated on the clamped progress.
    const float t = std::clamp(x, 0.0f, 1.0f);
    // The result slides from curve a to curve b as t grows, so easeIn shapes the start and easeOut
    // the end. With easeIn alone at t = 0.25, a is 0.146 and b is 0.25, which gives 0.146 + 0.104
    // * 0.25, about 0.172.
    const float a = easeIn ? EaseRamp(t) : t;
    const float b = easeOut ? EaseRamp(t) : t;
    return a + (b - a) * t;
}

// A node whose blends have run out is still returned here, until another node is triggered or it
// is destroyed.
kxCreateCamera* kxCreateCamera::Current()
{
    return CurrentCameraNode;
}

kxCreateCamera::~kxCreateCamera()
{
    if (CurrentCameraNode == this)
    {
        CurrentCameraNode = nullptr;
    }
}

void kxCreateCamera::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    elapsed = 0.0f;
    kxTriggerTargets targets;
    // The subject is asked only when the target node gives no answer; of several targets the last
    // one is used below.
    if (SendGetTriggerTarget(owner, targetNode, targets) == 0)
    {
        SendGetTriggerTarget(owner, *subject, targets);
    }
    kxEntityCamera* camera = GameCamera();
    if (camera != nullptr)
    {
        // A camera in debug mode keeps that mode; it still gets the new target.
        if (camera->mode != kDebugMode)
        {
            camera->mode = mode;
        }
        camera->targetId = targets.empty() ? 0 : targets.back();
    }
    active = 1;
    CurrentCameraNode = this;
    // A step of zero length leaves the clock at 0 and puts the first values on the camera within
    // the trigger itself, not an update later.
    float noTime = 0.0f;
    OnUpdate(&noTime);
    if (camera != nullptr && camera->mode != kScriptedMode)
    {
        // The camera places itself after each world step.
        kxSend(camera, kxFinalUpdate, noTime);
        // Placing itself may have overwritten what the first call set, so the node's values are
        // applied again. If that first call already ended the shot, active is 0 and this one does
        // nothing.
        OnUpdate(&noTime);
    }
}

void kxCreateCamera::OnUpdate(const float* dt)
{
    if (active == 0)
    {
        return;
    }
    if (CurrentCameraNode != this)
    {
        active = 0;
        return;
    }
    elapsed += *dt;
    bool done = true;
    kxEntityCamera* camera = GameCamera();
    // The camera's actual mode decides, not the one this node asked for. In debug mode the
    // position and rotation are therefore left alone while field of view and blur still blend. The
    // node's own mode counts only when there is no camera.
    const std::int32_t cameraMode = camera != nullptr ? camera->mode : mode;
    if ((cameraMode == kScriptedMode && targetNode == 0) || cameraMode == kWatchMode)
    {
        const float p = Progress(elapsed, positionTime);
        const float r = Progress(elapsed, rotationTime);
        // The test is strict: 5 seconds into a 5 second blend the progress is 1.0 and the shot
        // still runs, so the end value is applied before the links fire. Position and rotation
        // times hold up the end only when this branch is taken.
        done = done && p > 1.0f && r > 1.0f;
        const Vec3 position =
            LerpVec3(startPosition, endPosition, BlendCurve(p, positionEaseIn != 0, positionEaseOut != 0));
        const Quaternion rotation =
            startRotation.Slerp(endRotation, BlendCurve(r, rotationEaseIn != 0, rotationEaseOut != 0));
        if (camera != nullptr)
        {
            camera->SetPosition(position);
            // In watch mode the node moves the camera but leaves its orientation alone, though the
            // rotation time still counts towards the end.
            if (cameraMode != kWatchMode)
            {
                camera->orientation = rotation;
            }
        }
    }
    const float f = Progress(elapsed, fovTime);
    const float b = Progress(elapsed, blurTime);
    done = done && f > 1.0f && b > 1.0f;
    if (camera != nullptr)
    {
        camera->SetFov(LerpClamped(startFov, endFov, BlendCurve(f, fovEaseIn != 0, fovEaseOut != 0)));
    }
    if (MissionGame != nullptr)
    {
        MissionGame->SetMotionBlur(LerpClamped(startBlur, endBlur, BlendCurve(b, blurEaseIn != 0, blurEaseOut != 0)));
    }
    if (done)
    {
        // Cleared before the links fire: a link that leads back to this node starts the shot
        // again, and clearing afterwards would stop that new shot.
        active = 0;
        FireOwnLinks(false);
    }
}

void kxCreateCamera::GetPlacement(kxTriggerOrientationPayload* payload)
{
    payload->position = startPosition;
    payload->rotation = startRotation;
}

void kxCreateCamera::DrawPreview(const kxTriggerRenderPayload*)
{
    kxVideo* video = gEngine != nullptr ? gEngine->video.get() : nullptr;
    if (video == nullptr)
    {
        return;
    }
    DrawAxes(*video, startPosition, startRotation);
    DrawAxes(*video, endPosition, endRotation);
    video->DrawLine(startPosition, endPosition, Colour{1.0f, 1.0f, 1.0f, 1.0f});
}

// Load depends on this order: the ease-out flags follow the ease-in flags, and the blur values
// stand last before the base's data, so that each version check there covers one unbroken run.
void kxCreateCamera::Save(kxDumpWriter* writer)
{
    writer->WriteObject(targetNode);
    writer->WriteInt32(mode);
    writer->WriteVec3(startPosition);
    writer->WriteQuaternion(startRotation);
    writer->WriteFloat(startFov);
    writer->WriteVec3(endPosition);
    writer->WriteQuaternion(endRotation);
    writer->WriteFloat(endFov);
    for (const float time : {positionTime, rotationTime, fovTime})
    {
        writer->WriteFloat(time);
    }
    for (const std::int32_t flag :
         {positionEaseIn, rotationEaseIn, fovEaseIn, positionEaseOut, rotationEaseOut, fovEaseOut})
    {
        writer->WriteInt32(flag);
    }
    for (const float value : {startBlur, endBlur, blurTime})
    {
        writer->WriteFloat(value);
    }
    writer->WriteInt32(blurEaseIn);
    writer->WriteInt32(blurEaseOut);
    kxTrigger::Save(writer);
}

void kxCreateCamera::Load(kxDumpReader* reader)
{
    reader->ReadObject(targetNode);
    mode = reader->ReadInt32();
    startPosition = reader->ReadVec3();
    startRotation = reader->ReadQuaternion();
    startFov = reader->ReadFloat();
    endPosition = reader->ReadVec3();
    endRotation = reader->ReadQuaternion();
    endFov = reader->ReadFloat();
    for (float* time : {&positionTime, &rotationTime, &fovTime})
    {
        *time = reader->ReadFloat();
    }
    for (std::int32_t* flag : {&positionEaseIn, &rotationEaseIn, &fovEaseIn})
    {
        *flag = reader->ReadInt32();
    }
    if (reader->version >= kEaseOutVersion)
    {
        for (std::int32_t* flag : {&positionEaseOut, &rotationEaseOut, &fovEaseOut})
        {
            *flag = reader->ReadInt32();
        }
    }
    else
    {
        // Data without ease-out flags has one flag per channel, which then serves both ends: set,
        // it gives the full cosine ramp, and clear, a straight line.
        positionEaseOut = positionEaseIn;
        rotationEaseOut = rotationEaseIn;
        fovEaseOut = fovEaseIn;
    }
    if (reader->version >= kBlurVersion)
    {
        for (float* value : {&startBlur, &endBlur, &blurTime})
        {
            *value = reader->ReadFloat();
        }
        blurEaseIn = reader->ReadInt32();
        blurEaseOut = reader->ReadInt32();
    }
    else
    {
        // Without stored blur values the blur runs in step with the field of view and cannot
        // outlast it. The start and end blur keep the values they already have, 0.2 each in a new
        // node.
        blurTime = fovTime;
        blurEaseIn = fovEaseIn;
        blurEaseOut = fovEaseOut;
    }
    kxTrigger::Load(reader);
}
