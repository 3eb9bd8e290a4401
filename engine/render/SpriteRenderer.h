#pragma once
// The 2-D overlay drawn on top of the 3-D view: pictures, parts of pictures, stretched and rotated
// pictures, filled rectangles and text with colour codes ("^" and a digit: 0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 cyan, 6 magenta, 7 white; "^^" draws one caret). Positions are pixels of the current
// viewport, or of a virtual screen when one is set; anchoring flags place an element by its own size and
// by the screen's. Quads go through one dynamic vertex and one dynamic index buffer that are reused
// without waiting for the device until they wrap, and are drawn with the shader the caller passes
// (usually one of the three shared sprite effects).
//
// The drawing operations are virtual so that a recording overlay can stand in for the real one.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/maths/Maths.h"
#include "engine/render/formats/ParameterSet.h"

struct kxDynamicBuffer;
class kxFont;
class kxShader;
class kxTexture;
class kxVertexFormat;
class kxVideo;

// Anchoring flags. As element flags they move an element up or left by (half) its own size; as screen
// flags down or right by (half) the screen's. Of each pair the first wins.
constexpr std::int32_t kAnchorHalfY = 0x2;
constexpr std::int32_t kAnchorFullY = 0x4;
constexpr std::int32_t kAnchorHalfX = 0x10;
constexpr std::int32_t kAnchorFullX = 0x20;
// The layouts' usual combinations. The top (0x1) and left (0x8) bits move nothing; layouts carry them.
constexpr std::int32_t kAnchorTopLeft = 0x8 | 0x1;
constexpr std::int32_t kAnchorBottomLeft = 0x8 | kAnchorFullY;
constexpr std::int32_t kAnchorCentre = kAnchorHalfX | kAnchorHalfY;
constexpr std::int32_t kAnchorBottomCentre = kAnchorHalfX | kAnchorFullY;
constexpr std::int32_t kAnchorBottomRight = kAnchorFullX | kAnchorFullY;

// One overlay vertex: clip-space position, 32-bit colour (alpha, red, green, blue from the high byte
// down), texture coordinates.
struct kxOverlayVertex
{
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(kxOverlayVertex) == 20);

struct kxTextRange
{
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// x' = a x + c y, y' = b x + d y.
struct kxRotation
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
};

class kxSpriteRenderer : public kxParameterSet
{
public:
    static constexpr std::int32_t kVertexCount = 65536;
    static constexpr std::int32_t kIndexCount = 65536;

    explicit kxSpriteRenderer(kxVideo* video);
    ~kxSpriteRenderer() override;

    void SetVirtualResolution(std::int32_t width, std::int32_t height);
    void ResetVirtualResolution();
    // Scales the rectangle from the virtual screen to the device first, when a virtual resolution is set.
    virtual void SetViewport(kxParameterSet* parameters, const Rect& rect, float minZ, float maxZ);

    // The source rectangle of the texture at its own size, its top-left corner at the position.
    virtual void DrawImage(kxTexture* texture, const Rect& source, const Vec2& position, const Colour& colour,
                           kxShader* shader);
    virtual void DrawImageScaled(kxTexture* texture, const Rect& source, const Rect& destination,
                                 const Colour& colour, kxShader* shader);
    virtual void FillRect(const Rect& rect, const Colour& colour, kxShader* shader);
    virtual void DrawImageAnchored(kxTexture* texture, const Rect& source, std::int32_t elementFlags,
                                   const Vec2& position, std::int32_t screenFlags, const Colour& colour,
                                   kxShader* shader);
    virtual void FillRectAnchored(const Rect& rect, std::int32_t screenFlags, const Colour& colour,
                                  kxShader* shader);
    // The texture's whole image size centred on `centre`, turned by the rotation.
    virtual void DrawImageRotated(kxTexture* texture, const Rect& source, std::int32_t elementFlags,
                                  const Vec2& centre, const kxRotation& rotation, std::int32_t screenFlags,
                                  const Colour& colour, kxShader* shader);
    // Text starts white; its colour codes are multiplied by `colour`. A shadow is drawn 5 right and 2 down
    // in black at half the alpha. Text is never anchored by its own size.
    virtual void DrawTextRange(const std::u16string& text, const kxTextRange& range, kxFont* font,
                               const Vec2& position, const Colour& colour, kxShader* shader, bool shadow);
    virtual void DrawString(const std::u16string& text, kxFont* font, const Vec2& position,
                            const Colour& colour, kxShader* shader, bool shadow);
    virtual void DrawTextAnchored(const std::u16string& text, const kxTextRange& range, kxFont* font,
                                  const Vec2& position, std::int32_t screenFlags, const Colour& colour,
                                  kxShader* shader, bool shadow);
    virtual void DrawStringAnchored(const std::u16string& text, kxFont* font, const Vec2& position,
                                    std::int32_t screenFlags, const Colour& colour, kxShader* shader,
                                    bool shadow);

    static Colour MultiplyColor(const Colour& a, const Colour& b);
    // 32-bit ARGB of a colour: each channel the truncated product with 255.
    static std::uint32_t PackColour(const Colour& colour);

    // The shared sprite effects: opaque, alpha-blended and additive. Made by the first renderer and
    // parented to it so they find "World" and "Tex0"; released with the last renderer. Inline, so kernel
    // code reaches them without linking the renderer.
    static kxShader* SolidShader() { return solidShader; }
    static kxShader* AlphaShader() { return alphaShader; }
    static kxShader* AddShader() { return addShader; }

    kxVideo* video;
    std::unique_ptr<kxDynamicBuffer> vertexHolder;
    std::unique_ptr<kxDynamicBuffer> indexHolder;
    std::unique_ptr<kxVertexFormat> vertexFormat;
    Matrix4 world;
    // The locked ranges of the current batch and the quads written into them.
    std::uint16_t* indices = nullptr;
    kxOverlayVertex* vertices = nullptr;
    std::int32_t quadCount = 0;
    kxTexture* texture = nullptr;
    kxShader* shader = nullptr;
    float textureWidth = 1.0f;
    float textureHeight = 1.0f;
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
    std::int32_t worldId = -1;
    std::int32_t textureId = -1;
    // 1 by 1, white: what filled rectangles sample.
    kxTexture* whiteTexture = nullptr;
    std::int32_t virtualWidth = 0;
    std::int32_t virtualHeight = 0;
    bool virtualResolution = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

private:
    static inline kxShader* solidShader = nullptr;
    static inline kxShader* alphaShader = nullptr;
    static inline kxShader* addShader = nullptr;

    // Half the viewport in screen units (virtual ones when set).
    void ComputeHalfSize();
    bool BeginBatch(std::int32_t quads, kxTexture* batchTexture, kxShader* batchShader);
    void WriteQuad(const Rect& source, const Vec2& position, const Colour& colour);
    void WriteCorners(const Vec2 corners[4], const Rect& source, const Colour& colour);
    void Flush();
    void DrawText(const std::u16string& text, const kxTextRange& range, kxFont* font, const Vec2& position,
                  std::int32_t screenFlags, const Colour& colour, kxShader* shader, bool shadow);
    Vec2 ScreenOffset(std::int32_t screenFlags) const;
};
