#include "engine/render/SpriteRenderer.h"

#include "engine/kernel/Log.h"

kxSpriteRenderer::kxSpriteRenderer(kxVideo* device) : video(device)
{
    LogMessage(gLog, "kxSpriteRenderer: stand-in overlay, nothing is drawn");
}

void kxSpriteRenderer::DrawStringAnchored(const std::u16string&, kxFont*, const Vec2&, int, const Colour&, bool) {}
