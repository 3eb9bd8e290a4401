// The world render's drawing: streaming the shared-pool subsets of a view into the dynamic buffers, the
// draw pass of a view's batches, the shader constants of a frame and the "FINDTEXTURE" report.
#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/runtime/Engine.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/session/GameState.h"
#include "game/session/Sky.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldObject.h"
#include "game/session/world/WorldRender.h"

std::vector<std::u16string> FindTextureList;

namespace
{

// These match the sizes the dynamic buffers are created with in WorldRender.cpp; change both
// together. 65536 vertices are also the most a 16-bit index can name.
constexpr std::int64_t kMaxStreamedVertices = 65536;
constexpr std::int64_t kMaxStreamedIndices = 131072;
constexpr std::int32_t kReportPass = 3;
constexpr std::int32_t kFloat = 0;
constexpr std::int32_t kThreeFloats = 1;
constexpr std::int32_t kDrawFourFloats = 2;

// The constants' identifiers; a name ending in "[0]" is the name without it.
struct ConstantIds
{
    std::int32_t fogNear, fogFar, invFogRange, fogColor, half, timer, camPos;
    std::int32_t lightDir[3], lightAmbient, lightDiffuse[3], lightSpecular[3];
};

// Fills only the fog, camera and time identifiers; the light ones stay zero until
// AddLightConstants runs on the same ids.
ConstantIds AddWorldConstants(kxParameterSet& set)
{
    ConstantIds ids{};
    ids.fogNear = set.AddParameter(u"FogNear", kFloat, true);
    ids.fogFar = set.AddParameter(u"FogFar", kFloat, true);
    ids.invFogRange = set.AddParameter(u"InvFogRange", kFloat, true);
    ids.fogColor = set.AddParameter(u"FogColor", kDrawFourFloats, true);
    ids.half = set.AddParameter(u"Half", kDrawFourFloats, true);
    ids.timer = set.AddParameter(u"Timer", kFloat, true);
    ids.camPos = set.AddParameter(u"CamPos", kThreeFloats, true);
    return ids;
}

void AddLightConstants(kxParameterSet& set, ConstantIds& ids)
{
    const char16_t* directions[3] = {u"LightDir", u"LightDir[1]", u"LightDir[2]"};
    const char16_t* diffuse[3] = {u"LightDiffuse", u"LightDiffuse[1]", u"LightDiffuse[2]"};
    const char16_t* specular[3] = {u"LightSpecular", u"LightSpecular[1]", u"LightSpecular[2]"};
    for (int i = 0; i < 3; ++i)
    {
        ids.lightDir[i] = set.AddParameter(directions[i], kThreeFloats, true);
        // The first diffuse colour is registered with three floats and the other two with four;
        // SetLightBlock must pass sizes to match.
        ids.lightDiffuse[i] = set.AddParameter(diffuse[i], i == 0 ? kThreeFloats : kDrawFourFloats, true);
        ids.lightSpecular[i] = set.AddParameter(specular[i], kDrawFourFloats, true);
    }
    ids.lightAmbient = set.AddParameter(u"LightAmbient", kDrawFourFloats, true);
}

ConstantIds& Ids()
{
    // Lasts across frames, because SetShaderConstants registers the names only when the world
    // changes but needs the identifiers every time.
    static ConstantIds ids{};
    return ids;
}

Colour Scaled(const Colour& c, float g)
{
    return Colour{c.r * g, c.g * g, c.b * g, c.a * g};
}

// Reads three consecutive entries of the table, none of which may be null. Ambient is summed over
// the lights, while diffuse and specular stay separate for each.
void BuildLightBlock(kxLightRecord* const* lights, kxLightBlock& block)
{
    block.ambient = Colour{0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        const kxLightRecord& light = *lights[i];
        // Caps the weight at 1 from above only. Ambient reds of 0.4 at intensity 0.5 and 0.2 at
        // intensity 1.5 add 0.2 and 0.2.
        const float g = std::min(light.intensity, 1.0f);
        block.ambient.r += g * light.ambient.r;
        block.ambient.g += g * light.ambient.g;
        block.ambient.b += g * light.ambient.b;
        block.ambient.a += g * light.ambient.a;
        block.diffuse[i] = Scaled(light.diffuse, g);
        block.specular[i] = Scaled(light.specular, g);
        // The direction is row 2 of the light's rotation matrix and is not weighted by the
        // intensity.
        block.directions[i] = light.rotation.ToMatrix().Row(2);
    }
}

void SetLightBlock(kxParameterSet& set, const kxLightBlock& block)
{
    const ConstantIds& ids = Ids();
    set.SetValue(ids.lightDir[0], &block.directions[0], sizeof(Vec3));
    set.SetValue(ids.lightDir[1], &block.directions[1], sizeof(Vec3));
    set.SetValue(ids.lightDir[2], &block.directions[2], sizeof(Vec3));
    set.SetValue(ids.lightAmbient, &block.ambient, sizeof(Colour));
    // Three floats only, as registered: the alpha of the first diffuse colour is not sent.
    set.SetValue(ids.lightDiffuse[0], &block.diffuse[0], sizeof(Vec3));
    set.SetValue(ids.lightDiffuse[1], &block.diffuse[1], sizeof(Colour));
    set.SetValue(ids.lightDiffuse[2], &block.diffuse[2], sizeof(Colour));
    set.SetValue(ids.lightSpecular[0], &block.specular[0], sizeof(Colour));
    set.SetValue(ids.lightSpecular[1], &block.specular[1], sizeof(Colour));
    set.SetValue(ids.lightSpecular[2], &block.specular[2], sizeof(Colour));
}

bool DrawsInPass(kxShader* shader, const kxRenderPayload& payload)
{
    // One shared bit between the shader's mask for this style and the payload's mask is enough.
    return shader != nullptr && (shader->GetPassMask(payload.styleKey) & payload.passMask) != 0;
}

// A subset without a material holds -1 and never matches, since the list passed in holds indices
// from 0 up.
bool UsesMaterial(const kxWorldModel* model, const std::vector<std::int32_t>& materials)
{
    return model != nullptr && std::any_of(model->subsets.begin(), model->subsets.end(),
                                           [&](const kxModelSubset& subset) {
                                               return std::find(materials.begin(), materials.end(),
                                                                subset.material) != materials.end();
                                           });
}

} // namespace

