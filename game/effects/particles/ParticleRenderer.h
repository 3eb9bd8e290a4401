#pragma once
// The particle batch renderer: one object, made by the game state after the groups. A group's draw fills
// this frame's camera-facing quads of its flagged particles into one streaming vertex buffer and draws them
// over one static quad index buffer, one draw per run of particles that share texture and blend. The
// renderer is a parameter set ("Tex0", "World") under the world's; its two shaders, modulate and additive,
// are parented to it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/formats/ParameterSet.h"
#include "game/effects/EffectGeometry.h"
#include "game/effects/EffectObjects.h"

class kxCamera;
class kxParticle;
class kxShader;
class kxTexture;
struct kxRenderPayload;

// The renderer the groups draw through is kxParticleRenderer::current.
class kxParticleRenderer : public kxParameterSet, public kxCurrentInstance<kxParticleRenderer>
{
public:
    // Quads one fill can hold; flagged particles beyond it wait for a later frame.
    static constexpr std::int32_t kQuadCapacity = 16384;

    struct Batch
    {
        kxTexture* texture = nullptr;
        std::int16_t blend = 0;
        std::int32_t quads = 0;

        bool operator==(const Batch&) const = default;
    };

    // Without a video it fills and draws nothing.
    kxParticleRenderer();
    ~kxParticleRenderer() override;

    // This frame's vertices and batches for one group's active list: the particles flagged to be drawn,
    // in list order, as far as the buffer holds them.
    void Fill(const kxCamera* camera, const std::vector<kxParticle*>& particles);
    // The batches of the last fill, each with its blend's shader where that shader draws in the pass.
    void Draw(const kxRenderPayload& context);
    // The passes the shader of the blend draws in (0 for a missing shader).
    std::int32_t PassMask(std::int16_t blend);

    std::vector<Batch> batches;

private:
    kxQuadStream buffer{kQuadCapacity};
    std::int32_t textureId = -1;
    std::int32_t worldId = -1;
    // By blend: 0 "kxParticle_Mod.KXS", 1 "kxParticle_Add.KXS".
    std::array<std::unique_ptr<kxShader>, 2> shaders;
};
