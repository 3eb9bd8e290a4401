#include "engine/render/SpriteRenderer.h"

#include "engine/kernel/Log.h"

kxSpriteRenderer::kxSpriteRenderer(kxVideo* device) : video(device)
{
    LogMessage(gLog, "kxSpriteRenderer: stand-in overlay, nothing is drawn");
}

kxShader* kxSpriteRenderer::SolidShader()
{
    return nullptr;
}

kxShader* kxSpriteRenderer::AlphaShader()
{
    return nullptr;
}

kxShader* kxSpriteRenderer::AddShader()
{
    return nullptr;
}

void kxSpriteRenderer::DrawImage(kxTexture*, const Rect&, const Vec2&, const Colour&, kxShader*) {}

void kxSpriteRenderer::FillRect(const Rect&, const Colour&, kxShader*) {}

void kxSpriteRenderer::DrawStringAnchored(const std::u16string&, kxFont*, const Vec2&, int, const Colour&, bool) {}