// Works in two rounds over the same entries: the first adds up sizes, so that each buffer is
// locked once for exactly what is needed, and the second copies. It has to run after the entries
// are filed and before DrawBatches, which reads the ranges left in the batches.
void kxWorldRender::StreamBatches()
{
    if (CurrentBatchList == nullptr)
    {
        return;
    }
    kxBatchList& batches = *CurrentBatchList;
    if (batches.Empty())
    {
        // A list that was empty has no entries yet, so this call only binds it: the index count
        // stays 0 and the ranges are cleared below.
        BindBatches(batches);
    }
    // Summed in 64 bits so that a very full view cannot overflow before it is compared with the
    // limits.
    std::int64_t indexCount = 0;
    std::int64_t vertexCount = 0;
    for (const kxRenderBatch& batch : batches)
    {
        for (const kxRenderBatchEntry& entry : batch.entries)
        {
            const kxModelSubset& subset =
                entry.object->model->subsets[static_cast<std::size_t>(entry.subset)];
            if (subset.chunk == -1)
            {
                indexCount += subset.indexCount;
                vertexCount += subset.vertexCount;
            }
        }
    }
    // ClearBatches leaves these ranges alone, so every early exit has to zero them; otherwise
    // DrawBatches would draw an earlier pass's ranges from the buffers.
    const auto clearRanges = [&]
    {
        for (kxRenderBatch& batch : batches)
        {
            batch.streamedFirstIndex = batch.streamedIndexCount = 0;
            batch.streamedFirstVertex = batch.streamedVertexCount = 0;
        }
    };
    // It is all or nothing for the view: subsets of 40000 and 30000 vertices make 70000, over
    // 65536, and neither is streamed. Totals exactly at the limits still fit.
    if (indexCount == 0 || indexCount > kMaxStreamedIndices || vertexCount > kMaxStreamedVertices ||
        dynamicVertices == nullptr || dynamicIndices == nullptr)
    {
        clearRanges();
        return;
    }
    const auto vertices = static_cast<std::int32_t>(vertexCount);
    const auto indices = static_cast<std::int32_t>(indexCount);
    streamVertices = static_cast<kxSharedVertex*>(dynamicVertices->Lock(vertices));
    streamIndices = static_cast<std::uint16_t*>(dynamicIndices->Lock(indices));
    if (streamVertices == nullptr || streamIndices == nullptr)
    {
        // The device refused a lock: nothing of this view is streamed.
        if (streamVertices != nullptr)
        {
            // Whichever buffer did lock must be released again, with nothing written.
            dynamicVertices->Unlock(0);
        }
        if (streamIndices != nullptr)
        {
            dynamicIndices->Unlock(0);
        }
        streamVertices = nullptr;
        streamIndices = nullptr;
        clearRanges();
        return;
    }
    vertexCursor = 0;
    indexCursor = 0;
    for (kxRenderBatch& batch : batches)
    {
        // Each batch notes where the cursors stand before and after its entries, so its subsets
        // form one unbroken range. If the first batch writes 300 vertices and 900 indices, the
        // second starts at vertex 300 and index 900.
        batch.streamedFirstVertex = vertexCursor;
        batch.streamedFirstIndex = indexCursor;
        // Entries are copied from last filed to first, so within a batch's range the last one
        // filed is drawn first.
        for (auto entry = batch.entries.rbegin(); entry != batch.entries.rend(); ++entry)
        {
            if (entry->object->model->subsets[static_cast<std::size_t>(entry->subset)].chunk == -1)
            {
                AppendStreamedSubset(entry->object, entry->subset);
            }
        }
        batch.streamedVertexCount = vertexCursor - batch.streamedFirstVertex;
        batch.streamedIndexCount = indexCursor - batch.streamedFirstIndex;
    }
    dynamicVertices->Unlock(vertices);
    dynamicIndices->Unlock(indices);
    // The write pointers are valid only while the buffers are locked.
    streamVertices = nullptr;
    streamIndices = nullptr;

    kxWorldGeometry* geometry = GameWorld != nullptr ? GameWorld->geometry : nullptr;
    if (geometry != nullptr)
    {
        // Offers every listed decal to QueueDecal and drops from the list those it turns down.
        std::erase_if(geometry->decals, [](std::int32_t number) { return !QueueDecal(number); });
    }
}

