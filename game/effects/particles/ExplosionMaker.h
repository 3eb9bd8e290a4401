#pragma once
// The explosion maker: the particle group of the fireballs, each a particle showing its own copy of a
// flip-book read from a folder "Textures\FX\Explosion*", leaving when its animation has run out (or when
// the game is reset, as the other makers' particles do); and the table of explosion kinds, which tells an
// explosion which animations and sounds belong to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "game/common/GameMessages.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/particles/ParticleGroup.h"

// A flip-book of the frames of one folder at 20 frames a second, with the point of the picture that sits on
// the particle, as fractions of the sprite's size.
class kxExplosionTexture final : public kxFolderAnimatedTexture
{
public:
    // The folder's ".KXT" files in listed order; none for a folder without frames.
    kxExplosionTexture(kxVideo* video, const std::u16string& folder);
    // Shares the frames, rate, duration and centre offset, and starts at frame 0.
    kxExplosionTexture(const kxExplosionTexture& other, std::nullptr_t);
    kxTexture* Clone() override;

    Vec2 centreOffset;
};

// A fireball: one quad showing its own copy of an animation.
class kxExplosionParticle final : public kxParticle
{
public:
    // One quad 100 wide, centred, additive.
    void Reset() override;
    // One square quad of the size, placed by the animation's centre offset.
    void SetSize(float size);
    // The particle shows the copy from now on; a copy it showed before is deleted.
    void SetAnimation(std::unique_ptr<kxExplosionTexture> copy);

    kxExplosionTexture* Animation() const { return animation.get(); }

private:
    std::unique_ptr<kxExplosionTexture> animation;
};

struct kxExplosionKind
{
    // 0 general, 1 rocket, 2 mine and grenade, 3 missile, 4 air strike.
    std::int32_t key = 0;
    std::vector<std::unique_ptr<kxExplosionTexture>> animations;
    // File names; the pattern itself when nothing matched it.
    std::vector<std::u16string> sounds;
    float spriteSize = 100.0f;
};

// The game's maker is kxExplosionMaker::current.
class kxExplosionMaker : public kxParticleGroup, public kxCurrentInstance<kxExplosionMaker>
{
    KX_DECLARE_TYPE(kxExplosionMaker)
    KX_DECLARE_HANDLERS(kxExplosionMaker, kxParticleGroup, kxOn<kxUpdate, &kxExplosionMaker::OnUpdate>,
                        kxOn<kxRender, &kxExplosionMaker::OnRender>,
                        kxOn<kxGameReset, &kxExplosionMaker::ReleaseAll>)

public:
    static constexpr float kCentreOffsetX = 0.078125f;
    static constexpr float kCentreOffsetY = -0.1796875f;

    // Moves the fireballs and plays their animations on; a finished one goes to the free list.
    void Update(float dt) override;
    kxParticle* CreateParticle() override;
    // Where the additive particle effect draws.
    void Render(const kxRenderPayload& context) override;
    void OnRender(const kxRenderPayload* context) { Render(*context); }

    // The five kinds, once per video device: later calls change nothing until the device closes, which
    // empties the list with the animations' textures.
    static void LoadKinds();
    // The first kind with the key, else the first kind; null before LoadKinds.
    static kxExplosionKind* FindKind(std::int32_t key);
};

// Never destroyed, as its textures would belong to a video that is gone by the time the program's statics are;
// emptied as the video device closes instead.
extern std::vector<kxExplosionKind>& ExplosionKinds;
