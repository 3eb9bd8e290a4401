#pragma once
// The city's render data and its drawing through render sets. Every view (the player's, the water mirror)
// owns a kxRenderSet whose batch list has one batch per world material: the cull pass files the visible
// world objects' subsets into the batches and the draw pass draws them. kxWorldRender keeps what the loader
// read (geometry chunks, the shared vertices and indices, materials, models, the two object lists) and is
// an entity besides: it owns the dynamic objects' space, decides which pairs with it are tested, and runs
// the active dynamic objects every step.
//
// Drawing (WorldRenderDraw.cpp): the cull pass streams the subsets that live in the shared vertex pool into
// two dynamic buffers, transformed where their model is not in world space, so that each material draws all
// of them in one call; subsets with a geometry chunk of their own are drawn one by one. Before drawing, the
// shader constants of lights, fog, camera and time go onto the parameter sets every shader inherits from:
// the static lights onto the world, the dynamic lights onto the game state's parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "game/common/GameMessages.h"
#include "game/session/world/WorldRecords.h"

class kxCamera;
class kxDynamicObject;
class kxParameterSet;
class kxShader;
class kxSpaceGeom;
class kxVertexFormat;
class kxWorldObject;
struct kxDynamicBuffer;

struct kxRenderBatchEntry
{
    kxWorldObject* object = nullptr;
    std::int32_t subset = 0;
    float weight = 1.0f;
};

struct kxRenderBatch
{
    void AddEntry(kxWorldObject* object, std::int32_t subset, float weight)
    {
        entries.push_back(kxRenderBatchEntry{object, subset, weight});
    }

    // The material's shader; not owned.
    kxShader* shader = nullptr;
    std::vector<kxRenderBatchEntry> entries;
    std::int32_t streamedFirstIndex = 0;
    std::int32_t streamedIndexCount = 0;
    std::int32_t streamedFirstVertex = 0;
    std::int32_t streamedVertexCount = 0;
};

using kxBatchList = kxArray<kxRenderBatch>;

// One view's lists: what the visibility pass found and what receives kxRender.
class kxRenderSet
{
public:
    // Empties every batch of the current batch list and the count of transformed objects.
    static void ClearBatches();

    std::vector<kxMessageHandler*> visible;
    std::vector<kxMessageHandler*> draw;
    kxBatchList batches;
    // The visibility block last used.
    std::int32_t blockIndex = -1;
};

// The batch list of the view being culled or drawn; null between passes.
extern kxBatchList* CurrentBatchList;
// Bound to the materials at the end of loading.
extern kxBatchList DefaultBatchList;
// Objects whose vertices the current streaming pass transformed.
extern std::int32_t TransformedObjectCount;

// A vertex of the shared pool: position, normal, texture coordinate (32 bytes).
struct kxSharedVertex
{
    Vec3 position;
    Vec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

// The quad-tree space of every dynamic object's collision box; its pairs are the world render's to decide.
extern kxSpaceGeom* DynamicObjectSpace;

// Texture names looked for by "FINDTEXTURE": while it holds any, every frame's layer 3 reports the materials
// whose texture names begin with one of them and draws a line from each object using them to the origin.
extern std::vector<std::u16string> FindTextureList;

// Three lights as the shaders receive them: the summed ambient, then per light its direction and its
// diffuse and specular colours, each weighted by the light's intensity (at most 1).
struct kxLightBlock
{
    Colour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Vec3 directions[3];
    Colour diffuse[3] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    Colour specular[3] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
};

class kxWorldRender : public kxEntity
{
    KX_DECLARE_TYPE(kxWorldRender)
    KX_DECLARE_HANDLERS(kxWorldRender, kxEntity, kxOn<kxGameReset, &kxWorldRender::OnGameReset>,
                        kxOn<kxUpdate, &kxWorldRender::OnUpdate>,
                        kxOn<kxCollisionCull, &kxWorldRender::OnCollisionCull>)

public:
    // Pairs with the dynamic objects count within this distance of the camera or an activity point.
    static constexpr float kActiveRange = 2000.0f;

    kxWorldRender();
    // Frees what the loader read; the objects belong to the entity registry.
    ~kxWorldRender() override;

    std::int32_t MaterialCount() const { return static_cast<std::int32_t>(materials.size()); }
    // The shared vertex that index k of a streamed subset names: only the stored index's low 16 bits count,
    // from the subset's first vertex on, so positions count modulo 65536.
    std::int32_t SharedVertexOf(const kxModelSubset& subset, std::int32_t k) const;
    kxShader* MaterialShader(std::int32_t index) const;
    // One empty batch per material, each with its material's shader.
    void BindBatches(kxBatchList& batches) const;
    // The streaming pass of a cull: binds an empty current batch list to the materials, then copies every
    // filed subset of the shared pool into the dynamic buffers. A view whose subsets would not fit streams
    // nothing; its chunk subsets are still drawn.
    void StreamBatches();
    // One streamed subset at the cursors: copied, or transformed by the object's transform.
    void AppendStreamedSubset(kxWorldObject* object, std::int32_t subsetIndex);
    // The streamed batches, then every chunk subset filed, of the batches whose shaders draw in the pass;
    // the payload's draw counter counts them.
    void DrawBatches(kxRenderPayload& payload, kxRenderSet& set);
    void DrawObjectSubset(std::int32_t subsetIndex, kxWorldObject* object, std::int32_t pass,
                          std::int32_t styleKey);
    // Once per frame: lights and fog from the world's sky (defaults without one), the camera, the timer.
    void SetShaderConstants(kxCamera* camera);
    // The "FINDTEXTURE" report of one frame.
    void ReportTextures();

    // The active list is emptied; the objects reset themselves on the same message.
    void OnGameReset();
    // The timer, then every active dynamic object.
    void OnUpdate(const float* dt);
    void OnCollisionCull(kxCollisionCullPayload* payload);

    // Drops everything the loader read, the dynamic objects' space, the active list and the body pool.
    void Clear();

    std::unique_ptr<kxDynamicBuffer> dynamicVertices;
    std::unique_ptr<kxDynamicBuffer> dynamicIndices;
    std::vector<kxGeometryChunk> chunks;
    std::unique_ptr<kxVertexFormat> sharedFormat;
    std::vector<kxSharedVertex> sharedVertices;
    // Only the low 16 bits name a vertex.
    std::vector<std::int32_t> sharedIndices;
    std::vector<kxWorldMaterial> materials;
    std::vector<kxWorldModel> models;
    std::vector<kxWorldObject*> staticObjects;
    std::vector<kxDynamicObject*> dynamicObjects;
    // Seconds of world time since construction.
    float timer = 0.0f;

    // The values the shader constants point at.
    float farSquared = 0.0f;
    Colour half{-0.5f, -0.5f, -0.5f, -0.5f};
    kxLightBlock staticLights;
    kxLightBlock dynamicLights;
    Vec3 cameraPosition;
    Colour fogColour{1.0f, 1.0f, 1.0f, 1.0f};

private:
    // The write positions of the streaming pass.
    kxSharedVertex* streamVertices = nullptr;
    std::uint16_t* streamIndices = nullptr;
    std::int32_t vertexCursor = 0;
    std::int32_t indexCursor = 0;
    // The parameter sets that hold the constants' slots.
    kxParameterSet* staticSet = nullptr;
    kxParameterSet* dynamicSet = nullptr;
};
