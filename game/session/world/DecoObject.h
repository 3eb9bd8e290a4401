#pragma once
// A decorative model (a blimp, say) that wanders along the decoration graph from the start of its route.
// This is a stand-in that keeps its model and route and stays where it is; the real object replaces this
// header and its source.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Entity.h"

class kxMeshInstance;

class kxDecoObject : public kxEntity
{
    KX_DECLARE_TYPE(kxDecoObject)

public:
    kxDecoObject();
    ~kxDecoObject() override;

    std::unique_ptr<kxMeshInstance> model;
    // Indices into the decoration graph's nodes: the start, then the first target.
    std::vector<std::int32_t> route;
};
