/*
 * Builds a complete test city in memory from a few options and a seed, then writes it as a world
 * file with textures beside it. One builder runs its stages in a fixed order: street lines first,
 * then materials and reusable models, then ground, blocks and canal, then the traffic graphs,
 * furniture and markers. The stages share the world, a collision mesh in world coordinates, a
 * chunk of proxies and a manifest of counts, and a last stage folds these into the world. The map
 * picture depends on the finished world box, so it is drawn after the build.
 */
#include "tools/city-gen/CityGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Distance between the middle lines of neighbouring streets. With streets 160 wide this leaves
// blocks of 800 - 160 = 640. Street edges are later compared for exact equality, which works
// because these values and their multiples are whole numbers that a float holds exactly.
constexpr float kPitch = 800.0f;
constexpr float kHalfStreet = 80.0f;
constexpr float kCanalBed = -120.0f;
constexpr float kPi = 3.14159265f;
// Units per texture repeat on the ground and on facades.
constexpr float kGroundRepeat = 160.0f;
constexpr float kFacadeRepeat = 60.0f;
// A street lamp's bulb above the pavement, and a traffic light's amber lamp above the street, less the 1.3
// the game adds: each object's own point, where the game puts its glow.
constexpr float kBulbHeight = 92.0f;
constexpr float kSignalHeight = 66.7f;
// The decorative blimp's ring, above the tallest roofs.
constexpr float kBlimpHeight = 850.0f;
// The stone walls round the city.
constexpr float kEdgeHeight = 60.0f;
constexpr float kEdgeThickness = 16.0f;

// The values double as indices into the world's material list, and those below kProxy also into
// the texture table in Materials. A new material therefore goes before kProxy, with its texture at
// the same place in that table.
enum Material : std::int32_t
{
    kFacadeA,
    kFacadeB,
    kRoof,
    kRoad,
    kPavement,
    kStone,
    kBark,
    kLeaves,
    kMetal,
    kWood,
    kCone,
    kPickup,
    kWater,
    // Depth-only stand-ins of streamed geometry in the occlusion passes, which draw only geometry chunks.
    kProxy,
    kMaterialCount
};

// A small generator of our own, so that the same seed makes the same city with any standard library.
class Random
{
public:
    explicit Random(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}

    // 0 to 1.
    float Next()
    {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
        // The result uses the upper 24 bits: a float holds 24 bits exactly, and the low bits of
        // such a generator repeat after short periods. The largest result is (2^24 - 1) / 2^24, so
        // 1 itself is not reached.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
    float Range(float low, float high) { return low + (high - low) * Next(); }
    // An index from 0 to count - 1: with count 4, a draw of 0.6 gives 2.4 and so 2. The minimum
    // keeps the result below count whatever the float product rounds to. A count of 0 gives -1, so
    // callers need a list that is not empty.
    std::int32_t Pick(std::int32_t count)
    {
        return std::min(count - 1, static_cast<std::int32_t>(Next() * count));
    }

private:
    std::uint32_t state;
};

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return a.Cross(b);
}

// A vector of length zero comes back unchanged instead of being divided by zero, so a quad with a
// side of no length gets a zero normal rather than NaN.
Vec3 Unit(Vec3 v)
{
    const float length = std::sqrt(v.LengthSquared());
    return length > 0.0f ? v * (1.0f / length) : v;
}

