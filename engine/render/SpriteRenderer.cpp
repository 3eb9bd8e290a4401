/*
 * Draws textured quads, filled rectangles and text by writing vertices in pixel coordinates into
 * dynamic buffers. Each draw call runs BeginBatch, which locks the buffers and fixes the texture
 * and screen sizes, then writes its quads, then calls Flush, which unlocks, binds and draws. Quads
 * may be written only between a successful BeginBatch and its Flush. The renderer is also a
 * parameter set: Flush stores the texture and world matrix in it, and the shared effects find them
 * through their parent link. Anchor flags shift a position by parts of the element's size and of
 * the screen, both in virtual units when a virtual resolution is set.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Font.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"

namespace
{

// The live renderers: the first makes the shared effects and parents them; they go with the last.
std::vector<kxSpriteRenderer*>& Renderers()
{
    // A function-local static is built on first use, so a renderer created during static
    // initialisation still finds the list ready.
    static std::vector<kxSpriteRenderer*> renderers;
    return renderers;
}

constexpr std::int32_t kTriangleList = 4;

// Indexed by the digit after '^' in a text. Entry 7, white, is also the starting colour, so text
// without codes keeps the caller's colour when the two are multiplied.
const Colour kTextColours[8] = {
    {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
};

// Moves a position by an element's own size.
Vec2 ElementOffset(std::int32_t flags, float width, float height)
{
    // An element 40 high moves up by 20 with kAnchorHalfY and by 40 with kAnchorFullY; if both
    // flags are set, the half wins. The horizontal flags work the same way and independently.
    Vec2 offset;
    if (flags & kAnchorHalfY)
    {
        offset.y = -height / 2.0f;
    }
    else if (flags & kAnchorFullY)
    {
        offset.y = -height;
    }
    if (flags & kAnchorHalfX)
    {
        offset.x = -width / 2.0f;
    }
    else if (flags & kAnchorFullX)
    {
        offset.x = -width;
    }
    return offset;
}

} // namespace

kxSpriteRenderer::kxSpriteRenderer(kxVideo* device) : video(device), world(IdentityMatrix)
{
    vertexHolder = video->CreateDynamicVertexBuffer(sizeof(kxOverlayVertex), kVertexCount, true);
    indexHolder = video->CreateDynamicIndexBuffer(kIndexCount, kVertexCount, true);
    // The offsets 0, 8 and 12 must match the layout of kxOverlayVertex: two position floats, a
    // packed colour, two texture coordinates. WriteCorners fills the vertices in that order.
    vertexFormat.reset(video->GetVertexFormat({
        {0, 0, gfx::DeclFloat2, 0, gfx::UsagePosition, 0},
        {0, 8, gfx::DeclColor, 0, gfx::UsageColor, 0},
        {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
    }));
    worldId = AddParameter(u"World", 3, false);
    textureId = AddParameter(u"Tex0", 3, false);

    kxTextureDesc desc;
    desc.format = kxFormatR8G8B8;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = 1;
    // A single white texel lets FillRect take the same textured path as an image. Creation may
    // fail, in which case the upload is skipped.
    whiteTexture = video->CreateTexture(desc);
    if (whiteTexture != nullptr)
    {
        std::uint8_t white[4] = {255, 255, 255, 255};
        whiteTexture->UploadLevel(Rect{0.0f, 0.0f, 1.0f, 1.0f}, 0, kxLockedLevel{white, 3}, kxFormatR8G8B8);
    }

    // Tested before this renderer joins the list, so it is true only when no other renderer is
    // alive.
    if (Renderers().empty())
    {
        solidShader = video->CreateShader(u"kxSprite_Solid.KXS");
        alphaShader = video->CreateShader(u"kxSprite_Alpha.KXS");
        addShader = video->CreateShader(u"kxSprite_Add.KXS");
        for (kxShader* s : {solidShader, alphaShader, addShader})
        {
            if (s != nullptr)
            {
                // As parent, this renderer supplies the effects with the "World" and "Tex0" values
                // that Flush stores. An effect that could not be created is skipped.
                s->SetParent(this);
            }
        }
    }
    Renderers().push_back(this);
}

kxSpriteRenderer::~kxSpriteRenderer()
{
    auto& renderers = Renderers();
    // Must come first: below, an empty list means that this was the last renderer, and front() has
    // to be one that lives on.
    renderers.erase(std::remove(renderers.begin(), renderers.end(), this), renderers.end());
    for (kxShader** s : {&solidShader, &alphaShader, &addShader})
    {
        if (*s == nullptr)
        {
            continue;
        }
        // The last renderer deletes the effects. Otherwise those still parented here are handed to
        // a surviving renderer, so that they do not keep a parent that is gone.
        if (renderers.empty())
        {
            delete *s;
            *s = nullptr;
        }
        else if ((*s)->parent == this)
        {
            (*s)->SetParent(renderers.front());
        }
    }
    delete whiteTexture;
}

void kxSpriteRenderer::SetVirtualResolution(std::int32_t width, std::int32_t height)
{
    // Both values are used as divisors later, so zero and negative sizes are refused and the
    // previous setting stays in force.
    if (width <= 0 || height <= 0)
    {
        LogWarning(gLog, "kxSpriteRenderer: virtual resolution %d x %d refused", width, height);
        return;
    }
    virtualWidth = width;
    virtualHeight = height;
    virtualResolution = true;
    scaleX = static_cast<float>(video->width / width);
    scaleY = static_cast<float>(video->height / height);
}

void kxSpriteRenderer::ResetVirtualResolution()
{
    virtualResolution = false;
    scaleX = 1.0f;
    scaleY = 1.0f;
}

void kxSpriteRenderer::SetViewport(kxParameterSet* parameters, const Rect& rect, float minZ, float maxZ)
{
    Rect scaled = rect;
    // Turns virtual units into device pixels: with a virtual width of 800 on a 1600 wide screen, a
    // left edge of 100 becomes 200. The rectangle passes unchanged when no virtual resolution is
    // set or the screen has no size.
    if (virtualResolution && video->width > 0 && video->height > 0)
    {
        const float sx = static_cast<float>(video->width) / static_cast<float>(virtualWidth);
        const float sy = static_cast<float>(video->height) / static_cast<float>(virtualHeight);
        scaled = {rect.left * sx, rect.top * sy, rect.right * sx, rect.bottom * sy};
    }
    video->SetViewport(parameters, scaled, minZ, maxZ);
}

Colour kxSpriteRenderer::MultiplyColor(const Colour& a, const Colour& b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

std::uint32_t kxSpriteRenderer::PackColour(const Colour& c)
{
    return c.ToArgb();
}

// Half the viewport in the units callers draw in. A viewport covering a 1600 wide screen gives
// 800, and a virtual width of 800 reduces that to 400. ScreenOffset and WriteCorners both depend
// on it, so it has to run after a change of viewport and before either of them.
void kxSpriteRenderer::ComputeHalfSize()
{
    const Rect& viewport = video->viewport;
    halfWidth = (viewport.right - viewport.left) / 2.0f;
    halfHeight = (viewport.bottom - viewport.top) / 2.0f;
    if (virtualResolution && video->width > 0 && video->height > 0)
    {
        halfWidth *= static_cast<float>(virtualWidth) / static_cast<float>(video->width);
        halfHeight *= static_cast<float>(virtualHeight) / static_cast<float>(video->height);
    }
}

// The screen's counterpart of ElementOffset, with positive steps. With full anchors on both sides,
// an image 100 wide on an 800 wide screen at position 0 starts at 0 - 100 + 800 = 700, flush with
// the right edge. The half sizes must be current.
Vec2 kxSpriteRenderer::ScreenOffset(std::int32_t flags) const
{
    Vec2 offset;
    if (flags & kAnchorHalfY)
    {
        offset.y = halfHeight;
    }
    else if (flags & kAnchorFullY)
    {
        offset.y = 2.0f * halfHeight;
    }
    if (flags & kAnchorHalfX)
    {
        offset.x = halfWidth;
    }
    else if (flags & kAnchorFullX)
    {
        offset.x = 2.0f * halfWidth;
    }
    return offset;
}

// On success the buffers stay locked until Flush, so the caller must call it. On failure nothing
// stays locked and Flush must not be called. `quads` is the room reserved, and writing more would
// run past the locked part.
bool kxSpriteRenderer::BeginBatch(std::int32_t quads, kxTexture* batchTexture, kxShader* batchShader)
{
    // The frame is fetched once per batch, so the size used for the texture coordinates and the
    // texture bound in Flush belong to the same frame.
    texture = batchTexture != nullptr ? batchTexture->GetFrame() : nullptr;
    shader = batchShader;
    textureWidth = texture != nullptr ? texture->GetWidth() : 0.0f;
    textureHeight = texture != nullptr ? texture->GetHeight() : 0.0f;
    // The sizes are divisors in WriteCorners; 1 stands in when there is no texture or it reports
    // no size.
    if (textureWidth <= 0.0f)
    {
        textureWidth = 1.0f;
    }
    if (textureHeight <= 0.0f)
    {
        textureHeight = 1.0f;
    }
    ComputeHalfSize();
    if (!indexHolder || !vertexHolder || !indexHolder->indices || !vertexHolder->vertices)
    {
        return false;
    }
    indices = static_cast<std::uint16_t*>(indexHolder->Lock(6 * quads));
    vertices = static_cast<kxOverlayVertex*>(vertexHolder->Lock(4 * quads));
    quadCount = 0;
    if (indices == nullptr || vertices == nullptr)
    {
        // Give back whatever was locked so the holders stay usable.
        if (indices != nullptr)
        {
            // Nothing was written, so zero elements are handed back.
            indexHolder->Unlock(0);
        }
        if (vertices != nullptr)
        {
            vertexHolder->Unlock(0);
        }
        indices = nullptr;
        vertices = nullptr;
        return false;
    }
    return true;
}

// Appends one quad to the open batch. The corners run top left, bottom left, bottom right, top
// right, and the texture coordinates follow the same order, so a caller that lists corners
// differently turns or mirrors the image.
void kxSpriteRenderer::WriteCorners(const Vec2 corners[4], const Rect& source, const Colour& colour)
{
    const std::uint32_t packed = PackColour(colour);
    // Half a texel is added to both edges, so an edge at texel 0 of a 128 wide texture maps to 0.5
    // / 128, the centre of that texel.
    const float u0 = (source.left + 0.5f) / textureWidth;
    const float v0 = (source.top + 0.5f) / textureHeight;
    const float u1 = (source.right + 0.5f) / textureWidth;
    const float v1 = (source.bottom + 0.5f) / textureHeight;
    const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
    kxOverlayVertex* quad = vertices + 4 * quadCount;
    for (int i = 0; i < 4; ++i)
    {
        // Pixels become clip space: with halfWidth 400, x of 0, 400 and 800 gives -1, 0 and 1. Y
        // is turned over because pixels count downwards and clip space upwards.
        quad[i] = {corners[i].x / halfWidth - 1.0f, 1.0f - corners[i].y / halfHeight, packed, uv[i][0],
                   uv[i][1]};
    }
    // Indices are 16 bits wide, so the batch's vertex numbers must stay below 65536. The second
    // quad starts at vertex 4, and its triangles are 4, 6, 5 and 4, 7, 6, which share the diagonal
    // and wind the same way.
    const auto base = static_cast<std::uint16_t>(4 * quadCount);
    std::uint16_t* index = indices + 6 * quadCount;
    index[0] = base;
    index[1] = static_cast<std::uint16_t>(base + 2);
    index[2] = static_cast<std::uint16_t>(base + 1);
    index[3] = base;
    index[4] = static_cast<std::uint16_t>(base + 3);
    index[5] = static_cast<std::uint16_t>(base + 2);
    ++quadCount;
}

// Draws at the source's own size, one unit per texel, with `p` as the top left corner.
void kxSpriteRenderer::WriteQuad(const Rect& source, const Vec2& p, const Colour& colour)
{
    const float w = source.right - source.left;
    const float h = source.bottom - source.top;
    const Vec2 corners[4] = {{p.x, p.y}, {p.x, p.y + h}, {p.x + w, p.y + h}, {p.x + w, p.y}};
    WriteCorners(corners, source, colour);
}

void kxSpriteRenderer::Flush()
{
    const std::int32_t n = quadCount;
    // The counts are what was really written, which may be less than BeginBatch reserved.
    // Unlocking comes before the draw, and the pointers are cleared because they are no longer
    // valid.
    indexHolder->Unlock(6 * n);
    vertexHolder->Unlock(4 * n);
    indices = nullptr;
    vertices = nullptr;
    // The values are stored before the shader is set, so that an effect that has this renderer as
    // a parent finds the current batch's texture and matrix.
    SetTexture(textureId, texture);
    SetMatrix(worldId, &world);
    video->SetVertexBuffer(0, vertexHolder->vertices.get());
    video->SetIndexBuffer(indexHolder->indices.get());
    video->SetVertexFormat(vertexFormat.get());
    video->SetShader(shader, 0, 0);
    video->DrawIndexed(kxRange{0, 6 * n}, kxRange{0, 4 * n}, kTriangleList);
}

void kxSpriteRenderer::DrawImage(kxTexture* image, const Rect& source, const Vec2& position,
                                 const Colour& colour, kxShader* batchShader)
{
    if (BeginBatch(1, image, batchShader))
    {
        WriteQuad(source, position, colour);
        Flush();
    }
}

void kxSpriteRenderer::DrawImageScaled(kxTexture* image, const Rect& source, const Rect& d,
                                       const Colour& colour, kxShader* batchShader)
{
    if (BeginBatch(1, image, batchShader))
    {
        const Vec2 corners[4] = {{d.left, d.top}, {d.left, d.bottom}, {d.right, d.bottom}, {d.right, d.top}};
        WriteCorners(corners, source, colour);
        Flush();
    }
}

void kxSpriteRenderer::FillRect(const Rect& r, const Colour& colour, kxShader* batchShader)
{
    // The empty source gives all four corners the same texture coordinate, so the whole rectangle
    // samples one point of the white texture.
    DrawImageScaled(whiteTexture, Rect{}, r, colour, batchShader);
}

void kxSpriteRenderer::DrawImageAnchored(kxTexture* image, const Rect& source, std::int32_t elementFlags,
                                         const Vec2& position, std::int32_t screenFlags, const Colour& colour,
                                         kxShader* batchShader)
{
    if (!BeginBatch(1, image, batchShader))
    {
        return;
    }
    const Vec2 own = ElementOffset(elementFlags, source.right - source.left, source.bottom - source.top);
    // Relies on BeginBatch having just refreshed the half sizes, so it cannot move above that
    // call.
    const Vec2 screen = ScreenOffset(screenFlags);
    WriteQuad(source, Vec2{position.x + own.x + screen.x, position.y + own.y + screen.y}, colour);
    Flush();
}

void kxSpriteRenderer::FillRectAnchored(const Rect& r, std::int32_t screenFlags, const Colour& colour,
                                        kxShader* batchShader)
{
    // The offset is needed before FillRect opens its batch, so the half sizes are computed here as
    // well.
    ComputeHalfSize();
    const Vec2 screen = ScreenOffset(screenFlags);
    FillRect(Rect{r.left + screen.x, r.top + screen.y, r.right + screen.x, r.bottom + screen.y}, colour,
             batchShader);
}

void kxSpriteRenderer::DrawImageRotated(kxTexture* image, const Rect& source, std::int32_t elementFlags,
                                        const Vec2& centre, const kxRotation& rotation,
                                        std::int32_t screenFlags, const Colour& colour, kxShader* batchShader)
{
    // The image is tested here because its size is read below; BeginBatch itself accepts a null
    // texture.
    if (image == nullptr || !BeginBatch(1, image, batchShader))
    {
        return;
    }
    // The quad takes the image's full size, not that of `source`, which only selects the texels. A
    // smaller source is therefore stretched over the whole quad.
    const float w = image->GetImageWidth();
    const float h = image->GetImageHeight();
    const Vec2 own = ElementOffset(elementFlags, w, h);
    const Vec2 screen = ScreenOffset(screenFlags);
    // Without element flags this point is the middle of the quad, as the corners below lie around
    // zero. An element anchor moves the pivot along with the image.
    const Vec2 q{centre.x + own.x + screen.x, centre.y + own.y + screen.y};
    const Vec2 local[4] = {
        {-w / 2.0f, -h / 2.0f}, {-w / 2.0f, h / 2.0f}, {w / 2.0f, h / 2.0f}, {w / 2.0f, -h / 2.0f}};
    Vec2 corners[4];
    for (int i = 0; i < 4; ++i)
    {
        // Each corner is turned about the origin first and moved to the pivot afterwards; the
        // other order would swing the image around the screen's corner.
        corners[i] = {q.x + rotation.a * local[i].x + rotation.c * local[i].y,
                      q.y + rotation.b * local[i].x + rotation.d * local[i].y};
    }
    WriteCorners(corners, source, colour);
    Flush();
}

// Walks the range one character at a time and draws each glyph as a batch of its own, since glyphs
// may lie on different textures. '^' with a digit from 0 to 7 changes the colour, "^^" draws one
// '^', and '^' before anything else is dropped with that character. A '^' that ends the range is
// drawn as it is.
void kxSpriteRenderer::DrawText(const std::u16string& text, const kxTextRange& range, kxFont* font,
                                const Vec2& position, std::int32_t screenFlags, const Colour& colour,
                                kxShader* batchShader, bool shadow)
{
    if (font == nullptr)
    {
        return;
    }
    // The pen's start needs the screen offset before any batch is open, so the half sizes cannot
    // be left to BeginBatch.
    ComputeHalfSize();
    const Vec2 screen = ScreenOffset(screenFlags);
    Vec2 pen{position.x - font->spacing + screen.x, position.y - font->spacingY + screen.y};
    const Colour shadowColour{0.0f, 0.0f, 0.0f, colour.a / 2.0f};
    Colour current = kTextColours[7];

    const auto length = static_cast<std::int32_t>(text.size());
    // A start outside the text is moved to its nearest end, and a negative count draws nothing.
    // With 10 characters, first 8 and count 5 end at 10. The sum is formed in 64 bits so that a
    // huge count cannot overflow.
    const std::int32_t begin = std::clamp(range.first, 0, length);
    const std::int32_t end = range.count < 0 ? begin
                                             : static_cast<std::int32_t>(std::min<std::int64_t>(
                                                   length, static_cast<std::int64_t>(begin) + range.count));
    for (std::int32_t i = begin; i < end; ++i)
    {
        char16_t c = text[i];
        if (c == 0)
        {
            break;
        }
        if (c == u'^' && i + 1 < end)
        {
            // Steps over the character after '^' in either case. When it is a second '^', control
            // falls through with c still '^', which is then drawn as a glyph.
            const char16_t next = text[++i];
            if (next != u'^')
            {
                if (next >= u'0' && next <= u'7')
                {
                    current = kTextColours[next - u'0'];
                }
                continue;
            }
        }
        const kxGlyph* glyph = font->FindGlyph(c);
        // A character the font lacks takes no room: the pen does not move.
        if (glyph == nullptr)
        {
            continue;
        }
        if (glyph->texture != nullptr && BeginBatch(shadow ? 2 : 1, glyph->texture, batchShader))
        {
            const Rect source{static_cast<float>(static_cast<std::int32_t>(glyph->left)),
                              static_cast<float>(static_cast<std::int32_t>(glyph->top)),
                              static_cast<float>(static_cast<std::int32_t>(glyph->right)),
                              static_cast<float>(static_cast<std::int32_t>(glyph->bottom))};
            if (shadow)
            {
                // Written first, so the glyph's own quad is drawn over it. The shadow stays black
                // at half the caller's opacity, whatever colour code is in force.
                WriteQuad(source, Vec2{pen.x + 5.0f, pen.y + 2.0f}, shadowColour);
            }
            WriteQuad(source, pen, MultiplyColor(current, colour));
            Flush();
        }
        // Moves on even when nothing was drawn, so a glyph without a texture still leaves its gap.
        pen.x += glyph->advance;
    }
}

void kxSpriteRenderer::DrawTextRange(const std::u16string& text, const kxTextRange& range, kxFont* font,
                                     const Vec2& position, const Colour& colour, kxShader* batchShader,
                                     bool shadow)
{
    // Screen flags of 0 add no anchor offset, so the position counts from the viewport's top left
    // corner.
    DrawText(text, range, font, position, 0, colour, batchShader, shadow);
}

void kxSpriteRenderer::DrawString(const std::u16string& text, kxFont* font, const Vec2& position,
                                  const Colour& colour, kxShader* batchShader, bool shadow)
{
    // The range spans the whole string, though DrawText still stops at the first null character.
    DrawText(text, kxTextRange{0, static_cast<std::int32_t>(text.size())}, font, position, 0, colour,
             batchShader, shadow);
}

void kxSpriteRenderer::DrawTextAnchored(const std::u16string& text, const kxTextRange& range, kxFont* font,
                                        const Vec2& position, std::int32_t screenFlags, const Colour& colour,
                                        kxShader* batchShader, bool shadow)
{
    DrawText(text, range, font, position, screenFlags, colour, batchShader, shadow);
}

void kxSpriteRenderer::DrawStringAnchored(const std::u16string& text, kxFont* font, const Vec2& position,
                                          std::int32_t screenFlags, const Colour& colour,
                                          kxShader* batchShader, bool shadow)
{
    DrawText(text, kxTextRange{0, static_cast<std::int32_t>(text.size())}, font, position, screenFlags,
             colour, batchShader, shadow);
}
