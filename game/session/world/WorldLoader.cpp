// The world loader: nine steps that read "Maps\World.KXW" front to back through one stream, each a
// bounded piece of work per call so that the loading screen keeps drawing. Steps 7 and 8 (the objects)
// are in WorldPlacement.cpp.
#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/StreamValues.h"
#include "engine/net/NetNode.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/mesh/MaterialParam.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/session/GameState.h"
#include "game/session/VisManager.h"
#include "game/session/world/AmbientSound.h"
#include "game/session/world/CollisionSound.h"
#include "game/session/world/DecoObject.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/World.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldLoader.h"
#include "game/session/world/WorldLoading.h"
#include "game/session/world/WorldObject.h"
#include "game/session/world/WorldRecords.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/AmbientPed.h"

std::vector<std::unique_ptr<kxCollisionSound>> CollisionSoundTable;
// The file system is asked once and the answer kept: DiscardCity does not reset these two, so a
// later load uses the first one's result.
bool VisibilityFileChecked = false;
bool VisibilityFilePresent = false;

namespace
{

constexpr std::int32_t kWorldKind = 4;
constexpr std::int32_t kQuadTreeDepth = 4;
// The smallest stored size of each record, for checking counts before anything is sized by them.
constexpr std::int64_t kVertexBytes = 12;
// Three vertex indices and one unused word, four bytes each.
constexpr std::int64_t kTriangleBytes = 16;
// Identifier 4, position 12, value 4, neighbour count 4 and a dropped word 4 make 28. The
// pedestrian node has only position and count, 16; the decoration node adds a speed, 20. Neighbour
// indices come on top and are checked separately.
constexpr std::int64_t kCarNodeBytes = 28;
constexpr std::int64_t kPedNodeBytes = 16;
constexpr std::int64_t kDecoNodeBytes = 20;
constexpr std::int64_t kIndexBytes = 4;
constexpr std::int64_t kRouteBytes = 8;
constexpr std::int64_t kSharedVertexBytes = 32;
constexpr std::int64_t kChunkBytes = 16;
constexpr std::int64_t kMaterialBytes = 8;
constexpr std::int64_t kParameterBytes = 8;
// The box, the world-space word and the subset count; the subsets are checked by their own count.
constexpr std::int64_t kModelBytes = 32;
constexpr std::int64_t kSubsetBytes = 24;
constexpr std::int64_t kMarkerBytes = 28;
constexpr std::int32_t kMaterialsPerCall = 10;
constexpr std::int32_t kModelsPerCall = 1000;
// Route node indices beyond this are never used, whatever the graph holds.
constexpr std::int32_t kLargestRouteIndex = 10000;
// Route models are named by a printable letter from "A" on.
constexpr std::int32_t kLastModelLetter = 126 - 65;
// 32 bytes copied from the source vertex plus 8 for the random pair. LeafElements describes the
// same layout, so the two must change together.
constexpr std::int32_t kLeafStride = 40;
constexpr std::int32_t kLeafCopyBytes = 32;

const char16_t* const kCollisionSoundNames[kCollisionSoundSets] = {u"Hit_Wood",  u"Hit_Phone", u"Hit_Light",
                                                                   u"Hit_Park",  u"Hit_Metal", u"Hit_Traffic",
                                                                   u"Hit_Leafs", u"Hit_Cone"};

// Needed besides range tests, because a comparison with NaN is false and would let the value
// through.
bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A drawn text after its prefix, or empty when the name is no longer than that.
std::u16string After(const std::u16string& text, std::size_t count)
{
    // The length test matters: substr throws when the start lies beyond the end of the text.
    return text.size() > count ? text.substr(count) : std::u16string();
}

// The effect's file name after its last backslash, upper-cased, begins with the leaf effects' prefix.
bool IsLeafShader(kxShader* shader)
{
    if (shader == nullptr)
    {
        return false;
    }
    // For example "Fx\kxdynamic_leaf2.fx" is cut to "kxdynamic_leaf2.fx", upper-cased and matched;
    // a name without a backslash is taken whole.
    const std::u16string name = shader->GetName();
    const std::size_t slash = name.rfind(u'\\');
    return ToUpperCopy(slash == std::u16string::npos ? name : name.substr(slash + 1))
        .starts_with(u"KXDYNAMIC_LEAF");
}

// Position, normal, texture coordinates 0 and 1.
std::vector<gfx::VertexElement> LeafElements()
{
    return {gfx::VertexElement{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
            gfx::VertexElement{0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
            gfx::VertexElement{0, 24, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
            gfx::VertexElement{0, 32, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 1}};
}

// Every triangle of a leaf subset gets its own three vertices and one random pair in texture coordinate 1,
// from which the leaf effect makes it fall. False when an index lies outside the subset's vertices.
bool BuildLeafBuffer(kxVideo& video, const kxGeometryChunk& chunk, kxModelSubset& subset)
{
    // With no source buffer or no indices there is nothing to expand, which is an error only if
    // the subset claims to have indices.
    kxVertexBuffer* source = chunk.vertexBuffers.empty() ? nullptr : chunk.vertexBuffers.front().get();
    if (source == nullptr || chunk.indexBuffer == nullptr || subset.indexCount == 0)
    {
        return subset.indexCount == 0;
    }
    // One vertex per index, so triangles no longer share corners: 300 indices give 300 vertices of
    // 40 bytes, or 12000 bytes.
    std::unique_ptr<kxVertexBuffer> leaves(
        video.CreateVertexBuffer(kLeafStride, subset.indexCount, false, true));
    const std::int32_t stride = source->stride;
    auto* out = leaves != nullptr ? static_cast<std::uint8_t*>(leaves->Lock(kxRange{0, subset.indexCount}, 0))
                                  : nullptr;
    // The lock starts at the subset's first vertex, so positions in this memory count from there
    // and not from the start of the chunk.
    auto* in = static_cast<std::uint8_t*>(source->Lock(kxRange{subset.firstVertex, subset.vertexCount}, 0));
    const bool indices = chunk.indexBuffer->Lock(kxRange{subset.firstIndex, subset.indexCount}, 4) != nullptr;
    // A failed lock skips the loop but not the unlocks below, each of which runs only for a lock
    // that succeeded.
    bool fits = out != nullptr && in != nullptr && indices;
    float pair[2] = {};
    for (std::int32_t j = 0; fits && j < subset.indexCount; ++j)
    {
        // Drawn at a triangle's first corner and kept for the other two, so the three corners
        // carry the same pair and the triangle moves as one piece.
        if (j % 3 == 0)
        {
            pair[0] = RandomFloat(0.0f, 1.0f);
            pair[1] = RandomFloat(0.0f, 1.0f);
        }
        // Stored indices count from the start of the chunk. With a first vertex of 100, index 104
        // becomes 4, while 99 becomes -1 and fails the test.
        const std::int64_t vertex =
            static_cast<std::int64_t>(*chunk.indexBuffer->Element(j)) - subset.firstVertex;
        if (vertex < 0 || vertex >= subset.vertexCount)
        {
            fits = false;
            break;
        }
        std::uint8_t* target = out + static_cast<std::ptrdiff_t>(j) * kLeafStride;
        // Zeroed first because the source vertex may be shorter than 32 bytes: with a stride of
        // 24, bytes 24 to 31 stay zero. Of a longer vertex only the first 32 bytes are taken.
        std::fill(target, target + kLeafStride, std::uint8_t{0});
        std::copy_n(in + vertex * stride, std::min(stride, kLeafCopyBytes), target);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(pair), sizeof pair, target + kLeafCopyBytes);
    }
    if (indices)
    {
        chunk.indexBuffer->Unlock();
    }
    if (in != nullptr)
    {
        source->Unlock();
    }
    if (out != nullptr)
    {
        leaves->Unlock();
    }
    // The subset gets the buffer only when it is complete; otherwise the unique pointer frees it
    // on return.
    if (fits)
    {
        subset.leafBuffer = std::move(leaves);
    }
    return fits;
}

} // namespace

// ---- step 1 ----

float kxWorld::LoadHeader(std::int32_t&)
{
    // A load starts from an empty city.
    DiscardCity();
    // Filled after DiscardCity, which empties this table. A set's place in the table is its place
    // in the name list.
    for (const char16_t* name : kCollisionSoundNames)
    {
        CollisionSoundTable.push_back(std::make_unique<kxCollisionSound>(name));
    }
    // Made before the file is checked; each rejection below goes through DiscardCity, which
    // deletes it again.
    geometry = new kxWorldGeometry();
    stream = kxFileSystem::OpenRead(fileName);
    char magic[3] = {};
    // The size is tested first, so a file that is too short is not read. The three letters must be
    // K, X and 2.
    if (stream->Size() < 10 || stream->ReadBytes(magic, 3) != 3 || magic[0] != 'K' || magic[1] != 'X' ||
        magic[2] != '2')
    {
        LogMessage(gLog, "%s is not a valid world", fileName.c_str());
        DiscardCity();
        return 1.0f;
    }
    // The words on either side of the kind are read only to move the stream past them.
    stream->ReadInt32();
    const std::int32_t kind = stream->ReadInt32();
    stream->ReadInt32();
    if (kind != kWorldKind)
    {
        LogMessage(gLog, "%s is not a world", fileName.c_str());
        DiscardCity();
        return 1.0f;
    }
    // The header takes 15 bytes, so a file of 12 passes the size test above and is caught here.
    // The result can be ignored: the step ends either way, and a rejected file has no stream left
    // for the later steps.
    CheckRead("its header");
    return 1.0f;
}

// ---- step 2 ----

float kxWorld::LoadCollisionMesh(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    // Each call handles one stage and moves the cursor on. The order is that of the file, and
    // later stages lean on earlier ones: triangles are checked against the vertices, and the
    // physics space is sized by the world box.
    switch (cursor)
    {
    case 0:
    {
        const std::int32_t count = stream->ReadInt32();
        if (!CheckCount(count, kVertexBytes, "collision vertices"))
        {
            return 1.0f;
        }
        std::vector<Vec3>& vertices = geometry->Vertices();
        vertices.resize(static_cast<std::size_t>(count));
        for (Vec3& vertex : vertices)
        {
            vertex = ReadVec3(*stream);
        }
        if (!CheckRead("the collision vertices"))
        {
            return 1.0f;
        }
        // Checked after CheckRead, so a file that ends early is reported as such and not as bad
        // numbers.
        if (!std::all_of(vertices.begin(), vertices.end(), Finite))
        {
            RejectFile("a collision vertex is not a number");
            return 1.0f;
        }
        cursor = 1;
        return 0.1f;
    }
    case 1:
    {
        const std::int32_t count = stream->ReadInt32();
        if (!CheckCount(count, kTriangleBytes, "collision triangles"))
        {
            return 1.0f;
        }
        const auto vertexCount = static_cast<std::int32_t>(geometry->Vertices().size());
        std::vector<kxTriMeshGeom::Triangle>& triangles = geometry->Triangles();
        triangles.resize(static_cast<std::size_t>(count));
        // The fault is only noted here and the loop reads on, so that a truncated list is reported
        // as truncated before its indices are judged.
        bool inside = true;
        for (kxTriMeshGeom::Triangle& t : triangles)
        {
            t.a = stream->ReadInt32();
            t.b = stream->ReadInt32();
            t.c = stream->ReadInt32();
            t.unused = stream->ReadInt32();
            // Valid indices run from 0 to vertexCount - 1. OnRender looks up the corners without a
            // test of its own and depends on this one.
            inside = inside && t.a >= 0 && t.a < vertexCount && t.b >= 0 && t.b < vertexCount && t.c >= 0 &&
                     t.c < vertexCount;
        }
        if (!CheckRead("the collision triangles"))
        {
            return 1.0f;
        }
        if (!inside)
        {
            RejectFile("a collision triangle names a vertex outside the list");
            return 1.0f;
        }
        cursor = 2;
        return 0.3f;
    }
    case 2:
        worldBox = ReadBox(*stream);
        if (!CheckRead("the world box"))
        {
            return 1.0f;
        }
        // A half extent of zero is accepted, a negative one is not. The finite test comes first
        // because NaN would pass the comparisons.
        if (!Finite(worldBox.centre) || !Finite(worldBox.halfExtents) || worldBox.halfExtents.x < 0.0f ||
            worldBox.halfExtents.y < 0.0f || worldBox.halfExtents.z < 0.0f)
        {
            RejectFile("the world box is no box");
            return 1.0f;
        }
        cursor = 3;
        return 0.5f;
    case 3:
        // The space outlives a load: a world loaded again keeps the first one's.
        if (physics.Space() == nullptr)
        {
            physics.CreateQuadTree(worldBox.centre, worldBox.halfExtents, kQuadTreeDepth);
        }
        // An empty mesh is legal; it just collides with nothing.
        geometry->built =
            !geometry->Vertices().empty() && !geometry->Triangles().empty() && geometry->Build();
        // Building and registering are separate calls, so the loading screen can draw between
        // them.
        cursor = 4;
        return 0.9f;
    default:
        // Only a built mesh enters the space and becomes the game's city mesh; for an empty one
        // the globals stay as they were. The kill plane goes in regardless.
        if (geometry->built)
        {
            geometry->AddToSpace(&physics);
            GameWorldGeometry = geometry;
            GameWorldDecals = &geometry->decals;
        }
        geometry->killPlane.AddToSpace(&physics);
        if (GameState != nullptr && GameState->entities != nullptr)
        {
            // From here on the manager owns the entity, which is why DiscardCity takes it out
            // before deleting it. It is not in loadedEntities.
            GameState->entities->Add(geometry);
        }
        return 1.0f;
    }
}

// ---- step 3 ----

namespace
{

// The neighbour indices of one node, each checked against the graph.
template <class Node>
bool ReadNeighbours(kxStream& stream, std::vector<Node>& nodes, Node& node, bool& inside)
{
    // Two kinds of failure are kept apart: false means the count or the stream is bad and reading
    // must stop, while a wrong index only clears the flag and reading goes on.
    const std::int32_t count = stream.ReadInt32();
    if (!stream.CountFits(count, kIndexBytes))
    {
        return false;
    }
    node.neighbours.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
    {
        const std::int32_t index = stream.ReadInt32();
        if (index < 0 || static_cast<std::size_t>(index) >= nodes.size())
        {
            inside = false;
            continue;
        }
        // Stores an address inside the node list, so the list must have its final size before the
        // first call and must not grow afterwards.
        node.neighbours.push_back(&nodes[static_cast<std::size_t>(index)]);
    }
    return !stream.Failed();
}

} // namespace

// Reads the two car graphs, the pedestrian graph, the decoration graph and the decoration routes,
// one stage per call. The stages share the checks at the end, which turn a failed stream or a
// wrong index into a rejection and otherwise look up the progress.
float kxWorld::LoadPathGraphs(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    bool inside = true;
    switch (cursor)
    {
    case 0:
        for (kxPathGraph* graph : {&CarPathGraphA, &CarPathGraphB})
        {
            const std::int32_t count = stream->ReadInt32();
            if (!CheckCount(count, kCarNodeBytes, "car path nodes"))
            {
                return 1.0f;
            }
            // Sized in full before any node is read, because a node may name neighbours that come
            // later in the file.
            graph->nodes.assign(static_cast<std::size_t>(count), kxPathNode{});
            PathNodeIds.assign(static_cast<std::size_t>(count), 0);
            for (std::size_t i = 0; i < graph->nodes.size(); ++i)
            {
                kxPathNode& node = graph->nodes[i];
                PathNodeIds[i] = stream->ReadInt32();
                node.position = ReadVec3(*stream);
                node.value = stream->ReadFloat();
                if (!ReadNeighbours(*stream, graph->nodes, node, inside))
                {
                    RejectFile("a path node's neighbour count is beyond the file");
                    return 1.0f;
                }
                // Read only to reach the next node.
                stream->ReadInt32();
            }
            // An empty graph is given one default node, so its list has a first element after this
            // stage.
            if (graph->nodes.empty())
            {
                graph->nodes.resize(1);
            }
        }
        cursor = 1;
        break;
    case 1:
    {
        const std::int32_t count = stream->ReadInt32();
        if (!CheckCount(count, kPedNodeBytes, "pedestrian path nodes"))
        {
            return 1.0f;
        }
        PedPathGraph.nodes.assign(static_cast<std::size_t>(count), kxPedPathNode{});
        for (kxPedPathNode& node : PedPathGraph.nodes)
        {
            node.position = ReadVec3(*stream);
            if (!ReadNeighbours(*stream, PedPathGraph.nodes, node, inside))
            {
                RejectFile("a path node's neighbour count is beyond the file");
                return 1.0f;
            }
        }
        cursor = 2;
        break;
    }
    case 2:
    {
        const std::int32_t count = stream->ReadInt32();
        if (!CheckCount(count, kDecoNodeBytes, "decoration path nodes"))
        {
            return 1.0f;
        }
        // The route stage uses this graph without a null test; the cursor gets there only by way
        // of this stage.
        DecoPathGraph = std::make_unique<kxDecoPathGraph>();
        DecoPathGraph->nodes.resize(static_cast<std::size_t>(count));
        for (kxDecoPathNode& node : DecoPathGraph->nodes)
        {
            node.position = ReadVec3(*stream);
            node.speed = stream->ReadFloat();
            if (!ReadNeighbours(*stream, DecoPathGraph->nodes, node, inside))
            {
                RejectFile("a path node's neighbour count is beyond the file");
                return 1.0f;
            }
        }
        DecoPathGraph->BuildPrimes();
        cursor = 3;
        break;
    }
    default:
    {
        const std::int32_t count = stream->ReadInt32();
        if (!CheckCount(count, kRouteBytes, "decoration routes"))
        {
            return 1.0f;
        }
        const auto nodeCount = static_cast<std::int64_t>(DecoPathGraph->nodes.size());
        for (std::int32_t r = 0; r < count; ++r)
        {
            const std::int32_t letter = stream->ReadInt32();
            const std::int32_t length = stream->ReadInt32();
            if (!CheckCount(length, kIndexBytes, "route nodes"))
            {
                return 1.0f;
            }
            // The route is read whole before it is judged, so a skipped one still leaves the
            // stream at the next route.
            std::vector<std::int32_t> route(static_cast<std::size_t>(length));
            for (std::int32_t& index : route)
            {
                index = stream->ReadInt32();
            }
            // A route that fails here is skipped without rejecting the file: fewer than three
            // nodes, a letter out of range or an index outside 0 to 10000.
            const bool usable =
                length >= 3 && letter >= 0 && letter <= kLastModelLetter &&
                std::all_of(route.begin(), route.end(),
                            [](std::int32_t index) { return index >= 0 && index <= kLargestRouteIndex; });
            if (!usable)
            {
                continue;
            }
            // An index that passed the first test but not this one condemns the file. With 500
            // nodes, index 700 rejects it, while 10001 merely drops the route above.
            if (!std::all_of(route.begin(), route.end(),
                             [&](std::int32_t index) { return index < nodeCount; }))
            {
                inside = false;
                // Leaves only the loop over the routes; the rejection itself happens after the
                // switch.
                break;
            }
            auto* deco = new kxDecoObject();
            // Letter 2 gives "C" and so the model "Models\C.KXM".
            const char16_t modelLetter[2] = {static_cast<char16_t>(u'A' + letter), 0};
            deco->model = std::make_unique<kxMeshInstance>(FormatWide("Models\\%s.KXM", modelLetter), u"");
            deco->model->SetParent(this);
            deco->route = std::move(route);
            // Registered at once, so that a rejection later in the load deletes it with the rest.
            AddLoaded(deco);
        }
        if (!CheckRead("the decoration routes"))
        {
            return 1.0f;
        }
        cursor = 4;
        break;
    }
    }
    // Tested before the flag, so an early end of file is named as the reason even if a wrong index
    // was seen too. The call is made for its rejection; its result is known.
    if (stream->Failed())
    {
        CheckRead("the path graphs");
        return 1.0f;
    }
    if (!inside)
    {
        RejectFile("a path node names a node outside its graph");
        return 1.0f;
    }
    // Looked up with the cursor already moved on: the car graphs report 0.4 and the routes, at
    // cursor 4, report the 1.0 that ends the step.
    static const float kProgress[] = {0.0f, 0.4f, 0.5f, 0.7f, 1.0f};
    return kProgress[cursor];
}

// ---- step 4 ----

float kxWorld::LoadRenderGeometry(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    kxVideo* video = gEngine->video.get();
    // Rejecting here closes the stream, so the material step, which uses the device without a
    // test, is not entered without one.
    if (video == nullptr)
    {
        RejectFile("there is no video device to hold its geometry");
        return 1.0f;
    }
    if (cursor == 0)
    {
        std::vector<gfx::VertexElement> elements;
        if (!ReadVertexElements(*stream, elements) ||
            !VertexElementsFit(elements, {static_cast<std::int32_t>(kSharedVertexBytes)}))
        {
            RejectFile("the shared vertices' layout is not one of 32-byte vertices");
            return 1.0f;
        }
        worldRender->sharedFormat.reset(video->GetVertexFormat(elements));
        const std::int32_t vertexCount = stream->ReadInt32();
        if (!CheckCount(vertexCount, kSharedVertexBytes, "shared vertices"))
        {
            return 1.0f;
        }
        // The shared vertices and indices are kept in ordinary lists, where ReadModel can look up
        // each index of a shared subset.
        worldRender->sharedVertices.resize(static_cast<std::size_t>(vertexCount));
        for (kxSharedVertex& vertex : worldRender->sharedVertices)
        {
            vertex.position = ReadVec3(*stream);
            vertex.normal = ReadVec3(*stream);
            vertex.u = stream->ReadFloat();
            vertex.v = stream->ReadFloat();
        }
        const std::int32_t indexCount = stream->ReadInt32();
        if (!CheckCount(indexCount, kIndexBytes, "shared indices"))
        {
            return 1.0f;
        }
        worldRender->sharedIndices.resize(static_cast<std::size_t>(indexCount));
        for (std::int32_t& index : worldRender->sharedIndices)
        {
            index = stream->ReadInt32();
        }
        const std::int32_t chunkCount = stream->ReadInt32();
        if (!CheckCount(chunkCount, kChunkBytes, "geometry chunks"))
        {
            return 1.0f;
        }
        // Only sized here; each later call fills one chunk. ReadModel checks chunk numbers against
        // this size.
        worldRender->chunks.resize(static_cast<std::size_t>(chunkCount));
        cursor = 1;
        return 0.2f;
    }
    // Cursor 0 was the shared geometry, so chunk 0 is read at cursor 1.
    const std::int32_t k = cursor - 1;
    const auto chunkCount = static_cast<std::int32_t>(worldRender->chunks.size());
    // Ends the step one call after the last chunk. With no chunks it ends on the second call,
    // before the division below.
    if (k >= chunkCount)
    {
        return 1.0f;
    }
    if (!ReadGeometryChunk(*stream, *video, worldRender->chunks[static_cast<std::size_t>(k)]))
    {
        RejectFile("a geometry chunk is damaged");
        return 1.0f;
    }
    cursor += 1;
    // Of 10 chunks, the one with k = 4 reports 0.2 + 0.7 * 0.4 = 0.48 and the last 0.83, so the
    // value stays below 1.0 until the test above ends the step.
    return 0.2f + 0.7f * static_cast<float>(k) / static_cast<float>(chunkCount);
}

// ---- step 5 ----

float kxWorld::LoadMaterials(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    std::vector<kxWorldMaterial>& materials = worldRender->materials;
    if (cursor == 0)
    {
        // The whole list is sized on the first call and does not grow later, so the materials keep
        // their addresses from one call to the next.
        return StartList(cursor, materials, kMaterialBytes, "materials");
    }
    // Step 4 made sure of the video device.
    kxVideo* video = gEngine->video.get();
    const std::int32_t handled =
        ReadRecords(cursor, materials.size(), kMaterialsPerCall,
                    [&](std::size_t index)
                    {
                        kxWorldMaterial& material = materials[index];
                        const std::u16string effect = stream->ReadString();
                        const std::int32_t parameterCount = stream->ReadInt32();
                        if (!CheckCount(parameterCount, kParameterBytes, "material parameters"))
                        {
                            return false;
                        }
                        material.shader.reset(video->CreateShader(effect));
                        // The world is the parent parameter set, which is how the shader comes by
                        // the matrices and shared textures.
                        material.shader->SetParent(this);
                        // The shader points at the value blocks: they never move once read.
                        material.parameters.reserve(static_cast<std::size_t>(parameterCount));
                        for (std::int32_t p = 0; p < parameterCount; ++p)
                        {
                            kxMaterialParam& parameter = material.parameters.emplace_back();
                            std::u16string textureName;
                            if (!ReadMaterialParam(*stream, parameter, textureName))
                            {
                                RejectFile("a material parameter is damaged");
                                return false;
                            }
                            // Stays null for a parameter that is not a texture, and
                            // AddMaterialParam is called the same way for both.
                            kxTexture* texture = nullptr;
                            if (parameter.type == kMaterialParamTexture)
                            {
                                texture = video->GetTexture(textureName);
                                material.textureNames.push_back(textureName);
                                material.textures.emplace_back(texture);
                            }
                            AddMaterialParam(*material.shader, parameter, texture);
                        }
                        return true;
                    });
    if (handled < 0)
    {
        return 1.0f;
    }
    // A full batch of ten means there may be more, so the step goes on. Fewer means the list is
    // done.
    if (handled == kMaterialsPerCall)
    {
        return ListProgress(cursor, materials.size());
    }
    // Done only after the last material, because a list gets one batch per material with that
    // material's shader.
    InitRenderSet(DefaultBatchList);
    CurrentBatchList = &DefaultBatchList;
    return 1.0f;
}

// ---- step 6 ----

bool kxWorld::ReadModel(kxWorldModel& model)
{
    kxVideo* video = gEngine->video.get();
    const auto chunkCount = static_cast<std::int32_t>(worldRender->chunks.size());
    const auto sharedVertexCount = static_cast<std::int64_t>(worldRender->sharedVertices.size());
    const auto sharedIndexCount = static_cast<std::int64_t>(worldRender->sharedIndices.size());
    // The box has to be finite because the radius and size class at the end are worked out from
    // it.
    model.box = ReadBox(*stream);
    if (!Finite(model.box.centre) || !Finite(model.box.halfExtents))
    {
        RejectFile("a model's box is no box");
        return false;
    }
    model.worldSpace = stream->ReadInt32();
    const std::int32_t subsetCount = stream->ReadInt32();
    if (!CheckCount(subsetCount, kSubsetBytes, "model subsets"))
    {
        return false;
    }
    model.subsets.resize(static_cast<std::size_t>(subsetCount));
    for (kxModelSubset& subset : model.subsets)
    {
        subset.chunk = stream->ReadInt32();
        subset.material = stream->ReadInt32();
        subset.firstVertex = stream->ReadInt32();
        subset.vertexCount = stream->ReadInt32();
        subset.firstIndex = stream->ReadInt32();
        subset.indexCount = stream->ReadInt32();
        // A chunk of -1 means the shared geometry, and -1 is accepted for the material as well.
        // Anything lower, or past the end of its list, rejects the file.
        if (subset.chunk < -1 || subset.chunk >= chunkCount || subset.material < -1 ||
            subset.material >= worldRender->MaterialCount())
        {
            RejectFile("a model subset names a chunk or material outside the lists");
            return false;
        }
        const kxGeometryChunk* chunk =
            subset.chunk >= 0 ? &worldRender->chunks[static_cast<std::size_t>(subset.chunk)] : nullptr;
        // The subset is measured against its own chunk or against the shared lists, whichever
        // holds its geometry.
        const std::int64_t vertices = chunk != nullptr ? chunk->vertexCount : sharedVertexCount;
        const std::int64_t indices = chunk != nullptr ? chunk->indexCount : sharedIndexCount;
        if (subset.firstVertex < 0 || subset.vertexCount < 0 || subset.firstIndex < 0 ||
            subset.indexCount < 0 ||
            static_cast<std::int64_t>(subset.firstVertex) + subset.vertexCount > vertices ||
            static_cast<std::int64_t>(subset.firstIndex) + subset.indexCount > indices)
        {
            RejectFile("a model subset's ranges lie outside its geometry");
            return false;
        }
        if (chunk == nullptr)
        {
            // Streamed indices must stay among the subset's own vertices.
            for (std::int32_t k = 0; k < subset.indexCount; ++k)
            {
                if (worldRender->SharedVertexOf(subset, k) >= subset.firstVertex + subset.vertexCount)
                {
                    RejectFile("a shared index names a vertex outside its subset");
                    return false;
                }
            }
        }
        // Needs the material step to have run. The shader may be null, which IsLeafShader answers
        // with false.
        subset.shader = worldRender->MaterialShader(subset.material);
        if (!IsLeafShader(subset.shader))
        {
            continue;
        }
        subset.shader->AddParameter(u"FallTimer", 0, true);
        if (video != nullptr)
        {
            subset.leafFormat.reset(video->GetVertexFormat(LeafElements()));
        }
        // A subset in the shared geometry gets no leaf buffer of its own; the model is only
        // marked. A subset in a chunk has its triangles expanded now.
        if (chunk == nullptr)
        {
            model.sharedLeaf = 1;
        }
        else if (video != nullptr && !BuildLeafBuffer(*video, *chunk, subset))
        {
            RejectFile("a leaf subset's index names a vertex outside the subset");
            return false;
        }
    }
    if (!CheckRead("the models"))
    {
        return false;
    }
    // The squared distance from the box's centre to a corner: half extents of 3, 4 and 12 give
    // 169, a radius of 13.
    model.radiusSquared = model.box.halfExtents.LengthSquared();
    model.sizeClass = ModelSizeClass(model.box.halfExtents);
    return true;
}

// The first call sizes the list and the later ones read up to 1000 models each: 2500 models take
// batches of 1000, 1000 and 500. Chunks and materials must be loaded already, since ReadModel
// checks against both.
float kxWorld::LoadModels(std::int32_t& cursor)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    std::vector<kxWorldModel>& models = worldRender->models;
    if (cursor == 0)
    {
        return StartList(cursor, models, kModelBytes, "models");
    }
    const std::int32_t handled = ReadRecords(cursor, models.size(), kModelsPerCall,
                                             [&](std::size_t index) { return ReadModel(models[index]); });
    if (handled == kModelsPerCall)
    {
        return ListProgress(cursor, models.size());
    }
    // Reached after the last, shorter batch and also after a rejection; the missing stream then
    // stops the later steps.
    return 1.0f;
}

// ---- step 9 ----

float kxWorld::LoadMarkers(std::int32_t&)
{
    if (stream == nullptr)
    {
        return 1.0f;
    }
    // "Maps\World.KXW" becomes "Maps\World.KXV". The length test keeps the unsigned subtraction
    // from wrapping when the name has fewer than four characters.
    const std::u16string visibilityName =
        FormatWide("%s.KXV", fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0).c_str());
    if (!VisibilityFileChecked)
    {
        VisibilityFileChecked = true;
        VisibilityFilePresent = kxFileSystem::Exists(visibilityName);
    }
    // Has to come before the search for hooker types below, which goes through PedTypes.
    LoadPedTypes();
    const std::int32_t count = stream->ReadInt32();
    if (!CheckCount(count, kMarkerBytes, "markers"))
    {
        return 1.0f;
    }
    markers.Assign(count, kxMarker{});
    std::vector<kxPedType*> hookerTypes;
    for (const auto& type : PedTypes)
    {
        if ((type->flags & kxPedType::kHooker) != 0)
        {
            hookerTypes.push_back(type.get());
        }
    }
    // Started from zero on each load, so the same markers and types give the same picks every
    // time.
    markerSeed = 0;
    for (kxMarker& marker : markers)
    {
        if (!ReadMarker(*stream, marker))
        {
            CheckRead("a marker");
            return 1.0f;
        }
        const std::u16string& name = marker.name;
        if (name.starts_with(u"HOOKER"))
        {
            // With no type to pick from the marker stays in the list but places nobody.
            if (hookerTypes.empty())
            {
                continue;
            }
            // The unsigned arithmetic wraps at 32 bits by design. The first value is 1013904223,
            // which with five types picks index 3.
            markerSeed = markerSeed * 1664525u + 1013904223u;
            const auto signedSeed = static_cast<std::int32_t>(markerSeed);
            // Negated as an unsigned number, because the lowest 32-bit value has no positive
            // counterpart and negating it as signed would overflow.
            const std::uint32_t magnitude = signedSeed < 0 ? 0u - markerSeed : markerSeed;
            auto* hooker = new kxHookerPed(hookerTypes[magnitude % hookerTypes.size()]);
            hooker->Place(marker.first, marker.second);
            // No owner after Place means that no manager took the pedestrian, so it is still this
            // function's to delete.
            if (hooker->owner == nullptr)
            {
                delete hooker;
                continue;
            }
            // Only the identifier is noted: the pedestrian already has an owner, and AddLoaded
            // would add it to the manager a second time.
            loadedEntities.push_back(hooker->id);
            if (!VisibilityFilePresent)
            {
                visManager->AddOccluder(hooker);
            }
        }
        else if (name.starts_with(u"SOUND"))
        {
            auto* sound = new kxAmbientSound();
            // The number of characters before the sound's own name: 6 for "SOUND_", 14 with
            // MORNING or EVENING, 16 with AFTERNOON, 12 with NIGHT. "SOUND_NIGHT_WIND" therefore
            // leaves "WIND".
            std::size_t skip = 6;
            if (name.starts_with(u"SOUND_MORNING") || name.starts_with(u"SOUND_EVENING"))
            {
                skip = 14;
            }
            else if (name.starts_with(u"SOUND_AFTERNOON"))
            {
                skip = 16;
            }
            else if (name.starts_with(u"SOUND_NIGHT"))
            {
                skip = 12;
            }
            sound->position = marker.first;
            // The marker's second point sets the range: with points (0,0,0) and (30,0,40) the
            // minimum is 50 and the maximum 100.
            sound->minimumDistance = (marker.second - marker.first).Length();
            sound->maximumDistance = 2.0f * sound->minimumDistance;
            sound->Setup(After(name, skip));
            AddLoaded(sound);
        }
    }
    // The markers are the last thing read from the world file. The visibility file below is opened
    // by name.
    stream.reset();
    physics.Clean();
    if (VisibilityFilePresent)
    {
        visManager->ReadVisibility(visibilityName);
        visManager->worldBox = worldBox;
    }
    else
    {
        // Without a visibility file the grid is worked out here from the objects. Hookers were
        // added as they were placed, and the static and dynamic objects follow.
        for (kxWorldObject* object : worldRender->staticObjects)
        {
            visManager->AddOccluder(object);
        }
        for (kxDynamicObject* object : worldRender->dynamicObjects)
        {
            visManager->AddOccluder(object);
        }
        // Comes after the last AddOccluder call, so that the grid is built with the complete set.
        visManager->BuildGrid(worldBox);
    }
    return 1.0f;
}
