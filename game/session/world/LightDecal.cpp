/*
 * Puts glowing flares and a ground light map on world objects, and keeps the decal types that all
 * such light maps share. LightMapType builds a type on first request and ties the set to the
 * current decal renderer; a different renderer discards the old set. A light is used in order: its
 * entries are filled, Attach gives them particles, PlaceDecal lays the light map, and Update then
 * asks for both to be drawn in each frame the object is seen. AcquireGlow and PlaceLightMap are
 * shared with the traffic lamps.
 */
#include "game/session/world/LightDecal.h"

#include <memory>

#include "engine/core/VectorHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/session/GameState.h"
#include "game/session/world/WorldObject.h"

std::vector<kxLightDecal*> LightList;

namespace
{

// The glow's quad, at half scale.
constexpr float kGlowCorner = -10.0f;
constexpr float kGlowSize = 20.0f;
// The light map reaches (r + kMapBase) x kMapScale from its point, r from 0 to kMapSpread.
constexpr float kMapSpread = 25.0f;
constexpr float kMapBase = 50.0f;
constexpr float kMapScale = 3.0f;

// The light maps of one decal renderer.
struct LightMaps
{
    kxDecalRenderer* renderer = nullptr;
    // The renderer and the placed decals refer to these by address, so the array must not move
    // while either uses them.
    kxDecalType types[static_cast<int>(kxLightMap::kCount)];
    std::unique_ptr<kxShader> shaders[static_cast<int>(kxLightMap::kCount)];
    std::unique_ptr<kxTexture> textures[static_cast<int>(kxLightMap::kCount)];
    // Kept apart from the pointers: a shader or texture that came back null still counts as made,
    // so it is not requested again and its type is not added twice.
    bool made[static_cast<int>(kxLightMap::kCount)] = {};
};

std::unique_ptr<LightMaps> CityLightMaps;

} // namespace

kxDecalType* LightMapType(kxLightMap map)
{
    kxDecalRenderer* renderer = kxDecalRenderer::current;
    if (renderer == nullptr)
    {
        return nullptr;
    }
    if (CityLightMaps != nullptr && CityLightMaps->renderer != renderer)
    {
        // The current renderer is no longer the set's own, so the release frees the set without
        // touching the old renderer's list.
        ReleaseLightMapTypes();
    }
    if (CityLightMaps == nullptr)
    {
        CityLightMaps = std::make_unique<LightMaps>();
        CityLightMaps->renderer = renderer;
    }
    const auto index = static_cast<int>(map);
    kxDecalType& type = CityLightMaps->types[index];
    if (!CityLightMaps->made[index])
    {
        static const char16_t* const kTextures[] = {u"Lightmap.KXT", u"Lightmap_R.KXT", u"Lightmap_G.KXT"};
        CityLightMaps->made[index] = true;
        CityLightMaps->shaders[index].reset(renderer->CreateShader(u"kxDecal_Add.KXS"));
        type.shader = CityLightMaps->shaders[index].get();
        CityLightMaps->textures[index].reset(
            gEngine->video != nullptr ? gEngine->video->GetTexture(kTextures[index]) : nullptr);
        type.texture = CityLightMaps->textures[index].get();
        renderer->AddType(&type);
    }
    return &type;
}

void ReleaseLightMapTypes()
{
    if (CityLightMaps == nullptr)
    {
        return;
    }
    // A renderer that has gone took its list with it.
    if (kxDecalRenderer::current == CityLightMaps->renderer)
    {
        for (kxDecalType& type : CityLightMaps->types)
        {
            EraseFirstValue(CityLightMaps->renderer->types, &type);
        }
    }
    // Comes after the types have left the list, since it frees them with their shaders and
    // textures. Pointers handed out by LightMapType end here, so a decal must be placed again
    // before it is queued.
    CityLightMaps.reset();
}

kxParticle* AcquireGlow(kxParticleGroupImpl& group, const Vec3& position)
{
    kxParticle* glow = group.Acquire(kxParticleGroup::kAlways);
    // It stays where it is put: the group's steps need not move it.
    glow->flags = static_cast<std::uint8_t>((glow->flags | kxParticle::kDrawOnce) &
                                            ~(kxParticle::kDrawn | kxParticle::kMoves));
    glow->position = position;
    glow->AddQuad(kGlowCorner, kGlowCorner, kGlowSize, kGlowSize);
    glow->UpdateRadius();
    return glow;
}

void PlaceLightMap(kxDecal& decal, kxDecalType* type, const Vec3& point, const Matrix4& matrix)
{
    // One draw serves all four corners, which keeps the map square: a draw of 10 gives (10 + 50) x
    // 3 = 180, a square 360 units across.
    const float s = (RandomFloat(0.0f, kMapSpread) + kMapBase) * kMapScale;
    const Vec3 corners[4] = {{-s, 0.0f, -s}, {-s, 0.0f, s}, {s, 0.0f, -s}, {s, 0.0f, s}};
    // Paired with the corners by index: u grows with x and v with z.
    const Vec2 texCoords[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    decal.type = type;
    for (int c = 0; c < 4; ++c)
    {
        // The matrix acts about the origin before the point is added, so any translation in it
        // would shift the map away from the point.
        decal.corners[c] = corners[c].TransformCoord(matrix) + point;
        decal.texCoords[c] = texCoords[c];
    }
}

kxLightDecal::kxLightDecal() : kxObjectExtension(true)
{
    // Called for its effect alone: the shader and texture are loaded when the light is made, not
    // when its decal is first placed.
    LightMapType(kxLightMap::kWhite);
}

kxLightDecal::~kxLightDecal()
{
    EraseFirstValue(LightList, this);
    for (const LightEntry& light : lights)
    {
        if (light.particle != nullptr)
        {
            // Attach hands out particles only after halos is set, so an entry with a particle has
            // a group to return it to.
            halos->Release(light.particle);
        }
    }
}

// Call it once, after the entries are filled: entries added later get no flare, and a second call
// would overwrite particle pointers that were not released.
void kxLightDecal::Attach(kxDynamicObject* object, bool withFlares)
{
    owner = object;
    object->AddExtension(this);
    halos = withFlares ? HaloGroups[kStreetHalo] : nullptr;
    if (halos == nullptr)
    {
        return;
    }
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(object->rotation, object->position);
    for (LightEntry& light : lights)
    {
        // The world position is worked out here once; the flare does not follow the object if it
        // moves later.
        light.particle = AcquireGlow(*halos, light.offset.TransformCoord(world));
    }
}

void kxLightDecal::PlaceDecal(const Vec3& point, const Matrix4& matrix)
{
    decalPlaced = true;
    PlaceLightMap(groundDecal, LightMapType(kxLightMap::kWhite), point, matrix);
}

void kxLightDecal::Update()
{
    if (off)
    {
        return;
    }
    for (const LightEntry& light : lights)
    {
        if (light.particle != nullptr)
        {
            // The request lasts one frame, so it is repeated here for as long as the object is
            // seen.
            light.particle->flags |= kxParticle::kDrawn;
        }
    }
    // The type is null when no decal renderer existed at the time of placing, even though
    // decalPlaced is set.
    if (decalPlaced && groundDecal.type != nullptr)
    {
        groundDecal.Queue();
    }
}
