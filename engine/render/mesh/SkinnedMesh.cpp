/*
 * Keeps skinned geometry as source vertices in memory and poses it on the CPU before drawing.
 * ReadChunks and ReadChunk check counts, strides and bone indices while loading, so Skin only has
 * to compare a bone with the number of matrices it is given. The instance's Draw skins the whole
 * mesh into its dynamic buffers and then draws the visible nodes from them. Those buffers belong
 * to the shared mesh and hold one pose at a time, so skinning has to come directly before the
 * drawing that uses it. Style key 0 is used throughout, whatever the caller passes.
 */
#include "engine/render/mesh/SkinnedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"

std::vector<kxSkinnedMesh*> LoadedSkinnedMeshes;

namespace
{
// Assembles the bits from little-endian bytes, then copies them into a float, which avoids reading
// an integer through a float pointer. Bytes 00 00 80 3F give 1.0.
float LoadFloat(const std::uint8_t* bytes)
{
    const std::int32_t bits = LoadLE32(bytes);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Four floats worked on at once.
using Float4 = float __attribute__((vector_size(16)));

// Reads four floats, so the row must have all four; the copy asks for no 16-byte alignment.
Float4 LoadRow(const float* row)
{
    Float4 v;
    std::memcpy(&v, row, sizeof v);
    return v;
}

// Position, normal and texture coordinate, all in stream 0.
const std::vector<gfx::VertexElement> kSkinnedElements = {
    {0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
    {0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
    {0, 24, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
};
} // namespace

kxSkinnedStream::kxSkinnedStream() = default;
kxSkinnedStream::~kxSkinnedStream() = default;
kxSkinnedStream::kxSkinnedStream(kxSkinnedStream&&) noexcept = default;
kxSkinnedStream& kxSkinnedStream::operator=(kxSkinnedStream&&) noexcept = default;
kxSkinnedChunk::kxSkinnedChunk() = default;
kxSkinnedChunk::~kxSkinnedChunk() = default;
kxSkinnedChunk::kxSkinnedChunk(kxSkinnedChunk&&) noexcept = default;
kxSkinnedChunk& kxSkinnedChunk::operator=(kxSkinnedChunk&&) noexcept = default;

kxSkinnedMesh::~kxSkinnedMesh()
{
    // Called here and not left to the base destructor: Clear relies on the virtual ClearChunks,
    // whose override is gone once this destructor has finished.
    Clear();
}

std::u16string kxSkinnedMesh::ShaderFile(const std::u16string& effect) const
{
    // Compared in upper case, so any casing of the two names matches; every other name is returned
    // exactly as given.
    const std::u16string upper = ToUpperCopy(effect);
    if (upper == u"KXSKIN.KXS")
    {
        return u"kxSoftSkin.KXS";
    }
    if (upper == u"KXSKIN_ALPHA.KXS")
    {
        return u"kxSoftSkin_Alpha.KXS";
    }
    return effect;
}

bool kxSkinnedMesh::ReadChunks(kxStream& stream)
{
    const std::int32_t count = stream.ReadInt32();
    // The product is taken in 64 bits so a huge count cannot wrap, and the test precedes the
    // resize so it cannot allocate. With 160 bytes left, at most 10 chunks pass.
    if (stream.Failed() || count < 0 || count * std::int64_t{16} > stream.Remaining())
    {
        return false;
    }
    chunks.resize(static_cast<std::size_t>(count));
    for (kxSkinnedChunk& chunk : chunks)
    {
        if (!ReadChunk(stream, chunk))
        {
            return false;
        }
    }
    return true;
}

bool kxSkinnedMesh::ReadChunk(kxStream& stream, kxSkinnedChunk& chunk)
{
    // The stored layout is replaced by the skinned one.
    std::vector<gfx::VertexElement> ignored;
    // The elements are still read, because that moves the stream on to the counts that follow.
    if (!ReadVertexElements(stream, ignored))
    {
        return false;
    }
    const std::int32_t vertexCount = stream.ReadInt32();
    const std::int32_t streamCount = stream.ReadInt32();
    // The vertex limit is the capacity of the dynamic buffer, as Skin writes all of a chunk's
    // vertices into one. The 5 is the least a stream takes: one byte and a four-byte stride.
    if (stream.Failed() || vertexCount < 0 || vertexCount > kSkinnedBufferVertices || streamCount < 0 ||
        streamCount > kMaxVertexStreams || streamCount * 5 > stream.Remaining())
    {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    chunk.streams.resize(static_cast<std::size_t>(streamCount));
    for (kxSkinnedStream& s : chunk.streams)
    {
        stream.ReadByte();
        const std::int32_t stride = stream.ReadInt32();
        // Cannot overflow with the vertex count already bounded, and it is compared with the bytes
        // left before anything is allocated.
        const std::int32_t size = vertexCount * kSkinnedSourceStride;
        if (stream.Failed() || stride != kSkinnedSourceStride || size > stream.Remaining())
        {
            return false;
        }
        bytes.resize(static_cast<std::size_t>(size));
        stream.ReadBytes(bytes.data(), size);
        s.source.resize(static_cast<std::size_t>(vertexCount));
        for (std::int32_t i = 0; i < vertexCount; ++i)
        {
            // Stored: position, bone index as a float, normal, u, v.
            const std::uint8_t* at = &bytes[static_cast<std::size_t>(i) * kSkinnedSourceStride];
            kxSourceVertex& vertex = s.source[static_cast<std::size_t>(i)];
            vertex.position = {LoadFloat(at), LoadFloat(at + 4), LoadFloat(at + 8)};
            // The index is the float cut toward zero (-0.5 is bone 0); what that leaves outside the bones, a
            // NaN included, is no bone.
            const float bone = std::trunc(LoadFloat(at + 12));
            // Tested before the cast, since converting an out-of-range float to an integer is
            // undefined. The negated form also catches a NaN, for which both comparisons are
            // false. A stored 3.7 becomes bone 3, while -1.0 fails the whole chunk.
            if (!(bone >= 0.0f && bone < static_cast<float>(kMaxBones)))
            {
                return false;
            }
            vertex.bone = static_cast<std::int32_t>(bone);
            vertex.normal = {LoadFloat(at + 16), LoadFloat(at + 20), LoadFloat(at + 24)};
            vertex.u = LoadFloat(at + 28);
            vertex.v = LoadFloat(at + 32);
        }
        s.vertexCount = vertexCount;
        // Made at full capacity whatever the chunk's vertex count; Skin locks just the part it
        // fills.
        s.holder = video->CreateDynamicVertexBuffer(kSkinnedVertexStride, kSkinnedBufferVertices, true);
    }
    chunk.format.reset(video->GetVertexFormat(kSkinnedElements));
    chunk.indexBuffer = ReadIndexBuffer(stream, *video, vertexCount, chunk.indexCount);
    chunk.vertexCount = vertexCount;
    return chunk.indexBuffer != nullptr && !stream.Failed();
}

void kxSkinnedMesh::ChunkSize(std::int32_t chunk, std::int32_t& vertexCount, std::int32_t& indexCount) const
{
    const kxSkinnedChunk& c = chunks[static_cast<std::size_t>(chunk)];
    vertexCount = c.vertexCount;
    indexCount = c.indexCount;
}

// Moves each vertex by a single bone matrix, without blending, and writes eight floats per vertex
// in the layout of kSkinnedElements. Without matrices it returns before touching the buffers.
void kxSkinnedMesh::Skin(const Matrix4* matrices, std::int32_t matrixCount)
{
    if (matrixCount <= 0)
    {
        return;
    }
    for (kxSkinnedChunk& chunk : chunks)
    {
        for (kxSkinnedStream& s : chunk.streams)
        {
            const std::int32_t n = s.vertexCount;
            auto* out = n > 0 && s.holder ? static_cast<float*>(s.holder->Lock(n)) : nullptr;
            if (out == nullptr)
            {
                continue;
            }
            for (const kxSourceVertex& vertex : s.source)
            {
                // A bone beyond the matrices given falls back to matrix 0. With one matrix, as
                // Render passes, every vertex uses it and the mesh moves as a rigid whole.
                const Matrix4& m = matrices[vertex.bone < matrixCount ? vertex.bone : 0];
                const Vec3& p = vertex.position;
                const Vec3& q = vertex.normal;
                // Each row of the matrix scaled as a whole: lanes 0 to 2 are the sums, added in the order
                // x, y, z (then the translation) as the scalar sums would be; lane 3 is not used.
                const Float4 r0 = LoadRow(m.m[0]), r1 = LoadRow(m.m[1]), r2 = LoadRow(m.m[2]);
                const Float4 position = r0 * p.x + r1 * p.y + r2 * p.z + LoadRow(m.m[3]);
                // The translation row is left out because a normal is a direction. The result is
                // not normalised, so a scaling matrix also scales the normals.
                const Float4 normal = r0 * q.x + r1 * q.y + r2 * q.z;
                const float u = vertex.u, v = vertex.v;
                // The normal's store overwrites the position's unused lane, the texture coordinate the
                // normal's.
                std::memcpy(out, &position, sizeof position);
                // The order of the stores matters: the position fills floats 0 to 3, the normal 3
                // to 6, then u and v take 6 and 7. Storing the position last would destroy the
                // normal's x.
                std::memcpy(out + 3, &normal, sizeof normal);
                out[6] = u;
                out[7] = v;
                out += 8;
            }
            s.holder->Unlock(n);
        }
    }
}

void kxSkinnedMesh::SetGeometry(std::int32_t chunk)
{
    const kxSkinnedChunk& c = chunks[static_cast<std::size_t>(chunk)];
    for (std::size_t s = 0; s < c.streams.size(); ++s)
    {
        video->SetVertexBuffer(static_cast<std::int32_t>(s), c.streams[s].holder->vertices.get());
    }
    video->SetIndexBuffer(c.indexBuffer.get());
    video->SetVertexFormat(c.format.get());
}

void kxSkinnedMesh::Unlist()
{
    auto& list = LoadedSkinnedMeshes;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

kxSkinnedMeshInstance::kxSkinnedMeshInstance(const std::u16string& fileName, const std::u16string& textureSuffix)
{
    // The skeleton hands this set its matrices untransposed: they are multiplied here, not in a shader.
    noTranspose = true;
    // Bind calls the virtual UpdatePassMask; from this constructor's body that reaches the
    // override below.
    Bind(AcquireMesh(*gSkinnedModelFactory, LoadedSkinnedMeshes, fileName, textureSuffix));
}

std::int32_t kxSkinnedMeshInstance::UpdatePassMask(std::int32_t)
{
    // The mask is always built for key 0, matching the key Draw hands to DrawNode.
    return kxMeshInstance::UpdatePassMask(0);
}

void kxSkinnedMeshInstance::Render(const Matrix4& matrix, std::int32_t pass, std::int32_t)
{
    Draw(&matrix, 1, pass, 0);
}

void kxSkinnedMeshInstance::Draw(const Matrix4* matrices, std::int32_t matrixCount, std::int32_t pass, std::int32_t)
{
    if (pass < 0 || pass > 31)
    {
        return;
    }
    const std::int32_t bit = static_cast<std::int32_t>(1u << pass);
    if ((passMask & bit) == 0)
    {
        return;
    }
    // The cast holds because the constructor binds a kxSkinnedMesh. Skinning waits until the pass
    // tests have succeeded, so a pass the mesh does not use costs no vertex work, and it runs once
    // for all nodes.
    static_cast<kxSkinnedMesh*>(mesh)->Skin(matrices, matrixCount);
    for (const auto& node : nodes)
    {
        if (node->hidden || (mesh->parts[static_cast<std::size_t>(node->part)].passMask & bit) == 0)
        {
            continue;
        }
        // The bone matrices have already placed the vertices, so "World" must be identity or they
        // would be transformed twice. The node's own matrix is not applied.
        world.Identity();
        SetMatrix(worldId, &world);
        // Passes the instance as the parameter set, so shaders start their search there and not at
        // the node.
        DrawNode(*node, *this, pass, 0);
    }
}
