#pragma once
// What the mission's drawing tests share: a font whose glyphs have no size and an overlay, over a null
// video device of 800 by 600, that keeps the texts it is asked to draw.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/D3D9Video.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "platform/gfx/NullDevice.h"

// Glyphs of no size: texts measure 0 wide and are drawn where they start.
class BlankFont final : public kxFont
{
public:
    void AddGlyphs(const std::u16string&) override {}
};

struct DrawnText
{
    std::u16string text;
    Vec2 at;
    std::int32_t screen;
    Colour colour;
};

class TextOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2& position,
                            std::int32_t screenFlags, const Colour& colour, kxShader*, bool) override
    {
        texts.push_back({text, position, screenFlags, colour});
    }
    bool Has(const std::u16string& text) const
    {
        return std::any_of(texts.begin(), texts.end(),
                           [&text](const DrawnText& t) { return t.text == text; });
    }
    std::vector<DrawnText> texts;
};

// Installs the video device and the recording overlay on the engine while it lives.
class TextOverlayInUse
{
public:
    TextOverlayInUse()
    {
        gEngine->video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        opened = gEngine->video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none);
        auto recording = std::make_unique<TextOverlay>(gEngine->video.get());
        overlay = recording.get();
        gEngine->overlay = std::move(recording);
    }
    ~TextOverlayInUse()
    {
        gEngine->overlay.reset();
        gEngine->video.reset();
    }
    TextOverlayInUse(const TextOverlayInUse&) = delete;
    TextOverlayInUse& operator=(const TextOverlayInUse&) = delete;

    bool opened = false;
    TextOverlay* overlay = nullptr;
};