// A rotation about the vertical axis, in x, y, z, w order. Quaternions take half the angle: a
// quarter turn gives y = w = sin(45 degrees), about 0.707, and an angle of 0 gives the identity.
Quaternion TurnY(float angle)
{
    return Quaternion{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
}

// Vertices and triangles with the front side where (b - a) x (c - a) points, which is how both the
// collider and the device take them.
struct MeshBuilder
{
    // The quad p, p + a, p + a + b, p + b, split into detail x detail quads, facing a x b; texture
    // coordinates one repeat per `repeat` units.
    void Quad(const Vec3& p, const Vec3& a, const Vec3& b, float repeat, std::int32_t detail = 1)
    {
        // The order of a and b decides which side is the front, so swapping them turns the quad
        // round. The detail must be at least 1, because it divides the steps below; it yields
        // (detail + 1)² vertices and 2 x detail² triangles, for example 9 and 8 for a detail of 2.
        const Vec3 normal = Unit(Cross(a, b));
        const float lengthA = std::sqrt(a.LengthSquared());
        const float lengthB = std::sqrt(b.LengthSquared());
        const auto first = static_cast<std::int32_t>(vertices.size());
        for (std::int32_t i = 0; i <= detail; ++i)
        {
            for (std::int32_t j = 0; j <= detail; ++j)
            {
                const float s = static_cast<float>(i) / static_cast<float>(detail);
                const float t = static_cast<float>(j) / static_cast<float>(detail);
                // The first texture coordinate runs along b and the second along a. Both come from
                // lengths in world units, so a texture keeps its scale on quads of different size:
                // a side of 640 with a repeat of 160 runs from 0 to 4.
                vertices.push_back(
                    WorldSharedVertex{p + a * s + b * t, normal, t * lengthB / repeat, s * lengthA / repeat});
            }
        }
        const std::int32_t row = detail + 1;
        for (std::int32_t i = 0; i < detail; ++i)
        {
            for (std::int32_t j = 0; j < detail; ++j)
            {
                // The vertices lie in rows along b, and one step along a skips a whole row. With
                // detail 2 in an empty mesh a row has 3 vertices, so cell (1, 0) uses v0 = 3, v1 =
                // 6, v2 = 7 and v3 = 4. Both triangles wind so that their cross product points
                // along a x b, like the stored normal.
                const std::int32_t v0 = first + i * row + j;
                const std::int32_t v1 = v0 + row;
                const std::int32_t v2 = v1 + 1;
                const std::int32_t v3 = v0 + 1;
                indices.insert(indices.end(), {v0, v1, v2, v0, v2, v3});
            }
        }
    }

    // A box standing on its base centre: four walls, and the roof unless left out.
    void Box(const Vec3& base, float halfX, float height, float halfZ, float repeat, std::int32_t detail,
             bool roof = true)
    {
        const Vec3 up{0.0f, height, 0.0f};
        const float w = halfX;
        const float d = halfZ;
        // Each wall takes the upward side first and then the horizontal side that makes up x side
        // point outwards: up x +z is +x, up x -x is +z. Nothing closes the bottom, since boxes
        // stand on something or have their underside out of sight.
        Quad(base + Vec3{w, 0.0f, -d}, up, Vec3{0.0f, 0.0f, 2.0f * d}, repeat, detail);
        Quad(base + Vec3{-w, 0.0f, d}, up, Vec3{0.0f, 0.0f, -2.0f * d}, repeat, detail);
        Quad(base + Vec3{w, 0.0f, d}, up, Vec3{-2.0f * w, 0.0f, 0.0f}, repeat, detail);
        Quad(base + Vec3{-w, 0.0f, -d}, up, Vec3{2.0f * w, 0.0f, 0.0f}, repeat, detail);
        if (roof)
        {
            Roof(base + up, halfX, halfZ, repeat);
        }
    }

    // A horizontal quad facing up, centred on the point.
    void Roof(const Vec3& centre, float halfX, float halfZ, float repeat, std::int32_t detail = 1)
    {
        // The z side comes first because z x x points up; the other order would face the quad
        // downwards.
        Quad(centre + Vec3{-halfX, 0.0f, -halfZ}, Vec3{0.0f, 0.0f, 2.0f * halfZ},
             Vec3{2.0f * halfX, 0.0f, 0.0f}, repeat, detail);
    }

    std::vector<WorldSharedVertex> vertices;
    std::vector<std::int32_t> indices;
};

// A model built of parts, each drawn with one material, into a geometry chunk of its own.
class ChunkModel
{
public:
    // The reference points into the vector of parts, so it is good only until the next call to
    // Part, which may move the parts. Fill one part completely before starting another.
    MeshBuilder& Part(std::int32_t material)
    {
        parts.push_back(Piece{material, {}});
        return parts.back().mesh;
    }

    // Adds the chunk and the model to the world; returns the model's index.
    std::int32_t Finish(WorldData& world, const Box& box) const
    {
        GeometryChunkData chunk;
        WorldModelData model;
        model.box = box;
        // The index is taken before the chunk is added, so it is the place where push_back below
        // puts it. Each model built here gets one chunk, and its parts become subsets of that
        // chunk in the order they were started. The box comes from the caller and is not checked
        // against the vertices.
        const auto chunkIndex = static_cast<std::int32_t>(world.chunks.size());
        for (const Piece& piece : parts)
        {
            WorldSubsetData subset = AppendToChunk(chunk, piece.mesh);
            subset.chunk = chunkIndex;
            subset.material = piece.material;
            model.subsets.push_back(subset);
        }
        world.chunks.push_back(std::move(chunk));
        world.models.push_back(std::move(model));
        return static_cast<std::int32_t>(world.models.size()) - 1;
    }

    // The mesh appended to the chunk (made with one stream of 32-byte world vertices when still empty); the
    // subset's vertex and index ranges.
    static WorldSubsetData AppendToChunk(GeometryChunkData& chunk, const MeshBuilder& mesh)
    {
        if (chunk.streams.empty())
        {
            chunk.elements = WorldVertexElements();
            // The stride is three floats of position, three of normal and two of texture
            // coordinates, 8 x 4 = 32 bytes. It has to agree with the order in which the floats
            // are appended below.
            chunk.streams.emplace_back().stride = 32;
        }
        WorldSubsetData subset;
        subset.firstVertex = chunk.vertexCount;
        subset.vertexCount = static_cast<std::int32_t>(mesh.vertices.size());
        subset.firstIndex = static_cast<std::int32_t>(chunk.indices.size());
        subset.indexCount = static_cast<std::int32_t>(mesh.indices.size());
        for (const WorldSharedVertex& v : mesh.vertices)
        {
            AppendFloats(chunk.streams[0].bytes, {v.position.x, v.position.y, v.position.z, v.normal.x,
                                                  v.normal.y, v.normal.z, v.u, v.v});
        }
        for (const std::int32_t index : mesh.indices)
        {
            // Mesh indices count from 0 within their own mesh, but the chunk holds several meshes
            // in a row. If the first part has 16 vertices, index 0 of the second becomes 16. The
            // chunk's vertex count must therefore grow only after this loop.
            chunk.indices.push_back(index + chunk.vertexCount);
        }
        chunk.vertexCount += subset.vertexCount;
        return subset;
    }

private:
    struct Piece
    {
        std::int32_t material;
        MeshBuilder mesh;
    };
    std::vector<Piece> parts;
};

// Geometry already in world coordinates, streamed from the shared pool: one subset per material. The
// occlusion passes draw only geometry chunks, so a second subset in the proxy chunk stands in for it there
// (its material draws nothing else).
std::int32_t AddWorldSpaceModel(WorldData& world, const MeshBuilder& mesh, std::int32_t material,
                                GeometryChunkData& proxies, std::int32_t proxyChunk)
{
    // The vertices already carry their place in the city, so the callers put the resulting model
    // at the origin with no turn; any other placement would move it a second time. The two subsets
    // hold the same mesh, once in the shared pool and once in the proxy chunk.
    WorldModelData model;
    model.worldSpace = 1;
    // The limits start inside out, so that the first vertex replaces all of them. The mesh must
    // have at least one vertex, otherwise the box ends up with negative extents.
    Vec3 low{1e30f, 1e30f, 1e30f};
    Vec3 high{-1e30f, -1e30f, -1e30f};
    for (const WorldSharedVertex& v : mesh.vertices)
    {
        low =
            Vec3{std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
        high = Vec3{std::max(high.x, v.position.x), std::max(high.y, v.position.y),
                    std::max(high.z, v.position.z)};
    }
    model.box = Box{(low + high) * 0.5f, (high - low) * 0.5f};
    WorldSubsetData subset;
    subset.material = material;
    subset.firstVertex = static_cast<std::int32_t>(world.sharedVertices.size());
    subset.vertexCount = static_cast<std::int32_t>(mesh.vertices.size());
    subset.firstIndex = static_cast<std::int32_t>(world.sharedIndices.size());
    subset.indexCount = static_cast<std::int32_t>(mesh.indices.size());
    for (const std::int32_t index : mesh.indices)
    {
        // The shared pool is one list for all streamed models, so indices are moved by the number
        // of vertices already in it. That number was stored in firstVertex before this mesh's
        // vertices are appended.
        world.sharedIndices.push_back(index + subset.firstVertex);
    }
    world.sharedVertices.insert(world.sharedVertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    model.subsets.push_back(subset);
    WorldSubsetData proxy = ChunkModel::AppendToChunk(proxies, mesh);
    proxy.chunk = proxyChunk;
    proxy.material = kProxy;
    model.subsets.push_back(proxy);
    world.models.push_back(std::move(model));
    return static_cast<std::int32_t>(world.models.size()) - 1;
}

// Holds references to the options, the world and the manifest, so these must outlive the builder.
// It expects a world that is still empty: material numbers are used directly as indices, and the
// graph nodes link to each other by positions counted from 0.
class CityBuilder
{
public:
    CityBuilder(const CityOptions& cityOptions, WorldData& target, CityManifest& counts)
        : options(cityOptions), world(target), manifest(counts), random(cityOptions.seed)
    {
    }

    void Build()
    {
        // The order matters. Layout gives the street lines and building size that the other stages
        // read, and Materials must reserve the proxy chunk before anything is streamed. Blocks
        // records the block centres for PavementGraph and Furniture, CarGraphs records the
        // crossings for Furniture, and Finish needs the full collision mesh, the full proxies and
        // the tallest building.
        Layout();
        Materials();
        Models();
        Ground();
        Streets();
        Blocks();
        Canal();
        Edges();
        CarGraphs();
        PavementGraph();
        DecorationGraph();
        Furniture();
        Markers();
        Finish();
    }

private:
    struct Interval
    {
        float low;
        float high;
    };

    // Street lines and the blocks between them.
    void Layout()
    {
        // An odd number of north-south streets with one at x = 0: a value of 1 gives -800, 0 and
        // 800.
        for (std::int32_t i = -options.streetsEachSide; i <= options.streetsEachSide; ++i)
        {
            streetX.push_back(static_cast<float>(i) * kPitch);
        }
        // An even number of cross streets, shifted half a pitch so that none lies at z = 0: a
        // value of 2 gives -1200, -400, 400 and 1200. At least one on each side is needed, because
        // the limits below read the first and last element.
        for (std::int32_t j = -options.crossStreetsEachSide; j < options.crossStreetsEachSide; ++j)
        {
            streetZ.push_back((static_cast<float>(j) + 0.5f) * kPitch);
        }
        minX = streetX.front() - kHalfStreet;
        maxX = streetX.back() + kHalfStreet;
        minZ = streetZ.front() - kHalfStreet;
        maxZ = streetZ.back() + kHalfStreet;
        // The part of a block inside its pavement is 2 x (320 - 40) = 560 wide. Two buildings a
        // side get slots of 280, and the half width is capped at 120; three get slots of about
        // 186.7 and a half width of about 83.3. The maximum avoids a division by zero when no
        // buildings are wanted.
        slot = 2.0f * (kBlockHalf - kSidewalk) / static_cast<float>(std::max(1, options.buildingsPerSide));
        // Buildings fill their slots but for a gap between them.
        buildingHalf = std::min(120.0f, 0.5f * slot - 10.0f);
    }

    // The column is named by the street on its left, so this is the one between x = 0 and x = 800.
    // The exact comparison holds because the middle street is computed as 0 times the pitch.
    bool IsCanalColumn(std::size_t column) const { return streetX[column] == 0.0f; }

    void Materials()
    {
        // The entries follow the order of the Material values, and the loop appends them in that
        // order, which is what lets a subset store the plain enum value as its material.
        const char16_t* textures[kProxy] = {u"City_FacadeA.KXT", u"City_FacadeB.KXT",  u"City_Roof.KXT",
                                            u"City_Road.KXT",    u"City_Pavement.KXT", u"City_Stone.KXT",
                                            u"City_Bark.KXT",    u"City_Leaves.KXT",   u"City_Metal.KXT",
                                            u"City_Wood.KXT",    u"City_Cone.KXT",     u"City_Pickup.KXT",
                                            u"City_Water.KXT"};
        for (std::int32_t m = 0; m < kProxy; ++m)
        {
            WorldMaterialData material;
            material.effect = m == kLeaves  ? u"kxDynamic_Leaf.KXS"
                              : m == kWater ? u"kxWorld_Water.KXS"
                                            : u"kxWorld_Opaque.KXS";
            material.parameters.push_back(MaterialParamData::Texture(u"Tex0", textures[m]));
            std::vector<std::uint8_t> shininess;
            AppendFloats(shininess, {m == kWater || m == kMetal ? 32.0f : 4.0f});
            material.parameters.push_back(MaterialParamData::Value(u"Shininess", 0, shininess));
            world.materials.push_back(std::move(material));
        }
        world.materials.push_back(WorldMaterialData{u"kxWorld_Proxy.KXS", {}});
        // The proxies' chunk, filled as the streamed pieces are made.
        proxyChunk = static_cast<std::int32_t>(world.chunks.size());
        // An empty chunk holds the place, so that the models made next get the indices after it
        // and proxy subsets can already refer to it. The geometry gathers in a member of the
        // builder instead of here, because a reference into the chunk list would not survive the
        // list growing.
        world.chunks.emplace_back();
    }

    // The models placed many times: buildings, trees, lamps, traffic lights, barrels, cones, pickups, water.
    void Models()
    {
        // Four heights with two facades each give eight building models. Blocks picks among them
        // by index, so changing the number or order of entries changes the city that a seed makes.
        const float heights[] = {180.0f, 320.0f, 480.0f, 760.0f};
        for (const float height : heights)
        {
            for (const std::int32_t facade : {kFacadeA, kFacadeB})
            {
                ChunkModel building;
                // The box leaves out its roof because the roof has another material and so needs a
                // part of its own. The facade detail splits each wall into that many quads along
                // both sides.
                building.Part(facade).Box(Vec3{}, buildingHalf, height, buildingHalf, kFacadeRepeat,
                                          options.facadeDetail, false);
                building.Part(kRoof).Roof(Vec3{0.0f, height, 0.0f}, buildingHalf, buildingHalf,
                                          kGroundRepeat);
                buildingModels.push_back(
                    Building{building.Finish(world, Box{Vec3{0.0f, height * 0.5f, 0.0f},
                                                        Vec3{buildingHalf, height * 0.5f, buildingHalf}}),
                             height});
            }
        }
        ChunkModel tree;
        tree.Part(kBark).Box(Vec3{}, 4.0f, 70.0f, 4.0f, 20.0f, 1);
        // The leaves start at 60 while the trunk reaches 70, so the trunk's open end disappears
        // inside them. Together they span 0 to 130, which is the box centred at 65 with half
        // height 65.
        tree.Part(kLeaves).Box(Vec3{0.0f, 60.0f, 0.0f}, 35.0f, 70.0f, 35.0f, 35.0f, 1);
        treeModel = tree.Finish(world, Box{Vec3{0.0f, 65.0f, 0.0f}, Vec3{35.0f, 65.0f, 35.0f}});
        // Both stand on their post below their own point: the lamp's bulb under its head, the traffic light's
        // lamps in front of its head (towards -z).
        ChunkModel lamp;
        MeshBuilder& lampParts = lamp.Part(kMetal);
        // The post runs from -92 up to 8, where it meets the top of the head, which spans 0 to 8.
        // The model's box is that whole range: centre 8 - 50 = -42, half height 50. A lamp placed
        // kBulbHeight above the street therefore has its foot on the street.
        lampParts.Box(Vec3{0.0f, -kBulbHeight, 6.0f}, 3.0f, 100.0f, 3.0f, 20.0f, 1);
        lampParts.Box(Vec3{}, 5.0f, 8.0f, 10.0f, 20.0f, 1);
        lampModel = lamp.Finish(world, Box{Vec3{0.0f, 8.0f - 50.0f, 0.0f}, Vec3{5.0f, 50.0f, 10.0f}});
        ChunkModel light;
        MeshBuilder& lightParts = light.Part(kMetal);
        // The post spans -66.7 to 3.3 and the head -8.7 to 11.3, so the box below is centred at
        // 11.3 - 39 = -27.7 with half height 39. In depth the head reaches from -7 to 0 and the
        // post from -1 to 5, which gives a centre of -1 and a half depth of 6.
        lightParts.Box(Vec3{0.0f, -kSignalHeight, 2.0f}, 3.0f, 70.0f, 3.0f, 20.0f, 1);
        lightParts.Box(Vec3{0.0f, -8.7f, -3.5f}, 5.0f, 20.0f, 3.5f, 20.0f, 1);
        trafficLightModel =
            light.Finish(world, Box{Vec3{0.0f, 11.3f - 39.0f, -1.0f}, Vec3{5.0f, 39.0f, 6.0f}});
        barrelModel = SimpleModel(kWood, 12.0f, 36.0f);
        coneModel = SimpleModel(kCone, 6.0f, 24.0f);
        pickupModel = SimpleModel(kPickup, 10.0f, 20.0f);
        ChunkModel water;
        // One square fits every stretch of canal, since the gap between two cross streets is as
        // long as a block is wide, 640. The box gets a half height of 1 so that the flat sheet
        // does not have an empty volume.
        water.Part(kWater).Roof(Vec3{}, kBlockHalf, kBlockHalf, kGroundRepeat, 4);
        waterModel = water.Finish(world, Box{Vec3{}, Vec3{kBlockHalf, 1.0f, kBlockHalf}});
    }

    std::int32_t SimpleModel(std::int32_t material, float half, float height)
    {
        ChunkModel model;
        // The texture repeats once per box width. The barrel, 24 wide and 36 high, shows it one
        // and a half times up its side, the cone, 12 wide and 24 high, twice, and the pickup once.
        model.Part(material).Box(Vec3{}, half, height, half, 2.0f * half, 1);
        return model.Finish(world, Box{Vec3{0.0f, height * 0.5f, 0.0f}, Vec3{half, height * 0.5f, half}});
    }

    // The collision mesh's ground: every cell between the street edges at street level, but the canal's.
    void Ground()
    {
        // The sets sort the street edges and drop doubles, such as the rim, which is also the
        // outer edge of the last street. With one street on each side the x edges are -880, -720,
        // -80, 80, 720 and 880, so cells alternate between street and block.
        std::set<float> xs{minX, maxX};
        std::set<float> zs{minZ, maxZ};
        for (const float x : streetX)
        {
            xs.insert({x - kHalfStreet, x + kHalfStreet});
        }
        for (const float z : streetZ)
        {
            zs.insert({z - kHalfStreet, z + kHalfStreet});
        }
        const std::vector<float> x(xs.begin(), xs.end());
        const std::vector<float> z(zs.begin(), zs.end());
        for (std::size_t i = 0; i + 1 < x.size(); ++i)
        {
            for (std::size_t j = 0; j + 1 < z.size(); ++j)
            {
                const Interval cellX{x[i], x[i + 1]};
                const Interval cellZ{z[j], z[j + 1]};
                // The skipped cells leave holes in the collision ground, which Canal later closes
                // with its walls and bed. Where a cross street passes over the column the cell
                // stays, and this is the bridge.
                if (InCanal(cellX, cellZ))
                {
                    continue;
                }
                collision.Quad(Vec3{cellX.low, kStreetLevel, cellZ.low},
                               Vec3{0.0f, 0.0f, cellZ.high - cellZ.low},
                               Vec3{cellX.high - cellX.low, 0.0f, 0.0f}, kGroundRepeat, options.groundDetail);
            }
        }
    }

    // The canal fills the block column right of the camera's street, but for the streets crossing it.
    bool InCanal(const Interval& x, const Interval& z) const
    {
        // Exact comparison works here because the cell limits come from the same whole numbers:
        // the canal's cell runs from 80 to 720. The street test then keeps the cells that lie
        // inside a cross street out of the canal.
        if (x.low != kHalfStreet || x.high != kPitch - kHalfStreet)
        {
            return false;
        }
        return std::none_of(streetZ.begin(), streetZ.end(),
                            [&](float street)
                            { return z.low >= street - kHalfStreet && z.high <= street + kHalfStreet; });
    }

    // The road surfaces, streamed in world coordinates: the north-south streets whole, the cross streets
    // between them.
    void Streets()
    {
        for (const float x : streetX)
        {
            MeshBuilder road;
            // This quad covers the crossings as well, which is why the cross streets below are
            // laid only from one street edge to the next. Two surfaces in the same plane would
            // flicker where they overlap.
            road.Quad(Vec3{x - kHalfStreet, kStreetLevel, minZ}, Vec3{0.0f, 0.0f, maxZ - minZ},
                      Vec3{2.0f * kHalfStreet, 0.0f, 0.0f}, kGroundRepeat);
            AddStatic(u"ROAD_NS", AddWorldSpaceModel(world, road, kRoad, proxies, proxyChunk), Vec3{}, 0.0f);
        }
        for (const float z : streetZ)
        {
            for (std::size_t i = 0; i + 1 < streetX.size(); ++i)
            {
                MeshBuilder road;
                const float x0 = streetX[i] + kHalfStreet;
                const float x1 = streetX[i + 1] - kHalfStreet;
                road.Quad(Vec3{x0, kStreetLevel, z - kHalfStreet}, Vec3{0.0f, 0.0f, 2.0f * kHalfStreet},
                          Vec3{x1 - x0, 0.0f, 0.0f}, kGroundRepeat);
                AddStatic(u"ROAD_EW", AddWorldSpaceModel(world, road, kRoad, proxies, proxyChunk), Vec3{},
                          0.0f);
            }
        }
    }

    // Pavement over each block and its buildings, a grid of them turned a quarter at random.
    void Blocks()
    {
        for (std::size_t c = 0; c + 1 < streetX.size(); ++c)
        {
            if (IsCanalColumn(c))
            {
                // Skipping the canal's column here also keeps it out of blockCentres, so it gets
                // no pavement nodes and no trees either.
                continue;
            }
            for (std::size_t r = 0; r + 1 < streetZ.size(); ++r)
            {
                const Vec3 centre{(streetX[c] + streetX[c + 1]) * 0.5f, kStreetLevel,
                                  (streetZ[r] + streetZ[r + 1]) * 0.5f};
                MeshBuilder pavement;
                // The visible pavement lies half a unit above the street, while the collision
                // ground under it stays at street level.
                pavement.Roof(centre + Vec3{0.0f, 0.5f, 0.0f}, kBlockHalf, kBlockHalf, kGroundRepeat);
                AddStatic(u"PAVEMENT", AddWorldSpaceModel(world, pavement, kPavement, proxies, proxyChunk),
                          Vec3{}, 0.0f);
                blockCentres.push_back(centre);
                const std::int32_t n = options.buildingsPerSide;
                for (std::int32_t i = 0; i < n; ++i)
                {
                    for (std::int32_t j = 0; j < n; ++j)
                    {
                        // Two draws are made for each building, first the type and then the turn,
                        // and Furniture goes on with the same sequence for its trees. Adding,
                        // removing or swapping a draw changes everything that follows for the same
                        // seed.
                        const Building& type = buildingModels[static_cast<std::size_t>(
                            random.Pick(static_cast<std::int32_t>(buildingModels.size())))];
                        // Slots are counted from the inner edge of the pavement, and the half puts
                        // the building in the middle of its slot. With two a side and slots of 280
                        // the offsets from the block's centre are -320 + 40 + 140 = -140 and then
                        // 140.
                        const Vec3 base = centre + Vec3{-kBlockHalf + kSidewalk + slot * (i + 0.5f), 0.0f,
                                                        -kBlockHalf + kSidewalk + slot * (j + 0.5f)};
                        const float turn = 0.5f * kPi * static_cast<float>(random.Pick(4));
                        AddStatic(u"BUILDING", type.model, base, turn);
                        // The collision box ignores the turn, which is right because the footprint
                        // is square and the turns are quarters. Buildings of another shape or
                        // turned freely would need a rotated box.
                        collision.Box(base, buildingHalf, type.height, buildingHalf, kFacadeRepeat, 1);
                        manifest.Add("buildings");
                        highest = std::max(highest, type.height);
                    }
                }
            }
        }
    }

    // Stone walls and bed under each stretch of the canal, streamed, and the water over it.
    void Canal()
    {
        for (std::size_t r = 0; r + 1 < streetZ.size(); ++r)
        {
            const float x0 = kHalfStreet;
            const float x1 = kPitch - kHalfStreet;
            const float z0 = streetZ[r] + kHalfStreet;
            const float z1 = streetZ[r + 1] - kHalfStreet;
            const float depth = kStreetLevel - kCanalBed;
            MeshBuilder basin;
            const Vec3 up{0.0f, depth, 0.0f};
            // The walls face into the canal.
            basin.Quad(Vec3{x0, kCanalBed, z0}, up, Vec3{0.0f, 0.0f, z1 - z0}, kGroundRepeat);
            basin.Quad(Vec3{x1, kCanalBed, z1}, up, Vec3{0.0f, 0.0f, z0 - z1}, kGroundRepeat);
            basin.Quad(Vec3{x1, kCanalBed, z0}, up, Vec3{x0 - x1, 0.0f, 0.0f}, kGroundRepeat);
            basin.Quad(Vec3{x0, kCanalBed, z1}, up, Vec3{x1 - x0, 0.0f, 0.0f}, kGroundRepeat);
            basin.Quad(Vec3{x0, kCanalBed, z0}, Vec3{0.0f, 0.0f, z1 - z0}, Vec3{x1 - x0, 0.0f, 0.0f},
                       kGroundRepeat);
            AddStatic(u"CANAL", AddWorldSpaceModel(world, basin, kStone, proxies, proxyChunk), Vec3{}, 0.0f);
            collision.vertices.insert(collision.vertices.end(), basin.vertices.begin(), basin.vertices.end());
            // The basin's vertices have just been appended, so subtracting their number gives the
            // place of the first one. The same mesh serves for drawing and collision, which keeps
            // what is seen and what is hit in agreement.
            const auto first = static_cast<std::int32_t>(collision.vertices.size() - basin.vertices.size());
            for (const std::int32_t index : basin.indices)
            {
                collision.indices.push_back(index + first);
            }
            WorldObjectData water;
            water.name = u"DYNAMIC_WATER_CANAL";
            water.model = waterModel;
            water.position = Vec3{(x0 + x1) * 0.5f, kWaterLevel, (z0 + z1) * 0.5f};
            water.collisionKind = 1;
            // The half width matches the basin, so the surface meets the walls on all four sides.
            water.halfExtents = Vec3{kBlockHalf, 2.0f, kBlockHalf};
            AddDynamic(water, "water");
        }
    }

    // Stone walls along the city's rim, on the outer edge of the outermost streets, too high for a car to
    // climb and thick enough not to be passed at speed: nothing drives off the world's ground.
    void Edges()
    {
        const float height = kEdgeHeight;
        const float half = 0.5f * kEdgeThickness;
        const float midX = 0.5f * (minX + maxX);
        const float midZ = 0.5f * (minZ + maxZ);
        const float spanX = 0.5f * (maxX - minX);
        // The walls at the two z ends run the full width. The side walls are shorter by one
        // thickness at each end, 16 units, so they fit between the others and the corners touch
        // without overlapping.
        const float spanZ = 0.5f * (maxZ - minZ) - kEdgeThickness;
        const struct
        {
            Vec3 base;
            float halfX;
            float halfZ;
        } walls[] = {{Vec3{midX, kStreetLevel, minZ + half}, spanX, half},
                     {Vec3{midX, kStreetLevel, maxZ - half}, spanX, half},
                     {Vec3{minX + half, kStreetLevel, midZ}, half, spanZ},
                     {Vec3{maxX - half, kStreetLevel, midZ}, half, spanZ}};
        for (const auto& wall : walls)
        {
            MeshBuilder stone;
            stone.Box(wall.base, wall.halfX, height, wall.halfZ, kGroundRepeat, 1);
            AddStatic(u"EDGE", AddWorldSpaceModel(world, stone, kStone, proxies, proxyChunk), Vec3{}, 0.0f);
            collision.Box(wall.base, wall.halfX, height, wall.halfZ, kGroundRepeat, 1);
            manifest.Add("edge_walls");
        }
        manifest.Set("edge_min_x", minX);
        manifest.Set("edge_max_x", maxX);
        manifest.Set("edge_min_z", minZ);
        manifest.Set("edge_max_z", maxZ);
    }

    // Graphs A and B: one closed loop of roads around the block left of the camera, the same nodes and
    // identifiers in both.
    void CarGraphs()
    {
        const float left = -kPitch;
        const float near = -0.5f * kPitch;
        const float far = 0.5f * kPitch;
        const Vec3 corners[] = {{0.0f, kStreetLevel, near},
                                {0.0f, kStreetLevel, far},
                                {left, kStreetLevel, far},
                                {left, kStreetLevel, near}};
        std::vector<Vec3> loop;
        for (std::size_t c = 0; c < 4; ++c)
        {
            // Corners and the midpoints between them alternate, giving eight nodes: (0, -400), (0,
            // 0), (0, 400), (-400, 400) and so on. Even places are therefore corners, which the
            // loop below relies on.
            loop.push_back(corners[c]);
            loop.push_back((corners[c] + corners[(c + 1) % 4]) * 0.5f);
        }
        const auto count = static_cast<std::int32_t>(loop.size());
        for (std::int32_t i = 0; i < count; ++i)
        {
            WorldCarNode node;
            node.id = i + 1;
            node.position = loop[static_cast<std::size_t>(i)];
            // Neighbours are places in the list counted from 0, while identifiers start at 1.
            // Adding count before subtracting 1 keeps the remainder from going negative: node 0
            // gets neighbours 1 and 7.
            node.neighbours = {(i + 1) % count, (i + count - 1) % count};
            world.carGraphA.push_back(node);
            if (i % 2 == 0)
            {
                // These copies are taken before StreetGrid runs, so they know only the loop's
                // neighbours. Their users need just the position and the identifier.
                crossings.push_back(node);
            }
        }
        StreetGrid();
        // Graph B is copied only after the grid is complete, so that both graphs hold the same
        // nodes and links.
        world.carGraphB = world.carGraphA;
    }

    // The rest of the streets for the traffic: every crossing of the grid and the middle of every stretch
    // between two, linked along the streets both ways; the loop's nodes keep their identifiers and
    // neighbours and gain the grid's.
    void StreetGrid()
    {
        // Nodes are found by their position rounded to whole units. Entering the loop's nodes
        // first makes the grid reuse them instead of laying a second node on the same spot. With
        // one street and one cross street on each side the grid has 13 places, 8 of them from the
        // loop.
        std::map<std::pair<long, long>, std::int32_t> byPlace;
        for (std::size_t i = 0; i < world.carGraphA.size(); ++i)
        {
            const Vec3& p = world.carGraphA[i].position;
            byPlace.emplace(std::pair{std::lround(p.x), std::lround(p.z)}, static_cast<std::int32_t>(i));
        }
        const auto node = [&](float x, float z) {
            // The candidate index is the current length of the list, which is right only because
            // the node is appended straight afterwards. If the place is known, emplace changes
            // nothing and returns the old entry.
            const auto [at, added] =
                byPlace.emplace(std::pair{std::lround(x), std::lround(z)}, static_cast<std::int32_t>(world.carGraphA.size()));
            if (added)
            {
                WorldCarNode fresh;
                fresh.id = at->second + 1;
                fresh.position = Vec3{x, kStreetLevel, z};
                world.carGraphA.push_back(fresh);
            }
            return at->second;
        };
        const auto link = [&](std::int32_t a, std::int32_t b) {
            for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}})
            {
                auto& list = world.carGraphA[static_cast<std::size_t>(from)].neighbours;
                // Without this check the loop's own links would be entered twice when the grid
                // passes over the same streets.
                if (std::find(list.begin(), list.end(), to) == list.end())
                {
                    list.push_back(to);
                }
            }
        };
        for (const float x : streetX)
        {
            for (std::size_t j = 0; j + 1 < streetZ.size(); ++j)
            {
                const std::int32_t middle = node(x, 0.5f * (streetZ[j] + streetZ[j + 1]));
                // The call to node can append to the graph and move its nodes. It is evaluated
                // before link starts, so the reference that link takes to a neighbour list stays
                // good.
                link(node(x, streetZ[j]), middle);
                link(middle, node(x, streetZ[j + 1]));
            }
        }
        for (const float z : streetZ)
        {
            for (std::size_t i = 0; i + 1 < streetX.size(); ++i)
            {
                const std::int32_t middle = node(0.5f * (streetX[i] + streetX[i + 1]), z);
                link(node(streetX[i], z), middle);
                link(middle, node(streetX[i + 1], z));
            }
        }
    }

    // The pavement round every block, corner to corner.
    void PavementGraph()
    {
        for (const Vec3& centre : blockCentres)
        {
            // The nodes follow the middle of the pavement, 320 - 20 = 300 from the block's centre.
            const float reach = kBlockHalf - 0.5f * kSidewalk;
            const auto first = static_cast<std::int32_t>(world.pedGraph.size());
            const Vec3 corners[] = {
                {-reach, 0.0f, -reach}, {-reach, 0.0f, reach}, {reach, 0.0f, reach}, {reach, 0.0f, -reach}};
            for (std::int32_t k = 0; k < 4; ++k)
            {
                WorldPedNode node;
                node.position = centre + corners[k];
                // Each block is a closed ring of its own, with no link across a street. Adding 3
                // is the step back by one: for the second block, starting at 4, the first corner
                // gets neighbours 5 and 7.
                node.neighbours = {first + (k + 1) % 4, first + (k + 3) % 4};
                world.pedGraph.push_back(node);
            }
        }
    }

    // A ring in the sky over the street ahead, for a decorative model ("Models\A.KXM") to cross the view: it
    // starts ahead on the left and drifts across, far ahead, within seconds.
    void DecorationGraph()
    {
        constexpr std::int32_t kNodes = 12;
        for (std::int32_t k = 0; k < kNodes; ++k)
        {
            const float angle = 2.0f * kPi * static_cast<float>(k) / kNodes;
            WorldDecoNode node;
            node.position =
                Vec3{1000.0f * std::sin(angle), kBlimpHeight, 1200.0f + 1000.0f * std::cos(angle)};
            node.speed = 80.0f;
            // One neighbour only, so the ring runs in a single direction, from each node to the
            // next and from 11 back to 0.
            node.neighbours = {(k + 1) % kNodes};
            world.decoGraph.push_back(node);
        }
        // On this ring nodes 11, 0 and 1 are the far end: x is -500, 0 and 500, at a z of about
        // 2066, 2200 and 2066. Changing the number of nodes means choosing these three again.
        world.routes.push_back(WorldRoute{0, {11, 0, 1}});
    }

    // Trees at the blocks' corners (but where traffic lights stand), lamps along the streets, traffic lights
    // at the loop's crossings, barrels, cones and pickups in the camera's street.
    void Furniture()
    {
        for (const Vec3& centre : blockCentres)
        {
            const float reach = kBlockHalf - 0.5f * kSidewalk;
            for (const Vec3 corner : {Vec3{-reach, 0.0f, -reach}, Vec3{reach, 0.0f, reach}})
            {
                const Vec3 where = centre + corner;
                // Squared distances save the root. For the block at (-400, 0) the corner (-100,
                // 300) is 100 away from the crossing (0, 400) on both axes, which gives 20000
                // against 22500, so no tree is placed there.
                if (std::any_of(crossings.begin(), crossings.end(),
                                [&](const WorldCarNode& crossing)
                                {
                                    const Vec3 d = crossing.position - where;
                                    return d.x * d.x + d.z * d.z < 150.0f * 150.0f;
                                }))
                {
                    continue;
                }
                WorldObjectData tree;
                tree.name = u"DYNAMIC_LEAF_TREE";
                tree.model = treeModel;
                tree.position = where;
                // The random turn is drawn only for trees that are really placed, so a change to
                // the test above also shifts the turns of the later trees.
                tree.rotation = TurnY(random.Range(0.0f, 2.0f * kPi));
                tree.collisionKind = 1;
                tree.halfExtents = Vec3{6.0f, 65.0f, 6.0f};
                AddDynamic(tree, "trees");
            }
        }
        for (const float x : streetX)
        {
            // The spacing must be greater than zero, or the loop would not end.
            for (float z = minZ + options.furnitureSpacing * 0.5f; z < maxZ; z += options.furnitureSpacing)
            {
                // None right beside the test camera, whose street stays dark in front of it; its light pools
                // lie ahead.
                if (NearCrossing(z, 120.0f) || (x == 0.0f && std::fabs(z) < 200.0f))
                {
                    continue;
                }
                // On the pavement left of the street, facing it, or right of it where the canal is left.
                const float side = OverCanal(x - kHalfStreet - 15.0f, z) ? 1.0f : -1.0f;
                WorldObjectData lamp;
                lamp.name = u"BULB_STREET";
                lamp.properties = u"-LIGHTDECAL -LIGHTFLARE\r;street lamp";
                lamp.model = lampModel;
                // The object's own point is the bulb, so the height is added here and the post
                // reaches down to street level.
                lamp.position = Vec3{x + side * (kHalfStreet + 15.0f), kStreetLevel + kBulbHeight, z};
                lamp.rotation = TurnY(side * 0.5f * kPi);
                lamp.collisionKind = 1;
                lamp.halfExtents = Vec3{5.0f, 50.0f, 10.0f};
                lamp.bodyKind = 1;
                AddDynamic(lamp, "lights");
            }
        }
        std::int32_t group = 1;
        for (const WorldCarNode& crossing : crossings)
        {
            // Groups are numbered from 1 in the order of the loop's corners, so the four crossings
            // get 1 to 4.
            TrafficLights(crossing, group++);
        }
        const struct
        {
            const char16_t* name;
            std::int32_t model;
            Vec3 where;
            std::int32_t bodyKind;
            Vec3 half;
            const char* count;
        } pieces[] = {
            {u"DYNAMIC_BARREL_WOOD",
             barrelModel,
             {-60.0f, kStreetLevel, 520.0f},
             1,
             {12.0f, 18.0f, 12.0f},
             "barrels"},
            {u"DYNAMIC_BARREL_WOOD",
             barrelModel,
             {-55.0f, kStreetLevel, 560.0f},
             1,
             {12.0f, 18.0f, 12.0f},
             "barrels"},
            {u"PION_CONE", coneModel, {40.0f, kStreetLevel, 640.0f}, 2, {6.0f, 12.0f, 6.0f}, "cones"},
            {u"PION_CONE", coneModel, {20.0f, kStreetLevel, 660.0f}, 2, {6.0f, 12.0f, 6.0f}, "cones"},
            {u"PION_CONE", coneModel, {0.0f, kStreetLevel, 680.0f}, 2, {6.0f, 12.0f, 6.0f}, "cones"},
        };
        for (const auto& piece : pieces)
        {
            WorldObjectData object;
            object.name = piece.name;
            object.model = piece.model;
            object.position = piece.where;
            object.collisionKind = 1;
            object.halfExtents = piece.half;
            object.bodyKind = piece.bodyKind;
            AddDynamic(object, piece.count);
        }
        // Pickups along the street's right side: every kind, the repair pad among the first.
        const struct
        {
            const char16_t* name;
            float z;
        } pickups[] = {
            {u"BONUS_A_FUEL", 150.0f},    {u"BONUS_B_REPAIR", 210.0f},    {u"BONUS_K_FLAMER", 270.0f},
            {u"BONUS_D_RANDOM", 330.0f},  {u"BONUS_C_MINE", 390.0f},      {u"BONUS_E_EMPTY", 420.0f},
            {u"BONUS_F_ROCK", 450.0f},    {u"BONUS_H_MISSILE", 480.0f},   {u"BONUS_I_ROCKET", 510.0f},
            {u"BONUS_J_CHAINGUN", 540.0f}, {u"BONUS_L_EXPLOSION", 570.0f}, {u"BONUS_M_AIRSTRIKE", 600.0f},
        };
        for (const auto& place : pickups)
        {
            WorldObjectData pickup;
            pickup.name = place.name;
            pickup.model = pickupModel;
            pickup.position = Vec3{45.0f, kStreetLevel, place.z};
            AddDynamic(pickup, "pickups");
        }
    }

public:
    // The mini-map's picture, north (+z) up: light streets and blue water on dark blocks. The world box's
    // lowest corner lies at the picture's centre and the box's size spans half the picture, as the game
    // lays the map under the car.
    std::vector<std::uint8_t> MapPicture(std::int32_t size) const
    {
        // The world box is set in Finish, so the picture can only be drawn after Build.
        const Vec3 origin = world.worldBox.centre - world.worldBox.halfExtents;
        const Vec3 span = world.worldBox.halfExtents * 2.0f;
        const float half = 0.5f * static_cast<float>(size);
        std::vector<std::uint8_t> bgra;
        bgra.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
        for (std::int32_t py = 0; py < size; ++py)
        {
            for (std::int32_t px = 0; px < size; ++px)
            {
                // Pixel centres are measured from the middle of the picture. At size 256, px = 128
                // lies just right of the box's lowest x and px = 255 just short of its highest;
                // smaller values lie outside the world. The z axis is turned round because picture
                // rows run downwards. The city thus fills the upper right quarter.
                const float x = origin.x + (static_cast<float>(px) + 0.5f - half) / half * span.x;
                const float z = origin.z + (half - static_cast<float>(py) - 0.5f) / half * span.z;
                const bool inside = x >= minX && x <= maxX && z >= minZ && z <= maxZ;
                const bool street =
                    std::any_of(streetX.begin(), streetX.end(),
                                [&](float line) { return std::fabs(x - line) <= kHalfStreet; }) ||
                    NearCrossing(z, kHalfStreet);
                // Bytes are in blue, green, red, alpha order, so 150, 90, 40 is the blue of the
                // water. Streets are tested before the canal, which paints the bridges as street.
                std::array<std::uint8_t, 4> colour{24, 20, 18, 255};
                if (inside && street)
                {
                    colour = {175, 170, 165, 255};
                }
                else if (inside && OverCanal(x, z))
                {
                    colour = {150, 90, 40, 255};
                }
                else if (inside)
                {
                    colour = {70, 60, 55, 255};
                }
                bgra.insert(bgra.end(), colour.begin(), colour.end());
            }
        }
        return bgra;
    }

private:
    // Over the water, not on a bridge.
    bool OverCanal(float x, float z) const
    {
        // There is no limit in z, so a point beyond the last cross street also counts as over the
        // canal. The map picture therefore tests first whether a point is inside the city.
        return x > kHalfStreet && x < kPitch - kHalfStreet && !NearCrossing(z, kHalfStreet);
    }

    // Looks at z alone and measures from the middle line of the cross streets, so a margin of
    // kHalfStreet means on the road itself. The border itself does not count as near.
    bool NearCrossing(float z, float margin) const
    {
        return std::any_of(streetZ.begin(), streetZ.end(),
                           [&](float street) { return std::fabs(z - street) < margin; });
    }

    // Four lights at a crossing of the loop, one at each corner: the two facing along the north-south street
    // are green together, then the two facing along the cross street.
    void TrafficLights(const WorldCarNode& crossing, std::int32_t group)
    {
        // The posts stand 92 from the crossing's middle on both axes, 12 beyond the street's edge.
        const float reach = kHalfStreet + 12.0f;
        const struct
        {
            Vec3 offset;
            float turn;
            std::int32_t phase;
            const char16_t* corner;
        } posts[] = {{{reach, 0.0f, -reach}, 0.0f, 0, u"SE"},
                     {{-reach, 0.0f, reach}, kPi, 0, u"NW"},
                     {{-reach, 0.0f, -reach}, 0.5f * kPi, 1, u"SW"},
                     {{reach, 0.0f, reach}, -0.5f * kPi, 1, u"NE"}};
        for (const auto& post : posts)
        {
            const Vec3 where = crossing.position + post.offset;
            // At the two crossings on x = 0 both eastern posts would stand at x = 92 over the
            // canal and are left out. The north-western and south-western ones remain, so each
            // phase still has a light there.
            if (OverCanal(where.x, where.z))
            {
                continue;
            }
            WorldObjectData light;
            // Group 1 at the first crossing gives names such as TRAFFICLITEX01_SW, with the
            // properties STATE01 and BOX001, separated by a carriage return. The box number is the
            // identifier of the crossing's car node, so renumbering the graph changes it.
            light.name = u"TRAFFICLITE" + Digits(u"X", group, 2) + u"_" + post.corner;
            light.properties = u"STATE" + Digits(u"", post.phase, 2) + u"\rBOX" + Digits(u"", crossing.id, 3);
            light.model = trafficLightModel;
            light.position = where + Vec3{0.0f, kSignalHeight, 0.0f};
            light.rotation = TurnY(post.turn);
            light.collisionKind = 1;
            light.halfExtents = Vec3{5.0f, 39.0f, 6.0f};
            light.bodyKind = 1;
            AddDynamic(light, "traffic_lights");
        }
        manifest.Add("traffic_groups");
    }

    // Writes the number with leading zeros in exactly the given width: 7 in two digits becomes 07.
    // Higher digits that do not fit are dropped, so 123 in two digits becomes 23. The value must
    // not be negative.
    static std::u16string Digits(const std::u16string& prefix, std::int32_t value, std::int32_t width)
    {
        std::u16string digits;
        for (std::int32_t i = 0; i < width; ++i)
        {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
            value /= 10;
        }
        return prefix + digits;
    }

    void Markers()
    {
        const Vec3 street{0.0f, kStreetLevel, 0.0f};
        // This assignment replaces the whole marker list, so the parking places have to be added
        // after it. The three checkpoints lie on corners of the car loop, and the second point of
        // each leads towards the next corner. The marker counts of 2 are written by hand and must
        // follow changes to this list.
        world.markers = {
            kxMarker{u"START", street, street + Vec3{0.0f, 0.0f, 100.0f}},
            kxMarker{u"SOUND_TRAFFIC", street + Vec3{-60.0f, 0.0f, 60.0f},
                     street + Vec3{-60.0f, 0.0f, 360.0f}},
            kxMarker{u"SOUND_NIGHT_WATER", Vec3{400.0f, kWaterLevel, 0.0f},
                     Vec3{400.0f, kWaterLevel, 400.0f}},
            kxMarker{u"HOOKER_1", street + Vec3{-110.0f, 0.0f, 250.0f}, street + Vec3{-80.0f, 0.0f, 250.0f}},
            kxMarker{u"HOOKER_2", street + Vec3{-110.0f, 0.0f, -250.0f},
                     street + Vec3{-80.0f, 0.0f, -250.0f}},
            kxMarker{u"CHECKPOINT_1", street + Vec3{0.0f, 0.0f, 400.0f},
                     street + Vec3{-100.0f, 0.0f, 400.0f}},
            kxMarker{u"CHECKPOINT_2", street + Vec3{-800.0f, 0.0f, 400.0f},
                     street + Vec3{-800.0f, 0.0f, 300.0f}},
            kxMarker{u"CHECKPOINT_3", street + Vec3{-800.0f, 0.0f, -400.0f},
                     street + Vec3{-700.0f, 0.0f, -400.0f}},
        };
        manifest.Set("hooker_markers", 2);
        ParkingPlaces();
        manifest.Set("sound_markers", 2);
    }

    // Cars parked at the kerb of the side streets, two to a block side, facing along the street: the marker
    // runs from the car's place to a point ahead of it.
    void ParkingPlaces()
    {
        const Vec3 ahead{0.0f, 0.0f, 60.0f};
        std::int32_t count = 0;
        for (const float x : streetX)
        {
            if (x == 0.0f)
            {
                continue;
            }
            for (std::size_t j = 0; j + 1 < streetZ.size(); ++j)
            {
                const float middle = 0.5f * (streetZ[j] + streetZ[j + 1]);
                for (const float along : {-150.0f, 150.0f})
                {
                    // The place is 55 right of the street's middle, on the road 25 short of its
                    // edge, and 150 to either side of the middle between two cross streets. The
                    // number runs on over all streets, and its two digits are enough for 99
                    // places.
                    const Vec3 place{x + kHalfStreet - 25.0f, kStreetLevel, middle + along};
                    world.markers.push_back(kxMarker{u"PARKED_" + Digits(u"", ++count, 2), place, place + ahead});
                }
            }
        }
        manifest.Set("parked_markers", count);
    }

    void Finish()
    {
        // The proxies go to the chunk index that Materials reserved and that every proxy subset
        // already names. Nothing may be streamed after this, and the triangle count below needs it
        // done first.
        world.chunks[static_cast<std::size_t>(proxyChunk)] = std::move(proxies);
        world.sharedElements = WorldVertexElements();
        for (const WorldSharedVertex& v : collision.vertices)
        {
            // Only positions matter for collision; the normals and texture coordinates that the
            // mesh builder also made are dropped here.
            world.collisionVertices.push_back(v.position);
        }
        for (std::size_t i = 0; i + 2 < collision.indices.size(); i += 3)
        {
            world.collisionTriangles.push_back(
                {collision.indices[i], collision.indices[i + 1], collision.indices[i + 2], 0});
        }
        // The box reaches 100 above the tallest building actually placed, not the tallest model,
        // so its height depends on the seed. Sideways it ends exactly at the city's rim, which the
        // map picture uses for its scale.
        const float top = kStreetLevel + highest + 100.0f;
        const float bottom = kCanalBed - 10.0f;
        world.worldBox = Box{Vec3{(minX + maxX) * 0.5f, (top + bottom) * 0.5f, (minZ + maxZ) * 0.5f},
                             Vec3{(maxX - minX) * 0.5f, (top - bottom) * 0.5f, (maxZ - minZ) * 0.5f}};
        // Streamed geometry is counted in both the shared pool and the proxy chunk, and collision
        // triangles are added on top. The sum describes the amount of data in the world, not what
        // one view draws.
        std::int64_t triangles = static_cast<std::int64_t>(world.collisionTriangles.size()) +
                                 static_cast<std::int64_t>(world.sharedIndices.size()) / 3;
        for (const GeometryChunkData& chunk : world.chunks)
        {
            triangles += static_cast<std::int64_t>(chunk.indices.size()) / 3;
        }
        const auto count = [](const auto& list) { return static_cast<double>(list.size()); };
        manifest.Set("static_objects", count(world.staticObjects));
        manifest.Set("dynamic_objects", count(world.dynamicObjects));
        manifest.Set("collision_vertices", count(world.collisionVertices));
        manifest.Set("collision_triangles", count(world.collisionTriangles));
        manifest.Set("car_nodes", count(world.carGraphA));
        manifest.Set("pavement_nodes", count(world.pedGraph));
        manifest.Set("decoration_nodes", count(world.decoGraph));
        manifest.Set("routes", count(world.routes));
        manifest.Set("shared_vertices", count(world.sharedVertices));
        manifest.Set("shared_indices", count(world.sharedIndices));
        manifest.Set("chunks", count(world.chunks));
        manifest.Set("materials", count(world.materials));
        manifest.Set("models", count(world.models));
        manifest.Set("markers", count(world.markers));
        manifest.Set("triangles", static_cast<double>(triangles));
        manifest.Set("street_level", kStreetLevel);
        manifest.Set("water_level", kWaterLevel);
        // A stretch of the camera's street with nothing on it.
        manifest.Set("clear_x", -30.0f);
        manifest.Set("clear_z", 250.0f);
    }

    void AddStatic(const std::u16string& name, std::int32_t model, const Vec3& position, float turn)
    {
        WorldObjectData object;
        object.name = name;
        object.model = model;
        object.position = position;
        object.rotation = TurnY(turn);
        world.staticObjects.push_back(object);
    }

    // The kind is the manifest key, so the count grows with each object added and does not have to
    // be set at the end.
    void AddDynamic(const WorldObjectData& object, const char* kind)
    {
        world.dynamicObjects.push_back(object);
        manifest.Add(kind);
    }

    static constexpr float kBlockHalf = 0.5f * kPitch - kHalfStreet;
    static constexpr float kSidewalk = 40.0f;

    struct Building
    {
        std::int32_t model;
        float height;
    };

    const CityOptions& options;
    WorldData& world;
    CityManifest& manifest;
    Random random;
    std::vector<float> streetX;
    std::vector<float> streetZ;
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    float highest = 0.0f;
    float slot = 0.0f;
    float buildingHalf = 0.0f;
    // Collects the collision geometry of the ground, buildings, canal and edge walls in world
    // coordinates until Finish converts it.
    MeshBuilder collision;
    std::vector<Building> buildingModels;
    std::vector<Vec3> blockCentres;
    // Filled as the streamed pieces are made, stored at its place in the chunk list when the city is done.
    GeometryChunkData proxies;
    std::int32_t proxyChunk = -1;
    std::vector<WorldCarNode> crossings;
    std::int32_t treeModel = 0;
    std::int32_t lampModel = 0;
    std::int32_t trafficLightModel = 0;
    std::int32_t barrelModel = 0;
    std::int32_t coneModel = 0;
    std::int32_t pickupModel = 0;
    std::int32_t waterModel = 0;
};

} // namespace

