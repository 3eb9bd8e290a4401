#pragma once
// What the whole-race runs share: no damage, a loop of the race path graph through four corners, and a flat
// ground in a physics world of its own, bound as the game's while it lives.
#include <algorithm>
#include <iterator>
#include <vector>

#include "RaceTestSupport.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/DamageScale.h"
#include "game/vehicles/car/CarPathGraph.h"

// Nobody is wrecked: the runs are about the driving and the lap counting (wrecks have their own test).
inline void SwitchDamageOff()
{
    for (auto& row : DamageScale)
    {
        std::fill(std::begin(row), std::end(row), 0.0f);
    }
}

// Car graph A as a loop through the corners and the midpoints between them, both ways.
inline void MakeLoop(const Vec3 (&corners)[4])
{
    std::vector<Vec3> loop;
    for (int c = 0; c < 4; ++c)
    {
        loop.push_back(corners[c]);
        loop.push_back((corners[c] + corners[(c + 1) % 4]) * 0.5f);
    }
    CarPathGraphA.nodes.assign(loop.size(), kxPathNode{});
    for (std::size_t i = 0; i < loop.size(); ++i)
    {
        CarPathGraphA.nodes[i].position = loop[i];
        CarPathGraphA.nodes[i].neighbours = {&CarPathGraphA.nodes[(i + 1) % loop.size()],
                                             &CarPathGraphA.nodes[(i + loop.size() - 1) % loop.size()]};
    }
}

class FlatWorld
{
public:
    FlatWorld(kxEntityManager& entities, float height) : ground{0.0f, 1.0f, 0.0f, height}
    {
        GameEntities = &entities;
        GamePhysics = &physics;
        CarGame = &game;
        physics.CreateQuadTree(Vec3{}, Vec3{5000.0f, 500.0f, 5000.0f}, 4);
        physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
        ground.SetCategoryBits(1);
        ground.AddToSpace(&physics);
        physics.ApplyPending();
    }
    ~FlatWorld()
    {
        ground.RemoveFromSpace(&physics);
        CarGame = nullptr;
        GamePhysics = nullptr;
        GameEntities = nullptr;
    }
    FlatWorld(const FlatWorld&) = delete;
    FlatWorld& operator=(const FlatWorld&) = delete;

    // One world step of the game's fixed length: collisions, physics, then every entity.
    void Step(kxEntityManager& entities, float dt)
    {
        physics.Collide();
        physics.Step(dt);
        entities.Broadcast(kxUpdate, dt);
        entities.FlushDeletes();
    }

    kxPhysicsWorld physics;
    RaceCarGame game;
    kxCollisionPlane ground;
};
