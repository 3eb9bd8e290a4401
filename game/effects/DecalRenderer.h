#pragma once
// The decal renderer: draws the textured quads laid onto world surfaces. This is a stand-in that keeps
// the ring's counter and draws nothing; the real renderer replaces this header and its source.
#include <cstdint>

#include "engine/core/Entity.h"
#include "engine/render/formats/ParameterSet.h"

constexpr std::int32_t kDecalRingSize = 4096;

// Number of ring decals ever allocated; a decal more than a ring's size below it counts as overwritten.
extern std::int32_t DecalCounter;

class kxDecalRenderer : public kxParameterSet, public kxEntity
{
    KX_DECLARE_TYPE(kxDecalRenderer)

public:
    kxDecalRenderer();
};