// Needs the buffers locked and the totals already checked by StreamBatches; it tests no limits
// itself.
void kxWorldRender::AppendStreamedSubset(kxWorldObject* object, std::int32_t subsetIndex)
{
    const kxWorldModel& model = *object->model;
    const kxModelSubset& subset = model.subsets[static_cast<std::size_t>(subsetIndex)];
    const kxSharedVertex* source = sharedVertices.data() + subset.firstVertex;
    kxSharedVertex* target = streamVertices + vertexCursor;
    // Vertices already in world coordinates are copied as one block; the others are moved one by
    // one, since the whole batch is later drawn under a single identity matrix.
    if (model.worldSpace == 1)
    {
        std::memcpy(static_cast<void*>(target), source,
                    sizeof(kxSharedVertex) * static_cast<std::size_t>(subset.vertexCount));
    }
    else
    {
        // Counts once for each subset, so an object with two such subsets adds 2.
        ++TransformedObjectCount;
        const Matrix4& transform = object->transform;
        for (std::int32_t k = 0; k < subset.vertexCount; ++k)
        {
            // Copying the whole vertex first carries the texture coordinates over; only position
            // and normal are replaced.
            kxSharedVertex moved = source[k];
            moved.position = source[k].position.TransformCoord(transform);
            moved.normal = source[k].normal.TransformNormal(transform);
            target[k] = moved;
        }
    }
    const std::int32_t* stored = sharedIndices.data() + subset.firstIndex;
    std::uint16_t* written = streamIndices + indexCursor;
    for (std::int32_t k = 0; k < subset.indexCount; ++k)
    {
        const std::uint32_t low = static_cast<std::uint32_t>(stored[k]) & 0xFFFFu;
        // Rebases the index from the shared pool to the dynamic buffer. Unsigned wrap and the cut
        // to 16 bits make it right past 65536: with firstVertex 70000, a low part of 4470 and the
        // cursor at 300, 4470 + 300 - 70000 wraps to 306, the subset's seventh vertex.
        written[k] = static_cast<std::uint16_t>(low + static_cast<std::uint32_t>(vertexCursor) -
                                                static_cast<std::uint32_t>(subset.firstVertex));
    }
    // Advances by the same counts StreamBatches summed, which keeps the cursors within the locked
    // sizes.
    vertexCursor += subset.vertexCount;
    indexCursor += subset.indexCount;
}

