#include "engine/render/mesh/GeometryChunk.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Stream.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Video.h"

kxGeometryChunk::kxGeometryChunk() = default;

kxGeometryChunk::~kxGeometryChunk()
{
    indexBuffer.reset();
    vertexBuffers.clear();
    format.reset();
}

kxGeometryChunk::kxGeometryChunk(kxGeometryChunk&& other) noexcept
    : format(std::move(other.format)), vertexBuffers(std::move(other.vertexBuffers)),
      indexBuffer(std::move(other.indexBuffer)), vertexCount(other.vertexCount), indexCount(other.indexCount)
{
    other.vertexBuffers.clear();
    other.vertexCount = 0;
    other.indexCount = 0;
}

kxGeometryChunk& kxGeometryChunk::operator=(kxGeometryChunk&& other) noexcept
{
    if (this != &other)
    {
        indexBuffer = std::move(other.indexBuffer);
        vertexBuffers = std::move(other.vertexBuffers);
        format = std::move(other.format);
        other.vertexBuffers.clear();
        vertexCount = other.vertexCount;
        indexCount = other.indexCount;
        other.vertexCount = 0;
        other.indexCount = 0;
    }
    return *this;
}

bool ReadVertexElements(kxStream& stream, std::vector<gfx::VertexElement>& elements)
{
    elements.clear();
    const std::int32_t count = stream.ReadInt32();
    if (stream.Failed() || count < 0 || count > kMaxVertexElements ||
        static_cast<std::int64_t>(count) * 8 > stream.Remaining())
    {
        return false;
    }
    elements.resize(static_cast<std::size_t>(count));
    for (gfx::VertexElement& element : elements)
    {
        element.stream = static_cast<std::uint16_t>(stream.ReadInt16());
        element.offset = static_cast<std::uint16_t>(stream.ReadInt16());
        element.type = stream.ReadByte();
        element.method = stream.ReadByte();
        element.usage = stream.ReadByte();
        element.usageIndex = stream.ReadByte();
    }
    return !stream.Failed();
}

std::int32_t VertexElementSize(std::uint8_t type)
{
    switch (type)
    {
    case gfx::DeclFloat1:
    case gfx::DeclColor:
    case gfx::DeclUByte4:
    case gfx::DeclShort2:
    case gfx::DeclUByte4N:
    case gfx::DeclShort2N:
    case gfx::DeclUShort2N:
    case gfx::DeclUDec3:
    case gfx::DeclDec3N:
    case gfx::DeclFloat16x2:
        return 4;
    case gfx::DeclFloat2:
    case gfx::DeclShort4:
    case gfx::DeclShort4N:
    case gfx::DeclUShort4N:
    case gfx::DeclFloat16x4:
        return 8;
    case gfx::DeclFloat3:
        return 12;
    case gfx::DeclFloat4:
        return 16;
    default:
        return 0;
    }
}

bool VertexElementsFit(const std::vector<gfx::VertexElement>& elements, const std::vector<std::int32_t>& strides)
{
    for (const gfx::VertexElement& element : elements)
    {
        const std::int32_t size = VertexElementSize(element.type);
        if (element.stream >= strides.size() || size == 0 ||
            element.offset + size > strides[element.stream])
        {
            return false;
        }
    }
    return true;
}

namespace
{
// Indices are checked and stored in blocks of a fixed length, which the compiler vectorises. A 16-bit list
// is read in runs of up to 1 MB: few reads for the largest lists, and a bounded temporary.
constexpr std::size_t kIndexBlock = 1024;
constexpr std::int32_t kIndexRun = 256 * 1024;

// Stored indices are little-endian.
void IndicesToHost(std::uint32_t* indices, std::int32_t count)
{
    if constexpr (std::endian::native != std::endian::little)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::uint8_t bytes[4];
            std::memcpy(bytes, &indices[i], 4);
            indices[i] = static_cast<std::uint32_t>(LoadLE32(bytes));
        }
    }
}

// Stores the indices at `out` (which may be `indices` itself); non-zero when one is not below `limit`.
template <class Index>
std::uint32_t StoreIndices(const std::uint32_t* indices, std::size_t count, Index* out, std::uint32_t limit)
{
    std::uint32_t outside = 0;
    std::size_t i = 0;
    for (; i + kIndexBlock <= count; i += kIndexBlock)
    {
        const std::uint32_t* from = indices + i;
        Index* to = out + i;
        for (std::size_t j = 0; j < kIndexBlock; ++j)
        {
            outside |= from[j] >= limit;
            to[j] = static_cast<Index>(from[j]);
        }
    }
    for (; i < count; ++i)
    {
        outside |= indices[i] >= limit;
        out[i] = static_cast<Index>(indices[i]);
    }
    return outside;
}
} // namespace

