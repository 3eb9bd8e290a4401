#pragma once
// Meshes: the shared resources read from ".KXM" files. A file is read once per path and texture suffix;
// every instance that draws it shares its geometry, materials (each owning a shader with its parameters
// and textures), parts (what to draw with which material) and the master copies of its named nodes and
// markers. The static mesh keeps its geometry in device buffers; the skinned mesh (SkinnedMesh.h) keeps
// source vertices and skins them on the CPU, and differs from it only in the records this base leaves to
// it.
//
// A file that is short, mistagged or whose counts and indices do not hold together is logged and leaves
// the mesh empty, so instances of it draw nothing; nothing is allocated for a count beyond the bytes left.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ResourceFactory.h"
#include "engine/maths/Maths.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/mesh/MaterialParam.h"
#include "engine/render/mesh/Marker.h"

class kxShader;
class kxStream;
class kxTexture;

struct kxMeshMaterial
{
    kxMeshMaterial();
    ~kxMeshMaterial();
    kxMeshMaterial(kxMeshMaterial&&) noexcept;
    kxMeshMaterial& operator=(kxMeshMaterial&&) noexcept;

    // The effect file name as read, upper-cased.
    std::u16string name;
    // The shader points at the value bytes of these: reserved once, never grown.
    std::vector<kxMaterialParam> parameters;
    // Every texture the material set on its shader.
    std::vector<std::unique_ptr<kxTexture>> textures;
    std::unique_ptr<kxShader> shader;
};

struct kxMeshBatch
{
    std::int32_t chunk = 0;
    // The material's shader; null for material -1, which is never drawn.
    kxShader* shader = nullptr;
    kxRange indices;
    kxRange vertices;
    std::int32_t passMask = -1;
};

struct kxMeshPart
{
    // In the part's own space; zero in files before version 4.
    Box box;
    std::vector<kxMeshBatch> batches;
    // The batches' masks for the last style key asked, ORed.
    std::int32_t passMask = -1;
};

// A named node placing one part. Its parent set is the instance owning it, so a shader drawing the node
// finds the node's own parameters, then the instance's, then the world's.
class kxMeshNode : public kxParameterSet
{
public:
    // The node's data without its parameter slots (an instance's copy of a master node).
    void CopyFrom(const kxMeshNode& other);
    // Rotation, then translation by the position.
    Matrix4 Matrix() const;

    std::u16string name;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    Vec3 thirdVector;
    std::u16string parentName;
    Box worldBox;
    std::int32_t part = 0;
    bool hidden = false;
    bool followsInstance = true;
    std::int32_t extra = 0;
};

class kxMeshResource
{
public:
    kxMeshResource() = default;
    virtual ~kxMeshResource();
    kxMeshResource(const kxMeshResource&) = delete;
    kxMeshResource& operator=(const kxMeshResource&) = delete;

    // Reads the file at `path` (a resolved name) with the texture suffix; the mesh is named path + suffix.
    // Faults are logged and leave the mesh empty.
    void Read(const std::u16string& path, const std::u16string& suffix);
    // Reads from an open stream (fuzzers and tests read from memory).
    void Read(kxStream& stream, const std::u16string& suffix);
    bool Empty() const { return nodes.empty() && parts.empty(); }

    std::int32_t useCount = 0;
    kxVideo* video = nullptr;
    std::u16string name;
    std::vector<kxMeshMaterial> materials;
    std::vector<kxMeshPart> parts;
    std::vector<std::unique_ptr<kxMeshNode>> nodes;
    std::vector<kxMarker> markers;

protected:
    // The geometry chunks: their count and records. False on bad bytes.
    virtual bool ReadChunks(kxStream& stream) = 0;
    virtual std::int32_t ChunkCount() const = 0;
    // Vertex and index counts of chunk i, for checking batch ranges.
    virtual void ChunkSize(std::int32_t chunk, std::int32_t& vertexCount, std::int32_t& indexCount) const = 0;
    // The effect file the shader of a material named `effect` is made from.
    virtual std::u16string ShaderFile(const std::u16string& effect) const { return effect; }
    // Skinned files write the nodes differently before version 2.
    virtual bool SkinnedLayout() const { return false; }

public:
    // Sets a chunk's vertex buffers, index buffer and vertex format on the video.
    virtual void SetGeometry(std::int32_t chunk) = 0;
    // Leaves the list of shared meshes of its kind (nothing for a mesh that was never listed).
    virtual void Unlist() = 0;

protected:
    // Frees the chunks (first in the order of destruction).
    virtual void ClearChunks() = 0;
    // Everything, in the order of destruction: chunks, textures, markers, nodes, parts, materials.
    void Clear();
    // All but the chunks.
    void ClearMaterials();

private:
    bool ReadBody(kxStream& stream, std::int32_t version, const std::u16string& suffix);
    bool ReadMaterial(kxStream& stream, kxMeshMaterial& material, const std::u16string& suffix);
    bool ReadBatches(kxStream& stream, kxMeshPart& part);
    bool ReadNode(kxStream& stream, kxMeshNode& node, std::int32_t version);
};

// A static mesh: its geometry in device buffers.
class kxMesh final : public kxMeshResource
{
public:
    ~kxMesh() override;

    std::vector<kxGeometryChunk> geometry;

protected:
    bool ReadChunks(kxStream& stream) override;
    std::int32_t ChunkCount() const override { return static_cast<std::int32_t>(geometry.size()); }
    void ChunkSize(std::int32_t chunk, std::int32_t& vertexCount, std::int32_t& indexCount) const override;
    void ClearChunks() override { geometry.clear(); }

public:
    void SetGeometry(std::int32_t chunk) override;
    void Unlist() override;
};

// The static meshes in use, in order of loading.
extern std::vector<kxMesh*> LoadedMeshes;

// The mesh an instance binds: the shared one for the resolved path and suffix on the current video, read and
// listed on first use; a name the factory cannot resolve (it logs that) gets an empty mesh of its own, never
// listed. A mesh read on another video that still lives holds that device's buffers: it is not shared.
template <class MeshType>
MeshType* AcquireMesh(const ResourceFactory& factory, std::vector<MeshType*>& list, const std::u16string& fileName,
                      const std::u16string& suffix)
{
    const std::u16string path = factory.Find(fileName, true);
    if (path.empty())
    {
        auto* empty = new MeshType;
        empty->name = fileName;
        empty->video = gVideo;
        return empty;
    }
    const std::u16string key = path + suffix;
    for (MeshType* loaded : list)
    {
        if (loaded->name == key && loaded->video == gVideo)
        {
            return loaded;
        }
    }
    auto* mesh = new MeshType;
    mesh->Read(path, suffix);
    list.push_back(mesh);
    return mesh;
}
