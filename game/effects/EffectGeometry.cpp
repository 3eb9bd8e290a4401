/*
 * Shared building blocks for effects drawn as quads: a coloured vertex layout, an index buffer
 * that turns every four vertices into two triangles, and a stream that joins both with a dynamic
 * vertex buffer. A user of the stream locks it, writes the vertices, unlocks it with the number of
 * quads written, then binds it before drawing.
 */
#include "game/effects/EffectGeometry.h"

#include "engine/render/DeviceResource.h"
#include "engine/render/Video.h"

kxColourVertexLayout ColourVertexLayout(const kxVideo& video)
{
    const bool floats = (video.deviceFlags & kVideoHardwareTransform) != 0;
    // Position takes 12 bytes and texture coordinates 8; the colour between them takes 16 as four
    // floats or 4 when packed, giving 36 or 24.
    return kxColourVertexLayout{floats, floats ? 36 : 24};
}

kxVertexFormat* CreateColourVertexFormat(kxVideo& video, const kxColourVertexLayout& layout)
{
    const std::uint8_t colourType = layout.floatColours ? gfx::DeclFloat4 : gfx::DeclColor;
    // Texture coordinates follow the colour: 12 + 16 = 28, or 12 + 4 = 16. Keep this in step with
    // the stride in ColourVertexLayout.
    const std::uint16_t uvOffset = layout.floatColours ? 28 : 16;
    return video.GetVertexFormat({
        {0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
        {0, 12, colourType, 0, gfx::UsageColor, 0},
        {0, uvOffset, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
    });
}

std::unique_ptr<kxIndexBuffer> CreateQuadIndexBuffer(kxVideo& video, std::int32_t quads)
{
    std::unique_ptr<kxIndexBuffer> buffer(video.CreateIndexBuffer(quads * 6, quads * 4, false, true));
    // The loop below writes 16-bit indices, so a buffer of any other width is refused.
    if (buffer == nullptr || !buffer->Is16Bit())
    {
        return nullptr;
    }
    auto* indices = static_cast<std::uint16_t*>(buffer->Lock(kxRange{0, quads * 6}, 0));
    if (indices == nullptr)
    {
        return nullptr;
    }
    for (std::int32_t q = 0; q < quads; ++q)
    {
        // Quad 1 gets the indices 4, 5, 6 and 5, 7, 6: its triangles share the edge between the
        // second and third corners, so corners must come in zigzag order, not around the rim.
        const auto v = static_cast<std::uint16_t>(4 * q);
        std::uint16_t* out = indices + 6 * q;
        out[0] = v;
        out[1] = static_cast<std::uint16_t>(v + 1);
        out[2] = static_cast<std::uint16_t>(v + 2);
        out[3] = static_cast<std::uint16_t>(v + 1);
        out[4] = static_cast<std::uint16_t>(v + 3);
        out[5] = static_cast<std::uint16_t>(v + 2);
    }
    buffer->Unlock();
    return buffer;
}

kxQuadStream::kxQuadStream(std::int32_t quads) : video(gVideo)
{
    if (video == nullptr)
    {
        return;
    }
    layout = ColourVertexLayout(*video);
    format.reset(CreateColourVertexFormat(*video, layout));
    stream = video->CreateDynamicVertexBuffer(layout.stride, 4 * quads, true);
    indices = CreateQuadIndexBuffer(*video, quads);
}

kxQuadStream::~kxQuadStream() = default;

std::uint8_t* kxQuadStream::Lock(std::int32_t quads)
{
    // Null when the stream is not ready, so check the result before writing; Unlock has no such
    // test and must only follow a successful Lock.
    return Ready() ? static_cast<std::uint8_t*>(stream->Lock(4 * quads)) : nullptr;
}

void kxQuadStream::Unlock(std::int32_t quads)
{
    stream->Unlock(4 * quads);
}

void kxQuadStream::Bind()
{
    video->SetVertexBuffer(0, stream->vertices.get());
    video->SetIndexBuffer(indices.get());
    video->SetVertexFormat(format.get());
}
