#pragma once
// A seeded mission graph for benchmarks and fuzz seeds: one start trigger over a tree of logic nodes of
// every kind, about `depth` levels deep, in which some nodes also link back to nodes met earlier on the way
// down (the file then holds bare serials, and some of those links close cycles). The same options always
// give the same script.
#include <cstdint>

#include "tools/script/ScriptWriter.h"

struct kxScriptTreeOptions
{
    std::uint32_t seed = 1;
    // The start trigger included.
    std::int32_t nodeCount = 5000;
    std::int32_t version = 41;
    // The share of nodes that get one link back to an earlier node.
    float crossLinkShare = 0.25f;
};

// Nodes beyond the start trigger hang in a binary tree, so 5000 nodes are about 12 deep.
kxScript GenerateScriptTree(const kxScriptTreeOptions& options);