// A missing key reads as 0, so it cannot be told apart from a stored 0. The lookup does not create
// an entry.
double CityManifest::Get(const std::string& key) const
{
    const auto it = values.find(key);
    return it != values.end() ? it->second : 0.0;
}

// One key and its value on each line, with a space between them. Load splits at white space, so a
// key must not contain any.
std::string CityManifest::Text() const
{
    std::ostringstream out;
    for (const auto& [key, value] : values)
    {
        out << key << ' ' << value << '\n';
    }
    return out.str();
}

bool CityManifest::Save(const std::string& path) const
{
    // Binary mode keeps the line ends the same on all platforms. A file that cannot be opened
    // leaves the stream failed, so the write does nothing and the result is false.
    std::ofstream out(path, std::ios::binary);
    out << Text();
    return static_cast<bool>(out);
}

bool CityManifest::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
    {
        return false;
    }
    // The old values are dropped only once the file is open, so a missing file leaves the manifest
    // as it was.
    values.clear();
    std::string key;
    double value = 0.0;
    while (in >> key >> value)
    {
        values[key] = value;
    }
    // Reading stops at the first pair that does not parse. At the end of the file this is the
    // normal finish and gives true; text where a number belongs, in the middle of the file, gives
    // false, and the pairs read before it stay. An empty file counts as read.
    return in.eof();
}

