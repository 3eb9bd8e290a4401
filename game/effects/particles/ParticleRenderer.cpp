#include "game/effects/particles/ParticleRenderer.h"

#include <cmath>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "game/effects/particles/ParticleGroup.h"

kxParticleRenderer::kxParticleRenderer()
{
    textureId = AddParameter(u"Tex0", 3, false);
    worldId = AddParameter(u"World", 3, false);
    if (buffer.video == nullptr)
    {
        return;
    }
    const char16_t* files[2] = {u"kxParticle_Mod.KXS", u"kxParticle_Add.KXS"};
    for (std::size_t i = 0; i < shaders.size(); ++i)
    {
        shaders[i].reset(buffer.video->CreateShader(files[i]));
        if (shaders[i] != nullptr)
        {
            shaders[i]->SetParent(this);
        }
    }
}

kxParticleRenderer::~kxParticleRenderer() = default;

std::int32_t kxParticleRenderer::PassMask(std::int16_t blend)
{
    kxShader* shader = shaders[blend == kxParticle::kAdditive ? 1 : 0].get();
    return shader != nullptr ? shader->GetPassMask(0) : 0;
}

void kxParticleRenderer::Fill(const kxCamera* camera, const std::vector<kxParticle*>& particles)
{
    batches.clear();
    std::int32_t quadCount = 0;
    for (kxParticle* p : particles)
    {
        const auto quads = static_cast<std::int32_t>(p->quads.size());
        if ((p->flags & kxParticle::kDrawn) == 0 || quadCount + quads > kQuadCapacity)
        {
            p->flags = static_cast<std::uint8_t>(p->flags & ~kxParticle::kInBatch);
            continue;
        }
        if ((p->flags & kxParticle::kDrawOnce) != 0)
        {
            p->flags = static_cast<std::uint8_t>(p->flags & ~kxParticle::kDrawn);
        }
        // Both particle effects weight what they draw by its alpha: a particle faded out (an unlit halo)
        // would change no pixel, and its fragments are the dearest thing a software rasteriser draws.
        if (!(p->colour.a > 0.0f))
        {
            p->flags = static_cast<std::uint8_t>(p->flags & ~kxParticle::kInBatch);
            continue;
        }
        p->flags |= kxParticle::kInBatch;
        quadCount += quads;
    }
    if (quadCount == 0 || camera == nullptr || !buffer.Ready())
    {
        return;
    }

    // The inverse of the view's rotation, which turns the view's half turn about the vertical axis back:
    // its first two rows are the screen's right and up in the world.
    Quaternion facing = camera->orientation;
    facing.Rotate(UpAxis, kPi);
    const Matrix4 billboard = facing.Conjugate().ToMatrix();
    const Vec3 right = billboard.Row(0);
    const Vec3 up = billboard.Row(1);

    std::uint8_t* out = buffer.Lock(quadCount);
    if (out == nullptr)
    {
        return;
    }
    kxTexture* keyTexture = particles.front()->texture;
    std::int16_t keyBlend = particles.front()->blend;
    std::int32_t sinceRecord = 0;
    for (const kxParticle* p : particles)
    {
        if ((p->flags & kxParticle::kInBatch) == 0)
        {
            continue;
        }
        if (p->texture != keyTexture || p->blend != keyBlend)
        {
            if (sinceRecord > 0)
            {
                batches.push_back(Batch{keyTexture, keyBlend, sinceRecord});
                sinceRecord = 0;
            }
            keyTexture = p->texture;
            keyBlend = p->blend;
        }
        const bool turned = p->rotation != 0.0f;
        const float c = turned ? std::cos(-p->rotation) : 1.0f;
        const float s = turned ? std::sin(-p->rotation) : 0.0f;
        const auto corner = [&](float a, float b)
        {
            if (turned)
            {
                const float ta = a * c - b * s;
                b = a * s + b * c;
                a = ta;
            }
            return p->position + right * a + up * b;
        };
        for (const kxParticleQuad& q : p->quads)
        {
            const float x0 = 2.0f * q.x;
            const float y0 = 2.0f * q.y;
            const float x1 = x0 + 2.0f * q.width;
            const float y1 = y0 + 2.0f * q.height;
            out = WriteColourVertex(out, buffer.layout, corner(x0, y0), p->colour, q.uLeft, q.vBottom);
            out = WriteColourVertex(out, buffer.layout, corner(x0, y1), p->colour, q.uLeft, q.vTop);
            out = WriteColourVertex(out, buffer.layout, corner(x1, y0), p->colour, q.uRight, q.vBottom);
            out = WriteColourVertex(out, buffer.layout, corner(x1, y1), p->colour, q.uRight, q.vTop);
        }
        sinceRecord += static_cast<std::int32_t>(p->quads.size());
    }
    buffer.Unlock(quadCount);
    if (sinceRecord > 0)
    {
        batches.push_back(Batch{keyTexture, keyBlend, sinceRecord});
    }
}

void kxParticleRenderer::Draw(const kxRenderPayload& context)
{
    if (batches.empty() || !buffer.Ready())
    {
        return;
    }
    buffer.Bind();
    std::int32_t before = 0;
    for (const Batch& batch : batches)
    {
        kxShader* shader = shaders[batch.blend == kxParticle::kAdditive ? 1 : 0].get();
        if (shader != nullptr && (shader->GetPassMask(context.styleKey) & context.passMask) != 0)
        {
            SetTexture(textureId, batch.texture);
            SetMatrix(worldId, &IdentityMatrix);
            buffer.video->SetShader(shader, context.passIndex, context.styleKey);
            buffer.video->DrawIndexed(kxRange{6 * before, 6 * batch.quads},
                                      kxRange{4 * before, 4 * batch.quads}, 4);
        }
        before += batch.quads;
    }
    // The rasteriser takes this group's blended quads while the next group is moved and filled.
    buffer.video->Flush();
}
