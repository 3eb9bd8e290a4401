/*
 * Drives the loaded city frame by frame and tears it down again. Update cuts the frame time into
 * fixed steps, and Step handles input, moves the physics and broadcasts to the game's update
 * groups. A view goes through CullView, which fills a render set, then PreRender, then DrawPasses,
 * which calls DrawView for each layer; CullView and DrawView make the set's batch list current
 * while they run. DiscardCity undoes a load, whether finished or rejected, and the check helpers
 * reach it through RejectFile, so after a failed check the stream is gone and the caller must
 * return.
 */
#include "game/session/world/World.h"

#include "engine/core/EngineMessages.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/VisManager.h"
#include "game/session/WaterEffect.h"
#include "game/session/world/CollisionSound.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldLoader.h"

float WorldStepAccumulator = 0.0f;
bool WorldStepPaused = false;
float WorldStepRate = 75.0f;
// The three identifiers stay at -1 until a kxWorld is constructed and registers its matrices.
std::int32_t WorldParameterId = -1;
std::int32_t ViewParameterId = -1;
std::int32_t ProjParameterId = -1;

namespace
{

constexpr std::int32_t kMatrixKind = 3;
constexpr std::int32_t kWorldTextureKind = 4;

// Restores the current batch list when a pass ends.
class CurrentBatchScope
{
public:
    // The initialiser reads the old pointer before the body replaces it, so scopes can nest and
    // each restores what it found.
    explicit CurrentBatchScope(kxBatchList& list) : saved(CurrentBatchList) { CurrentBatchList = &list; }
    ~CurrentBatchScope() { CurrentBatchList = saved; }
    CurrentBatchScope(const CurrentBatchScope&) = delete;
    CurrentBatchScope& operator=(const CurrentBatchScope&) = delete;

private:
    kxBatchList* saved;
};

} // namespace

kxWorld::kxWorld()
{
    worldBox = Box{};
    physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
    static const float kRow[5] = {0.125f, 1.0f, 1.0f, 0.125f, 1.0f};
    // Each row starts with the same five factors, so at first an entry depends on its column
    // alone.
    for (auto& row : DamageScale)
    {
        for (int type = 0; type < 5; ++type)
        {
            row[type] = kRow[type];
        }
    }
    WorldParameterId = AddParameter(u"World", kMatrixKind, true);
    ViewParameterId = AddParameter(u"View", kMatrixKind, true);
    ProjParameterId = AddParameter(u"Proj", kMatrixKind, true);
    SetMatrix(WorldParameterId, &worldMatrix);
    SetMatrix(ViewParameterId, &viewMatrix);
    SetMatrix(ProjParameterId, &projMatrix);
    struct SharedTexture
    {
        const char16_t* parameter;
        bool local;
        const char16_t* file;
    };
    const SharedTexture textures[] = {{u"ShadowTex", true, u"Shadow.KXT"},
                                      {u"DirtTex", true, u"Detail.KXT"},
                                      {u"ShininessTex", false, u"Shiny.KXT"},
                                      {u"RockTex", true, u"RockEffect.KXT"}};
    for (const SharedTexture& t : textures)
    {
        const std::int32_t id = AddParameter(t.parameter, kWorldTextureKind, t.local);
        // Without a video device the parameters are still registered, just with no texture set.
        if (gEngine->video != nullptr)
        {
            SetTexture(id, gEngine->video->GetTexture(t.file));
        }
    }
    visManager = std::make_unique<kxVisManager>();
    worldRender = new kxWorldRender();
}

kxWorld::~kxWorld()
{
    // Whatever still has a geometry in the physics world goes before it.
    DiscardCity();
    // A world render without an owner is the world's own to delete; one that still has an owner is
    // left to it.
    if (worldRender->owner == nullptr)
    {
        delete worldRender;
    }
}

