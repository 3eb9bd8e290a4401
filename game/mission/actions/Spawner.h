#pragma once
// What the traffic and pedestrian spawners share: their saved fields (a reference list, three radii, a pool
// size, a spare value, fill at start and a spare flag, then the node base's), the spawn views of the moment
// and the clearance sphere that tests a spot before anything appears on it.
#include <cstdint>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/mission/core/Trigger.h"
#include "game/vehicles/people/SpawnView.h"

class kxSpawner : public kxTrigger
{
public:
    kxSpawner(float outer, float inner, float keep, std::uint32_t clearanceCollides);
    ~kxSpawner() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnCollisionCull(kxCollisionCullPayload* payload);

    std::vector<std::int32_t> references;
    float outerRadius;
    float innerRadius;
    float keepRadius;
    std::int32_t count = 64;
    // Saved and loaded; nothing uses them.
    std::int32_t spareValue = 0;
    std::uint8_t fillAtStart = 1;
    std::uint8_t spareFlag = 1;

    std::uint8_t active = 0;
    std::vector<SpawnView> views;
    kxCollisionSphere clearance{1.0f};
    std::int32_t hits = 0;

protected:
    // Nothing of the game's world overlaps a sphere of the radius at the point.
    bool Clear(const Vec3& point, float radius);
};
