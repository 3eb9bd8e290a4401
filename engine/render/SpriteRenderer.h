#pragma once
// The 2-D sprite and text overlay. This is a stand-in that draws nothing; the real overlay replaces this
// header and its source.
#include <string>

class kxFont;
class kxVideo;

// Screen flag: the x position counts from the right edge of the screen.
constexpr int kAnchorRight = 0x20;

class kxSpriteRenderer
{
public:
    explicit kxSpriteRenderer(kxVideo* video);
    virtual ~kxSpriteRenderer() = default;

    // `colour` as red, green, blue, alpha; a null shader means the overlay's standard one.
    virtual void DrawStringAnchored(const std::u16string& text, kxFont* font, float x, float y, int screenFlags,
                                    const float colour[4], bool shadow);

    kxVideo* video;
};
