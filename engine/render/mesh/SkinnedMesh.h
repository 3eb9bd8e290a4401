#pragma once
// Soft-skinned meshes: ".KXM" files whose vertices each follow one bone. The shared kxSkinnedMesh keeps the
// source vertices in memory; each draw of an instance skins them on the CPU with the bone matrices its
// skeleton hands over, into a dynamic vertex buffer per stream, and draws the nodes like a static mesh
// with "World" the identity (the bone matrices already hold the world transform).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"

struct kxDynamicBuffer;

// The limits of a skinned stream: the dynamic buffer's room, and the bones a skeleton may have.
constexpr std::int32_t kSkinnedBufferVertices = 65536;
constexpr std::int32_t kMaxBones = 100;
constexpr std::int32_t kSkinnedSourceStride = 36;
constexpr std::int32_t kSkinnedVertexStride = 32;

struct kxSourceVertex
{
    Vec3 position;
    Vec3 normal;
    std::int32_t bone = 0;
    float u = 0.0f;
    float v = 0.0f;
};

struct kxSkinnedStream
{
    kxSkinnedStream();
    ~kxSkinnedStream();
    kxSkinnedStream(kxSkinnedStream&&) noexcept;
    kxSkinnedStream& operator=(kxSkinnedStream&&) noexcept;

    std::vector<kxSourceVertex> source;
    std::int32_t vertexCount = 0;
    std::unique_ptr<kxDynamicBuffer> holder;
};

struct kxSkinnedChunk
{
    kxSkinnedChunk();
    ~kxSkinnedChunk();
    kxSkinnedChunk(kxSkinnedChunk&&) noexcept;
    kxSkinnedChunk& operator=(kxSkinnedChunk&&) noexcept;

    std::unique_ptr<kxVertexFormat> format;
    std::vector<kxSkinnedStream> streams;
    std::unique_ptr<kxIndexBuffer> indexBuffer;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
};

class kxSkinnedMesh final : public kxMeshResource
{
public:
    ~kxSkinnedMesh() override;

    // Writes every stream's vertices skinned by the matrices into its dynamic buffer. A vertex whose bone
    // has no matrix among `matrixCount` follows the first.
    void Skin(const Matrix4* matrices, std::int32_t matrixCount);

    void SetGeometry(std::int32_t chunk) override;
    void Unlist() override;

    std::vector<kxSkinnedChunk> chunks;

protected:
    bool ReadChunks(kxStream& stream) override;
    std::int32_t ChunkCount() const override { return static_cast<std::int32_t>(chunks.size()); }
    void ChunkSize(std::int32_t chunk, std::int32_t& vertexCount, std::int32_t& indexCount) const override;
    // "KXSKIN.KXS" and "KXSKIN_ALPHA.KXS" skin on the device; here the CPU has skinned already.
    std::u16string ShaderFile(const std::u16string& effect) const override;
    bool SkinnedLayout() const override { return true; }
    void ClearChunks() override { chunks.clear(); }

private:
    bool ReadChunk(kxStream& stream, kxSkinnedChunk& chunk);
};

// The skinned meshes in use, in order of loading.
extern std::vector<kxSkinnedMesh*> LoadedSkinnedMeshes;

class kxSkinnedMeshInstance : public kxMeshInstance
{
public:
    // Resolves the name through the skinned-model factory, which has no folders: callers name full paths.
    kxSkinnedMeshInstance(const std::u16string& fileName, const std::u16string& textureSuffix);

    // Skins with the bone matrices (world transform included) and draws the nodes that list the pass.
    void Draw(const Matrix4* matrices, std::int32_t matrixCount, std::int32_t pass, std::int32_t styleKey) override;
    // Every bone at one matrix, in the current style.
    void Render(const Matrix4& matrix, std::int32_t pass, std::int32_t styleKey) override;
    // Always for the current style (key 0).
    std::int32_t UpdatePassMask(std::int32_t styleKey) override;
};
