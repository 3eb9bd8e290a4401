#include "engine/render/mesh/GeometryChunk.h"

#include <algorithm>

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

std::unique_ptr<kxIndexBuffer> ReadIndexBuffer(kxStream& stream, kxVideo& video, std::int32_t vertexCount,
                                               std::int32_t& indexCount)
{
    indexCount = stream.ReadInt32();
    if (stream.Failed() || indexCount < 0 || static_cast<std::int64_t>(indexCount) * 4 > stream.Remaining())
    {
        return nullptr;
    }
    // One read for the whole list, converted straight into the locked buffer: per-index calls dominate
    // the load time of large meshes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(indexCount) * 4);
    stream.ReadBytes(bytes.data(), indexCount * 4);
    std::unique_ptr<kxIndexBuffer> buffer(video.CreateIndexBuffer(indexCount, vertexCount, false, true));
    void* target = buffer && indexCount > 0 ? buffer->Lock(kxRange{0, indexCount}, 0) : nullptr;
    const bool narrow = buffer && buffer->Is16Bit();
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(indexCount); ++i)
    {
        const auto index = static_cast<std::uint32_t>(LoadLE32(&bytes[i * 4]));
        highest = std::max(highest, index);
        if (target == nullptr)
        {
            continue;
        }
        if (narrow)
        {
            static_cast<std::uint16_t*>(target)[i] = static_cast<std::uint16_t>(index);
        }
        else
        {
            static_cast<std::uint32_t*>(target)[i] = index;
        }
    }
    if (target != nullptr)
    {
        buffer->Unlock();
    }
    if (indexCount > 0 && highest >= static_cast<std::uint32_t>(vertexCount))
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