void GenerateCity(const CityOptions& options, WorldData& world, CityManifest& manifest, CityTexture* map)
{
    CityBuilder builder(options, world, manifest);
    builder.Build();
    // The map is optional, and a null pointer skips it. It is drawn by the same builder because
    // the street lines and city limits exist only there.
    if (map != nullptr)
    {
        map->name = u"Map.KXT";
        map->width = kMapSize;
        map->height = kMapSize;
        map->bgra = builder.MapPicture(kMapSize);
    }
}

namespace
{

struct Pixel
{
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;
};

// A square picture drawn by a function of the pixel's position.
template <class Paint> CityTexture Picture(const char16_t* name, std::int32_t size, Paint paint)
{
    CityTexture texture;
    texture.name = name;
    texture.width = size;
    texture.height = size;
    for (std::int32_t y = 0; y < size; ++y)
    {
        for (std::int32_t x = 0; x < size; ++x)
        {
            const Pixel p = paint(x, y);
            // Colours are written as red, green, blue in this code but stored as blue, green, red,
            // so the swap happens in this one place. Rows are stored from y = 0 onwards.
            texture.bgra.insert(texture.bgra.end(), {p.b, p.g, p.r, p.a});
        }
    }
    return texture;
}

// Rows of windows in a wall.
CityTexture Facade(const char16_t* name, Pixel wall, Pixel glass)
{
    // The 64 pixels hold two by two cells of 32, each with a window 16 wide and 20 high. One
    // repeat covers 60 units of wall, so a building 180 high shows three repeats, or six rows of
    // windows.
    return Picture(name, 64,
                   [=](std::int32_t x, std::int32_t y)
                   { return (x % 32 >= 8 && x % 32 < 24 && y % 32 >= 6 && y % 32 < 26) ? glass : wall; });
}

CityTexture Plain(const char16_t* name, Pixel colour, Pixel grain)
{
    // The grain follows from the position alone, with no random numbers, so the texture is the
    // same for each seed. One pixel in every 11 along a row is grain: x = 0, 11 and 22 in row 0,
    // then 6, 17 and 28 in row 1.
    return Picture(name, 32,
                   [=](std::int32_t x, std::int32_t y)
                   { return ((x * 7 + y * 13) % 11 == 0) ? grain : colour; });
}

} // namespace

