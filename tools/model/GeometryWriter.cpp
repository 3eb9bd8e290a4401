/*
 * Writes geometry and material data to a stream field by field, so the order of the calls is the
 * stored layout. WriteGeometryChunk begins with WriteVertexElements and adds the streams and
 * indices itself; WriteMarker ends in WriteVec3. AppendFloats and AppendInt32 fill memory instead,
 * building the byte blocks that a stream or a parameter value carries later.
 */
#include "tools/model/GeometryWriter.h"

#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Stream.h"

MaterialParamData MaterialParamData::Texture(std::u16string name, std::u16string file)
{
    MaterialParamData param;
    param.name = std::move(name);
    param.type = 1;
    param.textureName = std::move(file);
    return param;
}

MaterialParamData MaterialParamData::Value(std::u16string name, std::int32_t type, std::vector<std::uint8_t> bytes)
{
    MaterialParamData param;
    param.name = std::move(name);
    param.type = type;
    param.value = std::move(bytes);
    return param;
}

void WriteVertexElements(kxOutputStream& out, const std::vector<gfx::VertexElement>& elements)
{
    out.WriteInt32(static_cast<std::int32_t>(elements.size()));
    for (const gfx::VertexElement& element : elements)
    {
        out.WriteInt16(static_cast<std::int16_t>(element.stream));
        out.WriteInt16(static_cast<std::int16_t>(element.offset));
        out.WriteByte(element.type);
        out.WriteByte(element.method);
        out.WriteByte(element.usage);
        out.WriteByte(element.usageIndex);
    }
}

void WriteGeometryChunk(kxOutputStream& out, const GeometryChunkData& chunk)
{
    WriteVertexElements(out, chunk.elements);
    out.WriteInt32(chunk.vertexCount);
    out.WriteInt32(static_cast<std::int32_t>(chunk.streams.size()));
    for (const GeometryStreamData& stream : chunk.streams)
    {
        // No byte length is stored with a stream: only its stride times the vertex count above
        // tells where the next stream or the index count begins.
        out.WriteByte(stream.dynamic ? 1 : 0);
        out.WriteInt32(stream.stride);
        out.Write(stream.bytes.data(), stream.bytes.size());
    }
    out.WriteInt32(static_cast<std::int32_t>(chunk.indices.size()));
    for (std::int32_t index : chunk.indices)
    {
        out.WriteInt32(index);
    }
}

void WriteMaterialParam(kxOutputStream& out, const MaterialParamData& param)
{
    out.WriteString(param.name);
    out.WriteInt32(param.type);
    // A texture parameter ends after its file name; it gets no size field, and any value bytes it
    // holds are not written.
    if (param.type == 1)
    {
        out.WriteString(param.textureName);
        return;
    }
    out.WriteInt32(static_cast<std::int32_t>(param.value.size()));
    out.Write(param.value.data(), param.value.size());
}

void WriteMarker(kxOutputStream& out, const kxMarker& marker)
{
    out.WriteString(marker.name);
    WriteVec3(out, marker.first);
    WriteVec3(out, marker.second);
}

void WriteVec3(kxOutputStream& out, const Vec3& v)
{
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

void WriteQuaternion(kxOutputStream& out, const Quaternion& q)
{
    out.WriteFloat(q.x);
    out.WriteFloat(q.y);
    out.WriteFloat(q.z);
    out.WriteFloat(q.w);
}

void AppendFloats(std::vector<std::uint8_t>& bytes, std::initializer_list<float> values)
{
    for (float value : values)
    {
        std::uint32_t bits;
        // The float's bits are copied, not converted: 1.0f becomes 0x3F800000, appended as 00 00
        // 80 3F.
        std::memcpy(&bits, &value, 4);
        AppendInt32(bytes, static_cast<std::int32_t>(bits));
    }
}

void AppendInt32(std::vector<std::uint8_t>& bytes, std::int32_t value)
{
    // The old size is kept as an offset because resize may move the buffer. A block of 12 bytes
    // grows to 16 and the value fills bytes 12 to 15.
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    StoreLE32(&bytes[at], value);
}