void kxWorld::Update(kxCamera*, float frameTime)
{
    const float stepLength = 1.0f / WorldStepRate;
    // The loop overshoots to zero or below and the debt carries over. At 75 steps per second a
    // step is 0.0133 s: a frame of 0.0167 s takes two steps and leaves -0.01, so the next such
    // frame starts its count at 0.0067 and takes only one.
    WorldStepAccumulator += MinFloat(frameTime, 1.0f);
    while (WorldStepAccumulator > 0.0f)
    {
        Step(stepLength);
        WorldStepAccumulator = WorldStepAccumulator - stepLength;
    }
    if (geometry != nullptr)
    {
        // Runs once per frame after the steps, not once per step.
        geometry->Update(frameTime);
    }
}

void kxWorld::Step(float stepLength)
{
    // Handled in paused steps too, because the F11 test below is what ends a pause.
    gEngine->HandleInput(stepLength);
    bool singleStep = false;
    kxInputSystem* input = gEngine->input;
    if (TestMode != 0 && input != nullptr)
    {
        if (input->WasPressed(kxKey::F11))
        {
            WorldStepPaused = !WorldStepPaused;
        }
        singleStep = input->WasPressedOrRepeated(kxKey::F12, 0.5f, 0.001f);
    }
    float payload = stepLength;
    if (!WorldStepPaused || singleStep)
    {
        physics.Collide();
        // timeScale stretches the physics only; kxUpdate carries the unscaled length. With a scale
        // of 0.5 a step of 1/75 s moves the physics by 1/150 s.
        physics.Step(stepLength * timeScale);
        if (GameState != nullptr)
        {
            GameState->updateGroup.Broadcast(kxUpdate, payload);
        }
    }
    if (GameState != nullptr)
    {
        // Set again so that the final update starts from the step length whatever the first
        // broadcast did to the variable.
        payload = stepLength;
        GameState->finalUpdateGroup.Broadcast(kxFinalUpdate, payload);
    }
}

void kxWorld::CullView(kxCamera* viewCamera, std::int32_t, std::int32_t, kxRenderSet& set)
{
    // The destructor adds the elapsed time when the function ends; declared before the batch
    // scope, it is destroyed after it.
    struct CullTime
    {
        double start = kxFrameCosts::Now();
        ~CullTime() { gEngine->frameCosts.cull += kxFrameCosts::Now() - start; }
    } timed;
    CurrentBatchScope scope(set.batches);
    kxRenderSet::ClearBatches();
    // The visibility tests file their entries by material, so the list must be bound first; streaming
    // after the gather draws the shared-vertex subsets the gather found.
    if (set.batches.Empty())
    {
        // Reached on a set's first cull and again after its batches were cleared by DiscardCity,
        // so stale batches are never filled.
        InitRenderSet(set.batches);
    }
    visManager->GatherVisible(viewCamera, 1, 31, set);
    worldRender->StreamBatches();
}

void kxWorld::PreRender()
{
    visManager->PreRender();
    if (geometry != nullptr)
    {
        geometry->PreRender(camera);
    }
    worldRender->SetShaderConstants(camera);
}

void kxWorld::SetViewParameters(const kxCamera& viewCamera)
{
    viewMatrix = viewCamera.view.Transpose();
    projMatrix = viewCamera.projection.Transpose();
    SetMatrix(ViewParameterId, &viewMatrix);
    SetMatrix(ProjParameterId, &projMatrix);
}

void kxWorld::SetWorldMatrix(const Matrix4& matrix)
{
    worldMatrix = matrix.Transpose();
    SetMatrix(WorldParameterId, &worldMatrix);
}

void kxWorld::DrawView(kxRenderPayload& payload, kxRenderSet& set)
{
    CurrentBatchScope scope(set.batches);
    // Without a camera the view and projection set last stay in force.
    if (payload.camera != nullptr)
    {
        SetViewParameters(*payload.camera);
    }
    worldRender->DrawBatches(payload, set);
    visManager->RenderVisible(payload, set);
}