// Draws the streamed ranges first, one call per batch, then goes through the entries for subsets
// with their own chunk. The order matters: DrawObjectSubset sets its own geometry and world
// matrix, while the streamed loop relies on the state set once here.
void kxWorldRender::DrawBatches(kxRenderPayload& payload, kxRenderSet&)
{
    kxVideo* video = gEngine->video.get();
    if (video == nullptr || CurrentBatchList == nullptr)
    {
        return;
    }
    kxBatchList& batches = *CurrentBatchList;
    if (dynamicVertices != nullptr && dynamicIndices != nullptr)
    {
        video->SetVertexBuffer(0, dynamicVertices->vertices.get());
        video->SetIndexBuffer(dynamicIndices->indices.get());
    }
    video->SetVertexFormat(sharedFormat.get());
    if (GameWorld != nullptr)
    {
        // Streamed vertices already carry their object's transform, so applying another would move
        // them twice.
        GameWorld->SetWorldMatrix(IdentityMatrix);
    }
    video->camera = payload.camera;
    for (const kxRenderBatch& batch : batches)
    {
        if (batch.streamedIndexCount > 0 && DrawsInPass(batch.shader, payload))
        {
            video->SetShader(batch.shader, payload.passIndex, payload.styleKey);
            video->DrawIndexed(kxRange{batch.streamedFirstIndex, batch.streamedIndexCount},
                               kxRange{batch.streamedFirstVertex, batch.streamedVertexCount},
                               gfx::TriangleList);
            ++payload.drawCounter;
        }
    }
    for (const kxRenderBatch& batch : batches)
    {
        if (batch.entries.empty() || !DrawsInPass(batch.shader, payload))
        {
            continue;
        }
        for (const kxRenderBatchEntry& entry : batch.entries)
        {
            // Entries of the shared pool are still in the list; DrawObjectSubset returns at once
            // for them, as their triangles went out with the batch's range.
            DrawObjectSubset(entry.subset, entry.object, payload.passIndex, payload.styleKey);
            ++payload.drawCounter;
        }
    }
    if (payload.passIndex == kReportPass && !FindTextureList.empty())
    {
        ReportTextures();
    }
}

void kxWorldRender::DrawObjectSubset(std::int32_t subsetIndex, kxWorldObject* object, std::int32_t pass,
                                     std::int32_t styleKey)
{
    const kxModelSubset& subset = object->model->subsets[static_cast<std::size_t>(subsetIndex)];
    kxVideo* video = gEngine->video.get();
    if (subset.chunk == -1 || subset.shader == nullptr || video == nullptr)
    {
        return;
    }
    video->objectBounds = object->worldBox;
    if (GameWorld != nullptr)
    {
        // Chunk vertices are never transformed in memory, so here the object's placement comes
        // from the world matrix.
        GameWorld->SetWorldMatrix(object->transform);
    }
    SetGeometryChunk(*video, chunks[static_cast<std::size_t>(subset.chunk)]);
    video->SetShader(subset.shader, pass, styleKey);
    video->DrawIndexed(kxRange{subset.firstIndex, subset.indexCount},
                       kxRange{subset.firstVertex, subset.vertexCount}, gfx::TriangleList);
}

