#pragma once
// The messages through which the visibility manager asks entities about themselves: whether they are in a
// view (kxVisTest, one of the game messages every game folder shares), what box hides what lies behind them
// (kxOcclusionData), and to draw themselves as an occluder (kxOcclusionRender). Each payload travels by
// pointer; the entity writes its answer into it. Here, below the session, so that pedestrians can answer them.
#include <cstdint>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxCamera;

extern const kxTypeName kxOcclusionData;
extern const kxTypeName kxOcclusionRender;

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
