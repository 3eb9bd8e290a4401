#pragma once
// The physics benchmarks' ground: 125 by 200 quads of two triangles each (50,000 triangles), gently rolling,
// 2 units a cell, centred on the origin. Scaled by `cell` for benchmarks whose units are larger.
#include <cmath>
#include <vector>

#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"

inline void BuildGround(std::vector<Vec3>& vertices, std::vector<kxTriMeshGeom::Triangle>& triangles,
                        float cell = 2.0f)
{
    constexpr int kQuadsX = 125;
    constexpr int kQuadsZ = 200;
    const float scale = cell / 2.0f;
    for (int z = 0; z <= kQuadsZ; ++z)
    {
        for (int x = 0; x <= kQuadsX; ++x)
        {
            const float height = 0.3f * std::sin(0.3f * static_cast<float>(x)) * std::cos(0.2f * static_cast<float>(z));
            vertices.push_back(Vec3{static_cast<float>(x - kQuadsX / 2) * cell, height * scale,
                                    static_cast<float>(z - kQuadsZ / 2) * cell});
        }
    }
    const int row = kQuadsX + 1;
    for (int z = 0; z < kQuadsZ; ++z)
    {
        for (int x = 0; x < kQuadsX; ++x)
        {
            const int i = z * row + x;
            triangles.push_back(kxTriMeshGeom::Triangle{i, i + row, i + 1, 0});
            triangles.push_back(kxTriMeshGeom::Triangle{i + 1, i + row, i + row + 1, 0});
        }
    }
}

// The ground scaled by `cell` in a fresh world of the city's size, colliding as the city does (category 1).
inline void LayGround(kxPhysicsWorld& physics, kxTriMeshGeom& ground, float cell)
{
    physics.CreateQuadTree(Vec3{}, Vec3{1500.0f, 500.0f, 2500.0f}, 6);
    BuildGround(ground.Vertices(), ground.Triangles(), cell);
    ground.Build();
    ground.SetCategoryBits(1);
    ground.AddToSpace(&physics);
    physics.ApplyPending();
}
