#pragma once
// The messages through which the visibility manager asks entities about themselves: whether they are in a
// view (kxVisTest), what box hides what lies behind them (kxOcclusionData), and to draw themselves as an
// occluder (kxOcclusionRender). Each payload travels by pointer; the entity writes its answer into it.
#include <cstdint>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxCamera;

extern const kxTypeName kxVisTest;
extern const kxTypeName kxOcclusionData;
extern const kxTypeName kxOcclusionRender;

struct kxVisTestPayload
{
    kxCamera* camera = nullptr;
    // Chosen by the caller; the world's cull pass gives 1 and 31.
    std::int32_t first = 0;
    std::int32_t second = 0;
    // Set by an entity in view.
    bool visible = false;
    // Cleared by an entity that is drawn by other means than kxRender.
    bool draw = true;
    std::int32_t reserved = 0;
};

struct kxOcclusionDataPayload
{
    Box box;
    Matrix4 matrix = IdentityMatrix;
    // How far the occluder counts, as a share of the view distance.
    float rangeFactor = 0.0f;
};

struct kxOcclusionRenderPayload
{
    kxCamera* camera = nullptr;
    // 0 or 1.
    std::int32_t pass = 0;
    std::int32_t passMask = 0;
};
