#pragma once
// Writes world files (".KXW"): a header, the collision mesh and world box, the four path graphs and the
// decoration routes, the render geometry, materials, models, static and dynamic objects and the markers.
// Every count is written from the data as given, so tests can build damaged files (a neighbour outside its
// graph, a model index past the list) as easily as sound ones.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/mesh/Marker.h"
#include "platform/gfx/Types.h"
#include "tools/model/GeometryWriter.h"

class kxOutputStream;

struct WorldCarNode
{
    std::int32_t id = 0;
    Vec3 position;
    float value = 1.0f;
    std::vector<std::int32_t> neighbours;
};

struct WorldPedNode
{
    Vec3 position;
    std::vector<std::int32_t> neighbours;
};

struct WorldDecoNode
{
    Vec3 position;
    float speed = 0.0f;
    std::vector<std::int32_t> neighbours;
};

struct WorldRoute
{
    // The model "Models\<letter>.KXM", letter 0 being "A".
    std::int32_t letter = 0;
    std::vector<std::int32_t> nodes;
};

struct WorldSharedVertex
{
    Vec3 position;
    Vec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

struct WorldMaterialData
{
    std::u16string effect;
    std::vector<MaterialParamData> parameters;
};

struct WorldSubsetData
{
    // -1: the shared vertices and indices.
    std::int32_t chunk = -1;
    std::int32_t material = -1;
    std::int32_t firstVertex = 0;
    std::int32_t vertexCount = 0;
    std::int32_t firstIndex = 0;
    std::int32_t indexCount = 0;
};

struct WorldModelData
{
    Box box;
    // 1: its shared vertices are in world coordinates.
    std::int32_t worldSpace = 0;
    std::vector<WorldSubsetData> subsets;
};

struct WorldObjectData
{
    std::u16string name;
    std::u16string properties;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    std::int32_t model = 0;
    // Static objects only.
    std::int32_t words[2] = {};
    // Dynamic objects only: 0 writes no box and no body kind.
    std::int32_t collisionKind = 0;
    Vec3 halfExtents;
    std::int32_t bodyKind = 0;
};

struct WorldData
{
    std::int32_t kind = 4;
    std::vector<Vec3> collisionVertices;
    // Three vertex indices and the surface word.
    std::vector<std::array<std::int32_t, 4>> collisionTriangles;
    Box worldBox;
    std::vector<WorldCarNode> carGraphA;
    std::vector<WorldCarNode> carGraphB;
    std::vector<WorldPedNode> pedGraph;
    std::vector<WorldDecoNode> decoGraph;
    std::vector<WorldRoute> routes;
    std::vector<gfx::VertexElement> sharedElements;
    std::vector<WorldSharedVertex> sharedVertices;
    std::vector<std::int32_t> sharedIndices;
    std::vector<GeometryChunkData> chunks;
    std::vector<WorldMaterialData> materials;
    std::vector<WorldModelData> models;
    std::vector<WorldObjectData> staticObjects;
    std::vector<WorldObjectData> dynamicObjects;
    std::vector<kxMarker> markers;
};

// Position, normal, texture coordinate: the 32-byte vertex of the shared pool and of the generated chunks.
std::vector<gfx::VertexElement> WorldVertexElements();

void WriteWorld(kxOutputStream& out, const WorldData& world);
