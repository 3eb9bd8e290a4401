#pragma once
// What the effects that stream camera-facing or ground-laid quads share: the vertex of position, colour and
// texture coordinate, whose colour is four floats when the device processes vertices in hardware and one
// packed colour otherwise, and the static index buffer that joins every four vertices into a quad.
#include <cstdint>
#include <memory>

#include "engine/maths/Maths.h"

class kxIndexBuffer;
class kxVertexFormat;
class kxVideo;
struct kxDynamicBuffer;

struct kxColourVertexLayout
{
    // Four floats per colour; else bytes blue, green, red, alpha.
    bool floatColours = true;
    std::int32_t stride = 36;
};

// The layout the device asks for: 36 bytes a vertex with float colours, 24 with packed ones.
kxColourVertexLayout ColourVertexLayout(const kxVideo& video);
// Position at byte 0, colour at byte 12, texture coordinate after the colour.
kxVertexFormat* CreateColourVertexFormat(kxVideo& video, const kxColourVertexLayout& layout);

// Writes one vertex at `out` and returns the address of the next.
inline std::uint8_t* WriteColourVertex(std::uint8_t* out, const kxColourVertexLayout& layout,
                                       const Vec3& position, const Colour& colour, float u, float v)
{
    float* f = reinterpret_cast<float*>(out);
    f[0] = position.x;
    f[1] = position.y;
    f[2] = position.z;
    if (layout.floatColours)
    {
        f[3] = colour.r;
        f[4] = colour.g;
        f[5] = colour.b;
        f[6] = colour.a;
        f[7] = u;
        f[8] = v;
        return out + 36;
    }
    // 0xAARRGGBB stored little-endian: blue, green, red, alpha in memory.
    const std::uint32_t packed = colour.ToArgb();
    out[12] = static_cast<std::uint8_t>(packed);
    out[13] = static_cast<std::uint8_t>(packed >> 8);
    out[14] = static_cast<std::uint8_t>(packed >> 16);
    out[15] = static_cast<std::uint8_t>(packed >> 24);
    f[4] = u;
    f[5] = v;
    return out + 24;
}

// A static buffer of 6 indices per quad: quad q uses 4q, 4q + 1, 4q + 2, 4q + 1, 4q + 3, 4q + 2. Null when
// the buffer cannot be made or filled.
std::unique_ptr<kxIndexBuffer> CreateQuadIndexBuffer(kxVideo& video, std::int32_t quads);

// A streaming vertex buffer of quads in the device's colour layout over the static quad index buffer: what
// the particle and decal renderers draw from.
struct kxQuadStream
{
    // On the program's video for `quads` quads; empty without a video.
    explicit kxQuadStream(std::int32_t quads);
    ~kxQuadStream();
    kxQuadStream(const kxQuadStream&) = delete;
    kxQuadStream& operator=(const kxQuadStream&) = delete;

    bool Ready() const { return stream != nullptr && indices != nullptr; }
    // 4 x quads vertices by the streaming rule; null when they cannot be had.
    std::uint8_t* Lock(std::int32_t quads);
    // Unlocks what Lock gave: the following draws start at its first vertex.
    void Unlock(std::int32_t quads);
    // The buffer on stream 0, the quad indices and the vertex format.
    void Bind();

    kxVideo* video = nullptr;
    kxColourVertexLayout layout;
    std::unique_ptr<kxVertexFormat> format;
    std::unique_ptr<kxDynamicBuffer> stream;
    std::unique_ptr<kxIndexBuffer> indices;
};
