#pragma once
// Writes the records that world and mesh files share: geometry chunks, material parameters and markers.
// Every count is written from the data as given, so tests can build damaged records (a vertex count the
// streams do not hold, an index past the vertices) as easily as sound ones.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/render/mesh/Marker.h"
#include "platform/gfx/Types.h"

class kxOutputStream;

struct GeometryStreamData
{
    bool dynamic = false;
    std::int32_t stride = 0;
    std::vector<std::uint8_t> bytes;
};

struct GeometryChunkData
{
    std::vector<gfx::VertexElement> elements;
    std::int32_t vertexCount = 0;
    std::vector<GeometryStreamData> streams;
    std::vector<std::int32_t> indices;
};

struct MaterialParamData
{
    std::u16string name;
    // 1: texture, named by textureName; anything else: the value bytes.
    std::int32_t type = 1;
    std::u16string textureName;
    std::vector<std::uint8_t> value;

    static MaterialParamData Texture(std::u16string name, std::u16string file);
    static MaterialParamData Value(std::u16string name, std::int32_t type, std::vector<std::uint8_t> bytes);
};

// The element count, then the elements without the end marker.
void WriteVertexElements(kxOutputStream& out, const std::vector<gfx::VertexElement>& elements);
void WriteGeometryChunk(kxOutputStream& out, const GeometryChunkData& chunk);
void WriteMaterialParam(kxOutputStream& out, const MaterialParamData& param);
void WriteMarker(kxOutputStream& out, const kxMarker& marker);
void WriteVec3(kxOutputStream& out, const Vec3& v);
// x, y, z, w.
void WriteQuaternion(kxOutputStream& out, const Quaternion& q);

// Little-endian floats appended to a byte block (vertex data, value blocks).
void AppendFloats(std::vector<std::uint8_t>& bytes, std::initializer_list<float> values);
void AppendInt32(std::vector<std::uint8_t>& bytes, std::int32_t value);
