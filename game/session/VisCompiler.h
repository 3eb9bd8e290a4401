#pragma once
// What the visibility compiler keeps while it runs: one record per occluder that described itself, and one
// occlusion query per candidate entity or car path node drawn from a compile camera. See
// kxVisManager::Compile and kxVisBlock::Compile.
#include <cstdint>

#include "engine/maths/Maths.h"
#include "engine/render/Video.h"

class kxMessageHandler;
class kxVisBlock;

// An occluder as it answered kxOcclusionData.
struct kxOccluderRecord
{
    kxMessageHandler* receiver = nullptr;
    // Local box.
    Box box;
    Vec3 worldCentre;
    // Length of the half extents.
    float radius = 0.0f;
    Matrix4 matrix = IdentityMatrix;
    // How far the occluder counts, as a share of the view distance.
    float rangeFactor = 0.0f;
};

// Files its answer into the block: an entity or node that left a pixel visible is listed.
class kxVisQuery final : public kxOcclusionQuery
{
public:
    kxVisQuery(kxVisBlock* target, kxMessageHandler* entity, std::int32_t node)
        : block(target), receiver(entity), nodeIndex(node)
    {
    }

    void OnResult(bool noPixelPassed) override;

    kxVisBlock* block;
    // Null for a node's query.
    kxMessageHandler* receiver;
    // -1 for an entity's query.
    std::int32_t nodeIndex;
    bool done = false;
};
