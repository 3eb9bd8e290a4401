#pragma once
// The messages of the mission nodes that the game session sends. The node base and the rest of its
// messages come with the mission runtime.
#include <cstdint>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxCamera;

// One byte; nodes and script entities destroy themselves.
extern const kxTypeName kxTriggerDestroy;
// kxTriggerRenderPayload; the editor's nodes draw their markers.
extern const kxTypeName kxTriggerRender;
// kxTriggerSendOrientationPayload; a node moves there.
extern const kxTypeName kxTriggerSendOrientation;

struct kxTriggerRenderPayload
{
    kxCamera* camera = nullptr;
    std::int32_t layer = 0;
    std::int32_t layerBit = 0;
};

struct kxTriggerSendOrientationPayload
{
    kxTriggerSendOrientationPayload();

    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    // Set while Insert is held; what a node does with it is its own.
    std::uint8_t flag = 0;
};