// The names must match the texture table in Materials, since a material refers to its texture by
// name alone.
std::vector<CityTexture> CityTextures()
{
    return {
        Facade(u"City_FacadeA.KXT", {150, 70, 50, 255}, {40, 60, 90, 255}),
        Facade(u"City_FacadeB.KXT", {200, 185, 150, 255}, {50, 70, 100, 255}),
        Plain(u"City_Roof.KXT", {70, 70, 75, 255}, {55, 55, 60, 255}),
        // Asphalt across the street, a dashed line down its middle.
        Picture(u"City_Road.KXT", 64,
                [](std::int32_t x, std::int32_t y) {
                    return (x >= 30 && x < 34 && y < 40) ? Pixel{220, 200, 60, 255} : Pixel{60, 60, 64, 255};
                }),
        Picture(
            u"City_Pavement.KXT", 64,
            [](std::int32_t x, std::int32_t y) {
                // A joint every 16 pixels, which at 160 units per repeat makes slabs 40 units
                // wide.
                return (x % 16 == 0 || y % 16 == 0) ? Pixel{120, 120, 115, 255} : Pixel{165, 165, 160, 255};
            }),
        Plain(u"City_Stone.KXT", {110, 100, 85, 255}, {90, 80, 70, 255}),
        Plain(u"City_Bark.KXT", {90, 60, 35, 255}, {70, 45, 25, 255}),
        Plain(u"City_Leaves.KXT", {50, 120, 40, 255}, {30, 90, 30, 255}),
        Plain(u"City_Metal.KXT", {80, 85, 90, 255}, {110, 115, 120, 255}),
        Plain(u"City_Wood.KXT", {140, 95, 50, 255}, {110, 70, 35, 255}),
        Picture(u"City_Cone.KXT", 32,
                [](std::int32_t, std::int32_t y) {
                    // A white band over 8 of 32 rows. The cone shows the texture twice over its
                    // height, so it has two bands.
                    return (y >= 12 && y < 20) ? Pixel{240, 240, 240, 255} : Pixel{240, 110, 20, 255};
                }),
        Plain(u"City_Pickup.KXT", {250, 210, 40, 255}, {255, 240, 120, 255}),
        Plain(u"City_Water.KXT", {30, 70, 110, 200}, {60, 100, 140, 200}),
    };
}

