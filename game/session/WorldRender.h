#pragma once
// The world's render data and its drawing through render sets: every view owns a kxRenderSet whose batch
// list has one batch per world material, filled by the cull pass and drawn by the draw pass. The render
// sets and batches are here; kxWorldRender is a stand-in that holds no city (no materials, nothing
// streamed, nothing drawn) until the world render replaces it.
#include <cstdint>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/Entity.h"

class kxCamera;
class kxShader;
class kxWorldObject;
struct kxRenderPayload;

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

class kxWorldRender : public kxEntity
{
    KX_DECLARE_TYPE(kxWorldRender)

public:
    kxWorldRender();

    std::int32_t MaterialCount() const { return 0; }
    kxShader* MaterialShader(std::int32_t) const { return nullptr; }
    // The streaming pass of a cull: binds an empty current batch list to the materials.
    void StreamBatches();
    void DrawBatches(kxRenderPayload& payload, kxRenderSet& set);
    void SetShaderConstants(kxCamera* camera);
};
