#pragma once
// A light on a world object (a lamp post's bulb): glowing flares at points of the object and a light map
// on the ground below it. This is a stand-in that keeps what the loader gives it and shows nothing; the
// real light replaces this header and its source.
#include <cstdint>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/session/world/ObjectExtension.h"

class kxDynamicObject;

class kxLightDecal : public kxObjectExtension
{
public:
    struct LightEntry
    {
        // In the owner's own frame.
        Vec3 offset;
    };

    kxLightDecal();
    // Leaves the list of every light.
    ~kxLightDecal() override;

    // Becomes the object's and joins its chain; with flares, each entry would glow.
    void Attach(kxDynamicObject* object, bool withFlares);
    // The light map lies at the point, turned by the matrix.
    void PlaceDecal(const Vec3& point, const Matrix4& matrix);
    void Disable() override { off = true; }
    void Enable() override { off = false; }

    kxDynamicObject* owner = nullptr;
    std::vector<LightEntry> lights;
    bool flares = false;
    bool off = false;
    bool decalPlaced = false;
    Vec3 decalPoint;
    Matrix4 decalMatrix = IdentityMatrix;
    // Lights close enough to crowd this one.
    std::int32_t neighbours = 0;
};

// Every light made in this run that still exists.
extern std::vector<kxLightDecal*> LightList;
