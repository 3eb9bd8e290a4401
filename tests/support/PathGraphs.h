#pragma once
// Car path graphs the route tests build: nodes at given points joined by one-way edges, and a route read
// back as node indices.
#include <vector>

#include "game/vehicles/car/CarPathGraph.h"

struct PathEdge
{
    int from;
    int to;
};

inline kxPathGraph MakePathGraph(const std::vector<Vec3>& points, const std::vector<PathEdge>& edges)
{
    kxPathGraph graph;
    graph.nodes.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        graph.nodes[i].position = points[i];
    }
    for (const PathEdge& e : edges)
    {
        graph.nodes[static_cast<std::size_t>(e.from)].neighbours.push_back(&graph.nodes[static_cast<std::size_t>(e.to)]);
    }
    return graph;
}

inline std::vector<int> RouteIndices(const kxPathGraph& graph, const std::vector<const kxPathNode*>& route)
{
    std::vector<int> out;
    for (const kxPathNode* node : route)
    {
        out.push_back(static_cast<int>(node - graph.nodes.data()));
    }
    return out;
}
