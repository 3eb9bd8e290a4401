#pragma once
// A light on a world object (a lamp post's bulb): glowing flares at points of the object and a light map on
// the ground below it. While the object is seen the flares glow and the light map is drawn; a hit that
// knocks the object over switches both off.
//
// The light maps of the city (the lights' white pools, the traffic lights' red and green ones) are decal
// types of the world's decal renderer, made when first asked for and kept until the city is discarded.
#include <cstdint>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/session/world/ObjectExtension.h"

class kxDynamicObject;
class kxParticle;
class kxParticleGroupImpl;

class kxLightDecal : public kxObjectExtension
{
public:
    struct LightEntry
    {
        // Null without a flare.
        kxParticle* particle = nullptr;
        // In the owner's own frame.
        Vec3 offset;
    };

    kxLightDecal();
    // Leaves the list of every light; the flares go back to their particle group.
    ~kxLightDecal() override;

    // Becomes the object's and joins its chain; with flares, each entry gets a glowing particle.
    void Attach(kxDynamicObject* object, bool withFlares);
    // The light map lies at the point, turned by the matrix.
    void PlaceDecal(const Vec3& point, const Matrix4& matrix);

    // While the object is seen: the flares glow and the placed light map is drawn, unless switched off.
    void Update() override;
    void Disable() override { off = true; }
    void Enable() override { off = false; }

    kxDynamicObject* owner = nullptr;
    kxDecal groundDecal;
    std::vector<LightEntry> lights;
    kxParticleGroupImpl* halos = nullptr;
    bool off = false;
    bool decalPlaced = false;
    // Lights close enough to crowd this one.
    std::int32_t neighbours = 0;
};

// Every light made in this run that still exists.
extern std::vector<kxLightDecal*> LightList;

enum class kxLightMap
{
    kWhite,
    kRed,
    kGreen,
    kCount
};

// "Lightmap.KXT", "Lightmap_R.KXT" or "Lightmap_G.KXT" added to what it lies on ("kxDecal_Add.KXS");
// null without a decal renderer.
kxDecalType* LightMapType(kxLightMap map);
// The city that used them is gone: they leave the renderer and are freed.
void ReleaseLightMapTypes();
// The game state's halo groups of the lights: "Halo02.KXT" for traffic lights, "StreetHalo.KXT" for flares.
constexpr int kTrafficHalo = 0;
constexpr int kStreetHalo = 4;
// A glow of the group at the position: a square 40 units across facing the camera, drawn in the particle
// pass after each frame's request (kxParticle::kDrawn) only.
kxParticle* AcquireGlow(kxParticleGroupImpl& group, const Vec3& position);
// A square light map of the type reaching a random 150 to 225 units from the point along both of its axes,
// turned by the matrix.
void PlaceLightMap(kxDecal& decal, kxDecalType* type, const Vec3& point, const Matrix4& matrix);
