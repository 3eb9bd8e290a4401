// The engine object's one use of the overlay's constructor lives with the renderer, so the kernel library
// (and its tests) need not link the renderer.
#include "engine/kernel/Engine.h"
#include "engine/kernel/Timer.h"
#include "engine/render/SpriteRenderer.h"

void kxEngine::CreateSpriteRenderer()
{
    if (overlay == nullptr)
    {
        overlay = new kxSpriteRenderer(video);
    }
    timer.Reset();
}
