#pragma once
// The particle makers of blood, fire, smoke and sparks: groups with their own particle classes, made once
// each by the game state (fire, smoke, sparks, blood) and reached as FireMaker::current and so on. A maker
// only says how its particles start and age; emitters acquire particles from it and set position, velocity,
// colour and size themselves. A game reset sends every active particle back to the free list, so nothing of
// a mission stays on screen.
//
//     kxParticle* flame = FireMaker::current->Acquire(kxParticleGroup::kRecycleOldest);
#include <cstdint>
#include <memory>
#include <string>

#include "game/common/GameMessages.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/particles/ParticleGroup.h"

class kxShader;

class kxBloodParticle : public kxParticle
{
public:
    // One quad 1.25 wide, life 1.
    void Reset() override;

    float life = 0.0f;
};

class kxFireParticle : public kxParticle
{
public:
    // One quad 10 wide, additive, a fade rate of 0.75, 0.5 or 0.375 a second, a spin and a turn at random.
    void Reset() override;

    // Alpha lost per second.
    float fadeRate = 0.0f;
    // Radians per second.
    std::int8_t spin = 0;
};

class kxSmokeParticle : public kxParticle
{
public:
    // Its life divisor and spin are drawn here, once, and kept through every reuse.
    kxSmokeParticle();
    // One quad 10 wide, no growth.
    void Reset() override;
    // Every quad a square of the size, centred.
    void SetQuadSize(float size);

    // 2 to 4: the puff lives 2 / 3 of it in seconds from alpha 1.
    std::uint8_t lifeDivisor = 2;
    std::int8_t spin = 0;
    // Relative size gained per second.
    float growth = 0.0f;
};

class kxSparkParticle : public kxParticle
{
public:
    // One quad 0.25 to 0.75 wide at random, additive, life 1.
    void Reset() override;

    float life = 0.0f;
};

// What every maker shares: its texture (not owned), its message table and drawing in the particle pass.
class kxParticleMaker : public kxParticleGroup
{
    KX_DECLARE_HANDLERS(kxParticleMaker, kxParticleGroup, kxOn<kxGameReset, &kxParticleMaker::ReleaseAll>,
                        kxOn<kxUpdate, &kxParticleMaker::OnUpdate>,
                        kxOn<kxRender, &kxParticleMaker::OnRender>)

public:
    explicit kxParticleMaker(const std::u16string& textureName);

    // Drawn in pass 4.
    void Render(const kxRenderPayload& context) override;
    void OnRender(const kxRenderPayload* context) { Render(*context); }

    kxTexture* texture = nullptr;

protected:
    // Gravity is the physics world's, read once, times the factor.
    void TakeGravity(float factor);
    // The particle given the maker's texture and reset.
    kxParticle* Prepare(kxParticle* particle);
};

class BloodMaker : public kxParticleMaker, public kxCurrentInstance<BloodMaker>
{
    KX_DECLARE_TYPE(BloodMaker)

public:
    // "Blood.KXT", a sixth of the world's gravity, and the splat decal type "BloodSplat.KXT" with
    // "kxDecal_Mod.KXS", registered with the current decal renderer.
    BloodMaker();
    // The splat type leaves the renderer.
    ~BloodMaker() override;

    void Update(float dt) override;
    kxParticle* CreateParticle() override;

    kxDecalType splat;
    std::unique_ptr<kxShader> splatShader;
};

class FireMaker : public kxParticleMaker, public kxCurrentInstance<FireMaker>
{
    KX_DECLARE_TYPE(FireMaker)

public:
    // "Fire.KXT", no gravity.
    FireMaker();

    void Update(float dt) override;
    kxParticle* CreateParticle() override;
};

class SmokeMaker : public kxParticleMaker, public kxCurrentInstance<SmokeMaker>
{
    KX_DECLARE_TYPE(SmokeMaker)

public:
    // No gravity.
    explicit SmokeMaker(const std::u16string& textureName);

    void Update(float dt) override;
    kxParticle* CreateParticle() override;
};

class SparkMaker : public kxParticleMaker, public kxCurrentInstance<SparkMaker>
{
    KX_DECLARE_TYPE(SparkMaker)

public:
    // The world's gravity.
    explicit SparkMaker(const std::u16string& textureName);

    void Update(float dt) override;
    kxParticle* CreateParticle() override;
};
