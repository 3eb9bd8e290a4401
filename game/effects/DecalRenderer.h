#pragma once
// The decal renderer: draws the textured quads laid onto world surfaces. The decals placed on the city live
// in a ring of 4096 entries addressed by a sequence counter: each new decal takes the next number, and one
// a whole ring or more below the counter has been overwritten. This minimal renderer keeps the ring and the
// decals queued for the current frame and draws nothing; the real renderer draws them.
#include <cstdint>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/render/formats/ParameterSet.h"

constexpr std::int32_t kDecalRingSize = 4096;

// Number of ring decals ever placed; a decal more than a ring's size below it counts as overwritten.
extern std::int32_t DecalCounter;

struct kxRingDecal
{
    // The decal's number in the sequence.
    std::int32_t number = -1;
    Vec3 corners[4];
    Vec2 texCoords[4];
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The entry of a new decal, numbered with the counter, which moves on by one.
kxRingDecal* PlaceRingDecal();
// The decal's record; null when the ring has overwritten it or it was never placed.
kxRingDecal* GetDecal(std::int32_t number);
// Queues the decal for this frame; false when the ring has overwritten it.
bool QueueDecal(std::int32_t number);
// The decals queued in the current engine frame.
const std::vector<std::int32_t>& QueuedRingDecals();

class kxDecalRenderer : public kxParameterSet, public kxEntity
{
    KX_DECLARE_TYPE(kxDecalRenderer)

public:
    kxDecalRenderer();
};