bool WriteCityFolder(const std::filesystem::path& folder, const CityOptions& options, CityManifest& manifest)
{
    WorldData world;
    CityTexture map;
    GenerateCity(options, world, manifest, &map);
    // Errors from creating the folders are not looked at here: a folder that already exists is
    // fine, and one that could not be made shows up when the files in it cannot be opened.
    std::error_code error;
    std::filesystem::create_directories(folder / "Maps", error);
    std::filesystem::create_directories(folder / "Textures", error);
    kxOutputStream out(platform::Utf16FromUtf8((folder / "Maps" / "World.KXW").string()));
    if (!out.IsOpen())
    {
        return false;
    }
    WriteWorld(out, world);
    out.Flush();
    std::vector<CityTexture> textures = CityTextures();
    textures.push_back(std::move(map));
    for (const CityTexture& texture : textures)
    {
        const std::string path = (folder / "Textures").string() + "/" + platform::Utf8FromUtf16(texture.name);
        // Stops at the first texture that fails and leaves the files already written in place. The
        // manifest is filled by then, so its counts are valid even when the result is false.
        if (!SaveKxt(MakeKxt(texture.width, texture.height, texture.bgra, false, true),
                     platform::Utf16FromUtf8(path)))
        {
            return false;
        }
    }
    return true;
}
