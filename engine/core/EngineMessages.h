#pragma once
// The engine's own messages. Each is a type-name object; the payload travels by pointer and size.
//   kxSceneAdd, kxSceneDel  sent by the entity manager on add and remove: one scratch byte of undefined
//                           value, size 1
//   kxUserInput             once per frame: the length of the last physics step (float), size 4
//   kxUpdate                once per world step: the step length in seconds (float), size 4
//   kxFinalUpdate           after the update pass: the step length (float), size 4
//   kxRender                once per render layer: kxRenderPayload
#include <cstdint>

#include "engine/core/TypeName.h"

class kxCamera;

extern const kxTypeName kxSceneAdd;
extern const kxTypeName kxSceneDel;
extern const kxTypeName kxUserInput;
extern const kxTypeName kxUpdate;
extern const kxTypeName kxFinalUpdate;
extern const kxTypeName kxRender;

// What every drawn entity receives per pass.
struct kxRenderPayload
{
    kxCamera* camera = nullptr; // the view being drawn
    std::int32_t passIndex = 0;
    std::int32_t passMask = 0; // 1 << passIndex in the world's passes
    std::int32_t styleKey = 0; // 0: each shader's current style
    std::int32_t drawCounter = 0; // 0 when sent; the world render counts its draw calls for the pass here
};