void kxWorld::DrawPasses(kxCamera* viewCamera, std::int32_t first, std::int32_t count, kxRenderSet& set)
{
    for (std::int32_t i = first; i < first + count; ++i)
    {
        kxRenderPayload payload;
        payload.camera = viewCamera;
        payload.passIndex = i;
        // One bit per layer: pass 5 gives 32, and pass 33 wraps round to bit 1, giving 2. The
        // shift is unsigned because bit 31 does not fit a signed one.
        payload.passMask = static_cast<std::int32_t>(1u << (static_cast<std::uint32_t>(i) & 31u));
        DrawView(payload, set);
    }
}

void kxWorld::DrawPathGraphs()
{
    if (!showNodes)
    {
        return;
    }
    CarPathGraphB.DrawLines(Colour{1.0f, 0.0f, 0.0f, 1.0f});
    CarPathGraphA.DrawLines(Colour{1.0f, 1.0f, 1.0f, 1.0f});
}

void kxWorld::AddLoaded(kxMessageHandler* entity)
{
    if (GameState != nullptr && GameState->entities != nullptr)
    {
        GameState->entities->Add(entity);
    }
    // The identifier is kept rather than the pointer, so DiscardCity can go through the manager
    // without touching the object itself.
    loadedEntities.push_back(entity->id);
}

void kxWorld::RejectFile(const char* reason)
{
    // The file name is 16-bit text and takes %s; the reason is narrow text and takes %hs.
    LogMessage(gLog, "%s is not a valid world: %hs", fileName.c_str(), reason);
    DiscardCity();
}

bool kxWorld::CheckCount(std::int32_t count, std::int64_t recordBytes, const char* what)
{
    if (stream->CountFits(count, recordBytes))
    {
        return true;
    }
    const std::string reason = std::string("the count of ") + what + " is beyond the file";
    RejectFile(reason.c_str());
    return false;
}

bool kxWorld::CheckRead(const char* what)
{
    // One test after a whole record or list is enough, so the readers need not check each value.
    if (!stream->Failed())
    {
        return true;
    }
    const std::string reason = std::string("the file ends inside ") + what;
    RejectFile(reason.c_str());
    return false;
}

void kxWorld::DiscardCity()
{
    // Closed first: a null stream is what makes the remaining loader steps return at once.
    stream.reset();
    // The city's objects go; nothing may ask them anything any more.
    visManager->ForgetCity();
    kxEntityManager* entities = GameState != nullptr ? GameState->entities : nullptr;
    if (entities != nullptr)
    {
        for (const std::int32_t id : loadedEntities)
        {
            entities->DeleteById(id);
        }
        // The world render is only taken out of the manager, not deleted, since the same object
        // serves the next load.
        if (worldRender->owner == entities)
        {
            entities->Remove(worldRender);
        }
        // The mesh is removed before the delete below, or the manager would keep a dangling
        // pointer. The qualified name is needed because the collision shape has an owner member as
        // well.
        if (geometry != nullptr && geometry->kxMessageHandler::owner == entities)
        {
            entities->Remove(geometry);
        }
    }
    loadedEntities.clear();
    delete geometry;
    geometry = nullptr;
    worldRender->Clear();
    CarPathGraphA.nodes.clear();
    CarPathGraphB.nodes.clear();
    PedPathGraph.nodes.clear();
    DecoPathGraph.reset();
    PathNodeIds.clear();
    CollisionSoundTable.clear();
    ReleaseLightMapTypes();
    markers.Clear();
    // LoadMaterials makes the default list current; only that choice is undone, and a list set by
    // someone else stays.
    if (CurrentBatchList == &DefaultBatchList)
    {
        CurrentBatchList = nullptr;
    }
    mainRenderSet.batches.Clear();
    // The mirror's batches name the materials' shaders too; the next cull binds them to the new city.
    if (GameWaterEffect != nullptr)
    {
        GameWaterEffect->renderSet.batches.Clear();
    }
}

void kxWorld::InitRenderSet(kxBatchList& batches)
{
    worldRender->BindBatches(batches);
}
