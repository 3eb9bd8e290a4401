#pragma once
// Render geometry as world and mesh files store it: a vertex layout, one or more vertex streams and a
// triangle index list, read straight into device buffers. Readers check every count against the bytes
// left before anything is created, and the layout and indices against the streams, so a chunk that loads
// can be drawn without the device reading outside its buffers.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Types.h"

class kxIndexBuffer;
class kxStream;
class kxVertexBuffer;
class kxVertexFormat;
class kxVideo;

// Limits of the device: streams per draw, elements per vertex layout.
constexpr std::int32_t kMaxVertexStreams = 16;
constexpr std::int32_t kMaxVertexElements = 64;

struct kxGeometryChunk
{
    kxGeometryChunk();
    // Index buffer, then the vertex buffers, then the vertex format.
    ~kxGeometryChunk();
    // Moving hands the buffers and format over; the source is left without them.
    kxGeometryChunk(kxGeometryChunk&& other) noexcept;
    kxGeometryChunk& operator=(kxGeometryChunk&& other) noexcept;

    std::unique_ptr<kxVertexFormat> format;
    // Stream i at position i.
    std::vector<std::unique_ptr<kxVertexBuffer>> vertexBuffers;
    std::unique_ptr<kxIndexBuffer> indexBuffer;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
};

// The element list (without its end marker). False when the count is negative, above the device's limit
// or beyond the bytes left.
bool ReadVertexElements(kxStream& stream, std::vector<gfx::VertexElement>& elements);

// The byte size of a vertex element type; 0 for a type the device does not know.
std::int32_t VertexElementSize(std::uint8_t type);

// True when every element names a stream below the stream count, has a known type and lies inside its
// stream's stride.
bool VertexElementsFit(const std::vector<gfx::VertexElement>& elements, const std::vector<std::int32_t>& strides);

// The index count and indices into a new index buffer for vertexCount vertices (16-bit up to 65536
// vertices). Null when the count is beyond the bytes left or an index is not below vertexCount.
std::unique_ptr<kxIndexBuffer> ReadIndexBuffer(kxStream& stream, kxVideo& video, std::int32_t vertexCount,
                                               std::int32_t& indexCount);

// Sets the chunk's vertex buffers (stream i from buffer i), index buffer and vertex format on the video.
void SetGeometryChunk(kxVideo& video, const kxGeometryChunk& chunk);

// Reads one chunk: the vertex format from the element list, one vertex buffer per stream (dynamic when
// its flag is set) filled from the file, then the index buffer. False on bad bytes; the chunk then holds
// whatever was made before the fault.
bool ReadGeometryChunk(kxStream& stream, kxVideo& video, kxGeometryChunk& chunk);