std::unique_ptr<kxIndexBuffer> ReadIndexBuffer(kxStream& stream, kxVideo& video, std::int32_t vertexCount,
                                               std::int32_t& indexCount)
{
    indexCount = stream.ReadInt32();
    if (stream.Failed() || indexCount < 0 || static_cast<std::int64_t>(indexCount) * 4 > stream.Remaining())
    {
        return nullptr;
    }
    std::unique_ptr<kxIndexBuffer> buffer(video.CreateIndexBuffer(indexCount, vertexCount, false, true));
    void* target = buffer && indexCount > 0 ? buffer->Lock(kxRange{0, indexCount}, 0) : nullptr;
    const bool narrow = buffer && buffer->Is16Bit();
    // A 32-bit list is read straight into the buffer and checked there; a 16-bit one goes through a run
    // that the reads overwrite whole, so it is never cleared.
    auto* wide = narrow ? nullptr : static_cast<std::uint32_t*>(target);
    std::unique_ptr<std::uint32_t[]> run;
    if (wide == nullptr && indexCount > 0)
    {
        run = std::make_unique_for_overwrite<std::uint32_t[]>(
            static_cast<std::size_t>(std::min(indexCount, kIndexRun)));
    }
    const auto limit = static_cast<std::uint32_t>(std::max(vertexCount, 0));
    std::uint32_t outside = 0;
    for (std::int32_t first = 0; first < indexCount; first += kIndexRun)
    {
        const std::int32_t count = std::min(kIndexRun, indexCount - first);
        std::uint32_t* indices = wide != nullptr ? wide + first : run.get();
        stream.ReadBytes(indices, count * 4);
        IndicesToHost(indices, count);
        const auto n = static_cast<std::size_t>(count);
        outside |= narrow && target != nullptr
                       ? StoreIndices(indices, n, static_cast<std::uint16_t*>(target) + first, limit)
                       : StoreIndices(indices, n, indices, limit);
    }
    if (target != nullptr)
    {
        buffer->Unlock();
    }
    if (outside != 0)
    {
        return nullptr;
    }
    return buffer;
}

bool ReadGeometryChunk(kxStream& stream, kxVideo& video, kxGeometryChunk& chunk)
{
    std::vector<gfx::VertexElement> elements;
    if (!ReadVertexElements(stream, elements))
    {
        return false;
    }
    const std::int32_t vertexCount = stream.ReadInt32();
    const std::int32_t streamCount = stream.ReadInt32();
    // Each stream takes at least its flag and stride.
    if (stream.Failed() || vertexCount < 0 || streamCount < 0 || streamCount > kMaxVertexStreams ||
        streamCount * 5 > stream.Remaining())
    {
        return false;
    }
    chunk.vertexCount = vertexCount;
    chunk.vertexBuffers.clear();
    std::vector<std::int32_t> strides;
    for (std::int32_t s = 0; s < streamCount; ++s)
    {
        const bool dynamic = stream.ReadByte() != 0;
        const std::int32_t stride = stream.ReadInt32();
        const std::int64_t bytes = static_cast<std::int64_t>(stride) * vertexCount;
        if (stream.Failed() || stride < 0 || bytes > stream.Remaining())
        {
            return false;
        }
        strides.push_back(stride);
        std::unique_ptr<kxVertexBuffer> buffer(video.CreateVertexBuffer(stride, vertexCount, dynamic, true));
        void* target = buffer && bytes > 0 ? buffer->Lock(kxRange{0, vertexCount}, 0) : nullptr;
        if (target != nullptr)
        {
            stream.ReadBytes(target, static_cast<std::int32_t>(bytes));
            buffer->Unlock();
        }
        else
        {
            stream.Skip(static_cast<std::int32_t>(bytes));
        }
        chunk.vertexBuffers.push_back(std::move(buffer));
    }
    if (!VertexElementsFit(elements, strides))
    {
        return false;
    }
    chunk.format.reset(video.GetVertexFormat(elements));
    chunk.indexBuffer = ReadIndexBuffer(stream, video, vertexCount, chunk.indexCount);
    return chunk.indexBuffer != nullptr && !stream.Failed();
}

void SetGeometryChunk(kxVideo& video, const kxGeometryChunk& chunk)
{
    for (std::size_t s = 0; s < chunk.vertexBuffers.size(); ++s)
    {
        video.SetVertexBuffer(static_cast<std::int32_t>(s), chunk.vertexBuffers[s].get());
    }
    video.SetIndexBuffer(chunk.indexBuffer.get());
    video.SetVertexFormat(chunk.format.get());
}
