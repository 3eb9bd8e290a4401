#pragma once
// kxCreateCamera takes over the game's camera for a scripted shot: it gives the camera a mode and a target,
// then blends position, rotation, field of view and motion blur from start to end values, each over its own
// time with its own easing, and fires its links in the step after the longest blend has run out. Only the
// node triggered last blends: an older one goes idle at its next update without firing.
//
// A channel past its end holds its end value while the others still blend, and a blend time of 0 counts
// as run out at once (its end value from the first step).
#include <cstdint>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

// Progress x eased at the start (easeIn) and at the end (easeOut) with a cosine ramp; neither flag is a
// straight ramp. x is clamped to 0..1.
float BlendCurve(float x, bool easeIn, bool easeOut);

class kxCreateCamera : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateCamera)
    KX_DECLARE_HANDLERS(kxCreateCamera, kxTrigger, kxOn<kxTriggerReset, &kxCreateCamera::OnReset>,
                        kxOn<kxTriggerMessage, &kxCreateCamera::OnTrigger>, kxOn<kxUpdate, &kxCreateCamera::OnUpdate>,
                        kxOn<kxRender, &kxCreateCamera::OnRender>,
                        kxOn<kxTriggerOrientation, &kxCreateCamera::GetPlacement>,
                        kxOn<kxTriggerRender, &kxCreateCamera::DrawPreview>,
                        kxOn<kxSerializeLoad, &kxCreateCamera::Load>, kxOn<kxSerializeSave, &kxCreateCamera::Save>)

public:
    // The camera's mode overrides this node knows.
    static constexpr std::int32_t kScriptedMode = 13;
    static constexpr std::int32_t kWatchMode = 9;
    static constexpr std::int32_t kDebugMode = 16;
    static constexpr std::int32_t kEaseOutVersion = 35;
    static constexpr std::int32_t kBlurVersion = 41;

    // The node that blends now; null when none.
    static kxCreateCamera* Current();

    ~kxCreateCamera() override;

    void OnReset() { active = 0; }
    void OnTrigger(const std::int32_t* subject);
    void OnUpdate(const float* dt);
    void OnRender() {}
    void GetPlacement(kxTriggerOrientationPayload* payload);
    void DrawPreview(const kxTriggerRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::uint8_t active = 0;
    float elapsed = 0.0f;
    std::int32_t targetNode = 0;
    std::int32_t mode = kScriptedMode;
    Vec3 startPosition;
    Quaternion startRotation = IdentityQuaternion;
    float startFov = 1.3089970f;
    float startBlur = 0.2f;
    Vec3 endPosition;
    Quaternion endRotation = IdentityQuaternion;
    float endFov = 1.3089970f;
    float endBlur = 0.2f;
    float positionTime = 5.0f;
    float rotationTime = 5.0f;
    float fovTime = 5.0f;
    float blurTime = 5.0f;
    std::int32_t positionEaseIn = 0;
    std::int32_t rotationEaseIn = 0;
    std::int32_t fovEaseIn = 0;
    std::int32_t blurEaseIn = 0;
    std::int32_t positionEaseOut = 0;
    std::int32_t rotationEaseOut = 0;
    std::int32_t fovEaseOut = 0;
    std::int32_t blurEaseOut = 0;
};
