#pragma once
// The 2-D sprite and text overlay. This is a stand-in that draws nothing; the real overlay replaces this
// header and its source.
#include <string>

#include "engine/kernel/Maths.h"
#include "engine/render/ParameterSet.h"

class kxFont;
class kxShader;
class kxTexture;
class kxVideo;

// Screen flag: the x position counts from the right edge of the screen.
constexpr int kAnchorRight = 0x20;

class kxSpriteRenderer : public kxParameterSet
{
public:
    explicit kxSpriteRenderer(kxVideo* video);
    ~kxSpriteRenderer() override = default;

    // The shared sprite effects: opaque, alpha-blended and additive.
    static kxShader* SolidShader();
    static kxShader* AlphaShader();
    static kxShader* AddShader();

    // The source rectangle of the texture at its own size, its top-left corner at the position.
    void DrawImage(kxTexture* texture, const Rect& source, const Vec2& position, const Colour& colour,
                   kxShader* shader);
    void FillRect(const Rect& rect, const Colour& colour, kxShader* shader);
    // Drawn with the overlay's standard shader.
    virtual void DrawStringAnchored(const std::u16string& text, kxFont* font, const Vec2& position, int screenFlags,
                                    const Colour& colour, bool shadow);

    kxVideo* video;
};
