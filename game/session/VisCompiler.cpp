// The visibility compiler: for every block of the grid, what the city's occluders leave visible from inside
// it. Each block is probed against the collision geometry (blocks over nothing stay empty), takes the
// occluders that stand in it directly, and asks occlusion queries of the others and of the car path nodes
// from four cameras standing towards its corners.
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/core/Lock.h"
#include "engine/core/Log.h"
#include "engine/maths/Camera.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/OcclusionMessages.h"
#include "game/session/CollisionCallback.h"
#include "game/session/GameState.h"
#include "game/session/VisCompiler.h"
#include "game/session/VisManager.h"
#include "game/session/world/PathGraph.h"

namespace
{

constexpr std::int32_t kTargetSize = 512;
constexpr std::int32_t kDepthFormatD32 = 10;
constexpr std::int32_t kViewCount = 4;
// Each poll sleeps a millisecond: a block's answers take one to three polls alone, many more beside a busy
// neighbour, and an answer given up on counts as hidden, so the same city compiled to different files.
constexpr std::int32_t kMaxPollRuns = 60000;
// The probe reaches this far above and below the block, so a block over any geometry finds it.
constexpr float kProbeReach = 10000.0f;
constexpr std::uint32_t kProbeCategory = 16;
constexpr std::uint32_t kCollisionMeshCategory = 1;
// Path nodes are asked about between these squared distances from the camera.
constexpr float kNearestNode = 1000.0f * 1000.0f;
constexpr float kFarthestNode = 4000.0f * 4000.0f;
constexpr float kNodeBoxSize = 20.0f;
constexpr float kThinnest = 0.5f;
// The corners the four compile cameras stand towards: (x, z) signs.
constexpr float kCornerSigns[kViewCount][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};

// Scratch storage of the compile, reused block after block.
std::vector<kxOccluderRecord*>& Candidates()
{
    static std::vector<kxOccluderRecord*> candidates;
    return candidates;
}

std::deque<kxVisQuery>& Queries()
{
    static std::deque<kxVisQuery> queries;
    return queries;
}

Matrix4 RotationOf(const Matrix4& m)
{
    Matrix4 rotation = m;
    rotation.SetTranslation(Vec3{});
    return rotation;
}

} // namespace

void kxVisQuery::OnResult(bool noPixelPassed)
{
    if (!noPixelPassed)
    {
        if (receiver != nullptr)
        {
            std::erase(block->entities, receiver);
            block->entities.push_back(receiver);
        }
        else
        {
            // A node seen from several views is listed once per view.
            block->nodes.push_back(nodeIndex);
        }
    }
    if (video != nullptr)
    {
        video->DetachQuery(this);
    }
    done = true;
}

void kxVisManager::Compile()
{
    kxVideo* video = gEngine->video.get();
    if (video == nullptr || GameState == nullptr)
    {
        LogMessage(gLog, "kxVisManager: no video or game, nothing is compiled");
        return;
    }
    BuildGrid(worldBox);

    kxTextureDesc desc;
    desc.format = kxFormatX8R8G8B8;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = kTargetSize;
    desc.renderTarget = true;
    const std::unique_ptr<kxTexture> target(video->CreateTexture(desc));
    const std::unique_ptr<kxDepthStencil> depth(
        video->CreateDepthStencil(kxVideoMode{kTargetSize, kTargetSize}, kDepthFormatD32, true, nullptr));
    video->SetRenderTarget(target.get());
    video->SetDepthStencil(depth.get());

    std::vector<kxOccluderRecord> records;
    records.reserve(occluders.size());
    for (kxMessageHandler* occluder : occluders)
    {
        kxOcclusionDataPayload reply;
        if (kxSend(occluder, kxOcclusionData, reply) == 0)
        {
            continue;
        }
        kxOccluderRecord& record = records.emplace_back();
        record.receiver = occluder;
        record.box = reply.box;
        record.worldCentre = reply.box.centre.TransformCoord(reply.matrix);
        record.radius = reply.box.halfExtents.Length();
        record.matrix = reply.matrix;
        record.rangeFactor = reply.rangeFactor;
    }
    const auto count = static_cast<std::int32_t>(blocks.size());
    for (std::int32_t i = 0; i < count; ++i)
    {
        blocks[static_cast<std::size_t>(i)].Compile(records, i, count);
    }

    video->SetRenderTarget(nullptr);
    video->SetDepthStencil(nullptr);
    Candidates().clear();
    Queries().clear();
    Relist();
}

