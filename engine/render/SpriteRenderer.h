#pragma once
// The 2-D sprite and text overlay. This is a stand-in that draws nothing; the real overlay replaces this
// header and its source.
#include <string>

#include "engine/kernel/Maths.h"

class kxFont;
class kxVideo;

// Screen flag: the x position counts from the right edge of the screen.
constexpr int kAnchorRight = 0x20;

class kxSpriteRenderer
{
public:
    explicit kxSpriteRenderer(kxVideo* video);
    virtual ~kxSpriteRenderer() = default;

    // Drawn with the overlay's standard shader.
    virtual void DrawStringAnchored(const std::u16string& text, kxFont* font, const Vec2& position, int screenFlags,
                                    const Colour& colour, bool shadow);

    kxVideo* video;
};