// Collects the matching materials first, then walks both object lists for models with a subset in
// one of them. The counts are logged even without a video device; only the lines need one.
void kxWorldRender::ReportTextures()
{
    std::vector<std::int32_t> found;
    for (const std::u16string& name : FindTextureList)
    {
        for (std::int32_t m = 0; m < MaterialCount(); ++m)
        {
            const auto& names = materials[static_cast<std::size_t>(m)].textureNames;
            if (std::any_of(names.begin(), names.end(),
                            [&](const std::u16string& texture)
                            { return ToUpperCopy(texture).starts_with(name); }))
            {
                // A material matching two listed names is entered, and counted in the log, twice;
                // the object counts are not affected.
                found.push_back(m);
            }
        }
    }
    LogMessage(gLog, "Found %d materials", static_cast<int>(found.size()));
    kxVideo* video = gEngine->video.get();
    const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
    int count = 0;
    for (kxWorldObject* object : staticObjects)
    {
        // An object counts once, however many of its subsets use a found material.
        if (UsesMaterial(object->model, found))
        {
            ++count;
            if (video != nullptr)
            {
                video->DrawLine(object->worldBox.centre, ZeroVector, white);
            }
        }
    }
    LogMessage(gLog, "Found %d static objects", count);
    count = 0;
    for (kxDynamicObject* object : dynamicObjects)
    {
        if (UsesMaterial(object->model, found))
        {
            ++count;
            if (video != nullptr)
            {
                video->DrawLine(object->GetPosition(), ZeroVector, white);
            }
        }
    }
    LogMessage(gLog, "Found %d dynamic objects", count);
}

// Registers the constants when the world or the game state's parameter set changes, then refreshes
// every value on each call. Without a world there is nothing to set, and nothing is touched.
void kxWorldRender::SetShaderConstants(kxCamera* camera)
{
    kxWorld* world = GameWorld;
    kxParameterSet* moving = GameState != nullptr ? GameState->parameters : nullptr;
    if (world == nullptr)
    {
        return;
    }
    if (staticSet != world)
    {
        staticSet = world;
        Ids() = AddWorldConstants(*world);
        AddLightConstants(*world, Ids());
        // Forgetting the other set makes the next test register the light names there again under
        // the new world.
        dynamicSet = nullptr;
    }
    if (moving != nullptr && dynamicSet != moving)
    {
        dynamicSet = moving;
        // The identifiers from this set go into a copy that is dropped: SetLightBlock uses the
        // world's identifiers for both sets, which relies on a name having the same identifier in
        // each.
        ConstantIds unused = Ids();
        AddLightConstants(*moving, unused);
    }
    const ConstantIds& ids = Ids();
    // Without a camera the position and far distance of the last call stay in use.
    if (camera != nullptr)
    {
        farSquared = camera->far * camera->far;
        cameraPosition = camera->Position();
    }
    // Without a sky the lights and fog keep a sky's defaults.
    static kxLightRecord defaultLights[6];
    static kxLightRecord* const defaultTable[6] = {&defaultLights[0], &defaultLights[1], &defaultLights[2],
                                                   &defaultLights[3], &defaultLights[4], &defaultLights[5]};
    const kxSky* sky = GameWorld->sky;
    kxLightRecord* const* lights = sky != nullptr ? sky->lightTable : defaultTable;
    const kxSkyFog fog =
        sky != nullptr ? kxSkyFog{sky->fogNear, sky->fogFar, sky->fogColour, sky->fogIntensity} : kxSkyFog{};
    BuildLightBlock(lights, staticLights);
    // Entries 0 to 2 of the table are the static lights and 3 to 5 the dynamic ones, so a sky's
    // table must hold six.
    BuildLightBlock(lights + 3, dynamicLights);
    fogColour = Scaled(fog.colour, fog.intensity);

    // FogFar receives the square of the camera's far distance; the sky's own far distance enters
    // only through InvFogRange.
    world->SetFloat(ids.fogFar, farSquared);
    SetLightBlock(*world, staticLights);
    if (moving != nullptr)
    {
        SetLightBlock(*moving, dynamicLights);
    }
    world->SetValue(ids.half, &half, sizeof(Colour));
    world->SetFloat(ids.timer, timer);
    world->SetValue(ids.camPos, &cameraPosition, sizeof(Vec3));
    world->SetFloat(ids.fogNear, fog.nearDistance);
    // Passing the reciprocal lets a shader multiply instead of divide: fog from 100 to 600 gives 1
    // / 500, or 0.002.
    world->SetFloat(ids.invFogRange, 1.0f / (fog.farDistance - fog.nearDistance));
    world->SetValue(ids.fogColor, &fogColour, sizeof(Colour));
}
