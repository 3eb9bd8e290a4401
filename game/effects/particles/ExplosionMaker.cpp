#include "game/effects/particles/ExplosionMaker.h"

#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Video.h"
#include "game/effects/particles/ParticleRenderer.h"

std::vector<kxExplosionKind>& ExplosionKinds = *new std::vector<kxExplosionKind>();

kxExplosionTexture::kxExplosionTexture(kxVideo* video, const std::u16string& folder)
    : kxFolderAnimatedTexture(video, folder + u"\\*.KXT")
{
}

kxExplosionTexture::kxExplosionTexture(const kxExplosionTexture& other, std::nullptr_t)
    : kxFolderAnimatedTexture(other, nullptr), centreOffset(other.centreOffset)
{
}

kxTexture* kxExplosionTexture::Clone()
{
    return new kxExplosionTexture(*this, nullptr);
}

void kxExplosionParticle::Reset()
{
    kxParticle::Reset();
    AddQuad(-50.0f, -50.0f, 100.0f, 100.0f);
    UpdateRadius();
    blend = kAdditive;
}

void kxExplosionParticle::SetSize(float size)
{
    kxParticle::Reset();
    const Vec2 offset = animation != nullptr ? animation->centreOffset : Vec2{};
    AddQuad(size * offset.x - 0.5f * size, size * offset.y - 0.5f * size, size, size);
    UpdateRadius();
    blend = kAdditive;
}

void kxExplosionParticle::SetAnimation(std::unique_ptr<kxExplosionTexture> copy)
{
    animation = std::move(copy);
    texture = animation.get();
}

void kxExplosionMaker::Update(float dt)
{
    kxParticleGroup::Update(dt);
    ReleaseEnded(
        [dt](kxParticle& p)
        {
            kxExplosionTexture* animation = static_cast<kxExplosionParticle&>(p).Animation();
            // A fireball that was never given an animation has nothing to show.
            if (animation == nullptr)
            {
                return true;
            }
            animation->Advance(dt);
            return animation->finished;
        });
}

kxParticle* kxExplosionMaker::CreateParticle()
{
    auto* particle = MakeParticle<kxExplosionParticle>();
    particle->Reset();
    return particle;
}

void kxExplosionMaker::Render(const kxRenderPayload& context)
{
    kxParticleRenderer* renderer = kxParticleRenderer::current;
    if (renderer != nullptr && (renderer->PassMask(kxParticle::kAdditive) & context.passMask) != 0)
    {
        RenderParticles(context, active);
    }
}

void kxExplosionMaker::LoadKinds()
{
    if (!ExplosionKinds.empty())
    {
        return;
    }
    struct KindRow
    {
        std::int32_t key;
        const char16_t* sounds;
    };
    const KindRow rows[] = {
        {0, u"Audio\\Explosion*.WAV"},           {1, u"Audio\\Rocket_Explosion*.WAV"},
        {2, u"Audio\\Mine_Explosion*.WAV"},      {3, u"Audio\\Missile_Explosion*.WAV"},
        {4, u"Audio\\Airstrike_Explosion*.WAV"},
    };
    if (gVideo != nullptr)
    {
        gVideo->AtClose([] { ExplosionKinds.clear(); });
    }
    std::vector<std::u16string> folders;
    kxFileSystem::FindFiles(folders, u"Textures\\FX\\Explosion*.", true, true);
    if (folders.empty())
    {
        LogMessage(gLog, "kxExplosionMaker: no explosion animations in Textures\\FX");
    }
    for (const KindRow& row : rows)
    {
        kxExplosionKind& kind = ExplosionKinds.emplace_back();
        kind.key = row.key;
        for (const std::u16string& folder : folders)
        {
            if (gVideo == nullptr)
            {
                break;
            }
            auto animation = std::make_unique<kxExplosionTexture>(gVideo, folder);
            if (animation->frames.empty())
            {
                LogMessage(gLog, "kxExplosionMaker: %s holds no frames", folder.c_str());
                continue;
            }
            animation->centreOffset = Vec2{kCentreOffsetX, kCentreOffsetY};
            kind.animations.push_back(std::move(animation));
        }
        kxFileSystem::FindFiles(kind.sounds, row.sounds, true, true);
        if (kind.sounds.empty())
        {
            kind.sounds.emplace_back(row.sounds);
        }
        kind.spriteSize = 100.0f;
    }
}

kxExplosionKind* kxExplosionMaker::FindKind(std::int32_t key)
{
    for (kxExplosionKind& kind : ExplosionKinds)
    {
        if (kind.key == key)
        {
            return &kind;
        }
    }
    return ExplosionKinds.empty() ? nullptr : &ExplosionKinds.front();
}