void kxVisBlock::Compile(std::vector<kxOccluderRecord>& records, std::int32_t blockIndex,
                         std::int32_t blockCount)
{
    entities.clear();
    kxVideo* video = gEngine->video.get();
    if (video == nullptr || GameState == nullptr)
    {
        return;
    }

    kxCollisionCallback probe;
    kxCollisionBox probeBox(Vec3{box.halfExtents.x, box.halfExtents.y + kProbeReach, box.halfExtents.z});
    probeBox.owner = &probe;
    probeBox.flags |= kxCollisionGeom::kProbe;
    // Only the collision mesh counts: the kill plane far below the streets lies under every block.
    probeBox.SetCategoryBits(kProbeCategory);
    probeBox.SetCollideBits(kCollisionMeshCategory);
    probeBox.SetPosition(box.centre);
    GameState->world.physics.CollideGeom(&probeBox);
    if (!probe.hit)
    {
        LogMessage(gLog, "Ignoring block");
        return;
    }

    std::vector<kxOccluderRecord*>& candidates = Candidates();
    candidates.clear();
    const float blockRadius = box.halfExtents.Length();
    for (kxOccluderRecord& record : records)
    {
        const float reach = blockRadius + record.radius;
        bool inside = (record.worldCentre - box.centre).LengthSquared() < reach * reach;
        if (inside)
        {
            // A flat occluder (a road, a pavement) is a thin slab here: the collider finds nothing on a box
            // without thickness.
            const Vec3& h = record.box.halfExtents;
            kxCollisionBox occluderBox(
                Vec3{std::max(h.x, kThinnest), std::max(h.y, kThinnest), std::max(h.z, kThinnest)});
            occluderBox.SetPosition(record.worldCentre);
            occluderBox.SetRotationMatrix(RotationOf(record.matrix));
            inside = kxPhysicsWorld::TouchTest(&occluderBox, &probeBox);
        }
        if (inside)
        {
            entities.push_back(record.receiver);
        }
        else
        {
            candidates.push_back(&record);
        }
    }

    std::deque<kxVisQuery>& queries = Queries();
    queries.clear();
    for (std::int32_t view = 0; view < kViewCount; ++view)
    {
        kxCamera camera;
        const float s = VisOffsetScale;
        camera.SetPosition(box.centre + Vec3{kCornerSigns[view][0] * box.halfExtents.x * s, 0.0f,
                                             kCornerSigns[view][1] * box.halfExtents.z * s});
        const float turn = (static_cast<float>(view) * 90.0f - 45.0f) * kPi / 180.0f;
        camera.orientation = Quaternion::FromAxisAngle(UpAxis, turn).Conjugate();
        camera.SetNearDistance(1.0f);
        camera.SetFarDistance(VisViewDistance);
        camera.SetViewport(IntRect{0, 0, 1, 1});
        // The setting is in degrees; the camera takes radians.
        camera.SetFov(VisCompileFov * kPi / 180.0f);
        camera.Update();
        RenderView(camera, candidates, queries, view, kViewCount, blockIndex, blockCount);
    }

    for (std::int32_t run = 1; run <= kMaxPollRuns; ++run)
    {
        video->PollQueries(true);
        const bool pending =
            std::any_of(queries.begin(), queries.end(), [](const kxVisQuery& q) { return !q.done; });
        if (!pending)
        {
            LogMessage(gLog, "Occlusion completed after %d runs", run);
            break;
        }
        if (run == kMaxPollRuns)
        {
            LogMessage(gLog, "Occlusion test missed!!");
            break;
        }
        SleepSeconds(0.001f);
    }
    // What never answered counts as hidden; the video must not keep it once the queries are reused.
    for (kxVisQuery& query : queries)
    {
        if (!query.done && query.video != nullptr)
        {
            query.video->DetachQuery(&query);
        }
    }
    queries.clear();
    // The answers come back in whatever order the device finishes them: listed by identifier, the same city
    // compiles to the same file every time.
    std::stable_sort(entities.begin(), entities.end(), [](const kxMessageHandler* a, const kxMessageHandler* b) {
        return (a != nullptr ? a->id : 0) < (b != nullptr ? b->id : 0);
    });
    std::sort(nodes.begin(), nodes.end());
    LogMessage(gLog, "Block has %d visible entities", static_cast<int>(entities.size()));
    LogMessage(gLog, "Block has %d visible nodes", static_cast<int>(nodes.size()));
}

void kxVisBlock::RenderView(kxCamera& camera, std::vector<kxOccluderRecord*>& candidates,
                            std::deque<kxVisQuery>& queries, std::int32_t, std::int32_t,
                            std::int32_t blockIndex, std::int32_t blockCount)
{
    kxVideo* video = gEngine->video.get();
    GameState->world.SetViewParameters(camera);
    video->BeginScene();
    video->Clear(6, Colour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    OcclusionPass(camera, candidates, queries, 0);
    OcclusionPass(camera, candidates, queries, 1);
    video->EndScene();
    video->PollQueries(false);
    LogMessage(gLog, "Sector %d / %d", blockIndex + 1, blockCount);
}

void kxVisBlock::OcclusionPass(kxCamera& camera, std::vector<kxOccluderRecord*>& candidates,
                               std::deque<kxVisQuery>& queries, std::int32_t pass)
{
    kxVideo* video = gEngine->video.get();
    kxOcclusionRenderPayload payload;
    payload.camera = &camera;
    payload.pass = pass;
    payload.passMask = 1 << pass;
    for (kxOccluderRecord* record : candidates)
    {
        const float reach = record->rangeFactor * camera.far + record->radius;
        if (reach * reach < (record->worldCentre - camera.Position()).LengthSquared())
        {
            continue;
        }
        if (!camera.frustum.IntersectsBox(TransformBox(record->box, record->matrix)))
        {
            continue;
        }
        if (pass == 0)
        {
            kxSend(record->receiver, kxOcclusionRender, payload);
            continue;
        }
        kxVisQuery& query = queries.emplace_back(this, record->receiver, -1);
        video->AttachQuery(&query);
        video->BeginQuery(&query);
        kxSend(record->receiver, kxOcclusionRender, payload);
        video->EndQuery(&query);
    }
    if (pass != 1 || UnitBox == nullptr)
    {
        return;
    }
    const std::vector<kxPathNode>& nodes = CarPathGraphA.nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n)
    {
        const float distance = (nodes[n].position - camera.Position()).LengthSquared();
        if (!(distance > kNearestNode && distance < kFarthestNode))
        {
            continue;
        }
        kxVisQuery& query = queries.emplace_back(this, nullptr, static_cast<std::int32_t>(n));
        video->AttachQuery(&query);
        video->BeginQuery(&query);
        Matrix4 placed = Matrix4::Scaling(Vec3{kNodeBoxSize, kNodeBoxSize, kNodeBoxSize});
        placed.SetTranslation(nodes[n].position);
        UnitBox->Render(placed, 1, 0);
        video->EndQuery(&query);
    }
}
