#include "game/effects/particles/ParticleMakers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/VectorHelpers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "game/common/GameEntities.h"
#include "platform/core/Rand.h"

void kxBloodParticle::Reset()
{
    kxParticle::Reset();
    AddQuad(-0.625f, -0.625f, 1.25f, 1.25f);
    UpdateRadius();
    life = 1.0f;
}

void kxFireParticle::Reset()
{
    kxParticle::Reset();
    AddQuad(-5.0f, -5.0f, 10.0f, 10.0f);
    UpdateRadius();
    fadeRate = 1.5f / static_cast<float>(2 + platform::Rand() % 3);
    spin = static_cast<std::int8_t>(platform::Rand() % 20 - 10);
    rotation = RandomFloat(0.0f, 1.0f) * 2.0f * kPi;
    blend = kAdditive;
}

kxSmokeParticle::kxSmokeParticle()
{
    lifeDivisor = static_cast<std::uint8_t>(2 + platform::Rand() % 3);
    spin = static_cast<std::int8_t>(platform::Rand() % 20 - 10);
}

void kxSmokeParticle::Reset()
{
    kxParticle::Reset();
    AddQuad(-5.0f, -5.0f, 10.0f, 10.0f);
    UpdateRadius();
    growth = 0.0f;
}

void kxSmokeParticle::SetQuadSize(float size)
{
    for (kxParticleQuad& q : quads)
    {
        q.x = q.y = -0.5f * size;
        q.width = q.height = size;
    }
}

void kxSparkParticle::Reset()
{
    kxParticle::Reset();
    const float size = 0.25f + 0.5f * RandomFloat(0.0f, 1.0f);
    AddQuad(-0.5f * size, -0.5f * size, size, size);
    UpdateRadius();
    life = 1.0f;
    blend = kAdditive;
}

kxParticleMaker::kxParticleMaker(const std::u16string& textureName)
{
    texture = gVideo != nullptr ? gVideo->GetTexture(textureName) : nullptr;
}

void kxParticleMaker::Render(const kxRenderPayload& context)
{
    if (context.passIndex == kParticlePass)
    {
        RenderParticles(context, active);
    }
}

void kxParticleMaker::TakeGravity(float factor)
{
    gravity = GamePhysics != nullptr ? GamePhysics->GetGravity() * factor : Vec3{};
}

kxParticle* kxParticleMaker::Prepare(kxParticle* particle)
{
    particle->texture = texture;
    particle->Reset();
    return particle;
}

BloodMaker::BloodMaker() : kxParticleMaker(u"Blood.KXT")
{
    TakeGravity(0.16666667f);
    splat.texture = gVideo != nullptr ? gVideo->GetTexture(u"BloodSplat.KXT") : nullptr;
    if (kxDecalRenderer* decals = kxDecalRenderer::current)
    {
        splatShader.reset(decals->CreateShader(u"kxDecal_Mod.KXS"));
        splat.shader = splatShader.get();
        decals->AddType(&splat);
    }
}

BloodMaker::~BloodMaker()
{
    if (kxDecalRenderer* decals = kxDecalRenderer::current)
    {
        EraseFirstValue(decals->types, &splat);
    }
}

void BloodMaker::Update(float dt)
{
    kxParticleGroup::Update(dt);
    ReleaseEnded(
        [dt](kxParticle& p)
        {
            auto& blood = static_cast<kxBloodParticle&>(p);
            blood.life -= dt;
            blood.colour.a = std::sqrt(std::max(blood.life, 0.0f));
            return blood.life <= 0.0f;
        });
}

kxParticle* BloodMaker::CreateParticle()
{
    return Prepare(MakeParticle<kxBloodParticle>());
}

FireMaker::FireMaker() : kxParticleMaker(u"Fire.KXT") {}

void FireMaker::Update(float dt)
{
    kxParticleGroup::Update(dt);
    ReleaseEnded(
        [dt](kxParticle& p)
        {
            auto& fire = static_cast<kxFireParticle&>(p);
            fire.colour.a = std::max(fire.colour.a - fire.fadeRate * dt, 0.0f);
            fire.rotation += static_cast<float>(fire.spin) * dt;
            return fire.colour.a == 0.0f;
        });
}

kxParticle* FireMaker::CreateParticle()
{
    return Prepare(MakeParticle<kxFireParticle>());
}

SmokeMaker::SmokeMaker(const std::u16string& textureName) : kxParticleMaker(textureName) {}

void SmokeMaker::Update(float dt)
{
    kxParticleGroup::Update(dt);
    ReleaseEnded(
        [dt](kxParticle& p)
        {
            auto& smoke = static_cast<kxSmokeParticle&>(p);
            smoke.colour.a -= 3.0f * dt / static_cast<float>(smoke.lifeDivisor);
            smoke.rotation += static_cast<float>(smoke.spin) * dt;
            if (smoke.growth != 0.0f)
            {
                const float scale = 1.0f + smoke.growth * dt;
                for (kxParticleQuad& q : smoke.quads)
                {
                    q.x *= scale;
                    q.y *= scale;
                    q.width *= scale;
                    q.height *= scale;
                }
            }
            return smoke.colour.a <= 0.01f;
        });
}

kxParticle* SmokeMaker::CreateParticle()
{
    return Prepare(MakeParticle<kxSmokeParticle>());
}

SparkMaker::SparkMaker(const std::u16string& textureName) : kxParticleMaker(textureName)
{
    TakeGravity(1.0f);
}

void SparkMaker::Update(float dt)
{
    kxParticleGroup::Update(dt);
    ReleaseEnded(
        [dt](kxParticle& p)
        {
            auto& spark = static_cast<kxSparkParticle&>(p);
            spark.life -= dt;
            spark.colour.a = spark.life * spark.life;
            return spark.life <= 0.0f;
        });
}

kxParticle* SparkMaker::CreateParticle()
{
    return Prepare(MakeParticle<kxSparkParticle>());
}
